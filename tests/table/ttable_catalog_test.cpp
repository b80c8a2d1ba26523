// Ttable's questions about its table on the test server (Count, GetMax,
// GetIndex, IndexKey, isIndex, GetExcluye, GetPicture) on a table with a
// key of two fields, the members about the object itself (IsDef,
// UpDateFields, aFill, FieldGet past the end), what the constructor takes
// from the settings and the installation's file, the box of a statement
// without structure, and the native toolkit's small reads (MYSQLGET,
// MYCOUNT, ISMYSQLGET, XDATA), MySqlTable:Find and MYCLOSEALL.
#include <fstream>

#include "common/format_picture.h"
#include "common/hooks_runner.h"
#include "common/value_list.h"
#include "support/temp_folder.h"
#include "table_test_support.h"
#include "table/sql_conditions.h"

namespace zx::table::testing {
namespace {

using test_support::slurp;

class CursorCatalog : public ::testing::Test {
protected:
    test_support::WorkFolder work{"zxcatalog"};
    zx::test::TestDatabase db{"zxcatalog"};
    zx::test::MysqlHandle raw = db.connect();
    std::unique_ptr<TableRuntime> made;

    void SetUp() override {
        sql("CREATE TABLE ZXLINEA (LIN_DOC CHAR(4), LIN_ITEM INT, LIN_CANT DECIMAL(10,2), LIN_NOTA VARCHAR(20), "
            "PRIMARY KEY (LIN_DOC, LIN_ITEM), KEY LIN_NOTA_IX (LIN_NOTA)) ENGINE=InnoDB");
        sql("INSERT INTO ZXLINEA VALUES ('D1',1,5.5,'a'),('D1',2,6,'b'),('D2',1,7.25,'c')");
    }
    // The runtime made on first use, so that a test sets what the class
    // takes at its first cursor before it.
    TableRuntime& rt() {
        if (!made) {
            made = std::make_unique<TableRuntime>(db);
            made->addTable("ZXLINEA", db.name());
        }
        return *made;
    }
    void sql(std::string_view text) { zx::test::execSql(raw.get(), text); }
    Value open(std::string_view text) {
        const Value t = rt().call("OPENTABLE", {Value(text)});
        EXPECT_TRUE(t.isObject()) << ::testing::PrintToString(rt().boxes());
        return t;
    }
    std::string show(const Value& v) { return rt().show(v); }
    std::string send(const Value& t, std::string_view m, std::initializer_list<Value> args = {}) {
        return show(rt().send(t, m, args));
    }
    std::string trimmed(const Value& v) { return std::string(trimBlanksOf(v.text())); }
};

TEST_F(CursorCatalog, QuestionsAboutItsTableWithACompoundKey) {
    const Value t = open("SELECT * FROM ZXLINEA ORDER BY LIN_DOC, LIN_ITEM");
    ASSERT_TRUE(t.isObject());
    rt().send(t, "_cPrimary", {Value("LIN_DOC,LIN_ITEM")});
    EXPECT_EQ(send(t, "Count"), "N:3");
    EXPECT_EQ(send(t, "Count", {Value("LIN_DOC='D1'")}), "N:2");
    EXPECT_EQ(send(t, "Count", {Value(" WHERE LIN_CANT>6")}), "N:1");
    EXPECT_EQ(send(t, "GetMax", {Value("LIN_CANT")}), "N:7.25");
    EXPECT_EQ(send(t, "GetMax", {Value("LIN_ITEM"), Value("LIN_DOC='D1'")}), "N:2");
    // One place below the largest.
    EXPECT_EQ(send(t, "GetMax", {Value("LIN_CANT"), Value(""), Value::integer(1)}), "N:6.00");

    // The indexes the connection reads for the cursor's table.
    EXPECT_EQ(send(t, "GetIndex"), "{C:PRIMARY,C:LIN_NOTA_IX}");
    // The primary key's line answers its name; with every key, the others their fields.
    EXPECT_EQ(send(t, "IndexKey", {Value::integer(1)}), "C:PRIMARY");
    EXPECT_EQ(send(t, "IndexKey", {Value::integer(2), Value(true)}), "C:LIN_NOTA");
    EXPECT_EQ(send(t, "IndexKey", {Value::integer(3), Value(true)}), "C:");
    EXPECT_EQ(send(t, "isIndex", {Value("lin_nota_ix")}), "L:.T.");
    EXPECT_EQ(send(t, "isIndex", {Value("NADA")}), "L:.F.");

    // Pictures of a field by name or position, with thousands or without.
    const std::string picture = common::buildPicture(rt().send(t, "FieldLen", {Value("LIN_CANT")}).int64(), 2, false);
    EXPECT_EQ(send(t, "GetPicture", {Value("LIN_CANT")}), "C:" + picture);
    EXPECT_EQ(send(t, "GetPicture", {Value::integer(3)}), "C:" + picture);
    EXPECT_EQ(send(t, "GetPicture", {Value("LIN_CANT"), Value(true)}),
              "C:" + common::buildPicture(rt().send(t, "FieldLen", {Value("LIN_CANT")}).int64(), 2, true));
    EXPECT_EQ(send(t, "GetPicture", {Value("NADA")}), "C:");

    // The exclusion of its table.
    EXPECT_EQ(send(t, "GetExcluye"), "{C:,C:,C:}");
    rt().call("SETEXCLUYE", {Value("ZXLINEA"), Value("LIN_DOC='D9'")});
    EXPECT_EQ(send(t, "GetExcluye"), "{C:ZXLINEA,C:LIN_DOC='D9',C: NOT }");
    EXPECT_TRUE(rt().boxes().empty()) << ::testing::PrintToString(rt().boxes());
}

TEST_F(CursorCatalog, MembersAboutTheObjectAndTheRowPastTheEnd) {
    const Value t = open("SELECT * FROM ZXLINEA ORDER BY LIN_DOC, LIN_ITEM");
    ASSERT_TRUE(t.isObject());
    EXPECT_EQ(send(t, "IsDef", {Value("GoTop")}), "L:.T.");
    EXPECT_EQ(send(t, "IsDef", {Value("lin_cant")}), "L:.T.");
    EXPECT_EQ(send(t, "IsDef", {Value("nArrayAt")}), "L:.T.");
    EXPECT_EQ(send(t, "IsDef", {Value("cNuevo")}), "L:.F.");
    rt().send(t, "_cNuevo", {Value("x")});
    EXPECT_EQ(send(t, "IsDef", {Value("cNuevo")}), "L:.T.");

    // A member a script changed goes back to the row's value.
    rt().send(t, "_LIN_NOTA", {Value("zz")});
    EXPECT_EQ(trimmed(rt().send(t, "LIN_NOTA")), "zz");
    rt().send(t, "UpDateFields");
    EXPECT_EQ(trimmed(rt().send(t, "LIN_NOTA")), "a");
    EXPECT_EQ(trimmed(rt().send(t, "FieldGet", {Value("LIN_NOTA")})), "a");

    // Past the last row the members are empty and FieldGet keeps answering
    // the last row's values.
    rt().send(t, "GoBottom");
    rt().send(t, "Skip");
    EXPECT_EQ(send(t, "Eof"), "L:.T.");
    EXPECT_EQ(trimmed(rt().send(t, "LIN_NOTA")), "");
    EXPECT_EQ(trimmed(rt().send(t, "FieldGet", {Value("LIN_NOTA")})), "c");
    EXPECT_EQ(send(t, "FieldGet", {Value::integer(3)}), "N:7.25");
    // An unknown field is still reported.
    EXPECT_TRUE(rt().send(t, "FieldGet", {Value("NADA")}).isNil());
    EXPECT_EQ(rt().boxes().size(), 1u);

    // aFill answers the rows.
    EXPECT_EQ(rt().send(t, "aFill").array().size(), 3u);
}

TEST_F(CursorCatalog, TheConstructorTakesTheSettingsAndTheInstallationsKey) {
    sql("CREATE TABLE ZXOPC (OPC_ID INT PRIMARY KEY, LOGICO TINYINT(1), ACTIVO TINYINT(1)) ENGINE=InnoDB");
    sql("INSERT INTO ZXOPC VALUES (1, 1, 1), (2, 0, 0)");
    {
        std::ofstream ini("ZENTRIX.INI", std::ios::binary);
        ini << "SQLSELECTCLASS=S\r\n";
    }
    std::vector<std::string> hooks;
    common::ScopedHookRunner runner([&](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        if (program == "ZXSQLSELECTCLASS") hooks.push_back(std::string(args[0].text()));
        return common::HookResult{};
    });
    rt().set("lSaveSqlFile", Value(true));
    rt().set("cScript", Value("CLIENTES"));
    rt().set("cScrFunc", Value("MAIN"));
    rt().set("cScrLine", Value("12"));
    rt().set("cFileSql", Value("TEMP\\ULTIMA.SQL"));
    // Only the listed field is logical at loading: LOGICO and ACTIVO come numeric.
    rt().set("aLogico", Value(Array::of({Value(Array::of({Value("ZXOTRA"), Value("OTRO")}))})));
    rt().addTable("ZXOPC", db.name());
    const Value t = open("ZXOPC");
    ASSERT_TRUE(t.isObject());
    // The numeric LOGIC field of length 1 is made logical; the other stays.
    EXPECT_EQ(send(t, "Fieldtype", {Value("LOGICO")}), "C:L");
    EXPECT_EQ(send(t, "LOGICO"), "L:.T.");
    EXPECT_EQ(send(t, "Fieldtype", {Value("ACTIVO")}), "C:N");
    // The statement of the last cursor in oZx:cFileSql.
    EXPECT_EQ(slurp("TEMP/ULTIMA.SQL"), "SELECT * FROM ZXOPC");
    // The installation's key, read once: the hook rewrites every statement.
    EXPECT_EQ(rt().show(rt().get("lSqlSelectClass")), "L:.T.");
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0], "SELECT * FROM ZXOPC");
    // The class's defaults from the settings of its first cursor.
    EXPECT_EQ(send(t, "lFileLog"), "L:.T.");
    EXPECT_EQ(platform::cp1252ToUtf8(rt().send(t, "cDaRuravLine").text()),
              "DaRurav: CLIENTES\r\n Función: MAIN Línea: 12");
    rt().set("lSaveSqlFile", Value(false));
    rt().set("cScript", Value("OTRO"));
    const Value again = open("SELECT * FROM ZXLINEA WHERE LIN_DOC='D2'");
    ASSERT_TRUE(again.isObject());
    EXPECT_EQ(send(again, "lFileLog"), "L:.T.");
    EXPECT_NE(std::string(rt().send(again, "cDaRuravLine").text()).find("CLIENTES"), std::string::npos);
    EXPECT_EQ(slurp("TEMP/ULTIMA.SQL"), "SELECT * FROM ZXLINEA WHERE LIN_DOC='D2'");
    EXPECT_EQ(hooks.size(), 2u);
}

TEST_F(CursorCatalog, AStatementWithoutStructureIsShownWithTheRunningProgram) {
    rt().set("lSqlSayErr", Value(true));
    common::valueList(rt().vm).put("SCRPROGRAM", Value("CLIENTEFRM"));
    const Value t = rt().call("OPENTABLE", {Value("SELECT NADA FROM ZXLINEA")});
    common::valueList(rt().vm).put("SCRPROGRAM", Value(""));
    ASSERT_TRUE(t.isObject());
    EXPECT_EQ(send(t, "lError"), "L:.T.");
    EXPECT_EQ(send(t, "IsOk"), "L:.F.");
    ASSERT_EQ(rt().boxes().size(), 1u);
    const std::string box = rt().boxes()[0];
    EXPECT_EQ(box.rfind("[Expresión Inválida sin Estructura DarUrav/Run:CLIENTEFRM] ", 0), 0u) << box;
    EXPECT_NE(box.find("Conexion:" + db.name()), std::string::npos) << box;
}

TEST_F(CursorCatalog, TheNativeToolkitsSmallReads) {
    rt();
    EXPECT_EQ(trimmed(rt().call("MYSQLGET", {Value("ZXLINEA"), Value("LIN_NOTA"), Value("LIN_DOC='D2'")})), "c");
    EXPECT_EQ(rt().show(rt().get("nRecCount")), "N:1");
    EXPECT_EQ(show(rt().call("MYCOUNT", {Value("ZXLINEA")})), "N:3");
    EXPECT_EQ(show(rt().call("MYCOUNT", {Value("ZXLINEA"), Value("LIN_DOC='D1'")})), "N:2");
    EXPECT_EQ(show(rt().call("MYCOUNT", {Value("ZXLINEA"), Value("WHERE LIN_DOC='D9'")})), "N:0");
    EXPECT_EQ(show(rt().call("ISMYSQLGET", {Value("ZXLINEA"), Value("LIN_DOC"), Value("D2")})), "L:.T.");
    // A quote in the value is data, not SQL.
    EXPECT_EQ(show(rt().call("ISMYSQLGET", {Value("ZXLINEA"), Value("LIN_DOC"), Value("D' OR '1'='1")})), "L:.F.");
    EXPECT_EQ(show(rt().call("ISMYSQLGET", {Value("ZXLINEA"), Value("LIN_ITEM"), Value::integer(3)})), "L:.F.");

    // XDATA: the block sees each row and its number, the rows as ADATA.
    const Value rows = rt().call("ASQL", {Value("SELECT LIN_ITEM, LIN_CANT FROM ZXLINEA ORDER BY LIN_DOC, LIN_ITEM")});
    const Value block = rt().vm.compileBlock("{|r, n| ADATA[n][1] := r[2] * 10 + n }");
    const Value back = rt().call("XDATA", {rows, block});
    EXPECT_EQ(show(back), "{{N:56.00,N:5.50},{N:62.00,N:6.00},{N:75.50,N:7.25}}");
    EXPECT_TRUE(rt().boxes().empty()) << ::testing::PrintToString(rt().boxes());
}

TEST_F(CursorCatalog, MySqlTableFindsAndMyCloseAllCloses) {
    const std::string select = "SELECT * FROM ZXLINEA ORDER BY LIN_DOC, LIN_ITEM";
    const Value kept = rt().call("MYTABLE", {Value(select)});
    const Value filled = rt().call("MYTABLE", {Value(select), Value(true)});
    ASSERT_TRUE(kept.isObject() && filled.isObject()) << ::testing::PrintToString(rt().boxes());
    EXPECT_EQ(send(kept, "Find", {Value::integer(4), Value("b "), Value(true)}), "L:.T.");
    EXPECT_EQ(send(kept, "Recno"), "N:2");
    // Without the flag the search goes on from the current row.
    EXPECT_EQ(send(kept, "Find", {Value::integer(2), Value::integer(1)}), "L:.T.");
    EXPECT_EQ(send(kept, "Recno"), "N:3");
    EXPECT_EQ(send(kept, "Find", {Value::integer(1), Value("D1")}), "L:.F.");
    EXPECT_EQ(send(kept, "Find", {Value::integer(1), Value("D1"), Value(true)}), "L:.T.");
    EXPECT_EQ(send(kept, "Recno"), "N:1");
    EXPECT_EQ(send(kept, "Find", {Value::integer(4), Value("zz"), Value(true)}), "L:.F.");
    rt().prompter().clear();
    EXPECT_EQ(send(kept, "Find", {Value::integer(0), Value("a")}), "L:.F.");
    EXPECT_EQ(send(kept, "Find", {Value::integer(9), Value("a")}), "L:.F.");
    EXPECT_EQ(send(kept, "Find", {Value::integer(1), Value("")}), "L:.F.");
    const std::vector<std::string> expected = {"[MySqlTable] Error en la asignación...",
                                               "[MySqlTable] Se exedió el número de columnas...",
                                               "[MySqlTable] Este valor no puede estar vacío..."};
    EXPECT_EQ(rt().boxes(), expected);

    rt().send(kept, "GotoId", {Value::integer(2)});
    EXPECT_EQ(trimmed(rt().send(kept, "FieldGet", {Value("LIN_NOTA")})), "b");
    rt().call("MYCLOSEALL");
    const auto closed = [&](const Value& t) {
        xbase::Object& o = t.object();
        return o.slot(o.cls().slotIndex("_LCLOSED")).logical();
    };
    EXPECT_TRUE(closed(kept));
    EXPECT_FALSE(closed(filled));  // holds no result of its own: not listed
    // Closed: nothing moves it, the members keep the row it stood on.
    rt().send(kept, "GotoId", {Value::integer(3)});
    rt().send(kept, "Skip");
    EXPECT_EQ(trimmed(rt().send(kept, "FieldGet", {Value("LIN_NOTA")})), "b");
    EXPECT_EQ(trimmed(rt().send(kept, "LIN_NOTA")), "b");
    EXPECT_EQ(send(kept, "RecCount"), "N:0");
    EXPECT_EQ(send(kept, "Find", {Value::integer(4), Value("c"), Value(true)}), "L:.F.");
    // The filled cursor goes on.
    rt().send(filled, "GotoId", {Value::integer(3)});
    EXPECT_EQ(trimmed(rt().send(filled, "FieldGet", {Value("LIN_NOTA")})), "c");
    // A second close finds nothing left to close.
    rt().call("MYCLOSEALL");
    EXPECT_EQ(send(filled, "RecCount"), "N:3");
}

}  // namespace
}  // namespace zx::table::testing
