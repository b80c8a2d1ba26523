// TintRef on the test server: the field table SETFIELDS fills, the related
// rows it counts, whether they may go with the master, and a changed key
// carried to the dependents in one transaction.
#include "table_test_support.h"

namespace zx::table::testing {
namespace {

// Each test gets a database of its own. db is declared first because rt and raw are both built
// from it, and members are destroyed in reverse order, so it outlives them.
class IntRefChecker : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxintref"};
    TableRuntime rt{db};
    zx::test::MysqlHandle raw = db.connect();

    void SetUp() override {
        sql("CREATE TABLE FAC (ID INT PRIMARY KEY, NOMBRE CHAR(20)) ENGINE=InnoDB");
        sql("CREATE TABLE LIN (ID INT PRIMARY KEY, FAC_ID INT) ENGINE=InnoDB");
        sql("CREATE TABLE PAG (ID INT PRIMARY KEY, FAC_ID INT) ENGINE=InnoDB");
        sql("INSERT INTO FAC VALUES (1, 'Uno'), (2, 'Dos')");
        sql("INSERT INTO LIN VALUES (10, 1), (11, 1), (20, 2)");
        sql("INSERT INTO PAG VALUES (100, 1)");
        for (const char* t : {"FAC", "LIN", "PAG"}) rt.addTable(t, db.name());
    }
    void sql(std::string_view text) { zx::test::execSql(raw.get(), text); }
    std::string value(std::string_view text) { return zx::test::queryValue(raw.get(), text); }
    std::string show(const Value& v) { return rt.show(v); }

    // The check is an EXPECT because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    Value master(int id) {
        const Value t = rt.call("OPENTABLE", {Value("SELECT * FROM FAC WHERE ID=" + std::to_string(id))});
        EXPECT_TRUE(t.isObject());
        return t;
    }
    // Three calls leave two field rows: the lower-case "fac" is stored as FAC, and the repeated
    // LIN call adds nothing.
    void linkBoth() {
        rt.call("SETFIELDS", {Value("FAC"), Value("LIN"), Value("ID"), Value("FAC_ID"), Value(false)});
        rt.call("SETFIELDS", {Value("fac"), Value("PAG"), Value("ID"), Value("FAC_ID"), Value(false)});
        rt.call("SETFIELDS", {Value("FAC"), Value("LIN"), Value("ID"), Value("FAC_ID"), Value(false)});  // once
    }
};

TEST_F(IntRefChecker, WithoutFieldRowsItFindsNothingAndWritesNothing) {
    const Value cursor = master(1);
    const Value chk = rt.call("INTREF", {cursor});
    ASSERT_TRUE(chk.isObject());
    EXPECT_EQ(show(rt.send(chk, "cTabla")), "C:FAC");
    EXPECT_EQ(show(rt.send(chk, "aData")), "{}");
    // True means that no related row was found; a master with dependents answers false.
    EXPECT_TRUE(rt.send(chk, "IsTableRel").logical());
    EXPECT_TRUE(rt.send(chk, "IsDelete").logical());
    EXPECT_EQ(show(rt.send(chk, "GetAsociate", {Value("LIN"), Value("FAC_ID")})), "C:");
    rt.send(cursor, "Replace", {Value("ID"), Value::integer(5)});
    rt.send(chk, "Run", {cursor});
    rt.send(chk, "End");
    EXPECT_EQ(value("SELECT GROUP_CONCAT(FAC_ID ORDER BY ID) FROM LIN"), "1,1,2");
}

TEST_F(IntRefChecker, CountsTheRowsThatReferToTheMaster) {
    linkBoth();
    const Value chk = rt.call("INTREF", {master(1)});
    EXPECT_EQ(show(rt.send(chk, "aData")), "{{C:FAC,C:LIN,C:ID,C:FAC_ID,N:1,U,L:.F.},{C:FAC,C:PAG,C:ID,C:FAC_ID,N:1,U,L:.F.}}");
    EXPECT_FALSE(rt.send(chk, "IsTableRel").logical());
    const std::string list = show(rt.send(chk, "aList"));
    EXPECT_NE(list.find("{C:LIN,N:2,C:SELECT * FROM LIN WHERE FAC_ID=1"), std::string::npos) << list;
    EXPECT_NE(list.find("{C:PAG,N:1,"), std::string::npos) << list;
    // Related rows go with the master only when a deleting link reaches each table.
    EXPECT_FALSE(rt.send(chk, "IsDelete").logical());
    // The sixth element of a link is its deleting flag, true here for both tables.
    Value links = Value::newArray(0);
    for (const char* d : {"LIN", "PAG"})
        links.array().push(Value(Array::of({Value("FAC"), Value(d), Value::newArray(0), Value::newArray(0), Value(false),
                                            Value(true), Value("ID"), Value("FAC_ID")})));
    rt.send(chk, "_aLink", {links});
    EXPECT_TRUE(rt.send(chk, "IsDelete").logical());
    // Positions count from 1, so this clears the flag of the PAG link. The checker sees the change
    // without being sent the array again, because it shares it; one table without a deleting link
    // is enough for a false.
    links.array().at(2).array().at(6) = Value(false);
    EXPECT_FALSE(rt.send(chk, "IsDelete").logical());
    // A master nothing refers to.
    const Value other = rt.call("INTREF", {master(2)});
    EXPECT_FALSE(rt.send(other, "IsTableRel").logical());  // LIN row 20
    sql("DELETE FROM LIN WHERE FAC_ID=2");
    EXPECT_TRUE(rt.send(other, "IsTableRel").logical());
    // CLEARINTREF empties the field table a new checker starts from.
    rt.call("CLEARINTREF");
    EXPECT_EQ(show(rt.send(rt.call("INTREF", {master(1)}), "aData")), "{}");
}

TEST_F(IntRefChecker, AChangedKeyReachesEveryDependentOnce) {
    linkBoth();
    const Value cursor = master(1);
    const Value chk = rt.call("INTREF", {cursor});
    // The checker is made before the key changes, while the cursor still holds the 1 by which the
    // dependents are found.
    rt.send(cursor, "Replace", {Value("ID"), Value::integer(5)});
    EXPECT_TRUE(rt.send(chk, "Run", {cursor}).logical());
    EXPECT_TRUE(rt.send(chk, "End").logical());
    // Ordered by the line's ID, the list reads as rows 10, 11, 20: the first two follow the key to
    // 5, and the line of invoice 2 keeps its 2.
    EXPECT_EQ(value("SELECT GROUP_CONCAT(FAC_ID ORDER BY ID) FROM LIN"), "5,5,2");
    EXPECT_EQ(value("SELECT GROUP_CONCAT(FAC_ID ORDER BY ID) FROM PAG"), "5");
    EXPECT_TRUE(rt.send(chk, "lWrite").logical());
    // The old key is put back by hand so that a second write would show: it would turn these rows
    // into 5 again.
    sql("UPDATE LIN SET FAC_ID=1 WHERE FAC_ID=5");
    rt.send(chk, "End");  // written once
    EXPECT_EQ(value("SELECT GROUP_CONCAT(FAC_ID ORDER BY ID) FROM LIN"), "1,1,2");
}

TEST_F(IntRefChecker, ARefusedKeyChangeLeavesEveryDependent) {
    linkBoth();
    // PAG may only refer to an existing invoice: carrying the key 5 there fails.
    sql("ALTER TABLE PAG ADD FOREIGN KEY (FAC_ID) REFERENCES FAC(ID)");
    const Value cursor = master(1);
    const Value chk = rt.call("INTREF", {cursor});
    rt.send(cursor, "Replace", {Value("ID"), Value::integer(5)});
    rt.send(chk, "Run", {cursor});
    // Write is sent directly so that its result can be checked; the unchanged LIN rows below show
    // that no part of the change stays when PAG refuses.
    EXPECT_FALSE(rt.send(chk, "Write").logical());
    EXPECT_NE(rt.get("cError").text().find("foreign key constraint"), std::string::npos) << show(rt.get("cError"));
    EXPECT_EQ(value("SELECT GROUP_CONCAT(FAC_ID ORDER BY ID) FROM LIN"), "1,1,2");
    EXPECT_EQ(value("SELECT GROUP_CONCAT(FAC_ID ORDER BY ID) FROM PAG"), "1");
}

}  // namespace
}  // namespace zx::table::testing
