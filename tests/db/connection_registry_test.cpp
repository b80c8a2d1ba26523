// The connection file, the definition list and the registry's name rules,
// connect strings, ODBC column rules and the TOdbc object without a server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odbc_test_support.h"

#include "db/connection_definitions.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/connection_trace.h"
#include "db/odbc_columns.h"
#include "db/odbc_connect_string.h"
#include "db/odbc_opener.h"
#include "db/todbc_class.h"

namespace zx::db {
namespace {

using testing::DbRuntime;
using testing::makeSettings;
using testing::render;
using testing::WorkFolder;
using xbase::Value;

// One line per definition: the thirteen values rendered, separated by "|".
std::string renderDefinitions(const std::vector<ConnectionDefinition>& defs) {
    std::string out;
    for (const auto& d : defs) out += render(definitionValue(d)) + "\n";
    return out;
}

std::string renderParsed(std::string_view text, const Value& port = {}) {
    return renderDefinitions(parseConnectionFile(text, port).definitions);
}

// ---- the connection file ------------------------------------------------------

struct FileCase {
    const char* what;
    const char* text;
    const char* expected;  // the definitions rendered
    Value defaultPort = {};
};

TEST(ConnectionFile, ReadsSectionsKeysAndValues) {
    const FileCase cases[] = {
        {"a password value that begins with a colon and holds an equals sign",
         "[ zxconfig32 ]\nUSERNAME=ana\nPASSWORD=:a=b\n",
         "A\t{C\tZXCONFIG32, C\tana, C\ta=b, C\t, C\t, C\t, C\t, C\t, C\t, U\tNIL, C\t, C\t, C\t}\n"},
        {"a line beginning with // still sets its key", "[EMP]\n//USER=luis\n// SERVER = srv1 \nDATABASE=emp01\n",
         "A\t{C\tEMP, C\tluis, C\t, C\t, C\t, C\tsrv1, C\temp01, C\t, C\t, U\tNIL, C\t, C\t, C\tsrv1}\n"},
        {"an empty value keeps the default", "[EMP]\nPORT=\nUSER=\nTYPE=MYSQL\n",
         "A\t{C\tEMP, C\t, C\t, C\tMYSQL, C\t, C\t, C\t, C\t, C\t, N\t3306, C\t, C\t, C\t}\n", Value(3306)},
        {"no final line feed: the last line still counts", "[A]\nDRIVER=MariaDB\n[B]\nPORT=3307",
         "A\t{C\tA, C\t, C\t, C\t, C\t, C\t, C\t, C\tMariaDB, C\t, N\t3306, C\t, C\t, C\t}\n"
         "A\t{C\tB, C\t, C\t, C\t, C\t, C\t, C\t, C\t, C\t, N\t3307, C\t, C\t, C\t}\n",
         Value(3306)},
        {"CR LF lines read as LF lines", "[A]\r\nDESCRIPTION=Empresa uno\r\nNAME=Uno\r\nENGINE=ENGINE=InnoDB\r\n",
         "A\t{C\tA, C\t, C\t, C\t, C\t, C\t, C\t, C\t, C\tEmpresa uno, N\t3306, C\tUno, C\tENGINE=InnoDB, C\t}\n",
         Value(3306)},
        {"lines before the first section, lines without = and unknown keys are ignored",
         "USER=nobody\n[A]\njust text\nCOLOR=red\nPATH=c:\\datos\n",
         "A\t{C\tA, C\t, C\t, C\t, C\tc:\\datos, C\t, C\t, C\t, C\t, N\t3306, C\t, C\t, C\t}\n", Value(3306)},
        {"a later line replaces the earlier value", "[A]\nUSER=uno\nUSER=dos\n",
         "A\t{C\tA, C\tdos, C\t, C\t, C\t, C\t, C\t, C\t, C\t, N\t3306, C\t, C\t, C\t}\n", Value(3306)},
    };
    for (const auto& c : cases) EXPECT_EQ(renderParsed(c.text, c.defaultPort), c.expected) << c.what;
}

TEST(ConnectionFile, CrLfAndLfFilesGiveTheSameDefinitions) {
    const std::string lf = "[A]\nUSER=u\nPASS=p\n//TYPE=MYSQL\n[B]\nDATABASE=b\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(renderParsed(lf), renderParsed(crlf));
    EXPECT_EQ(parseConnectionFile(lf).definitions.size(), 2u);
}

TEST(ConnectionFile, KeysAreRecognisedByTheFirstWordTheyContain) {
    EXPECT_EQ(recognizeKey("USERNAME"), DefinitionKey::User);
    EXPECT_EQ(recognizeKey("USERPASS"), DefinitionKey::User);
    EXPECT_EQ(recognizeKey("PASSWORD"), DefinitionKey::Pass);
    EXPECT_EQ(recognizeKey("SERVERNAME"), DefinitionKey::Server);
    EXPECT_EQ(recognizeKey("DBNAME"), DefinitionKey::Name);
    EXPECT_EQ(recognizeKey("SQLDATE"), DefinitionKey::None);
    EXPECT_EQ(parseConnectionFile("[A]\nENGINE=x\n[B]\nENGINE=y\n").firstEngine.value_or(""), "x");
}

TEST(ConnectionFile, ShownTextLeavesThePasswordValuesOut) {
    EXPECT_EQ(shownConnectionText("[A]\nUSER=ana\nPASSWORD=:s3creto\n//PASS=otro\nPWD = x\n"),
              "[A]\r\nUSER=ana\r\nPASSWORD=\r\n//PASS=\r\nPWD =");
}

// ---- connect strings --------------------------------------------------------------

TEST(OdbcConnectString, ValuesAreQuotedSoTheyCannotAddAttributes) {
    EXPECT_EQ(dsnConnectString("zx_emp", std::nullopt, "secret"), "DSN=zx_emp;PWD=secret");
    EXPECT_EQ(dsnConnectString("zx_emp", std::string("ana"), "a;b}c"), "DSN=zx_emp;UID=ana;PWD={a;b}}c}");
    EXPECT_EQ(dsnConnectString("", std::nullopt, ""), "DSN=;PWD=");

    const auto attrs = connectAttributes("DSN=zx;UID={a;b};PWD={x}}y;z}");
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(attrs[1].value, "a;b");
    EXPECT_EQ(attrs[2].value, "x}y;z");
    EXPECT_EQ(firstAttributeValue("DSN=zx_emp;UID=ana"), "zx_emp");
    EXPECT_EQ(withoutPassword("DSN=zx;UID=ana;PWD={x}}y;z};SERVER=h"), "DSN=zx;UID=ana;SERVER=h");
    EXPECT_EQ(withoutPassword("DRIVER={MariaDB};Password=x"), "DRIVER=MariaDB");
}

// ---- column rules -----------------------------------------------------------------

struct ColumnCase {
    int type;
    std::uint64_t size;
    int decimals;
    const char* expected;  // letter, size, decimals
};

TEST(OdbcColumns, LettersAndSizes) {
    const ColumnCase cases[] = {
        {SQL_CHAR, 10, 0, "C 10 0"},
        {SQL_VARCHAR, 40, 0, "C 40 0"},
        {SQL_TYPE_TIME, 8, 0, "C 8 0"},
        {SQL_BIT, 1, 0, "L 1 0"},
        {SQL_TINYINT, 3, 0, "L 3 0"},
        {SQL_DECIMAL, 12, 2, "N 12 2"},
        {SQL_INTEGER, 10, 0, "N 10 0"},
        {SQL_BIGINT, 20, 0, "N 19 0"},
        {SQL_DOUBLE, 17, 0, "N 17 2"},
        {SQL_FLOAT, 15, 3, "N 15 3"},
        {SQL_TYPE_DATE, 10, 0, "D 10 0"},
        {SQL_TYPE_TIMESTAMP, 19, 0, "D 19 0"},
        {SQL_LONGVARCHAR, 65535, 0, "M 65535 0"},
        {SQL_LONGVARBINARY, 4294967295u, 0, "M 131072 0"},
        {SQL_WVARCHAR, 20, 0, "C 60 0"},
        {SQL_BINARY, 8, 0, "U 16 0"},
        {SQL_GUID, 36, 0, "U 36 0"},
    };
    for (const auto& c : cases) {
        const OdbcColumn col = describeOdbcColumn(" name ", c.type, c.size, c.decimals, true, {});
        const std::string got =
            std::string(1, col.letter) + " " + std::to_string(col.size) + " " + std::to_string(col.decimals);
        EXPECT_EQ(got, c.expected) << "type " << c.type;
        EXPECT_EQ(col.name, "name");
    }
    EXPECT_EQ(describeOdbcColumn("d", SQL_TYPE_DATE, 10, 0, true, {false, true}).letter, 'C');
    EXPECT_EQ(describeOdbcColumn("t", SQL_TYPE_TIMESTAMP, 19, 0, true, {}).sqlType, SQL_TIMESTAMP);
}

struct CellCase {
    int type;
    bool mysql;
    bool datesAsText;
    const char* text;  // null: SQL NULL
    const char* expected;
};

TEST(OdbcColumns, CellValues) {
    const CellCase cases[] = {
        {SQL_TINYINT, true, false, "1", "L\t.T."},
        {SQL_TINYINT, true, false, "2", "L\t.F."},
        {SQL_TINYINT, false, false, "2", "L\t.T."},
        {SQL_BIT, false, false, "0", "L\t.F."},
        {SQL_CHAR, false, false, "ab", "C\tab   "},
        {SQL_LONGVARCHAR, false, false, "ab", "C\tab"},
        {SQL_DECIMAL, false, false, "12.50", "N\t12.50"},
        {SQL_INTEGER, false, false, "-42", "N\t-42"},
        {SQL_TYPE_DATE, false, false, "2024-02-29", "D\t20240229"},
        {SQL_TYPE_DATE, false, true, "2024-02-29", "C\t2024-02-29"},
        {SQL_TYPE_TIME, false, false, "10:30:00", "C\t10:30:00"},
        {SQL_VARCHAR, false, false, nullptr, "U\tNIL"},
    };
    for (const auto& c : cases) {
        const OdbcColumn col =
            describeOdbcColumn("x", c.type, 5, c.type == SQL_DECIMAL ? 2 : 0, true, {c.mysql, c.datesAsText});
        const std::string_view t = c.text ? std::string_view(c.text) : std::string_view();
        EXPECT_EQ(render(odbcTextCell(col, c.text, t.size())), c.expected) << "type " << c.type << " " << t;
    }
    SQL_TIMESTAMP_STRUCT ts{2024, 3, 5, 7, 8, 9, 123000000};
    const OdbcColumn stamp = describeOdbcColumn("s", SQL_TYPE_TIMESTAMP, 19, 0, true, {});
    EXPECT_EQ(render(odbcTimestampCell(stamp, ts)), "D\t20240305");
    const OdbcColumn stampText = describeOdbcColumn("s", SQL_TYPE_TIMESTAMP, 19, 0, true, {false, true});
    EXPECT_EQ(render(odbcTimestampCell(stampText, ts)), "C\t2024-03-05 07:08:09.123");
    SQL_TIMESTAMP_STRUCT zero{};
    EXPECT_EQ(render(odbcTimestampCell(stamp, zero)), "D\t        ");
}

// ---- the registry without a server ------------------------------------------------

class Registry : public ::testing::Test {
protected:
    WorkFolder folder;
    DbRuntime rt;
    std::vector<std::string> traced;
    TraceSink previousSink;

    void SetUp() override {
        resetConnectionTraceOnce();
        previousSink = setConnectionTraceSink([this](std::string_view line) { traced.emplace_back(line); });
    }
    void TearDown() override { setConnectionTraceSink(previousSink); }

    std::vector<std::string> names(const Value& list) {
        std::vector<std::string> out;
        for (const Value& d : list.array().items()) out.emplace_back(definitionName(d));
        return out;
    }
};

TEST_F(Registry, LoadDsnReadsTheConnectionFileOfTheSettings) {
    folder.write("ZX/ODBC.INI",
                 "[ZXCONFIG32]\nUSER=zx\nPASSWORD=:pw\nTYPE=MYSQL\nENGINE=ENGINE=InnoDB\n"
                 "DATABASE=zxconfig32\n[EMP01]\nDATABASE=emp01\nENGINE=ENGINE=MyISAM\n");
    const Value settings = makeSettings(rt, {{"cDsnConfig", Value("zxconfig32")}, {"nPort", Value(3306)}});
    const Value list = rt.call("LOADDSN");
    EXPECT_EQ(names(list), (std::vector<std::string>{"ZXCONFIG32", "EMP01"}));
    EXPECT_EQ(render(list.array().at(1)),
              "A\t{C\tZXCONFIG32, C\tzx, C\tpw, C\tMYSQL, C\t, C\t, C\tzxconfig32, C\t, C\t, N\t3306, C\t, "
              "C\tENGINE=InnoDB, C\t}");
    EXPECT_EQ(render(rt.send(settings, "cDbEngine")), "C\tENGINE=InnoDB");
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxTexts());
    EXPECT_TRUE(traced.empty());

    // Appending with another name; the list is the same list.
    const Value again = rt.call("LOADDSN", {Value("ZX\\ODBC.INI"), Value(false), Value("copia")});
    EXPECT_EQ(names(again), (std::vector<std::string>{"ZXCONFIG32", "EMP01", "COPIA", "COPIA"}));
    EXPECT_EQ(again.array().items().data(), list.array().items().data());
    EXPECT_EQ(names(rt.call("LOADDSN")).size(), 2u);
}

TEST_F(Registry, AMissingFileShowsTheAlertAndGivesAnEmptyList) {
    makeSettings(rt, {{"cFileOdbc", Value("ZX\\NADA.INI")}});
    const Value list = rt.call("LOADDSN");
    EXPECT_EQ(render(list), "A\t{}");
    ASSERT_EQ(rt.boxTexts().size(), 1u);
    EXPECT_EQ(rt.boxTexts()[0], "[] No se Encontró ZX\\NADA.INI");
}

TEST_F(Registry, AnUndefinedConfigurationShowsTwoBoxesWithoutPasswords) {
    folder.write("ZX/ODBC.INI", "[EMP01]\nUSER=zx\nPASSWORD=:s3creto\n");
    makeSettings(rt, {{"cDsnConfig", Value("zxconfig32")}});
    rt.call("LOADDSN");
    const auto boxes = rt.boxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "[Atención] zxconfig32 no estan Definido ZX\\ODBC.INI");
    EXPECT_EQ(boxes[1], "[Archivo ZX\\ODBC.INI] [EMP01]\r\nUSER=zx\r\nPASSWORD=");
    EXPECT_EQ(boxes[1].find("s3creto"), std::string::npos);

    // A definition whose name merely begins with the configuration name is not it.
    rt.clearBoxes();
    folder.write("ZX/ODBC.INI", "[ZXCONFIG32X]\nUSER=zx\n");
    rt.call("LOADDSN");
    EXPECT_EQ(rt.boxTexts().size(), 2u);
}

TEST_F(Registry, AFileOthersCanReadIsReportedOnceInTheTrace) {
    folder.write("ZX/ODBC.INI", "[A]\nPASSWORD=x\n", 0644);
    makeSettings(rt);
    rt.call("LOADDSN");
    rt.call("LOADDSN");
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_NE(traced[0].find("0644"), std::string::npos) << traced[0];
    EXPECT_EQ(traced[0].find("PASSWORD"), std::string::npos);

    traced.clear();
    resetConnectionTraceOnce();
    folder.write("ZX/ODBC.INI", "[A]\nPASSWORD=x\n", 0600);
    rt.call("LOADDSN");
    EXPECT_TRUE(traced.empty());
}

TEST_F(Registry, AddDsnComparesWholeNames) {
    folder.write("ZX/ODBC.INI", "[EMPRESA1]\nUSER=a\n");
    makeSettings(rt);
    rt.call("LOADDSN");
    rt.call("ADD_DSN", {Value(" emp "), Value("u"), Value("p"), Value("MYSQL")});
    rt.call("ADD_DSN", {Value("EMPRESA1"), Value("otro")});
    const Value list = rt.call("ADD_DSN", {Value("")});
    EXPECT_EQ(names(list), (std::vector<std::string>{"EMPRESA1", "EMP"}));
    EXPECT_EQ(list.array().at(2).array().size(), 12u);
    EXPECT_EQ(render(list.array().at(2).array().at(4)), "C\tMYSQL");
}

TEST_F(Registry, DataSourceNamesResolveTheirMarkers) {
    makeSettings(rt,
                 {{"cDsnData", Value(" emp01 ")}, {"cDsnConfig", Value("zxconfig32")}, {"cDsnDicc", Value("dicc")}});
    EXPECT_EQ(resolveDataSourceName(rt.vm, ""), "EMP01");
    EXPECT_EQ(resolveDataSourceName(rt.vm, "<"), "EMP01");
    EXPECT_EQ(resolveDataSourceName(rt.vm, ".cfg"), "ZXCONFIG32");
    EXPECT_EQ(resolveDataSourceName(rt.vm, "-"), "DICC");
    EXPECT_EQ(resolveDataSourceName(rt.vm, " otra "), "OTRA");
}

TEST_F(Registry, AnEmptyNameShowsTheBoxAndAnswersNil) {
    folder.write("ZX/ODBC.INI", "[A]\nUSER=a\n");
    makeSettings(rt, {{"cScript", Value("FACTURAS")}, {"cScrFunc", Value("GRABAR")}, {"cScrLine", Value("(12)")}});
    EXPECT_EQ(render(rt.call("OPENODBC", {Value("")})), "U\tNIL");
    EXPECT_EQ(render(rt.call("OPENODBC")), "U\tNIL");
    ASSERT_EQ(rt.boxTexts().size(), 2u);
    EXPECT_EQ(rt.boxTexts()[0],
              "[FUNCTION OPENODBC(cDsn] Requiere Indicar Base de Datos\r\nFACTURAS Function GRABAR(12)");
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t0");
}

TEST_F(Registry, FileEnginesAnswerNotSupportedAndAreNotKept) {
    folder.write("ZX/ODBC.INI", "[DBFS]\nTYPE=DBF\nPATH=datos\nPASS=x\n[ADSS]\nTYPE=ads\nPASS=x\n");
    const Value settings = makeSettings(rt);
    for (const char* name : {"DBFS", "adss"}) {
        rt.clearBoxes();
        const Value conn = rt.call("OPENODBC", {Value(name)});
        ASSERT_EQ(render(conn), "O\tTODBC") << name;
        EXPECT_FALSE(rt.send(conn, "lSuccess").logical());
        ASSERT_EQ(rt.boxTexts().size(), 1u);
        EXPECT_NE(rt.boxTexts()[0].find("no soportado"), std::string::npos);
        EXPECT_NE(platform::cp1252ToUtf8(rt.send(settings, "cMsgOdbc").text()).find("no soportado"), std::string::npos);
    }
    EXPECT_EQ(render(rt.send(rt.call("OPENODBC", {Value("DBFS")}), "cType")), "C\tDBF");
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t0");
    EXPECT_EQ(render(rt.call("CLOSEODBC", {Value("DBFS")})), "L\t.F.");
}

// A server connection and a database function standing in for the native
// classes: the native path asks the server's database list, creates a
// missing database and takes the database object MYOPENDATABASE gives.
class NativePath : public Registry {
protected:
    std::vector<std::string> created;
    std::vector<std::string> opened;
    bool succeed = true;
    Value server;

    void SetUp() override {
        Registry::SetUp();
        folder.write("ZX/ODBC.INI", "[ZX_EMPRESA]\nTYPE=MYSQL\nPASS=x\nENGINE=ENGINE=InnoDB\n[OTRA]\nPATH=p\n");
        rt.vm.registry()
            .defineClass("TSERVERSTANDIN")
            .data("aDataBases", Value(xbase::Array::of({Value("zx_empresa_2024"), Value("OTRA")})))
            .method("CreateDB", xbase::NativeClosure([this](xbase::Args& a) {
                        created.emplace_back(a.text(1));
                        a.ret(Value(true));
                    }));
        rt.vm.registry()
            .defineClass("TDBSTANDIN")
            .data("lSuccess", Value(true))
            .data("cType", Value(""))
            .data("cPath", Value(""))
            .data("lDateAsStr", Value())
            .data("cEngine", Value(""));
        rt.vm.registry().add("MYOPENDATABASE", xbase::NativeClosure([this](xbase::Args& a) {
                                 opened.push_back(std::string(a.text(1)) + " " + render(a[2]) + " " + render(a[3]));
                                 const Value db = a.vm().call("TDBSTANDIN");
                                 a.vm().send(db, "_lSuccess", {Value(succeed)});
                                 a.ret(db);
                             }));
        server = rt.call("TSERVERSTANDIN");
        settings = makeSettings(rt, {{"cTypeBD", Value("MYSQL")},
                                     {"lNativo", Value(true)},
                                     {"oMySqlCon", server},
                                     {"cDsnData", Value("zx_empresa")}});
    }
    Value settings;
};

TEST_F(NativePath, ADatabaseIsCreatedOnlyWhenNoneHasItsWholeName) {
    const Value db = rt.call("OPENODBC", {Value("<")});
    ASSERT_EQ(render(db), "O\tTDBSTANDIN");
    EXPECT_EQ(created, (std::vector<std::string>{"zx_empresa"}));
    EXPECT_EQ(render(rt.send(settings, "lCreateDb")), "L\t.T.");
    EXPECT_EQ(opened, (std::vector<std::string>{"zx_empresa L\t.F. O\tTSERVERSTANDIN"}));
    EXPECT_EQ(render(rt.send(db, "cType")), "C\tMYSQL");
    EXPECT_EQ(render(rt.send(db, "cEngine")), "C\tENGINE=InnoDB");
    EXPECT_EQ(render(rt.send(db, "lDateAsStr")), "L\t.F.");

    rt.send(settings, "_lCreateDb", {Value(false)});
    rt.call("OPENODBC", {Value("otra")});
    EXPECT_EQ(created.size(), 1u);
    EXPECT_EQ(render(rt.send(settings, "lCreateDb")), "L\t.F.");
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t2");
    EXPECT_EQ(rt.call("OPENODBC", {Value("ZX_EMPRESA")}).identity(), db.identity());
    EXPECT_EQ(opened.size(), 2u);

    // GETODBC goes through the table's data source.
    rt.vm.registry().replace("GETDSN", [](xbase::Args& a) { a.ret(Value("otra")); });
    EXPECT_EQ(render(rt.call("GETODBC", {Value("CLIENTES")})), "O\tTDBSTANDIN");
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(NativePath, AFailedDatabaseObjectIsNotKept) {
    succeed = false;
    const Value first = rt.call("OPENODBC", {Value("OTRA")});
    EXPECT_EQ(render(rt.send(first, "lSuccess")), "L\t.F.");
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t0");
    succeed = true;
    const Value second = rt.call("OPENODBC", {Value("OTRA")});
    EXPECT_NE(second.identity(), first.identity());
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t1");
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(Registry, SmallFunctions) {
    makeSettings(rt, {{"cLogin", Value("sa")}, {"cPass", Value("x")}});
    int closes = 0;
    rt.vm.registry().replace("ZXCLOSEMYSQL", xbase::NativeClosure([&](xbase::Args&) { ++closes; }));
    rt.call("CERRAR_BD");
    EXPECT_EQ(closes, 1);
    // No data source "master" here: the database is not created, and says so.
    testing::writeDataSources(folder.path(), "127.0.0.1", 1, {});
    EXPECT_EQ(render(rt.call("MS_CREATEDATABASE", {Value("nueva")})), "L\t.F.");
    EXPECT_EQ(render(rt.call("MS_CREATEDATABASE", {Value("mala;DROP")})), "L\t.F.");
    EXPECT_EQ(render(rt.call("MSISODBC", {Value("no_existe")})), "L\t.F.");
    EXPECT_EQ(render(rt.call("CLOSEODBC", {Value("NADA")})), "L\t.F.");
    EXPECT_EQ(render(rt.call("CLOSEALLDSN")), "U\tNIL");
}

// ---- TOdbc without a server --------------------------------------------------------

TEST_F(Registry, AConnectThatFailsReportsFailure) {
    testing::writeDataSources(folder.path(), "127.0.0.1", 1, {});
    const Value settings = makeSettings(rt);
    const Value conn = rt.make("TODBC", {Value("zx_no_such_source"), Value(), Value("secreto")});
    EXPECT_EQ(render(rt.send(conn, "lSuccess")), "L\t.F.");
    EXPECT_EQ(render(rt.send(conn, "cPassword")), "C\t");
    EXPECT_EQ(render(rt.send(conn, "cConnect")), "C\t");
    EXPECT_EQ(render(rt.send(conn, "LastError")), "C\tSQLDriverConnect error from TODbc:New()");
    const std::string msg(rt.send(settings, "cMsgOdbc").text());
    EXPECT_NE(msg.find("SQLDriverConnect error"), std::string::npos);
    EXPECT_EQ(msg.find("secreto"), std::string::npos);
    EXPECT_TRUE(folder.exists("TEMP/ODBC.ERR"));
    EXPECT_EQ(folder.read("TEMP/ODBC.ERR").find("secreto"), std::string::npos);
    EXPECT_NE(protocolOf(conn), nullptr);
    EXPECT_EQ(protocolOf(rt.make("TZXDB")), nullptr);

    // A table listing that fails is reported, and leaves the flag false.
    EXPECT_EQ(render(rt.send(conn, "GetTables")), "A\t{}");
    EXPECT_EQ(render(rt.send(conn, "lSuccess")), "L\t.F.");
    EXPECT_EQ(render(rt.send(conn, "LastError")), "C\tSQLTables error from TODbc:GetTables()");
    EXPECT_NE(std::string(rt.send(settings, "cMsgOdbc").text()).find("SQLTables error"), std::string::npos);
}

TEST_F(Registry, ADefinitionWithoutPasswordTakesTheLoginOfTheSettings) {
    folder.write("ZX/ODBC.INI", "[SINCLAVE]\nUSER=ana\nTYPE=MYSQL\n[CONCLAVE]\nUSER=luis\nPASS=x\n");
    testing::writeDataSources(folder.path(), "127.0.0.1", 1, {});
    makeSettings(rt, {{"cLogin", Value(" zxuser ")}, {"cPass", Value("pw")}});
    const Value without = rt.call("OPENODBC", {Value("sinclave"), Value("otro"), Value("")});
    EXPECT_EQ(render(rt.send(without, "cUser")), "C\tzxuser");
    EXPECT_EQ(render(rt.send(without, "cName")), "C\tsinclave");
    EXPECT_EQ(render(rt.send(without, "cType")), "C\tMYSQL");
    const Value with = rt.call("OPENODBC", {Value("CONCLAVE"), Value("otro"), Value("y")});
    EXPECT_EQ(render(rt.send(with, "cUser")), "C\tluis");
    // Neither connected (no such data source here): neither is kept.
    EXPECT_EQ(render(rt.call("COUNTOPENODBC")), "N\t0");
}

TEST_F(Registry, TheErrorListKeepsTheLast101) {
    const Value settings = makeSettings(rt);
    const Value conn = rt.call("TODBC");
    rt.send(conn, "_lShowError", {Value(false)});
    for (int i = 1; i <= 102; ++i)
        rt.send(conn, "NewError", {Value("op" + std::to_string(i)), Value("info"), Value(), Value(i)});
    const Value list = rt.send(conn, "aErrors");
    ASSERT_EQ(list.array().size(), 101u);
    EXPECT_EQ(render(list.array().at(1)), "A\t{C\top2, C\tinfo, C\t, N\t2}");
    EXPECT_EQ(render(rt.send(conn, "LastError")), "C\top102");
    EXPECT_EQ(render(rt.send(settings, "cMsgOdbc")), "C\t");  // not shown

    const Value fresh = rt.call("TODBC");
    EXPECT_EQ(render(rt.send(fresh, "IsError")), "L\t.F.");
    rt.send(fresh, "ShowErrorList");
    EXPECT_EQ(rt.boxTexts().back(), "[FiveODBC Error list] No errors on ODBC connection");
    EXPECT_EQ(render(rt.send(fresh, "Execute", {Value("")})), "L\t.F.");
    EXPECT_EQ(render(rt.send(fresh, "IsError")), "L\t.F.");
}

TEST_F(Registry, WithAbortAnErrorIsRaisedThroughTheErrorBlock) {
    makeSettings(rt);
    const Value conn = rt.call("TODBC");
    rt.send(conn, "_lAbort", {Value(true)});
    std::string seen;
    rt.vm.setErrorBlock(Value(xbase::Block::native([&](xbase::Vm&, std::span<const Value> args) {
        xbase::ErrorView e(args[0]);
        seen = std::string(e.subSystem()) + " " + std::string(e.operation());
        return Value(false);
    })));
    rt.send(conn, "NewError", {Value("Probando"), Value("info"), Value(), Value(7)});
    EXPECT_EQ(seen, "FWERROR/7 Probando");
}

TEST_F(Registry, TheAdoDescriptorOpensThroughOdbc) {
    testing::writeDataSources(folder.path(), "127.0.0.1", 1, {});
    makeSettings(rt);
    ASSERT_TRUE(static_cast<bool>(odbcOpener()));
    const Value d = rt.make("TZXDB", {Value("srv"), Value("db"), Value("usr"), Value("pw")});
    const Value conn = rt.send(d, "Open");
    ASSERT_EQ(render(conn), "O\tTODBC");
    // The driver named by the descriptor does not exist here.
    EXPECT_FALSE(rt.send(conn, "lSuccess").logical());
    EXPECT_EQ(render(rt.send(conn, "LastError")), "C\tSQLDriverConnect error from TODbc:New()");
    rt.send(d, "End");
    EXPECT_EQ(render(rt.send(conn, "hDbc")), "N\t0");
}

}  // namespace
}  // namespace zx::db
