// A cursor opened as a list opens it: its first rows are there while the
// rest still come from the server, and once they are in, everything a
// script sees is what a whole load gives; a reading cut by the server is
// said and leaves the rows that came, whole.
#include "table_test_support.h"

#include "stream_gate.h"
#include "table/row_stream.h"
#include "table/table_classes.h"
#include "table/table_state.h"

namespace zx::table::testing {
namespace {

constexpr int kRows = 20000;  // more than two blocks of the buffer

class RowStreamTest : public ::testing::Test {
protected:
    zx::test::TestDatabase db{"zxstream"};
    TableRuntime rt{db};

    void SetUp() override {
        auto raw = db.connect();
        zx::test::execSql(raw.get(),
                          "CREATE TABLE ZXSTREAM (S_ID INT(11) PRIMARY KEY, S_COD CHAR(6), S_NOMBRE VARCHAR(30), "
                          "S_SALDO DECIMAL(12,2), S_ALTA DATE, S_NOTA TEXT, S_ZONA CHAR(1)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXSTREAM SELECT seq, LPAD(seq, 6, '0'), CONCAT('Cliente ', seq), "
                                     "seq * 0.25 - 100, DATE_ADD('2020-01-01', INTERVAL seq % 900 DAY), "
                                     "IF(seq % 7 = 0, NULL, CONCAT('nota ', seq)), ELT(1 + seq % 3, 'N', 'S', 'E') "
                                     "FROM seq_1_to_" + std::to_string(kRows));
        rt.addTable("ZXSTREAM", db.name());
    }

    Value open(const std::string& sql, bool streamed) {
        if (!streamed) return rt.call("OPENTABLE", {Value(sql)});
        const StreamedOpening scope(rt.vm);
        return rt.call("OPENTABLE", {Value(sql)});
    }
    std::string m(const Value& t, std::string_view msg, std::initializer_list<Value> args = {}) {
        return rt.show(rt.send(t, msg, args));
    }
    // What a script sees of a cursor, step by step.
    std::vector<std::string> seen(const Value& t) {
        std::vector<std::string> out;
        out.push_back("RecCount " + m(t, "RecCount"));
        out.push_back("lFound " + m(t, "lFound"));
        out.push_back("first " + m(t, "FieldGet", {Value::integer(1)}) + m(t, "FieldGet", {Value::integer(6)}));
        const Value fill = rt.send(t, "aDataFill");
        out.push_back("aDataFill " + std::to_string(fill.isArray() ? fill.array().size() : 0));
        if (fill.isArray() && !fill.array().empty()) out.push_back("last row " + rt.show(fill.array().items().back()));
        rt.send(t, "GoBottom");
        out.push_back("bottom " + m(t, "Recno") + " " + m(t, "S_NOMBRE") + " eof " + m(t, "Eof"));
        rt.send(t, "Skip", {Value::integer(1)});
        out.push_back("past " + m(t, "Recno") + " eof " + m(t, "Eof"));
        rt.send(t, "Sort", {Value("S_NOMBRE"), Value(true)});
        rt.send(t, "GoTop");
        out.push_back("sorted " + m(t, "S_NOMBRE"));
        out.push_back("seek " + m(t, "DbSeek", {Value("Cliente 1999"), Value(), Value("S_NOMBRE")}) + " " +
                      m(t, "S_ID"));
        out.push_back("nRecCount " + rt.show(rt.get("nRecCount")));
        return out;
    }
};

TEST_F(RowStreamTest, AStreamedCursorShowsWhatAWholeLoadShows) {
    const std::string n = std::to_string(kRows);
    const char* cases[] = {
        "SELECT * FROM ZXSTREAM ORDER BY S_ID",
        "SELECT * FROM ZXSTREAM ORDER BY S_NOMBRE DESC",
        "SELECT S_ID, S_COD, S_NOMBRE, S_SALDO, S_ALTA, S_ZONA FROM ZXSTREAM WHERE S_ZONA = 'S' ORDER BY S_ID",
        "SELECT * FROM ZXSTREAM WHERE S_ID <= 100 ORDER BY S_ID",   // exactly the first rows
        "SELECT * FROM ZXSTREAM WHERE S_ID <= 101 ORDER BY S_ID",   // one more
        "SELECT * FROM ZXSTREAM WHERE S_ID <= 8292 ORDER BY S_ID",  // the first block and a row
        "SELECT * FROM ZXSTREAM WHERE S_ID < 0",                    // no rows
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        const Value whole = open(sql, false);
        ASSERT_TRUE(whole.isObject());
        const std::vector<std::string> expected = seen(whole);
        rt.send(whole, "End");
        const Value streamed = open(sql, true);
        ASSERT_TRUE(streamed.isObject());
        EXPECT_EQ(seen(streamed), expected);
        rt.send(streamed, "End");
    }
    EXPECT_TRUE(rt.boxes().empty()) << ::testing::PrintToString(rt.boxes());
}

TEST_F(RowStreamTest, TheFirstRowsAreThereWhileTheRestStillCome) {
    StreamGate gate;
    const Value t = open("SELECT * FROM ZXSTREAM ORDER BY S_ID", true);
    ASSERT_TRUE(t.isObject());
    CursorHandle* h = cursorHandleOf(t);
    ASSERT_NE(h, nullptr);
    // The reading thread waits at the gate: only the first rows are in.
    EXPECT_TRUE(h->cursor.rows().streaming());
    EXPECT_EQ(h->cursor.countSoFar(), 100);
    EXPECT_EQ(m(t, "lFound"), "L:.T.");
    EXPECT_EQ(m(t, "S_NOMBRE"), "C:Cliente 1                     ");
    rt.send(t, "Skip", {Value::integer(49)});
    EXPECT_EQ(m(t, "S_COD"), "C:000050");
    EXPECT_TRUE(h->cursor.rows().streaming());
    gate.open();
    // The count waits for the last row.
    EXPECT_EQ(m(t, "RecCount"), "N:" + std::to_string(kRows));
    EXPECT_FALSE(h->cursor.rows().streaming());
    EXPECT_EQ(m(t, "Recno"), "N:50");
    EXPECT_EQ(rt.show(rt.get("nRecCount")), "N:" + std::to_string(kRows));
    rt.send(t, "End");
}

TEST_F(RowStreamTest, AReadingCutByTheServerIsSaidAndKeepsTheRowsThatCame) {
    auto killer = db.connect();
    MYSQL* k = killer.get();
    // After the first block the server ends the reading session.
    setStreamHook([k](unsigned long thread, std::size_t read) {
        if (read >= ResultBuffer::kBlockRows) {
            const std::string kill = "KILL " + std::to_string(thread);
            mysql_real_query(k, kill.data(), kill.size());
        }
    });
    const std::string sql =
        "SELECT a.S_ID, a.S_COD, b.S_ID AS B_ID FROM ZXSTREAM a JOIN ZXSTREAM b ON b.S_ID <= 50 ORDER BY a.S_ID, b.S_ID";
    const Value t = open(sql, true);
    ASSERT_TRUE(t.isObject());
    const std::int64_t count = rt.send(t, "RecCount").int64();
    setStreamHook({});
    EXPECT_GE(count, static_cast<std::int64_t>(ResultBuffer::kBlockRows));
    EXPECT_LT(count, static_cast<std::int64_t>(kRows) * 50);
    // Said once, with the server's reason.
    ASSERT_EQ(rt.boxes().size(), 1u) << ::testing::PrintToString(rt.boxes());
    EXPECT_NE(rt.boxes()[0].find("La lectura de las filas se interrumpió"), std::string::npos) << rt.boxes()[0];
    EXPECT_FALSE(rt.get("cMsgOdbc").text().empty());
    // The rows that came are whole and in order; the cursor works on them.
    const Value fill = rt.send(t, "aDataFill");
    ASSERT_TRUE(fill.isArray());
    EXPECT_EQ(static_cast<std::int64_t>(fill.array().size()), count);
    rt.send(t, "GoBottom");
    EXPECT_EQ(rt.send(t, "Recno").int64(), count);
    const std::int64_t lastA = (count - 1) / 50 + 1;
    const std::int64_t lastB = (count - 1) % 50 + 1;
    EXPECT_EQ(rt.send(t, "S_ID").int64(), lastA);
    EXPECT_EQ(rt.send(t, "B_ID").int64(), lastB);
    rt.send(t, "Skip", {Value::integer(1)});
    EXPECT_EQ(m(t, "Eof"), "L:.T.");
    rt.send(t, "End");
    // The cursor's own session is untouched.
    const Value again = open("SELECT COUNT(*) AS N FROM ZXSTREAM", false);
    EXPECT_EQ(m(again, "N"), "N:" + std::to_string(kRows));
    rt.send(again, "End");
}

}  // namespace
}  // namespace zx::table::testing
