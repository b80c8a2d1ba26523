// The data dictionary on the configuration and company databases made from
// the schema description: loading, entries, data sources, links, options.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "dictionary_test_support.h"
#include "odbc_test_support.h"

#include "db/data_dictionary.h"
#include "db/schema/schema_sql.h"

namespace zx::db {
namespace {

using namespace zx::platform::literals;
using testing::DictionaryFixture;
using testing::render;
using xbase::Value;

// Exercises the dictionary both through functions called by name in the runtime and through its
// C++ interface, and expects both to see the same state. A test starts connected but with nothing
// loaded: a look-up loads the tables on demand, while tests that read the lists directly load
// first. Rows a test needs are inserted before its first look-up, because a dictionary that is
// already loaded answers from memory. The recorded boxes accumulate through a test, so their count
// shows what the user has been told so far.
class DataDictionaryTest : public DictionaryFixture {
protected:
    DataDictionary& dict() { return DataDictionary::of(rt.vm); }
    // Uses the one-argument form of GETDSN, which shows a box for an unknown table. A test that
    // wants silence passes false as second argument itself.
    std::string dsn(std::string_view table) { return std::string(rt.call("GETDSN", {Value(table)}).text()); }
    // The server's session numbers of a user.
    std::vector<std::string> threadsOf(const std::string& user) {
        std::vector<std::string> ids;
        // The server joins the numbers with commas, so one value carries them all.
        const std::string list = value("SELECT GROUP_CONCAT(ID) FROM information_schema.PROCESSLIST WHERE USER='" +
                                       user + "'");
        std::size_t start = 0;
        // For "12,15" the first pass takes "12" and moves start to 3; the second finds no comma,
        // takes "15" and stops. An empty list never enters the loop and gives no ids.
        while (start < list.size()) {
            const std::size_t comma = list.find(',', start);
            ids.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return ids;
    }
};

TEST_F(DataDictionaryTest, LoadsTheSeededTablesAfterTheBuiltInEntries) {
    // The call that does the reading does not return the list; the same call at the end of the
    // test, with the tables loaded, does.
    EXPECT_TRUE(rt.call("LOADTABLAS").isArray() == false);
    ASSERT_TRUE(dict().isLoaded());
    const std::vector<DictionaryEntry> tables = dict().tables();
    // The expected count comes from the schema description, so a table added there needs no change
    // here.
    const std::size_t seeded = schema::dictionaryRows(dbs.schema())[0].rows.size();
    // Fatal on a mismatch, because the loop below indexes the first five entries.
    ASSERT_EQ(tables.size(), 5 + seeded);
    const char* builtIn[] = {"ZXTABLAS", "ZXCONFIG", "ZXCAMPOS", "ZXCAMPOSOP", "ZXVISTAS"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tables[i].name, builtIn[i]);
        EXPECT_EQ(tables[i].dataSource, platform::cp1252Upper(config()));
        EXPECT_TRUE(tables[i].configuration);
    }
    EXPECT_EQ(tables[0].description.value_or("?"), "TABLAS");
    // A missing description is an empty optional, not an empty text.
    EXPECT_FALSE(tables[2].description.has_value());

    // Look-ups ignore case: the entry is stored as ZXMENU.
    const auto menu = dict().find("zxmenu");
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(menu->dataSource, platform::cp1252Upper(config()));  // "." in TAB_DSN
    EXPECT_EQ(menu->primaryKey, "MNU_MODULO,MNU_VERTIC,MNU_HORIZO");
    EXPECT_EQ(menu->description.value_or("?"), "Menú "_w);
    EXPECT_TRUE(menu->configuration);
    const auto worker = dict().find("NMTRABAJADOR");
    ASSERT_TRUE(worker.has_value());
    EXPECT_EQ(worker->dataSource, platform::cp1252Upper(company()));  // "<"
    EXPECT_EQ(worker->application, "12");
    EXPECT_FALSE(worker->configuration);
    EXPECT_EQ(worker->singular.value_or("?"), "Trabajador");

    // The list is oZx:aTablas; the descriptions and singulars are members.
    EXPECT_EQ(render(get("aTablas")), render(rt.call("GETTABLES")));
    // The member named like the table holds its description, trailing blank included; an X in
    // front of the name gives the singular.
    EXPECT_EQ(render(get("NMTRABAJADOR")), "C\tTrabajadores ");
    EXPECT_EQ(render(get("XNMTRABAJADOR")), "C\tTrabajador");
    // Loaded already: the list itself.
    EXPECT_TRUE(rt.call("LOADTABLAS").isArray());
    EXPECT_TRUE(rt.boxes().empty()) << testing::render(Value(rt.boxTexts().empty() ? "" : rt.boxTexts()[0]));
}

TEST_F(DataDictionaryTest, ResolvesDataSourcesOfTablesAndViews) {
    // One active view and one inactive, so that both outcomes can be checked below.
    sql("INSERT INTO ZXVISTAS (VIS_CODIGO,VIS_VISTA,VIS_NOMBRE,VIS_DSN,VIS_ACTIVO) VALUES "
        "('V1','ventas','Ventas del mes','DSNVENTAS',1),('V2','viejas','Viejas','OTRO',0)");
    // These rows cover a marker character inside the name, a lone "-" and an empty data source.
    sql("INSERT INTO ZXTABLAS (TAB_NUMERO,TAB_NOMBRE,TAB_DSN,TAB_VISTA) VALUES "
        "('0901','ZZMARCA','MI-DSN.UNO',0),('0902','ZZDICC','-',0),('0903','ZZVACIA','',0)");
    EXPECT_EQ(dsn("nmtrabajador"), platform::cp1252Upper(company()));
    // A view is entered under VIEW_ plus its upper-cased VIS_VISTA, so 'ventas' becomes
    // VIEW_VENTAS.
    EXPECT_EQ(dsn("VIEW_VENTAS"), "DSNVENTAS");
    EXPECT_EQ(render(get("VIEW_VENTAS")), "C\tVentas del mes ");
    EXPECT_EQ(dsn("ZZMARCA"), "MI-DSN.UNO");  // only a first character is a marker
    // A lone "-" leads to the configuration data source, while the empty text below means the
    // company's, as "<" does.
    EXPECT_EQ(dsn("ZZDICC"), platform::cp1252Upper(config()));
    EXPECT_EQ(dsn("ZZVACIA"), platform::cp1252Upper(company()));
    EXPECT_TRUE(rt.boxes().empty());
    EXPECT_EQ(dsn("VIEW_VIEJAS"), "");  // not active

    // Only the company side moves: NMTRABAJADOR follows to EMPRESA02, ZXMENU stays where it was,
    // and the cDsnData setting takes the new name too.
    rt.call("SETDSNTABLE", {Value("EMPRESA02")});
    EXPECT_EQ(dsn("NMTRABAJADOR"), "EMPRESA02");
    EXPECT_EQ(dsn("ZXMENU"), platform::cp1252Upper(config()));
    EXPECT_EQ(render(get("cDsnData")), "C\tEMPRESA02");
}

TEST_F(DataDictionaryTest, ATableNotInTheDictionaryGivesNothingAndSaysSo) {
    // False as second argument suppresses the box; the answer is the same empty text.
    EXPECT_EQ(render(rt.call("GETDSN", {Value("NOEXISTE"), Value(false)})), "C\t");
    EXPECT_TRUE(rt.boxes().empty());
    EXPECT_EQ(dsn("NOEXISTE"), "");
    ASSERT_EQ(rt.boxes().size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this checks a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(rt.boxTexts()[0].rfind("[Atención] Tabla NOEXISTE no está Incluida en el Diccionario de Datos", 0), 0u)
        << rt.boxTexts()[0];
    // An unknown table is named by the name asked for, a known one by its description.
    EXPECT_EQ(render(rt.call("GETTABLENAME", {Value("NOEXISTE")})), "C\tNOEXISTE");
    EXPECT_EQ(render(rt.call("GETTABLENAME", {Value("NMGRUPO")})), "C\tGrupos de trabajadores ");
}

TEST_F(DataDictionaryTest, AddTableAndPutDsnChangeEntries) {
    dict().load();
    rt.call("ADDTABLE", {Value("0999"), Value("ZZNUEVA"), Value("OTRADSN")});
    auto added = dict().find("ZZNUEVA");
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->dataSource, "OTRADSN");
    EXPECT_FALSE(added->configuration);
    // A name that begins an entry's name sets that entry's data source.
    rt.call("ADDTABLE", {Value("0998"), Value("zznue"), Value("TERCERA"), Value("1")});
    EXPECT_EQ(dict().find("ZZNUEVA")->dataSource, "TERCERA");
    // The shorter name got no entry of its own, and find does not accept a mere beginning of a
    // name.
    EXPECT_FALSE(dict().find("ZZNUE").has_value());

    // The last argument is a list of field aliases: "A=X, B=Y" is split at the comma, the blank is
    // dropped, and each pair is split at its equals sign.
    EXPECT_TRUE(rt.call("PUTDSN", {Value("ZZNUEVA"), Value("fisica"), Value("DSNF"), Value("A=X, B=Y")}).logical());
    // Looked up again so that the checks see the entry as PUTDSN left it.
    added = dict().find("ZZNUEVA");
    EXPECT_EQ(added->storedName(), "fisica");
    EXPECT_EQ(added->aliases, (std::vector<FieldAlias>{{"A", "X"}, {"B", "Y"}}));
    EXPECT_EQ(added->dataSource, "DSNF");
    // With an empty physical name the stored name falls back to the entry's own name.
    EXPECT_TRUE(rt.call("PUTDSN", {Value("NMGRUPO"), Value(""), Value("DSNG"), Value("")}).logical());
    EXPECT_EQ(dict().find("NMGRUPO")->storedName(), "NMGRUPO");
    EXPECT_FALSE(rt.call("PUTDSN", {Value("NOHAY"), Value(""), Value("X"), Value("")}).logical());
}

TEST_F(DataDictionaryTest, LinksOptionsZeroFilledAndLogicalFields) {
    dict().load();
    // The link is found from either side: both orders of this pair give the same two fields.
    EXPECT_EQ(render(rt.call("GETLINKTABLE", {Value("nmrecibos"), Value("NMHISTORICO")})),
              "A\t{C\tREC_CODSUC, C\tREC_NUMERO}");
    EXPECT_EQ(render(rt.call("GETLINKTABLE", {Value("NMHISTORICO"), Value("NMRECIBOS"), Value(2)})),
              "A\t{C\tREC_CODSUC, C\tREC_NUMERO}");
    // Two different answers without fields: .F. here and NIL for the next pair. Callers must not
    // treat them as one value.
    EXPECT_EQ(render(rt.call("GETLINKTABLE", {Value("ZXCBTEDET"), Value("ZXCBTE"), Value(3)})), "L\t.F.");
    EXPECT_EQ(render(rt.call("GETLINKTABLE", {Value("NMGRUPO"), Value("ZXCBTE")})), "U\tNIL");
    EXPECT_EQ(render(rt.call("NGETLINKS", {Value("ZXPROVEEDOR")})), "N\t2");

    EXPECT_EQ(render(rt.call("GETOPTIONS", {Value("NMFECHAS"), Value("fch_estado")})),
              "A\t{C\tI Incompleta, C\tP Procesada, C\tR Reversada}");
    // GETOPTIONS also fills this member, with one number for each of the three options. It is read
    // before the next GETOPTIONS call, which could replace it.
    EXPECT_EQ(render(get("aClrOptions")), "A\t{N\t0, N\t0, N\t0}");
    // The fourth argument asks for a "Ninguno" item when the field has no options; without it the
    // list is empty.
    EXPECT_EQ(render(rt.call("GETOPTIONS", {Value("NMFECHAS"), Value("FCH_TIPNOM"), Value(false), Value(true)})),
              "A\t{C\tNinguno}");
    EXPECT_EQ(render(rt.call("GETOPTIONS", {Value("NMFECHAS"), Value("FCH_TIPNOM")})), "A\t{}");
    // The code is compared without regard to case, so "p" finds "P Procesada". The result starts
    // with a blank, and a value without an option, text or number, comes back as itself after that
    // blank.
    EXPECT_EQ(render(rt.call("SAYOPTIONS", {Value("NMFECHAS"), Value("FCH_ESTADO"), Value("p")})), "C\t P Procesada");
    EXPECT_EQ(render(rt.call("SAYOPTIONS", {Value("NMFECHAS"), Value("FCH_ESTADO"), Value("X")})), "C\t X");
    EXPECT_EQ(render(rt.call("SAYOPTIONS", {Value("NMFECHAS"), Value("FCH_ESTADO"), Value(5)})), "C\t 5");

    EXPECT_TRUE(rt.call("FIELDZERO", {Value("zxtablas"), Value("TAB_NUMERO")}).logical());
    EXPECT_FALSE(rt.call("FIELDZERO", {Value("ZXTABLAS"), Value("TAB_NOMBRE")}).logical());
    EXPECT_TRUE(dict().isLogicalField("ZXTABLAS", "tab_vista"));
    EXPECT_FALSE(dict().isLogicalField("ZXTABLAS", "TAB_NOMBRE"));
}

TEST_F(DataDictionaryTest, ClosingTheDataSourcesEmptiesTheLists) {
    ASSERT_TRUE(dict().load());
    EXPECT_FALSE(dict().linkList().array().empty());
    // The "<" marker is accepted in place of a data source name and opens the company's.
    EXPECT_TRUE(rt.call("OPENODBC", {Value("<")}).isObject());
    // Closing the company's data source alone is enough to unload the dictionary.
    rt.call("CLOSEODBC", {Value(platform::cp1252Upper(company()))});
    EXPECT_FALSE(dict().isLoaded());
    EXPECT_TRUE(dict().linkList().array().empty());
    // This look-up also leaves the dictionary loaded, without which the check after CLOSEALLDSN
    // would prove nothing.
    EXPECT_EQ(dsn("NMGRUPO"), platform::cp1252Upper(company()));  // loaded again on demand
    rt.call("CLOSEALLDSN");
    EXPECT_FALSE(dict().isLoaded());
    rt.call("RELEASETABLES");
    set("lCgi", Value(true));
    // With lCgi set, LOADTABLAS answers with an empty list and loads nothing.
    EXPECT_EQ(render(rt.call("LOADTABLAS")), "A\t{}");
    EXPECT_FALSE(dict().isLoaded());
}

TEST_F(DataDictionaryTest, OpensDictionaryTablesByName) {
    sql("INSERT INTO ZXMENU (MNU_MODULO,MNU_VERTIC,MNU_HORIZO) VALUES ('01','1','001'),('02','1','001')");
    // A full SELECT is used as given, and the rows come back as arrays. The codes are text, so
    // "02" and "001" keep their zeros.
    EXPECT_EQ(render(rt.call("OPENTABLA", {Value("ZXMENU"), Value(),
                                           Value("SELECT MNU_MODULO,MNU_HORIZO FROM ZXMENU WHERE MNU_MODULO='02'"),
                                           Value(true)})),
              "A\t{A\t{C\t02, C\t001}}");
    // A bare WHERE clause works as well. No matching rows give an empty array, whereas the unknown
    // table below gives .F. and a box.
    EXPECT_EQ(render(rt.call("OPENTABLA", {Value("ZXMENU"), Value(), Value("WHERE 1=0"), Value(true)})), "A\t{}");
    EXPECT_EQ(render(rt.call("OPENTABLA", {Value("NOHAY"), Value(), Value(), Value(true)})), "L\t.F.");
    ASSERT_EQ(rt.boxes().size(), 1u);
    // The title carries the current number of entries, so it is built from the live list.
    EXPECT_EQ(platform::cp1252ToUtf8(rt.boxes()[0].prompt.title),
              std::to_string(dict().tableList().array().size()) + " en aTablas");
}

TEST_F(DataDictionaryTest, LoadsOverOdbcToo) {
    testing::WorkFolder ini(false);
    const auto& env = dbs.config().env();
    // These names differ from the database names, so finding them in the results below shows that
    // the ODBC data sources were used.
    testing::writeDataSources(ini.path(), env.host, env.port, {{"zxdiccfg", config()}, {"zxdicemp", company()}});
    set("lNativo", Value(false));
    set("cDsnData", Value("ZXDICEMP"));
    set("cDsnConfig", Value("ZXDICCFG"));
    set("cDsnDicc", Value("ZXDICCFG"));
    // Here the data sources carry the user and password, which the fixture's native ones leave
    // empty.
    for (const char* name : {"zxdiccfg", "zxdicemp"})
        rt.call("ADD_DSN", {Value(name), Value(env.user), Value(env.password), Value("MYSQL")});
    ASSERT_TRUE(dict().load(true)) << (rt.boxTexts().empty() ? "" : rt.boxTexts()[0]);
    EXPECT_EQ(dsn("nmtrabajador"), "ZXDICEMP");
    EXPECT_EQ(dsn("ZXMENU"), "ZXDICCFG");
    // The class of the opened object confirms that the connection is not the native one.
    EXPECT_EQ(render(rt.send(rt.call("OPENODBC", {Value("ZXDICCFG")}), "ClassName")), "C\tTODBC");
    EXPECT_EQ(render(rt.call("GETOPTIONS", {Value("NMFECHAS"), Value("FCH_ESTADO")})),
              "A\t{C\tI Incompleta, C\tP Procesada, C\tR Reversada}");
    // A link over a single field gives plain text instead of an array.
    EXPECT_EQ(render(rt.call("GETLINKTABLE", {Value("NMGRUPO"), Value("NMTRABAJADOR")})), "C\tGTR_CODIGO");
    EXPECT_TRUE(dict().isLogicalField("ZXTABLAS", "TAB_VISTA"));
    // The message is evaluated only when the check fails, and then at least one box exists to
    // index.
    EXPECT_TRUE(rt.boxes().empty()) << rt.boxTexts()[0];
}

// The server goes away during a re-read (the program's session dropped and
// every new one refused) and comes back: the tables read before stay in
// use, the user is told once, and the next look-up after the server's
// return reads the dictionary again, with no restart of the program.
TEST_F(DataDictionaryTest, AReReadWhileTheServerIsAwayKeepsTheTablesAndReadsAgainOnItsReturn) {
    // The process number keeps runs at the same time from sharing, locking or dropping one
    // another's account.
    const std::string user = "zxdicc" + std::to_string(::getpid());
    const std::string account = "'" + user + "'@'localhost'";
    sql("CREATE USER " + account + " IDENTIFIED BY 'clave-dicc'");
    struct AtEnd {
        std::function<void()> run;
        // The destructor drops the account even when a fatal assertion leaves the test early.
        ~AtEnd() { run(); }
    } dropUser{[this, account] { sqlQuietly("DROP USER IF EXISTS " + account); }};
    sql("GRANT ALL PRIVILEGES ON `" + config() + "`.* TO " + account);
    sql("GRANT ALL PRIVILEGES ON `" + company() + "`.* TO " + account);
    // The fixture's session is closed before its variable is reused; TearDown then closes the new
    // one. The program needs its own account so that locking it leaves the administrative session
    // working.
    rt.send(server, "Close");
    server = rt.make("TMSCONNECT");
    ASSERT_TRUE(rt.send(server, "Connect",
                        {Value("localhost"), Value(user), Value("clave-dicc"), Value(config()), Value(0),
                         Value(dbs.config().env().socket), Value()})
                    .logical());
    set("oMySqlCon", server);
    ASSERT_TRUE(dict().load(true));
    const std::size_t tables = dict().tableList().array().size();
    // More than the five built-in entries proves that rows were read, so there is something to
    // keep during the outage.
    ASSERT_GT(tables, 5u);
    ASSERT_EQ(dsn("NMTRABAJADOR"), platform::cp1252Upper(company()));

    // Away: the open session is dropped and new ones refused.
    sql("ALTER USER " + account + " ACCOUNT LOCK");
    // Locking an account stops new sessions but does not end open ones, hence the kill. It comes
    // after the lock, or the program could reconnect in between.
    for (const std::string& id : threadsOf(user)) sql("KILL CONNECTION " + id);
    // The forced re-read still answers true because the earlier tables remain usable; only
    // readFailed tells that the read did not succeed.
    EXPECT_TRUE(rt.call("LOADTABLAS", {Value(true)}).logical());
    EXPECT_TRUE(dict().readFailed());
    EXPECT_EQ(dict().tableList().array().size(), tables);
    EXPECT_EQ(dsn("NMTRABAJADOR"), platform::cp1252Upper(company()));
    EXPECT_TRUE(dict().find("ZXMENU").has_value());
    // Counted after several look-ups, so it also shows that they did not repeat the message.
    ASSERT_EQ(rt.boxes().size(), 1u) << rt.boxTexts().back();
    EXPECT_EQ(rt.boxTexts()[0], "[Atención] BD: " + platform::cp1252Upper(config()) + " sin conexión");
    // Still away: the look-ups try again, and say nothing more.
    EXPECT_TRUE(dict().find("NMTRABAJADOR").has_value());
    EXPECT_EQ(rt.boxes().size(), 1u);

    // Back, with a table added meanwhile: the next look-up reads it.
    sql("ALTER USER " + account + " ACCOUNT UNLOCK");
    sql("INSERT INTO ZXTABLAS (TAB_NUMERO,TAB_NOMBRE,TAB_DSN,TAB_APLICA,TAB_PRIMAR,TAB_DESCRI,TAB_VISTA) "
        "VALUES ('9901','ZXVUELTA','<','00','VUE_CODIGO','Vuelta',0)");
    // No load is called here: the entry can only be found because the look-up itself read the
    // tables again.
    EXPECT_EQ(dsn("ZXVUELTA"), platform::cp1252Upper(company()));
    EXPECT_FALSE(dict().readFailed());
    // Exactly one more entry, so the re-read replaces the old list rather than adding to it.
    EXPECT_EQ(dict().tableList().array().size(), tables + 1);
    EXPECT_EQ(rt.boxes().size(), 1u);
}

}  // namespace
}  // namespace zx::db
