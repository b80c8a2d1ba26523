// The MM* functions and the small connection pieces where no server is
// needed: conversions, handles that name nothing, boxes, TZXDB, TWHERE,
// TTarsel and TMSError without a connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "db/connection_pieces.h"
#include "db/odbc_opener.h"
#include "db_test_support.h"

namespace zx::db {
namespace {

using testing::DbRuntime;
using testing::render;
using testing::text;
using xbase::Value;

class DbFunctions : public ::testing::Test {
protected:
    DbRuntime rt;
    std::string show(std::string_view name, std::initializer_list<Value> args) { return render(rt.call(name, args)); }
};

TEST_F(DbFunctions, ConversionFunctions) {
    EXPECT_EQ(show("MMCLTYPE", {Value(7)}), "C\tC");
    EXPECT_EQ(show("MMCLTYPE", {Value(246)}), "C\tN");
    EXPECT_EQ(show("MMCLTYPE", {Value(252)}), "C\tM");
    EXPECT_EQ(show("MMDTOMS", {Value("20240315")}), "C\t2024-03-15");
    EXPECT_EQ(show("MMDTOCL", {Value("2024-03-15")}), "D\t20240315");
    EXPECT_EQ(show("MMMSTOVAL", {Value(), Value("C"), Value(4), Value(0)}), "C\t    ");
    EXPECT_EQ(show("MMMSTOVAL", {Value("12.5"), Value("N"), Value(10), Value(2)}), "N\t12.50");
    EXPECT_EQ(show("MMMSTOVAL", {Value("7"), Value("N"), Value(10), Value(0)}), "N\t7");
    EXPECT_EQ(show("MMMSTOVAL", {Value(), Value("D"), Value(8), Value(0)}), "D\t        ");
    EXPECT_EQ(show("MMMSTOVAL", {Value("x"), Value("Z"), Value(1), Value(0)}), "U\tNIL");
    EXPECT_EQ(show("MMVALTYPE", {Value("N"), Value(10), Value(2)}), "C\tDECIMAL( 8, 2 )");
    EXPECT_EQ(show("MMVALTYPE", {Value("L"), Value(1), Value(0)}), "C\tTINYINT(1)");
}

TEST_F(DbFunctions, HandlesThatNameNothingAnswerAsNoHandle) {
    const Value made_up = Value(987654321);
    for (const Value& h : {Value(0), made_up, Value("1"), Value()}) {
        EXPECT_EQ(show("MMINITST", {h}), "N\t0");
        EXPECT_EQ(show("MMOPEN", {h, Value("SELECT 1")}), "L\t.F.");
        EXPECT_EQ(show("MMEXECSQL", {h, Value("SELECT 1")}), "L\t.F.");
        EXPECT_EQ(show("MMFETCH", {h}), "L\t.F.");
        EXPECT_EQ(show("MMEOF", {h}), "L\t.T.");
        EXPECT_EQ(show("MMRECCOUNT", {h}), "N\t0");
        EXPECT_EQ(show("MMREADCOL", {h, Value(1)}), "U\tNIL");
        EXPECT_EQ(show("MMGETROW", {h}), "A\t{}");
        EXPECT_EQ(show("MMAFILLRESULT", {h, Value(2)}), "A\t{U\tNIL, U\tNIL}");
        EXPECT_EQ(show("MMPING", {h}), "L\t.F.");
        EXPECT_EQ(show("MMQUERY", {h, Value("SELECT 1")}), "L\t.F.");
        EXPECT_EQ(show("MMERRNO", {h}), "N\t0");
        EXPECT_EQ(show("MMLISTDBS", {h}), "U\tNIL");
        EXPECT_EQ(show("MMHOST", {h}), "C\t");
    }
    // Escaping never hands back the text as given, even without a connection.
    EXPECT_EQ(show("MMREALESCAPESTR", {Value(0), Value("O'Hara \\ x")}), "C\tO\\'Hara \\\\ x");
}

TEST_F(DbFunctions, ClosedHandlesAreGoneAndStatementsAreNotConnections) {
    const Value h = rt.call("MMINIT");
    ASSERT_GT(h.int64(), 0);
    EXPECT_EQ(show("MMPING", {h}), "L\t.F.");  // never connected
    EXPECT_EQ(show("MMINITST", {h}).substr(0, 2), "N\t");
    const Value st = rt.call("MMINITST", {h});
    EXPECT_NE(st.int64(), h.int64());
    EXPECT_EQ(show("MMPING", {st}), "L\t.F.");  // a statement number is no connection
    rt.call("MMCLOSE", {h});
    EXPECT_EQ(show("MMINITST", {h}), "N\t0");
    EXPECT_EQ(show("MMHCONNECT", {st}), "N\t" + std::to_string(h.int64()));
    EXPECT_EQ(show("MMOPEN", {st, Value("SELECT 1")}), "L\t.F.");
    rt.call("MMFREERESULT", {st});
    EXPECT_EQ(show("MMHCONNECT", {st}), "N\t0");
}

TEST_F(DbFunctions, BadDatabaseNamesAreRefusedWithAClearError) {
    const Value h = rt.call("MMINIT");
    for (const char* bad : {"a`; DROP DATABASE x; `", "../etc", "a.b", "x "}) {
        EXPECT_EQ(show("MMCREATEDB", {h, Value(bad)}), "L\t.F.") << bad;
        EXPECT_EQ(show("MMERRNO", {h}), "N\t1102") << bad;
        EXPECT_EQ(show("MMERROR", {h}), "C\tNombre de base de datos no válido") << bad;
        EXPECT_EQ(show("MMDROPDB", {h, Value(bad)}), "L\t.F.") << bad;
        EXPECT_EQ(show("MMLISTTABLES", {h, Value(bad)}), "A\t{}") << bad;
    }
    EXPECT_EQ(show("MMCREATEDB", {h, Value()}), "L\t.F.");
    EXPECT_EQ(show("MMCREATEDB", {h, Value("")}), "L\t.F.");
    rt.call("MMCLOSE", {h});
}

TEST_F(DbFunctions, MessageBoxesAnswerTheButtonAndDefaultTheirCaption) {
    EXPECT_EQ(show("MYMSGERROR", {Value("Falla")}), "N\t1");
    EXPECT_EQ(show("MYMSGINFO", {Value("Hecho"), Value("Aviso")}), "N\t1");
    ASSERT_EQ(rt.boxes().size(), 2u);
    EXPECT_EQ(rt.boxes()[0].prompt.kind, kit::PromptKind::Stop);
    EXPECT_EQ(rt.boxes()[1].prompt.kind, kit::PromptKind::Information);
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Atención] Falla", "[Aviso] Hecho"}));
    EXPECT_EQ(show("_DESTROYVAR", {Value(1)}), "L\t.T.");
}

TEST_F(DbFunctions, TarselClassData) {
    const Value cmd = rt.call("TMSCOMMAND");
    EXPECT_EQ(render(rt.send(cmd, "cVersion")), "C\tTarsel v3.00");
    EXPECT_EQ(render(rt.send(cmd, "dDateVersion")), "D\t20050120");
    EXPECT_EQ(render(rt.send(cmd, "cClsName")), "C\tTTARSEL_FAMILY");
    EXPECT_TRUE(rt.send(cmd, "IsKindOf", {Value("TTARSEL")}).logical());
}

TEST_F(DbFunctions, CommandOnSomethingElseShowsTheBox) {
    const Value cmd = rt.make("TMSCOMMAND", {Value(5), Value("SELECT 1")});
    EXPECT_EQ(render(rt.send(cmd, "lInit")), "L\t.F.");
    EXPECT_EQ(rt.boxTexts(),
              (std::vector<std::string>{"[Atención] El parametro 1 no es un objeto DataBase o oConnect"}));
}

TEST_F(DbFunctions, ErrorHolderWithoutConnection) {
    const Value err = rt.make("TMSERROR");
    EXPECT_EQ(render(rt.send(err, "Show")), "N\t0");
    EXPECT_TRUE(rt.boxes().empty());
    EXPECT_EQ(render(rt.send(err, "Show", {Value(true)})), "N\t0");
    rt.send(err, "Say", {Value("Mensaje")});
    EXPECT_EQ(render(rt.send(err, "SetAutoError", {Value(false)})), "L\t.T.");
    rt.send(err, "Say", {Value("no se ve"), Value(true)});
    rt.send(err, "Say", {Value("siempre")});
    rt.send(err, "Show", {Value(true)});  // automatic display off: nothing
    EXPECT_EQ(render(rt.send(err, "SetAutoError", {Value("x")})), "L\t.F.");
    EXPECT_EQ(render(rt.send(err, "lAutoError")), "L\t.F.");
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[MySQL Class - ERROR: 0] No error",
                                                       "[Tarsel - ERROR] Mensaje", "[Tarsel - ERROR] siempre"}));
    EXPECT_FALSE(rt.send(err, "IsError").logical());
    EXPECT_EQ(render(rt.send(err, "SetConnection", {Value(3)})), "L\t.F.");
}

TEST_F(DbFunctions, SavedSelectionAddsAssignedMembersAndRefusesUnknownOnes) {
    std::vector<Value> ran;
    common::ScopedHookRunner runner([&](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        ran.push_back(Value(program));
        ran.insert(ran.end(), args.begin(), args.end());
        return common::HookResult{true, Value()};
    });
    const Value w = rt.make("TWHERE");
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(render(ran[0]), "C\tBRWSETWHERE");
    EXPECT_EQ(ran[1].identity(), w.identity());

    EXPECT_EQ(render(rt.send(w, "_cNuevo", {Value(5)})), "N\t5");
    EXPECT_EQ(render(rt.send(w, "cNuevo")), "N\t5");
    EXPECT_EQ(render(rt.send(rt.make("TWHERE"), "cNuevo")), "U\tNIL");  // the member belongs to the class
    EXPECT_TRUE(rt.send(w, "Save").logical());
    try {
        rt.send(w, "cFalta");
        FAIL() << "an unknown member must raise";
    } catch (const xbase::ErrorSignal& e) {
        EXPECT_EQ(xbase::ErrorView(e.error()).genCode(), xbase::gen::NoMethod);
        EXPECT_EQ(xbase::ErrorView(e.error()).operation(), "CFALTA");
    }
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Atención] Variable CFALTA no Existe, Class TdataSet"}));
}

TEST_F(DbFunctions, AdoDescriptorTakesItsDefaultsFromTheSettings) {
    const Value bare = rt.make("TZXDB");
    EXPECT_EQ(render(rt.send(bare, "cServer")), "C\t");

    rt.vm.registry()
        .defineClass("TZXSETTINGSFORTEST")
        .data("cIp", Value("10.1.2.3"))
        .data("cDsnData", Value("empresa01"))
        .data("cLogin", Value("ana"))
        .data("cPass", Value("s3creto"));
    rt.vm.memvars().declarePublic(*rt.vm.symbol("OZX"), rt.call("TZXSETTINGSFORTEST"));
    const Value d = rt.make("TZXDB");
    EXPECT_EQ(render(rt.send(d, "cServer")), "C\t10.1.2.3");
    EXPECT_EQ(render(rt.send(d, "cDataBase")), "C\tempresa01");
    EXPECT_EQ(render(rt.send(d, "cLogin")), "C\tana");
    EXPECT_EQ(render(rt.send(d, "cMode")), "U\tNIL");
    const Value given = rt.make("TZXDB", {Value("srv"), Value("db"), Value("usr"), Value("pw"), Value("ADO")});
    EXPECT_EQ(render(rt.send(given, "cServer")), "C\tsrv");
    EXPECT_EQ(render(rt.send(given, "Execute")), "L\t.T.");
}

TEST_F(DbFunctions, AdoDescriptorOpensNoConnectionUntilAnOdbcOpenerIsInstalled) {
    // The ODBC class installs its opener when it registers: set it aside.
    const OdbcOpener installed = setOdbcOpener({});
    std::vector<std::string> listed;
    rt.vm.registry().add("WQOUT", xbase::NativeClosure([&](xbase::Args& a) { listed.emplace_back(a.text(1)); }));
    const Value d = rt.make("TZXDB", {Value("srv"), Value("db"), Value("usr"), Value("pw")});
    EXPECT_EQ(render(rt.send(d, "Open")), "U\tNIL");
    EXPECT_EQ(render(rt.send(d, "cCon")), "C\tDRIVER={MySQL ODBC 3.51 Driver}; SERVER=srv; DATABASE=db;UID=usr;PWD=pw");
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_NE(rt.boxTexts()[0].find("no soportado"), std::string::npos);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0], "DRIVER={MySQL ODBC 3.51 Driver}; SERVER=srv; DATABASE=db;UID=usr");

    std::string seen;
    rt.vm.registry().defineClass("TODBCSTANDIN").data("lEnded", Value(false)).method("End", +[](xbase::Args& a) {
        a.object().slot(0) = Value(true);
    });
    const OdbcOpener previous = setOdbcOpener([&](xbase::Vm& vm, std::string_view con) {
        seen = std::string(con);
        return vm.call("TODBCSTANDIN");
    });
    const Value conn = rt.send(d, "Open");
    EXPECT_EQ(render(conn), "O\tTODBCSTANDIN");
    EXPECT_EQ(seen, "DRIVER={MySQL ODBC 3.51 Driver}; SERVER=srv; DATABASE=db;UID=usr;PWD=pw");
    rt.send(d, "End");
    EXPECT_TRUE(rt.send(conn, "lEnded").logical());
    EXPECT_EQ(listed.back(), "TODBCSTANDIN");
    setOdbcOpener(previous);
    setOdbcOpener(installed);
}

TEST(AdoConnectString, ValuesCannotAddAttributes) {
    EXPECT_EQ(adoConnectString("D", " srv ", "db", "u", "a;b}c", true),
              "DRIVER={D}; SERVER=srv; DATABASE=db;UID=u;PWD={a;b}}c}");
    EXPECT_EQ(adoConnectString("D", "srv", "db", "u", "secret", false), "DRIVER={D}; SERVER=srv; DATABASE=db;UID=u");
}

TEST_F(DbFunctions, TheQueryFamilysSmallFunctions) {
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* expected;
    };
    const Value date = rt.call("MMDTOCL", {Value("2024-03-15")});
    const std::vector<Case> cases = {
        {"ASMYDATE", {date}, "C\t2024-03-15"},
        {"ASDATE", {Value("2024-03-15")}, "D\t20240315"},
        {"ASDATE", {Value("no date")}, "D\t        "},
        {"ASNUMERIC", {Value("12.50")}, "N\t12.50"},
        {"ASSTRING", {Value("x ")}, "C\tx "},
        {"STRNUM", {Value(42)}, "C\t42"},
        {"GENWHERE", {Value("not a cursor")}, "U\tNIL"},
        {"MYSETBROWSE", {Value(1), Value(2)}, "L\t.F."},
        {"MYGENCLASS", {Value("x"), Value()}, "U\tNIL"},
    };
    for (const Case& c : cases) EXPECT_EQ(render(rt.vm.call(c.name, std::span<const Value>(c.args))), c.expected) << c.name;
    EXPECT_TRUE(rt.boxes().empty());
}

TEST_F(DbFunctions, MuestraListsTheValuesOrSaysTheListIsEmpty) {
    rt.call("MUESTRA", {Value(xbase::Array::make(0))});
    rt.call("MUESTRA", {Value(xbase::Array::of({Value("uno"), Value(), Value(true)})), Value("Lista")});
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Atencion] Array vacio", "[Lista] uno\r\nNULO\r\n.T."}));
}

TEST_F(DbFunctions, ObjectsWithoutAServer) {
    // A database object needs a server connection: without one nothing is bound.
    const Value db = rt.make("TMSDATABASE", {Value(), Value("empresa")});
    EXPECT_EQ(render(rt.send(db, "lSuccess")), "L\t.F.");
    EXPECT_EQ(render(rt.send(db, "cDsn")), "C\tempresa");
    EXPECT_EQ(render(rt.send(db, "ExecSQL", {Value("SELECT 1"), Value(false)})), "L\t.F.");
    EXPECT_EQ(render(rt.send(db, "GetTables")), "A\t{}");
    rt.send(rt.call("TMSDATABASE"), "Create", {Value(), Value("empresa")});
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Tarsel - ERROR] Objeto conexion no esta iniciado"}));
    // A browse class the function does not know.
    rt.clearBoxes();
    rt.vm.registry().defineClass("TOTROBROWSE");
    EXPECT_EQ(render(rt.call("MYSETBROWSE", {rt.call("TOTROBROWSE"), db})), "L\t.T.");
    EXPECT_EQ(rt.boxTexts(), (std::vector<std::string>{"[Atención] Browse no implementado en SetBrowse"}));
}

}  // namespace
}  // namespace zx::db
