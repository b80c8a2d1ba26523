// TINSERTINTO on the test server: rows collected into multi-row INSERTs of
// n rows, the last ones sent by End; values kept from row to row, numbers
// reset and defaults applied by AppendBlank; a refused row reported and
// dropped while the good rows land.
#include <filesystem>

#include "support/temp_folder.h"
#include "table_test_support.h"

namespace zx::table::testing {
namespace {

using test_support::slurp;

class InsertInto : public ::testing::Test {
protected:
    test_support::WorkFolder work{"zxins"};
    zx::test::TestDatabase db{"zxins"};
    TableRuntime rt{db};
    zx::test::MysqlHandle raw = db.connect();

    void SetUp() override {
        sql("CREATE TABLE MOV (ID INT PRIMARY KEY, NOMBRE CHAR(6), CANT DECIMAL(8,2), NOTA CHAR(10) DEFAULT 'zz') "
            "ENGINE=InnoDB");
        sql("INSERT INTO MOV (ID, NOMBRE) VALUES (99, 'viejo')");
        rt.addTable("MOV", db.name());
    }
    void sql(std::string_view text) { zx::test::execSql(raw.get(), text); }
    std::string value(std::string_view text) { return zx::test::queryValue(raw.get(), text); }
    std::string rows() { return value("SELECT IFNULL(GROUP_CONCAT(ID ORDER BY ID), '') FROM MOV WHERE ID<>99"); }

    Value make(int perStatement) {
        const Value o = rt.call("INSERTINTO", {Value("MOV"), Value(), Value::integer(perStatement)});
        EXPECT_TRUE(o.isObject());
        return o;
    }
    bool add(const Value& o, int id) {
        rt.send(o, "AppendBlank");
        rt.send(o, "Replace", {Value("ID"), Value::integer(id)});
        return rt.send(o, "Commit").logical();
    }
};

TEST_F(InsertInto, SevenRowsByThreeGoAsThreeThreeAndOneAtEnd) {
    const Value o = make(3);
    rt.send(o, "Replace", {Value("NOMBRE"), Value("fila")});
    const char* expected[] = {"", "", "1,2,3", "1,2,3", "1,2,3", "1,2,3,4,5,6", "1,2,3,4,5,6"};
    for (int id = 1; id <= 7; ++id) {
        ASSERT_TRUE(add(o, id)) << ::testing::PrintToString(rt.boxes());
        EXPECT_EQ(rows(), expected[id - 1]) << "after row " << id;
    }
    EXPECT_EQ(rt.show(rt.send(o, "nCount")), "N:1");
    EXPECT_TRUE(rt.send(o, "End").logical());
    EXPECT_EQ(rows(), "1,2,3,4,5,6,7");
    // The name set once is written in every row; the note never set takes the server's default.
    EXPECT_EQ(value("SELECT COUNT(*) FROM MOV WHERE NOMBRE='fila' AND NOTA='zz' AND CANT=0"), "7");
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

// Every value is a literal of its own, even a text that is or begins with
// a listed server call: it cannot close the row and add others.
TEST_F(InsertInto, AValueNamingAServerCallIsOneLiteral) {
    sql("CREATE TABLE TXT (ID INT PRIMARY KEY, A VARCHAR(60), B VARCHAR(10) DEFAULT 'limpio') ENGINE=InnoDB");
    rt.addTable("TXT", db.name());
    rt.set("aFunction", Value(Array::of({Value("CURDATE()")})));
    const Value o = rt.call("INSERTINTO", {Value("TXT"), Value(), Value::integer(2)});
    ASSERT_TRUE(o.isObject());
    const char* typed[] = {"CURDATE()),(7,'PWNED','PWNED'", " curdate() ", "CURDATE(),B='PWNED'"};
    for (int id = 1; id <= 3; ++id) {
        rt.send(o, "AppendBlank");
        rt.send(o, "Replace", {Value("ID"), Value::integer(id)});
        rt.send(o, "Replace", {Value("A"), Value(typed[id - 1])});
        ASSERT_TRUE(rt.send(o, "Commit").logical()) << ::testing::PrintToString(rt.boxes());
    }
    EXPECT_TRUE(rt.send(o, "End").logical());
    EXPECT_EQ(value("SELECT GROUP_CONCAT(CONCAT(ID, ':', B) ORDER BY ID) FROM TXT"), "1:limpio,2:limpio,3:limpio");
    EXPECT_EQ(value("SELECT A FROM TXT WHERE ID=1"), "CURDATE()),(7,'PWNED','PWNED'");
    EXPECT_EQ(value("SELECT A FROM TXT WHERE ID=2"), "curdate()");
    EXPECT_EQ(value("SELECT A FROM TXT WHERE ID=3"), "CURDATE(),B='PWNED'");
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

TEST_F(InsertInto, OneRowPerStatementByDefault) {
    const Value o = rt.call("INSERTINTO", {Value("MOV")});
    EXPECT_EQ(rt.show(rt.send(o, "nInsert")), "N:1");
    ASSERT_TRUE(add(o, 1));
    EXPECT_EQ(rows(), "1");
    ASSERT_TRUE(add(o, 2));
    EXPECT_EQ(rows(), "1,2");
    EXPECT_TRUE(rt.send(o, "End").logical());
}

TEST_F(InsertInto, ReplaceConvertsAndCutsFieldPosFinds) {
    const Value o = make(10);
    EXPECT_EQ(rt.show(rt.send(o, "FieldPos", {Value(" nombre ")})), "N:2");
    EXPECT_EQ(rt.show(rt.send(o, "FieldPos", {Value("NADA")})), "N:0");
    EXPECT_EQ(rt.show(rt.send(o, "aFieldsN")), "{C:ID,C:CANT}");
    EXPECT_FALSE(rt.send(o, "Replace", {Value("NADA"), Value("x")}).logical());
    rt.send(o, "AppendBlank");
    EXPECT_TRUE(rt.send(o, "Replace", {Value("NOMBRE"), Value::integer(12345678)}).logical());
    EXPECT_TRUE(rt.send(o, "Replace", {Value("ID"), Value("7")}).logical());
    EXPECT_TRUE(rt.send(o, "Replace", {Value("NOTA"), Value("O'Brien\\")}).logical());
    EXPECT_NE(rt.show(rt.send(o, "aFields")).find("C:123456}"), std::string::npos) << rt.show(rt.send(o, "aFields"));
    ASSERT_TRUE(rt.send(o, "Commit").logical());
    ASSERT_TRUE(rt.send(o, "End").logical());
    EXPECT_EQ(value("SELECT CONCAT(ID, '|', NOMBRE, '|', NOTA) FROM MOV WHERE ID=7"), "7|123456|O'Brien\\");
    EXPECT_EQ(rt.show(rt.send(o, "aFields")), "U");
}

TEST_F(InsertInto, ARefusedRowIsDroppedAndTheGoodRowsLand) {
    const Value o = make(3);
    ASSERT_TRUE(add(o, 1));
    ASSERT_TRUE(add(o, 99));      // the key exists: this row is refused
    EXPECT_FALSE(add(o, 3));      // the statement goes: the good rows of it land
    EXPECT_EQ(rows(), "1,3");
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_NE(rt.boxes()[0].find("Registro no Incluido"), std::string::npos) << rt.boxes()[0];
    const std::string errors = slurp("TEMP/ERROR.SQL");
    EXPECT_NE(errors.find("VALUES (99"), std::string::npos) << errors << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(errors.find("VALUES (1,"), std::string::npos) << errors;
    // Nothing of the refused row stays pending: the next statements go alone.
    EXPECT_EQ(rt.show(rt.send(o, "nCount")), "N:0");
    ASSERT_TRUE(add(o, 4));
    ASSERT_TRUE(add(o, 5));
    ASSERT_TRUE(add(o, 6));
    ASSERT_TRUE(add(o, 7));
    EXPECT_TRUE(rt.send(o, "End").logical());
    EXPECT_EQ(rows(), "1,3,4,5,6,7");
    EXPECT_EQ(rt.boxes().size(), 1u);
}

TEST_F(InsertInto, OneRowPerStatementRefusedThenGoodRows) {
    const Value o = make(1);
    EXPECT_FALSE(add(o, 99));
    EXPECT_TRUE(add(o, 1));
    EXPECT_TRUE(add(o, 2));
    EXPECT_TRUE(rt.send(o, "End").logical());
    EXPECT_EQ(rows(), "1,2");
}

}  // namespace
}  // namespace zx::table::testing
