// The native cursor MySqlTable, the cache of open databases, the server
// connection's start and the conversion functions.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "common/text_scrambler.h"
#include "support/temp_folder.h"
#include "table_test_support.h"
#include "xbase/memory_file.h"

namespace zx::table::testing {
namespace {

// A local TCP port nobody listens on.
int closedPort() {
    // The port in addr stays 0, so bind lets the system choose a free one and getsockname reads
    // back which. Closing the socket without ever listening leaves a number where a connection is
    // refused.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    // The port is held in network byte order; without ntohs a little-endian machine would answer
    // it with the bytes swapped.
    return ntohs(addr.sin_port);
}

// Restored texts come back filled with blanks to 40 characters. resize would also cut a longer
// text, so sample values must stay within 40.
std::string padded(std::string t) {
    t.resize(40, ' ');
    return t;
}

class NativeCursor : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxnat"};
    // Built from db and so declared after it; members are destroyed in reverse order, which ends
    // the runtime before its database.
    TableRuntime rt{db};

    void SetUp() override {
        auto raw = db.connect();
        zx::test::execSql(raw.get(), "CREATE TABLE ZXART (ART_CODIGO VARCHAR(12), ART_NUM INT(11), ART_FLAG TINYINT(1))");
        // The rows rise both by ART_CODIGO and by ART_NUM, so a binary search works on either
        // column or on the two together.
        zx::test::execSql(raw.get(), "INSERT INTO ZXART VALUES ('ANA',10,1),('BEATRIZ',20,0),('CARLOS',30,1),"
                                     "('CARMEN',40,0),('PEDRO',50,1)");
        rt.addTable("ZXART", db.name());
    }
};

TEST_F(NativeCursor, MyTableLoadsAndSeekBinFindsInBothPasses) {
    const Value t = rt.call("MYTABLE", {Value("SELECT * FROM ZXART ORDER BY ART_CODIGO"), Value(true)});
    ASSERT_TRUE(t.isObject()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(rt.show(rt.send(t, "RecCount")), "N:5");
    EXPECT_EQ(rt.show(rt.send(t, "aFields")), "{{C:ART_CODIGO,C:C,N:12,N:0},{C:ART_NUM,C:N,N:10,N:0},{C:ART_FLAG,C:L,N:1,N:0}}");
    // A combined key is the text of the fields at full width: CARLOS with six blanks fills the 12
    // of ART_CODIGO, and the number follows. With 30 it matches his row; with 40 it does not,
    // though CARMEN holds 40.
    const struct {
        Value sought;
        const char* fields;
        const char* found;
        const char* code;
    } cases[] = {
        {Value("CARMEN"), "ART_CODIGO", "L:.T.", "C:CARMEN      "},
        {Value("PEDROS"), "ART_CODIGO", "L:.T.", "C:PEDRO       "},  // first pass, shortened
        {Value("CARL"), "ART_CODIGO", "L:.T.", "C:CARLOS      "},    // second pass, a prefix
        {Value("ZORRO"), "ART_CODIGO", "L:.F.", "C:BEATRIZ     "},   // not found: stays
        {Value(40), "ART_NUM", "L:.T.", "C:CARMEN      "},
        {Value("CARLOS      40"), "ART_CODIGO,ART_NUM", "L:.F.", "C:BEATRIZ     "},
        {Value("CARLOS      30"), "ART_CODIGO,ART_NUM", "L:.T.", "C:CARLOS      "},
    };
    for (const auto& c : cases) {
        // Each seek starts on BEATRIZ, the second row, which no case looks for. A failed seek that
        // moved the cursor would therefore show another code.
        rt.send(t, "GotoId", {Value(2)});
        EXPECT_EQ(rt.show(rt.send(t, "SeekBin", {c.sought, Value(c.fields)})), c.found) << rt.show(c.sought);
        EXPECT_EQ(rt.show(rt.send(t, "ART_CODIGO")), c.code) << rt.show(c.sought);
    }
    // A value not found is an ordinary answer and shows no message; the unknown field below also
    // answers false, but adds one.
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(rt.show(rt.send(t, "SeekBin", {Value("X"), Value("NADA")})), "L:.F.");
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_EQ(rt.boxes()[0], "[Clase : MySqlTable] Campo NADA no Existe ");
}

TEST_F(NativeCursor, LogicalFieldsFollowTheDictionaryList) {
    // The list holds pairs of table and field. Here it names another field, so ART_FLAG loads as a
    // number although it is TINYINT(1).
    rt.set("aLogico", Value(Array::of({Value(Array::of({Value("ZXART"), Value("ART_OTRO")}))})));
    const Value t = rt.call("MYTABLE", {Value("ZXART"), Value(true)});
    EXPECT_EQ(rt.show(rt.send(t, "aFields")), "{{C:ART_CODIGO,C:C,N:12,N:0},{C:ART_NUM,C:N,N:10,N:0},{C:ART_FLAG,C:N,N:1,N:0}}");
    rt.set("aLogico", Value(Array::of({Value(Array::of({Value("ZXART"), Value("ART_FLAG")}))})));
    // Loaded again now that ART_FLAG is listed; the first row, ANA, holds 1 and reads as true.
    const Value u = rt.call("MYTABLE", {Value("ZXART"), Value(true)});
    EXPECT_EQ(rt.show(rt.send(u, "ART_FLAG")), "L:.T.");
}

TEST_F(NativeCursor, DatabaseCacheMatchesWholeNamesAndCreatesNothing) {
    const Value d = rt.call("MYOPENDATABASE", {Value(db.name()), Value(false)});
    ASSERT_TRUE(d.isObject()) << ::testing::PrintToString(rt.boxes());
    // Identities are compared, so the second opening must give the cached object itself and not
    // another one for the same database.
    EXPECT_EQ(rt.call("MYOPENDATABASE", {Value(db.name()), Value(false)}).identity(), d.identity());
    // A prefix of the name is not the name.
    EXPECT_EQ(rt.show(rt.call("MYCLOSEDATABASE", {Value(db.name().substr(0, 5))})), "L:.F.");
    EXPECT_EQ(rt.show(rt.call("MYCLOSEDATABASE", {Value(db.name())})), "L:.T.");
    EXPECT_EQ(rt.show(rt.call("MYCLOSEDATABASE", {Value(db.name())})), "L:.F.");
    // A database the server lacks is not made by opening it.
    const std::string missing = db.name() + "_x";
    // NIL alone would not show that nothing was made, so the server's own list of schemas is read
    // as well, over a separate connection.
    EXPECT_TRUE(rt.call("MYOPENDATABASE", {Value(missing), Value(false)}).isNil());
    auto raw = db.connect();
    EXPECT_EQ(zx::test::queryValue(raw.get(), "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME='" +
                                                  missing + "'"),
              "0");
}

TEST_F(NativeCursor, RefusedServerIsReportedAndNothingIsStarted) {
    rt.call("MYSQLCLOSEDATABASE");
    rt.set("nPort", Value::integer(closedPort()));
    rt.set("lMySqlError", Value(false));
    EXPECT_EQ(rt.show(rt.call("MYSQLSTART", {Value(false)})), "L:.F.");
    EXPECT_TRUE(rt.get("oMySqlCon").isNil());
    ASSERT_FALSE(rt.boxes().empty());
    // 2003 is the client library's number for a server that cannot be reached. The last box is
    // compared, so others may come before it.
    EXPECT_EQ(rt.boxes().back(), "[] No hay conexion con " + db.env().host + " (error 2003: el servidor no responde)");
}

TEST_F(NativeCursor, ClosedServerConnectionIsMadeAgain) {
    ASSERT_EQ(rt.show(rt.call("MYSQLSTART", {Value(false)})), "L:.T.");
    // Opening and ending a table first puts its database in the cache, so that the later opening
    // meets an entry made before the close.
    rt.send(rt.call("OPENTABLE", {Value("ZXART")}), "End");
    // Closes the object but leaves it in oMySqlCon, so MYSQLSTART must look at its state and not
    // merely at its presence.
    rt.send(rt.get("oMySqlCon"), "Close");
    EXPECT_EQ(rt.show(rt.call("MYSQLSTART", {Value(false)})), "L:.T.");
    EXPECT_TRUE(rt.send(rt.get("oMySqlCon"), "lConnected").logical());
    // The cached database's connection comes back for the next opening.
    const Value t = rt.call("OPENTABLE", {Value("ZXART")});
    ASSERT_TRUE(t.isObject()) << ::testing::PrintToString(rt.boxes());
    EXPECT_EQ(rt.show(rt.send(t, "RecCount")), "N:5");
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

TEST(SavedServerSettings, RestoredUnscrambledOrTheMissingFileReported) {
    zx::test::TestDatabase db{"zxmem"};
    TableRuntime rt{db};
    zx::test_support::WorkFolder folder{"zx-table-mem"};
    EXPECT_EQ(rt.show(rt.call("RESTOREMYSQLMEM")), "L:.F.");
    ASSERT_EQ(rt.boxes().size(), 1u);
    EXPECT_EQ(rt.boxes()[0], "[] Es necesario Archivo MYSQL.MEM");

    const auto scrambled = [](std::string_view t) { return Value(common::scrambleText(t, true)); };
    // The texts are stored scrambled, the port as a plain number.
    const std::vector<xbase::MemoryVariable> vars{{"_MYCIP", scrambled("10.0.0.5")},
                                                  {"_MYCPASS", scrambled("clave")},
                                                  {"_MYCLOGING", scrambled("ana")},
                                                  {"_MYSQLDATE", scrambled("AAAA-MM-DD")},
                                                  {"_MYSQLPORT", Value::integer(3307)}};
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before RESTOREMYSQLMEM reads it.
    std::ofstream("MYSQL.MEM", std::ios::binary) << xbase::encodeMemoryFile(vars);
    EXPECT_EQ(rt.show(rt.call("RESTOREMYSQLMEM")), "L:.T.");
    EXPECT_EQ(rt.show(rt.get("cIp")), "C:" + padded("10.0.0.5"));
    EXPECT_EQ(rt.show(rt.get("cPass")), "C:" + padded("clave"));
    EXPECT_EQ(rt.show(rt.get("cLogin")), "C:" + padded("ana"));
    EXPECT_EQ(rt.show(rt.get("cSqlDate")), "C:" + padded("AAAA-MM-DD"));
    EXPECT_EQ(rt.show(rt.get("nPort")), "N:3307");
}

TEST(TableConversions, CtoXbaseValToXAndSetLogico) {
    zx::test::TestDatabase db{"zxconv"};
    TableRuntime rt{db};
    const Value fields(Array::of({Value(Array::of({Value("A"), Value("L"), Value(1), Value(0)})),
                                  Value(Array::of({Value("B"), Value("C"), Value(4), Value(0)})),
                                  Value(Array::of({Value("C"), Value("N"), Value(10), Value(2)})),
                                  Value(Array::of({Value("D"), Value("D"), Value(8), Value(0)}))}));
    const Value rows(Array::of({Value(Array::of({Value("1"), Value("abcdefg"), Value("12.5"), Value("2024-03-01")})),
                                Value(Array::of({Value("0"), Value(""), Value(), Value()}))}));
    // The array is converted in place, so rows itself is checked: abcdefg is cut to the 4
    // characters of B, 12.5 gets two decimals, and the missing values become the blanks of their
    // types.
    rt.call("CTOXBASE", {rows, fields, Value("T")});
    EXPECT_EQ(rt.show(rows), "{{L:.T.,C:abcd,N:12.50,D:20240301},{L:.F.,C:    ,N:0.00,D:        }}");
    EXPECT_EQ(rt.show(rt.call("VALTOX", {Value()})), "N:0");
    EXPECT_EQ(rt.show(rt.call("VALTOX", {Value("42")})), "N:42");
    const Value structure(Array::of({Value(Array::of({Value("X"), Value("N"), Value(1), Value(0)})),
                                     Value(Array::of({Value("Y"), Value("N"), Value(2), Value(0)}))}));
    // Also changed in place: the numeric field of length 1 becomes logical, and Y, with length 2,
    // stays numeric.
    rt.call("SETLOGICO", {structure, Value("T")});
    EXPECT_EQ(rt.show(structure), "{{C:X,C:L,N:1,N:0},{C:Y,C:N,N:2,N:0}}");
}

}  // namespace
}  // namespace zx::table::testing
