// A list window worked as a user works it: key presses and mouse clicks
// delivered to the real grid widget of the offscreen window, what the
// window shows and what the database holds read back.
#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "kit/dialog_driver.h"
#include "kit/window_registry.h"
#include "list_fixture.h"

namespace zx::grid {
namespace {

using namespace zx::grid::fixture;
using xbase::Value;

// Every button records what it did, with the row it did it on.
const char* kTeclas =
    "TITLE:=Teclas\n"
    "TABLE:=ZXCLI\n"
    "SELECT:=CLI_CODIGO, CLI_NOMBRE, CLI_SALDO\n"
    "ORDER BY:=CLI_NOMBRE\n"
    "PRIMARYKEY:=CLI_CODIGO\n"
    "COL01_HEADER:=Código\n"
    "COL02_HEADER:=Nombre\n"
    "COL02_WIDTH:=160\n"
    "BTN01_BMP:=NEW.BMP\n"
    "BTN01_TYPE:=NEW\n"
    "BTN01_ACTION:=AADD(aHechos, 'NEW')\n"
    "BTN02_BMP:=view.bmp\n"
    "BTN02_TYPE:=VIEW\n"
    "BTN02_ACTION:=AADD(aHechos, 'VIEW ' + oCursor:CLI_CODIGO)\n"
    "BTN03_BMP:=EDIT.BMP\n"
    "BTN03_TYPE:=OPEN\n"
    "BTN03_ACTION:=AADD(aHechos, 'OPEN ' + oCursor:CLI_CODIGO)\n"
    "BTN04_BMP:=DELETE.BMP\n"
    "BTN04_TYPE:=DELETE\n"
    "BTN04_ACTION:=oZxLbx:Delete()\n"
    "BTN05_BMP:=xFind.bmp\n"
    "BTN05_TYPE:=FIND\n"
    "BTN05_ACTION:=oZxLbx:Find()\n"
    "BTN06_BMP:=CLOSE.BMP\n"
    "BTN06_TYPE:=OTHER\n"
    "BTN06_ACTION:=oZxLbx:End()\n";

// Each test opens a list from a definition in the work folder, sends keys or clicks through the
// helpers below, then compares what the grid shows with what serverNames or a separate query reads
// from the database. Button actions leave their traces in the public array aHechos, which done()
// reads and empties, so a test sees just what happened since it last asked.
class ListKeysTest : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        auto raw = db.connect();
        std::string values;
        const char* names[] = {"Valencia",      "Ávila",        "Ibáñez Obras", "Íñigo Ruiz", "Zamora",
                               "álvarez Pérez", "Ibáñez Peña",  "Bilbao",       "Cádiz",      "Ibarra"};
        // Adds forty rows with codes 0006 to 0045. The first ten take the accented and mixed-case
        // names above, which make the ordering and find tests meaningful; the rest are "Cliente
        // 16" to "Cliente 45" and make the list longer than one page.
        for (int i = 6; i <= 45; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%04d", i);
            const std::string name = i - 6 < 10 ? names[i - 6] : "Cliente " + std::to_string(i);
            // The comma goes before a tuple, and not before the first, so the finished string is
            // one valid multi-row INSERT. The name is converted to code page 1252 here because the
            // literals in this source are UTF-8.
            values += std::string(values.empty() ? "" : ",") + "('" + code + "','" + platform::utf8ToCp1252(name) +
                      "'," + std::to_string(i) + ",'N')";
        }
        zx::test::execSql(raw.get(), "INSERT INTO ZXCLI VALUES " + values);
        writeFile(work.path() / "FORMS" / "TECLAS.LBX", platform::utf8ToCp1252(kTeclas));
        vm.memvars().declarePublic(*vm.symbol("AHECHOS"), Value::newArray(0));
    }

    Value open(std::string_view name = "TECLAS") {
        const Value lbx = vm.call("ZXLBX", {Value(std::string(name))});
        // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value. A
        // list that failed to open is therefore still returned, with the message boxes printed
        // beside the failure.
        EXPECT_TRUE(member(lbx, "lSqlOk").logical()) << ::testing::PrintToString(boxes());
        kit::DialogDriver::settle();
        return lbx;
    }
    kit::GridControl* grid(const Value& lbx) { return kit::GridControl::of(member(lbx, "oBrw")); }
    QWidget* view(const Value& lbx) { return grid(lbx)->view(); }

    void press(const Value& lbx, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(view(lbx), key, mods);
        kit::DialogDriver::settle();
    }
    // Sends a character rather than a key code, so 'm' and 'M' arrive with different text and a
    // test can check that both cases work.
    void type(const Value& lbx, char c) {
        QTest::keyClick(view(lbx), c);
        kit::DialogDriver::settle();
    }
    // What the buttons did, in order.
    std::vector<std::string> done() {
        std::vector<std::string> out;
        // The texts are copied out before the next line replaces the array, so the result does not
        // depend on it any more. Emptying it is what lets a later call prove that nothing ran.
        for (const Value& v : vm.evalMacro("aHechos").array().items()) out.push_back(std::string(v.text()));
        vm.evalMacro("aHechos := {}");
        return out;
    }
    // The shown text of a column at the current row.
    std::string shown(const Value& lbx, int col) {
        kit::GridControl* g = grid(lbx);
        // Columns are numbered from 1 in the tests and from 0 in the grid's vector, so col must be
        // at least 1; a 0 would wrap round to a huge index. The conversion to UTF-8 makes the
        // result comparable with the literals here.
        std::string text = platform::cp1252ToUtf8(g->cellText(g->columns()[static_cast<std::size_t>(col - 1)]));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // Character fields come padded to their width, so trailing blanks are dropped before
        // comparing with names from the server.
        return text;
    }
    std::string code(const Value& lbx) { return shown(lbx, 1); }
    // The names as the server orders them.
    std::vector<std::string> serverNames(std::string_view order) {
        auto raw = db.connect();
        // The server does the sorting, so the expected order follows its own collation and not a
        // C++ string comparison. The names are joined with a bar, which means that no test name
        // may contain one.
        const std::string all = zx::test::queryValue(
            raw.get(), "SELECT GROUP_CONCAT(CLI_NOMBRE ORDER BY " + std::string(order) + " SEPARATOR '|') FROM ZXCLI");
        std::vector<std::string> out;
        std::size_t from = 0;
        // Cuts at each bar and leaves the remainder to the line after the loop. "Ana|Beto" gives
        // "Ana" inside the loop with from moving to 4, and "Beto" after it.
        for (std::size_t bar; (bar = all.find('|', from)) != std::string::npos; from = bar + 1)
            out.push_back(platform::cp1252ToUtf8(all.substr(from, bar - from)));
        out.push_back(platform::cp1252ToUtf8(all.substr(from)));
        return out;
    }
    std::vector<std::string> shownNames(const Value& lbx) {
        std::vector<std::string> out;
        for (std::string t : columnTexts(lbx, 2)) {
            while (!t.empty() && t.back() == ' ') t.pop_back();
            out.push_back(platform::cp1252ToUtf8(t));
        }
        return out;
    }
    // A point in the middle of a data row (from 1) of a shown column.
    QPoint cellPoint(const Value& lbx, int row, int shownCol) {
        // Places are measured from the grid's current metrics, so a point is good for the present
        // layout only. With dataTop 24 and rows 20 high, row 3 has its middle at 24 + 40 + 10 =
        // 74. A column that is not shown yields the point (0, 0).
        kit::GridControl* g = grid(lbx);
        const kit::GridMetrics m = g->metrics();
        for (const kit::ColumnPlace& p : g->columnPlaces(m))
            if (p.shown == shownCol) return {p.x + p.width / 2, m.dataTop + (row - 1) * m.rowHeight + m.rowHeight / 2};
        return {};
    }
    QPoint headerPoint(const Value& lbx, int shownCol) {
        // Borrows the x of a data cell, since a header stands over its column, and replaces only
        // the y with half the header's height.
        const QPoint p = cellPoint(lbx, 1, shownCol);
        return {p.x(), grid(lbx)->metrics().headerHeight / 2};
    }
    QWidget* buttonWidget(const Value& lbx, int n) {
        // Entries of aBtns count from 1 in the order of the BTNnn keys, so n is the number in the
        // definition. The eighth element of an entry leads to the button's window; the result is
        // null when there is none.
        const Value btns = member(lbx, "aBtns");
        kit::Window* w = kit::Window::of(btns.array().at(static_cast<std::size_t>(n)).array().at(8));
        return w != nullptr ? w->widget() : nullptr;
    }
};

TEST_F(ListKeysTest, ArrowsPagesAndEndsMoveTheRowAndTheCursor) {
    const Value lbx = open();
    kit::GridControl* g = grid(lbx);
    // The grid has the keyboard from the start.
    EXPECT_EQ(view(lbx)->window()->focusWidget(), view(lbx));
    // The code is added as a second key so that equal names would still have one definite order.
    const std::vector<std::string> names = serverNames("CLI_NOMBRE, CLI_CODIGO");
    const std::int64_t total = static_cast<std::int64_t>(names.size());
    EXPECT_EQ(shown(lbx, 2), names[0]);

    press(lbx, Qt::Key_Down);
    press(lbx, Qt::Key_Down);
    // recno is the position in the ordered result, not the code: two steps down from row 1 give 3,
    // which is names[2] because the vector counts from 0.
    EXPECT_EQ(recno(lbx), 3);
    EXPECT_EQ(shown(lbx, 2), names[2]);
    EXPECT_EQ(member(lbx, "cItemRow").text(), "R:3/" + std::to_string(total));
    press(lbx, Qt::Key_Up);
    EXPECT_EQ(recno(lbx), 2);

    const int page = g->metrics().pageRows;
    // Page Down starts from row 2 and must have a whole page ahead of it. On a shorter list it
    // would stop at the end and the sum 2 + page below would not hold.
    ASSERT_LT(page + 2, total);
    press(lbx, Qt::Key_PageDown);
    EXPECT_EQ(recno(lbx), 2 + page);
    press(lbx, Qt::Key_PageUp);
    EXPECT_EQ(recno(lbx), 2);

    press(lbx, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(recno(lbx), total);
    EXPECT_EQ(shown(lbx, 2), names.back());
    // The last page is full, the last row at its foot.
    EXPECT_EQ(g->rowsOnPage(), page);
    press(lbx, Qt::Key_Down);
    // Down on the last row must neither wrap round nor leave the cursor past the end; Up on the
    // first row is checked the same way below.
    EXPECT_EQ(recno(lbx), total);
    press(lbx, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(recno(lbx), 1);
    press(lbx, Qt::Key_Up);
    EXPECT_EQ(recno(lbx), 1);

    // Left and right go between columns; Home and End to the first and last.
    EXPECT_EQ(g->colSel(), 1);
    press(lbx, Qt::Key_Right);
    EXPECT_EQ(g->colSel(), 2);
    press(lbx, Qt::Key_End);
    EXPECT_EQ(g->colSel(), 3);
    press(lbx, Qt::Key_Left);
    EXPECT_EQ(g->colSel(), 2);
    press(lbx, Qt::Key_Home);
    EXPECT_EQ(g->colSel(), 1);
    // Plain Home and End moved only the column. With Control they move the row, as checked above.
    EXPECT_EQ(recno(lbx), 1);
}

TEST_F(ListKeysTest, ListKeysRunTheirButtonsWhileTheUserMay) {
    const Value lbx = open();
    press(lbx, Qt::Key_Down);
    // The code is read after moving to row 2, so the expected texts prove that the actions see the
    // row the user chose and not the one the list opened on.
    const std::string second = code(lbx);
    press(lbx, Qt::Key_Return);
    type(lbx, 'm');
    type(lbx, 'M');
    type(lbx, 'c');
    type(lbx, 'i');
    EXPECT_EQ(done(), (std::vector<std::string>{"OPEN " + second, "OPEN " + second, "OPEN " + second,
                                                "VIEW " + second, "NEW"}));
    // A user who may not modify the table: Enter and M do nothing; the
    // other keys go on working.
    vm.evalMacro("oZx:aMapaTab := {{'ZXCLI', .T., .T., .F., .T., .T., .T., .T., .T.}}");
    // The rights were replaced while the list was open, so the keys must consult them at the
    // moment of the press. The fourth element of the entry is the one that governs modifying, the
    // third consulting.
    press(lbx, Qt::Key_Return);
    type(lbx, 'm');
    type(lbx, 'I');
    EXPECT_EQ(done(), (std::vector<std::string>{"NEW"}));
    // Without consult rights C does nothing.
    vm.evalMacro("oZx:aMapaTab := {{'ZXCLI', .T., .F., .T., .T., .T., .T., .T., .T.}}");
    type(lbx, 'c');
    EXPECT_TRUE(done().empty());

    // Escape closes the list.
    const Value wnd = member(lbx, "oWnd");
    press(lbx, Qt::Key_Escape);
    // The window was fetched before Escape so that its handle can be tested afterwards: it no
    // longer leads to a live window, while the list object itself survives and keeps 27, the code
    // of Escape, in nKey.
    EXPECT_TRUE(openListWindows(vm).empty());
    EXPECT_EQ(kit::Window::of(wnd), nullptr);
    EXPECT_EQ(member(lbx, "nKey").int64(), 27);
}

TEST_F(ListKeysTest, DoubleClickOnARowRunsTheOpenAction) {
    const Value lbx = open();
    QWidget* viewport = grid(lbx)->clientWidget();
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, cellPoint(lbx, 3, 2));
    kit::DialogDriver::settle();
    // The double click selects its row before the action runs. The list opened on row 1, so an
    // action run too early would have recorded another code.
    EXPECT_EQ(recno(lbx), 3);
    EXPECT_EQ(done(), std::vector<std::string>{"OPEN " + code(lbx)});
    // A double click on the header opens nothing.
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, headerPoint(lbx, 1));
    kit::DialogDriver::settle();
    EXPECT_TRUE(done().empty());

    // LBXRUNCLIC answering true keeps the action from running.
    runner.reset();
    // The earlier runner was reset first because an assignment alone would build the new one while
    // the old was still alive, and the old one's destructor would then run last. This hook answers
    // one program and declines the others.
    runner = std::make_unique<common::ScopedHookRunner>([](xbase::Vm&, std::string_view program, std::span<const Value>) {
        return program == "LBXRUNCLIC" ? common::HookResult{true, Value(true)} : common::HookResult{false, Value()};
    });
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, cellPoint(lbx, 2, 2));
    kit::DialogDriver::settle();
    // Suppressing the action does not suppress the selection: the row still moves from 3 to 2.
    EXPECT_EQ(recno(lbx), 2);
    EXPECT_TRUE(done().empty());
}

TEST_F(ListKeysTest, TheFindWindowSeeksAndPlusFindsTheNextMatch) {
    // The installation's own find window.
    const fs::path script = fs::path(ZX_SOURCE_DIR) / "demo" / "SCRIPT" / "LBXSETFIND.SCR";
    // The script is copied under the test's own work folder, and the folder has to exist before
    // the copy.
    fs::create_directories(work.path() / "SCRIPT");
    fs::copy_file(script, work.path() / "SCRIPT" / "LBXSETFIND.SCR");
    runner.reset();
    runner = std::make_unique<common::ScopedHookRunner>(
        [](xbase::Vm& v, std::string_view program, std::span<const Value> args) {
            // Only the find window's program is passed on to the script binding, with its
            // arguments unchanged; other hooks are declined.
            if (program == "LBXSETFIND") return common::scriptBinding(v)->runProgram(v, program, args);
            return common::HookResult{false, Value()};
        });
    const Value lbx = open();
    bool focusInField = false;
    {
        // The step is registered before 'b' is pressed, because the find window is worked while
        // that key press is being handled.
        kit::DialogScript steps;
        steps.when("Buscar", [&](kit::DialogDriver& d) {
            // Focus is noted before typing, since Enter closes the window and the field with it.
            // The result is checked outside the callback.
            focusInField = kit::windowOfWidget(QApplication::focusWidget()) == d.control("cValor");
            d.type("Ibá{ENTER}");
        });
        type(lbx, 'b');
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list of failures.
        EXPECT_TRUE(steps.failures().empty()) << steps.failures().front() << ::testing::PrintToString(boxes());
    }
    EXPECT_TRUE(focusInField);
    EXPECT_EQ(shown(lbx, 2), "Ibáñez Obras");
    // The grid must get the keyboard back when the find window closes; otherwise the Enter and
    // plus keys that follow would not reach it.
    EXPECT_EQ(view(lbx)->window()->focusWidget(), view(lbx));
    const std::string found = code(lbx);
    // Enter opens the row found.
    press(lbx, Qt::Key_Return);
    EXPECT_EQ(done(), std::vector<std::string>{"OPEN " + found});
    // "+" goes to the next row that begins with the text as the database
    // compares it (accents aside), and no further.
    type(lbx, '+');
    EXPECT_EQ(shown(lbx, 2), "Ibáñez Peña");
    type(lbx, '+');
    EXPECT_EQ(shown(lbx, 2), "Ibarra");
    type(lbx, '+');
    // Ibarra is the last name that begins with the text, so a further plus stays there instead of
    // going on to another name or back to the first match.
    EXPECT_EQ(shown(lbx, 2), "Ibarra");

    // Lower case and without the accent finds the same first row; Escape
    // in the find window leaves the row where it was.
    {
        kit::DialogScript steps;
        steps.when("Buscar", [&](kit::DialogDriver& d) { d.type("iba{ENTER}"); });
        type(lbx, 'B');
        EXPECT_TRUE(steps.failures().empty()) << steps.failures().front();
    }
    EXPECT_EQ(shown(lbx, 2), "Ibáñez Obras");
    // Steps off the first match, so that a cancelled search which still ran would be noticed:
    // neither "Zam" nor the earlier "iba" would leave the list on this row.
    press(lbx, Qt::Key_Down);
    const std::int64_t before = recno(lbx);
    {
        kit::DialogScript steps;
        steps.when("Buscar", [&](kit::DialogDriver& d) { d.type("Zam{ESC}"); });
        type(lbx, 'b');
        EXPECT_TRUE(steps.failures().empty()) << steps.failures().front();
    }
    EXPECT_EQ(recno(lbx), before);
}

TEST_F(ListKeysTest, AHeaderClickOrdersAsTheDatabaseAndASecondClickReverses) {
    std::string byCode = kTeclas;
    // The replaced text is exactly 20 characters, ten for "ORDER BY:=" and ten for the field.
    // Opening by code makes the first click on the name header sort ascending; in the plain TECLAS
    // list it would reverse the order at once.
    byCode.replace(byCode.find("ORDER BY:=CLI_NOMBRE"), 20, "ORDER BY:=CLI_CODIGO");
    writeFile(work.path() / "FORMS" / "PORCODIGO.LBX", platform::utf8ToCp1252(byCode));
    const Value lbx = open("PORCODIGO");
    QWidget* viewport = grid(lbx)->clientWidget();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, headerPoint(lbx, 2));
    kit::DialogDriver::settle();
    const std::vector<std::string> ascending = serverNames("CLI_NOMBRE, CLI_CODIGO");
    EXPECT_EQ(shownNames(lbx), ascending);
    const auto at = [&](const std::vector<std::string>& list, const char* name) {
        return std::find(list.begin(), list.end(), name) - list.begin();
    };
    const std::vector<std::string> names = shownNames(lbx);
    // These pairs fail under a comparison of bytes. In code page 1252 a capital Á is lower than a
    // small á, which would put Ávila before álvarez, and accented letters come after all plain
    // ones, which would put Ávila after Bilbao and Íñigo after Valencia.
    EXPECT_LT(at(names, "álvarez Pérez"), at(names, "Ávila"));
    EXPECT_LT(at(names, "Ávila"), at(names, "Bilbao"));
    EXPECT_LT(at(names, "Íñigo Ruiz"), at(names, "Valencia"));
    // Reordering returns to the first row instead of following the record that was current.
    EXPECT_EQ(recno(lbx), 1);
    EXPECT_EQ(member(lbx, "cOrder").text(), "CLI_NOMBRE");

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, headerPoint(lbx, 2));
    kit::DialogDriver::settle();
    // Only the name is reversed; the code stays ascending as the second key.
    EXPECT_EQ(shownNames(lbx), serverNames("CLI_NOMBRE DESC, CLI_CODIGO"));
    EXPECT_EQ(shown(lbx, 2), "Zamora");
}

TEST_F(ListKeysTest, DeleteAsksKeepsTheOrderAndShowsTheNextRow) {
    const Value lbx = open();
    // The user orders by name, descending (a click on the header of the
    // list's own order reverses it).
    QTest::mouseClick(grid(lbx)->clientWidget(), Qt::LeftButton, Qt::NoModifier, headerPoint(lbx, 2));
    kit::DialogDriver::settle();
    ASSERT_EQ(shown(lbx, 2), "Zamora");
    ASSERT_EQ(shownNames(lbx), serverNames("CLI_NOMBRE DESC, CLI_CODIGO"));
    press(lbx, Qt::Key_Down);
    press(lbx, Qt::Key_Down);
    const std::string gone = code(lbx);
    std::vector<std::string> expected = shownNames(lbx);
    // Two steps down make row 3 current, which is index 2. Once it is erased, index 2 holds the
    // former row 4, the row expected to take its place on the screen.
    expected.erase(expected.begin() + 2);
    const std::string next = expected[2];

    // The answer is queued before the click because the question is put while the click is being
    // handled.
    prompts->expectYes("Clave " + gone);
    QTest::mouseClick(buttonWidget(lbx, 4), Qt::LeftButton);
    kit::DialogDriver::settle();
    ASSERT_FALSE(prompts->transcript().empty());
    const auto& asked = prompts->transcript().back();
    EXPECT_EQ(asked.prompt.title, " Borrar Registro ");
    EXPECT_EQ(asked.prompt.text, "Clave " + gone + "\r\nDe Teclas");

    // A separate connection is used, so the count comes from the table and not from rows the list
    // may be holding.
    auto raw = db.connect();
    EXPECT_EQ(zx::test::queryValue(raw.get(), "SELECT COUNT(*) FROM ZXCLI WHERE CLI_CODIGO='" + gone + "'"), "0");
    EXPECT_EQ(shownNames(lbx), expected);
    // The position stays at 3 although the record changed, and the descending order chosen by the
    // user survives the reload.
    EXPECT_EQ(recno(lbx), 3);
    EXPECT_EQ(shown(lbx, 2), next);

    // Answering no keeps the row.
    prompts->expect(kit::PromptKind::YesNo, "Clave", kit::Answer::of(kit::Button::No));
    const std::string kept = code(lbx);
    QTest::mouseClick(buttonWidget(lbx, 4), Qt::LeftButton);
    kit::DialogDriver::settle();
    // The refusal is checked in the table as well as on the screen, since a list that merely
    // redrew the row could hide a deletion.
    EXPECT_EQ(zx::test::queryValue(raw.get(), "SELECT COUNT(*) FROM ZXCLI WHERE CLI_CODIGO='" + kept + "'"), "1");
    EXPECT_EQ(code(lbx), kept);
}

TEST_F(ListKeysTest, TheScrollBarAtItsEndShowsTheLastPage) {
    const Value lbx = open();
    kit::GridControl* g = grid(lbx);
    QScrollBar* bar = g->view()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const std::int64_t total = g->source().keyCount();
    const int page = g->metrics().pageRows;
    // Clicks in the trough under the handle page down until the end.
    for (int i = 0; i < 100 && bar->value() < bar->maximum(); ++i) {
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 20));
        kit::DialogDriver::settle();
    }
    ASSERT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(g->rowsOnPage(), page);
    // Works back from the current row to the first row of the page. With 45 rows, 15 to a page and
    // the selection on screen row 15 at record 45, the top is 45 - 15 + 1 = 31, the same as total
    // - page + 1.
    const std::int64_t top = recno(lbx) - g->rowSel() + 1;
    EXPECT_EQ(top, total - page + 1);
    // The row under the pointer is where the user sees it: a click on the
    // page's last row reaches the list's last row.
    QTest::mouseClick(g->clientWidget(), Qt::LeftButton, Qt::NoModifier, cellPoint(lbx, page, 2));
    kit::DialogDriver::settle();
    EXPECT_EQ(recno(lbx), total);
    EXPECT_EQ(shown(lbx, 2), serverNames("CLI_NOMBRE, CLI_CODIGO").back());
}

TEST_F(ListKeysTest, AListFromAnyWindowOfAFrameIsAWindowOfTheFrame) {
    vm.evalMacro("oStandIn := TWindow():New(0, 0, 10, 10, 'principal')");
    kit::setMainWindow(vm, kit::Window::of(vm.evalMacro("oStandIn")));
    vm.evalMacro("oFrame := TMdiFrame():New(0, 0, 600, 900, 'Marco', , , , , , , , , , , , , , , .T.)");
    vm.evalMacro("oFrame:Activate()");
    // The frame becomes the main window after it is activated and before the list opens, because
    // the list's parent is what this test is about.
    kit::setMainWindow(vm, kit::Window::of(vm.evalMacro("oFrame")));
    // The current window is another one (a welcome window of its own).
    vm.evalMacro("oOtra := TWindow():New(0, 0, 200, 300, 'Bienvenida')");
    // Makes a window outside the frame the current one. A list that simply took the current window
    // as its parent would end up there and fail the ancestor check.
    vm.evalMacro("SETWNDDEFAULT(oOtra)");
    const Value lbx = open();
    const Value wnd = member(lbx, "oWnd");
    ASSERT_TRUE(wnd.isObject());
    EXPECT_EQ(show(vm.send(wnd, "ClassName")), "C:TMDICHILD");
    kit::Window* frame = kit::Window::of(vm.evalMacro("oFrame"));
    EXPECT_TRUE(frame->widget()->isAncestorOf(view(lbx)));
    EXPECT_EQ(view(lbx)->window(), frame->widget()->window());
    // The windows are closed in the reverse order of their creation, the list first, so that none
    // outlives the frame that holds it.
    press(lbx, Qt::Key_Escape);
    vm.evalMacro("oOtra:End()");
    vm.evalMacro("oFrame:End()");
    vm.evalMacro("oStandIn:End()");
}

}  // namespace
}  // namespace zx::grid
