// Ttable on the test server: reloading on the largest, smallest and next
// keys, the statement run again, the seek on the server, columns turned
// into other types, totals and keys of the current row, and the copy of
// the rows into a DBF file.
#include "table_test_support.h"

#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"
#include "xbase/rdd/dbf_cdx_driver.h"
#include "xbase/rdd/table_runtime.h"

namespace zx::table::testing {
namespace {

using namespace zx::platform::literals;

class CursorNavigation : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxnav"};
    TableRuntime rt{db};
    Value t;

    void SetUp() override {
        auto raw = db.connect();
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXNAV (NAV_ID INT PRIMARY KEY, NAV_COD CHAR(6), NAV_FLAG CHAR(1), "
                          "NAV_NUM CHAR(8), NAV_FEC CHAR(10)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXNAV VALUES (1,'A01','1','12.50','2024-03-05'),"
                                     "(2,'A02','0','3','2024-01-31'),(3,'B01','1','-1.25',''),(4,'B02','0','x','')");
        rt.addTable("ZXNAV", db.name());
        t = rt.call("OPENTABLE", {Value("SELECT * FROM ZXNAV ORDER BY NAV_ID")});
        ASSERT_TRUE(t.isObject());
    }
    void TearDown() override {
        if (t.isObject()) rt.send(t, "End");
    }
    std::string m(std::string_view msg, std::initializer_list<Value> args = {}) { return rt.show(rt.send(t, msg, args)); }
};

TEST_F(CursorNavigation, LargestSmallestAndNextKeysReloadTheCursor) {
    struct Step {
        const char* message;
        std::vector<Value> args;
        const char* answer;
        std::int64_t id;   // NAV_ID of the one row after the step
        bool eof, bof;
    };
    const Step steps[] = {
        {"GotoMax", {Value("NAV_ID")}, "L:.T.", 4, true, false},
        {"GotoMin", {Value("NAV_ID")}, "L:.T.", 1, false, true},
        {"GotoSkip", {Value::integer(1), Value("NAV_ID")}, "L:.T.", 2, false, false},
        {"GotoSkip", {Value::integer(-1), Value("NAV_ID")}, "L:.T.", 1, false, false},
        // No key before the first: the cursor stays, lBof tells.
        {"GotoSkip", {Value::integer(-1), Value("NAV_ID")}, "L:.T.", 1, false, true},
        {"GotoMax", {Value("NAV_ID"), Value("NAV_COD LIKE 'A%'")}, "L:.T.", 2, true, false},
        {"GotoSkip", {Value::integer(1), Value("NAV_ID"), Value("NAV_COD LIKE 'A%'")}, "L:.T.", 2, true, false},
        {"GotoMax", {Value("NAV_ID"), Value("NAV_COD = 'NADA'")}, "L:.F.", 0, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.message) + " " + rt.show(s.args.empty() ? Value() : s.args.back()));
        EXPECT_EQ(rt.show(rt.vm.send(t, s.message, s.args)), s.answer);
        if (s.id > 0) {
            EXPECT_EQ(m("RecCount"), "N:1");
            EXPECT_EQ(rt.send(t, "NAV_ID").int64(), s.id);
        } else {
            EXPECT_EQ(m("RecCount"), "N:0");
        }
        EXPECT_EQ(rt.send(t, "lEof").logical(), s.eof);
        EXPECT_EQ(rt.send(t, "lBof").logical(), s.bof);
    }
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

TEST_F(CursorNavigation, ReloadSeekTableAndKeys) {
    ASSERT_TRUE(rt.send(t, "Execute", {Value("INSERT INTO ZXNAV VALUES (5,'C01','1','0','')")}).logical());
    EXPECT_EQ(m("RecCount"), "N:4");
    const Value rows = rt.send(t, "Reload");
    ASSERT_TRUE(rows.isArray());
    EXPECT_EQ(rows.array().size(), 5u);
    EXPECT_EQ(m("RecCount"), "N:5");
    EXPECT_EQ(m("Recno"), "N:1");
    EXPECT_EQ(m("Load"), "L:.F.");

    EXPECT_EQ(m("GetDataKey", {Value::integer(0), Value("NAV_ID")}), "N:1");
    EXPECT_EQ(m("GetDataKey", {Value::integer(0), Value("NAV_ID,NAV_COD")}), "C:1A01   ");
    EXPECT_EQ(m("GetDataKey", {Value::integer(0), Value("")}), "U");
    EXPECT_EQ(m("GetDataKey", {Value::integer(0), Value("NADA")}), "U");
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_NE(rt.boxes()[0].find("Campo NADA No existe"), std::string::npos);

    m("InitFields");
    EXPECT_EQ(m("NAV_ID"), "N:0");
    EXPECT_EQ(m("SetArray", {Value(), Value::newArray(0)}), "L:.T.");

    EXPECT_EQ(m("SeekTable", {Value("NAV_COD"), Value(), Value("B01")}), "L:.T.");
    EXPECT_EQ(m("RecCount"), "N:1");
    EXPECT_EQ(m("NAV_ID"), "N:3");
    EXPECT_EQ(m("SeekTable", {Value("NAV_COD"), Value("O'Brien")}), "L:.F.");
    EXPECT_EQ(m("RecCount"), "N:0");
    EXPECT_EQ(m("lFound"), "L:.F.");
}

TEST_F(CursorNavigation, ColumnsTurnedIntoLogicalsNumbersAndDates) {
    EXPECT_EQ(m("CTOLOG", {Value("NAV_FLAG")}), "L:.T.");
    EXPECT_EQ(m("Fieldtype", {Value("NAV_FLAG")}), "C:L");
    EXPECT_EQ(m("FieldLen", {Value("NAV_FLAG")}), "N:1");
    EXPECT_EQ(m("NAV_FLAG"), "L:.T.");
    EXPECT_EQ(m("CTONUM", {Value("NAV_NUM")}), "L:.T.");
    EXPECT_EQ(m("FieldDec", {Value("NAV_NUM")}), "N:2");
    EXPECT_EQ(rt.send(t, "NAV_NUM").num(), 12.5);
    EXPECT_EQ(m("CTOD", {Value("NAV_FEC")}), "L:.T.");
    EXPECT_EQ(m("NAV_FEC"), "D:20240305");
    EXPECT_EQ(rt.send(t, "ATOTAL", {Value("NAV_NUM")}).num(), 14.25);
    const Value totals = rt.send(t, "aTotales");
    ASSERT_TRUE(totals.isArray());
    EXPECT_EQ(totals.array().size(), 5u);
    m("GoTo", {Value::integer(2)});
    EXPECT_EQ(m("NAV_FLAG"), "L:.F.");
    m("GoTo", {Value::integer(3)});
    EXPECT_EQ(m("NAV_FEC"), "D:        ");
    EXPECT_EQ(m("ATOTAL", {Value("NADA")}), "N:0");
    // An unknown field is told and nothing changes.
    EXPECT_EQ(m("CTOLOG", {Value("NADA")}), "L:.F.");
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_NE(rt.boxes()[0].find("NADA  no Existe"), std::string::npos) << rt.boxes()[0];
    const Value fields = rt.send(t, "aFields");
    ASSERT_TRUE(fields.isArray());
    EXPECT_EQ(rt.show(fields.array().at(3).array().at(2)), "C:L");
}

TEST_F(CursorNavigation, RowsCopiedIntoADbfFile) {
    zx::test_support::WorkFolder folder("zx-copydbf");
    xbase::TableRuntime tables(rt.vm);
    { std::ofstream("SALIDA.CDX") << "old index"; }
    const Value c = rt.call("OPENTABLE", {Value("SELECT NAV_ID, NAV_COD, NAV_FEC FROM ZXNAV ORDER BY NAV_ID")});
    ASSERT_TRUE(c.isObject());
    EXPECT_EQ(rt.show(rt.call("COPYTODBF", {c, Value("salida"), Value(), Value(), Value(false)})), "L:.T.");
    EXPECT_FALSE(std::filesystem::exists("SALIDA.CDX"));
    ASSERT_TRUE(std::filesystem::exists("salida.DBF"));
    {
        xbase::rdd::OpenOptions options;
        auto dbf = xbase::rdd::DbfCdxDriver::open("salida.DBF", options, tables.areas().settings(), nullptr);
        ASSERT_EQ(dbf->fieldCount(), 3);
        EXPECT_EQ(dbf->fieldInfo(2).name, "NAV_COD");
        EXPECT_EQ(dbf->recCount(), 4u);
        dbf->goTo(3);
        EXPECT_EQ(rt.show(tables.toValue(dbf->getField(2), dbf->fieldInfo(2))), "C:B01   ");
        dbf->close();
    }
    // A file a work area holds is in use: nothing is written.
    const auto size = std::filesystem::file_size("salida.DBF");
    rt.call("DBUSEAREA", {Value(true), Value("DBFCDX"), Value("salida.DBF"), Value("SAL"), Value(true)});
    ASSERT_TRUE(rt.call("USED").logical());
    const Value few = rt.call("OPENTABLE", {Value("SELECT NAV_ID FROM ZXNAV WHERE NAV_ID=1")});
    EXPECT_EQ(rt.show(rt.call("COPYTODBF", {few, Value("SALIDA.DBF")})), "L:.F.");
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_NE(rt.boxes()[0].find(" está en Uso"), std::string::npos) << rt.boxes()[0];
    EXPECT_EQ(std::filesystem::file_size("salida.DBF"), size);
    rt.call("DBCLOSEALL");
    EXPECT_EQ(rt.show(rt.call("COPYTODBF", {few, Value("SALIDA.DBF")})), "L:.T.");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++files;
    EXPECT_EQ(files, 1u);  // no temporary file left behind
    rt.send(few, "End");
    rt.send(c, "End");
}

}  // namespace
}  // namespace zx::table::testing
