// Referential integrity over the link table on the test server: deletions
// cascade to the dependents the links allow, in one transaction with the
// deletion; links in both directions cascade once; copied fields and
// changed keys reach the dependents; join clauses from the links.
#include "table_test_support.h"

namespace zx::table::testing {
namespace {

class Links : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxlinks"};
    TableRuntime rt{db};
    zx::test::MysqlHandle raw = db.connect();

    void SetUp() override {
        sql("CREATE TABLE ZXLINK (LNK_TABLES CHAR(40), LNK_FIELDS CHAR(100), LNK_TABLED CHAR(40), "
            "LNK_FIELDD CHAR(100), LNK_SETS CHAR(200) DEFAULT '', LNK_SETD CHAR(200) DEFAULT '', "
            "LNK_UPDATE TINYINT(1) DEFAULT 0, LNK_DELETE TINYINT(1) DEFAULT 0, LNK_RUN TINYINT(1) DEFAULT 1) "
            "ENGINE=InnoDB");
        sql("CREATE TABLE FAC (ID INT PRIMARY KEY, NOMBRE CHAR(20)) ENGINE=InnoDB");
        sql("CREATE TABLE LIN (ID INT PRIMARY KEY, FAC_ID INT, FAC_NOM CHAR(20) DEFAULT '') ENGINE=InnoDB");
        sql("CREATE TABLE PAG (ID INT PRIMARY KEY, FAC_ID INT) ENGINE=InnoDB");
        sql("CREATE TABLE NOTA (ID INT PRIMARY KEY, FAC_ID INT) ENGINE=InnoDB");
        sql("INSERT INTO FAC VALUES (1, 'Uno'), (2, 'Dos')");
        sql("INSERT INTO LIN (ID, FAC_ID) VALUES (10, 1), (11, 1), (20, 2)");
        sql("INSERT INTO PAG VALUES (100, 1), (200, 2)");
        sql("INSERT INTO NOTA VALUES (7, 1)");
        sql("INSERT INTO ZXLINK (LNK_TABLES, LNK_FIELDS, LNK_TABLED, LNK_FIELDD, LNK_SETS, LNK_SETD, LNK_UPDATE, "
            "LNK_DELETE) VALUES ('FAC', 'ID', 'LIN', 'FAC_ID', 'NOMBRE', 'FAC_NOM', 1, 1), "
            "('FAC', 'ID', 'PAG', 'FAC_ID', '', '', 0, 1), ('FAC', 'ID', 'NOTA', 'FAC_ID', '', '', 1, 0), "
            "('LIN', 'FAC_ID', 'FAC', 'ID', '', '', 0, 1)");
        for (const char* t : {"ZXLINK", "FAC", "LIN", "PAG", "NOTA"}) rt.addTable(t, db.name());
    }
    void sql(std::string_view text) { zx::test::execSql(raw.get(), text); }
    std::string value(std::string_view text) { return zx::test::queryValue(raw.get(), text); }
    std::string show(std::string_view name, std::initializer_list<Value> args = {}) {
        return rt.show(rt.call(name, args));
    }
    std::string ids(std::string_view table) {
        return value("SELECT IFNULL(GROUP_CONCAT(ID ORDER BY ID), '') FROM " + std::string(table));
    }
};

TEST_F(Links, DeletingAMasterDeletesItsDependentsOnce) {
    EXPECT_EQ(show("ISINTREF", {Value("FAC")}), "L:.T.");
    EXPECT_EQ(show("ISINTREF", {Value("PAG")}), "L:.F.");
    // FAC and LIN link each other: each is cascaded once.
    EXPECT_EQ(show("SQLDELETE", {Value("FAC"), Value("ID=1")}), "L:.T.");
    EXPECT_EQ(ids("FAC"), "2");
    EXPECT_EQ(ids("LIN"), "20");
    EXPECT_EQ(ids("PAG"), "200");
    EXPECT_EQ(ids("NOTA"), "7");  // its link does not delete
}

TEST_F(Links, ARefusalHalfWayLeavesEverything) {
    // A payment another table refers to cannot go: nothing of the cascade stays.
    sql("CREATE TABLE REC (ID INT, PAG_ID INT, FOREIGN KEY (PAG_ID) REFERENCES PAG(ID)) ENGINE=InnoDB");
    sql("INSERT INTO REC VALUES (1, 100)");
    EXPECT_EQ(show("SQLDELETE", {Value("FAC"), Value("ID=1")}), "L:.F.");
    EXPECT_NE(rt.get("cError").text().find("foreign key constraint"), std::string::npos) << rt.show(rt.get("cError"));
    EXPECT_EQ(ids("FAC"), "1,2");
    EXPECT_EQ(ids("LIN"), "10,11,20");
    EXPECT_EQ(ids("PAG"), "100,200");
}

TEST_F(Links, TheCursorsDeleteCascadesInOneTransaction) {
    const Value cursor = rt.call("OPENTABLE", {Value("SELECT * FROM FAC WHERE ID=1")});
    ASSERT_TRUE(cursor.isObject());
    rt.send(cursor, "_cPrimary", {Value("ID")});
    // First refused half-way (a receipt refers to a payment): nothing goes.
    sql("CREATE TABLE REC (ID INT, PAG_ID INT, FOREIGN KEY (PAG_ID) REFERENCES PAG(ID)) ENGINE=InnoDB");
    sql("INSERT INTO REC VALUES (1, 100)");
    EXPECT_FALSE(rt.send(cursor, "Delete").logical());
    EXPECT_EQ(ids("FAC"), "1,2");
    EXPECT_EQ(ids("LIN"), "10,11,20");
    EXPECT_EQ(ids("PAG"), "100,200");
    // Then allowed: both deleting dependents lose the master's rows, the
    // dependent of a link that does not delete keeps them.
    sql("DELETE FROM REC");
    // Still refused while a note refers to the invoice: its link does not
    // delete, so the invoice cannot go without leaving it pointing at nothing.
    rt.prompter().clear();
    EXPECT_FALSE(rt.send(cursor, "Delete").logical());
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_EQ(rt.boxes()[0],
              "[Registro no pudo ser Borrado] El registro de FAC no se puede eliminar: lo usan registros de NOTA.");
    EXPECT_EQ(ids("FAC"), "1,2");
    EXPECT_EQ(ids("LIN"), "10,11,20");
    EXPECT_EQ(ids("NOTA"), "7");
    // Then allowed: both deleting dependents lose the master's rows.
    sql("DELETE FROM NOTA");
    EXPECT_TRUE(rt.send(cursor, "Delete").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(ids("FAC"), "2");
    EXPECT_EQ(ids("LIN"), "20");
    EXPECT_EQ(ids("PAG"), "200");
    rt.send(cursor, "End");
}

// A master of two key fields: a dependent row under a link that does not
// delete holds the delete back, for the row given by its key, for a
// condition naming it and for DeleteAll; the rows nothing refers to go.
TEST_F(Links, ADeleteThatWouldLeaveDependentsIsRefusedOnACompoundKey) {
    sql("CREATE TABLE DOC (SERIE CHAR(2), NUM INT, PRIMARY KEY (SERIE, NUM)) ENGINE=InnoDB");
    sql("CREATE TABLE DET (ID INT PRIMARY KEY, DOC_SERIE CHAR(2), DOC_NUM INT) ENGINE=InnoDB");
    sql("INSERT INTO DOC VALUES ('A', 1), ('A', 2), ('B', 1)");
    sql("INSERT INTO DET VALUES (1, 'A', 1), (2, 'B', 2)");
    sql("INSERT INTO ZXLINK (LNK_TABLES, LNK_FIELDS, LNK_TABLED, LNK_FIELDD, LNK_DELETE) "
        "VALUES ('DOC', 'SERIE,NUM', 'DET', 'DOC_SERIE,DOC_NUM', 0)");
    for (const char* t : {"DOC", "DET"}) rt.addTable(t, db.name());
    const auto docs = [&] {
        return value("SELECT GROUP_CONCAT(CONCAT(SERIE, NUM) ORDER BY SERIE, NUM) FROM DOC");
    };
    const Value cursor = rt.call("OPENTABLE", {Value("SELECT * FROM DOC ORDER BY SERIE, NUM")});
    ASSERT_TRUE(cursor.isObject());
    rt.send(cursor, "_cPrimary", {Value("SERIE,NUM")});
    EXPECT_FALSE(rt.send(cursor, "Delete").logical());  // A1 has a detail
    EXPECT_FALSE(rt.send(cursor, "Delete", {Value("SERIE='A' AND NUM<=2")}).logical());
    EXPECT_EQ(docs(), "A1,A2,B1");
    EXPECT_EQ(rt.boxes().size(), 2u);
    EXPECT_NE(rt.get("cError").text().find("DET"), std::string::npos);
    rt.send(cursor, "Skip");  // A2: nothing refers to it
    EXPECT_TRUE(rt.send(cursor, "Delete").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(docs(), "A1,B1");
    // B1 shares its number with the detail of B2 only in part: not held back.
    EXPECT_TRUE(rt.send(cursor, "Delete", {Value("SERIE='B' AND NUM=1")}).logical());
    EXPECT_EQ(docs(), "A1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM DET"), "2");
    rt.send(cursor, "End");

    // DeleteAll asks the same for every row it holds.
    sql("INSERT INTO DOC VALUES ('C', 1), ('C', 2)");
    const Value all = rt.call("OPENTABLE", {Value("SELECT * FROM DOC ORDER BY SERIE, NUM")});
    ASSERT_TRUE(all.isObject());
    rt.send(all, "_cPrimary", {Value("SERIE,NUM")});
    EXPECT_FALSE(rt.send(all, "DeleteAll").logical());
    EXPECT_EQ(docs(), "A1,C1,C2");
    rt.send(all, "End");
    const Value free = rt.call("OPENTABLE", {Value("SELECT * FROM DOC WHERE SERIE='C'")});
    ASSERT_TRUE(free.isObject());
    rt.send(free, "_cPrimary", {Value("SERIE,NUM")});
    EXPECT_TRUE(rt.send(free, "DeleteAll").logical()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(docs(), "A1");
    rt.send(free, "End");
}

TEST_F(Links, CopiedFieldsAndChangedKeysReachTheDependents) {
    EXPECT_EQ(show("UPDATEJOIN", {Value("FAC")}), "L:.T.");
    EXPECT_EQ(value("SELECT GROUP_CONCAT(CONCAT(ID, ':', FAC_NOM) ORDER BY ID) FROM LIN"), "10:Uno,11:Uno,20:Dos");
    // A key changed from 1 to 5 on the master: its dependents follow.
    const Value before = rt.call("OPENTABLE", {Value("SELECT * FROM FAC WHERE ID=1")});
    sql("UPDATE FAC SET ID=5, NOMBRE='Cinco' WHERE ID=1");
    const Value after = rt.call("OPENTABLE", {Value("SELECT * FROM FAC WHERE ID=5")});
    EXPECT_EQ(show("REPLACEJOIN", {Value("FAC"), after, before}), "L:.T.");
    EXPECT_EQ(value("SELECT GROUP_CONCAT(CONCAT(ID, ':', FAC_ID, ':', FAC_NOM) ORDER BY ID) FROM LIN"),
              "10:5:Cinco,11:5:Cinco,20:2:Dos");
    EXPECT_EQ(value("SELECT GROUP_CONCAT(FAC_ID ORDER BY ID) FROM NOTA"), "5");
    rt.send(before, "End");
    rt.send(after, "End");
}

TEST_F(Links, JoinsFromTheLinks) {
    EXPECT_EQ(show("INNERJOIN", {Value("PAG"), Value("FAC")}), "C: INNER  JOIN FAC ON FAC.ID = PAG.FAC_ID");
    EXPECT_EQ(show("INNERJOIN", {Value("FAC"), Value("PAG"), Value(" LEFT ")}), "C: LEFT  JOIN PAG ON FAC.ID = PAG.FAC_ID");
    EXPECT_EQ(show("INNERJOIN", {Value("PAG"), Value("NADA")}), "C:");
    EXPECT_EQ(rt.show(rt.call("GETFIELDINTREF", {Value("LIN")})), "{{C:FAC,C:FAC_ID}}");
    EXPECT_EQ(rt.show(rt.call("GETFIELDCOMMON", {Value("FAC"), Value("LIN")})),
              "{{C:ID,C:FAC_ID},{C:NOMBRE,C:FAC_NOM}}");
}

}  // namespace
}  // namespace zx::table::testing
