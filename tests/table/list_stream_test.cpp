// A list window on many rows: its first page is on the screen, and worked
// with the keys, while the rest of the rows still come; the last row, the
// count and the totals are those of the whole table once they are in.
#include "../grid/list_fixture.h"

#include <QTest>

#include "kit/dialog_driver.h"
#include "stream_gate.h"

namespace zx::grid::fixture {
namespace {

constexpr int kRows = 20000;

class ListStreamTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        auto raw = db.connect();
        zx::test::execSql(raw.get(), "CREATE TABLE ZXMUCHOS (M_ID INT(11) PRIMARY KEY, M_COD CHAR(6), "
                                     "M_NOMBRE VARCHAR(30), M_SALDO DECIMAL(12,2)) ENGINE=InnoDB");
        zx::test::execSql(raw.get(), "INSERT INTO ZXMUCHOS SELECT seq, LPAD(seq, 6, '0'), CONCAT('Cliente ', seq), "
                                     "seq * 0.25 FROM seq_1_to_" + std::to_string(kRows));
        db::DataDictionary::of(vm).addTable("0102", "ZXMUCHOS", db.name());
        writeFile(work.path() / "FORMS" / "MUCHOS.LBX",
                  "TITLE:=Muchos\nTABLE:=ZXMUCHOS\nORDER BY:=M_ID\nCOL04_PICTURE:=999,999,999.99\n"
                  "COL04_TOTAL:=.T.\nLCHKSQL:=.F.\n");
    }
    kit::GridControl* grid(const Value& lbx) { return kit::GridControl::of(member(lbx, "oBrw")); }
    void press(const Value& lbx, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(grid(lbx)->view(), key, mods);
        kit::DialogDriver::settle();
    }
    std::string shown(const Value& lbx, int col) {
        kit::GridControl* g = grid(lbx);
        std::string text = g->cellText(g->columns()[static_cast<std::size_t>(col - 1)]);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        while (!text.empty() && text.front() == ' ') text.erase(0, 1);
        return text;
    }
};

TEST_F(ListStreamTest, TheFirstPageIsShownWhileTheRestStillCome) {
    table::testing::StreamGate gate;
    const Value lbx = vm.call("ZXLBX", {Value("MUCHOS")});
    ASSERT_TRUE(member(lbx, "lSqlOk").logical()) << ::testing::PrintToString(boxes());
    kit::DialogDriver::settle();
    table::CursorHandle* h = table::cursorHandleOf(member(lbx, "oCursor"));
    ASSERT_NE(h, nullptr);
    kit::Window* w = kit::Window::of(member(lbx, "oWnd"));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->widget(), nullptr);
    EXPECT_TRUE(w->widget()->isVisible());

    // The rows are still held at the gate: the first page is on the screen.
    EXPECT_TRUE(h->cursor.rows().streaming());
    EXPECT_EQ(shown(lbx, 1), "1");
    EXPECT_EQ(shown(lbx, 3), "Cliente 1");
    press(lbx, Qt::Key_Down);
    press(lbx, Qt::Key_PageDown);
    const std::int64_t onPage = h->cursor.recno();
    EXPECT_GT(onPage, 2);
    EXPECT_EQ(shown(lbx, 2), [&] {
        std::string code = std::to_string(onPage);
        return std::string(6 - code.size(), '0') + code;
    }());
    EXPECT_TRUE(h->cursor.rows().streaming());
    EXPECT_EQ(member(lbx, "cItemRow").text(), "R:" + std::to_string(onPage) + "/100");

    // The last row waits for all the rows; then count and totals are whole.
    gate.open();
    press(lbx, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(h->cursor.rows().streaming());
    EXPECT_EQ(shown(lbx, 1), std::to_string(kRows));
    EXPECT_EQ(member(lbx, "cItemRow").text(), "R:" + std::to_string(kRows) + "/" + std::to_string(kRows));
    EXPECT_EQ(show(send(member(lbx, "oCursor"), "RecCount")), "N:" + std::to_string(kRows));
    const Value totals = member(lbx, "aTotales");
    ASSERT_TRUE(totals.isArray());
    ASSERT_GE(totals.array().size(), 4u);
    // 0.25 * (1 + ... + 20000)
    EXPECT_EQ(show(totals.array().at(4)), "N:50002500.00");
    const Value col4 = grid(lbx)->columns()[3];
    std::string footer(col4.object().slot(kit::slot::col::cFooter).text());
    footer.erase(0, footer.find_first_not_of(' '));
    EXPECT_EQ(footer, "50.002.500,00");
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

}  // namespace
}  // namespace zx::grid::fixture
