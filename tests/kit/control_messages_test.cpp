// What the program adds to controls and dialogs: the current control, the
// message tool window under a control and its clean-up, the pop-up error
// box, where pop-ups under a control go (ADJUSTWND), and the settings
// flags telling scripts whether a dialog is open.
#include <functional>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>

#include "kit/control_messages.h"
#include "kit/kit_slots.h"
#include "kit_fixture.h"

namespace zx::kit::test {
namespace {

class ControlMessagesTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        makeSettings();
    }
    // A dialog "Mensajes" with two fields (oUno, oDos) and a memo field.
    void build() {
        run({"cUno := Space(5)", "cDos := Space(5)", "cMemo := ''",
             "oDlg := TDialog():New(0, 0, 240, 300, 'Mensajes', , , , , , , , , .T.)",
             "oUno := TGet():New(10, 10, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cUno')",
             "oDos := TGet():New(40, 10, {|u| IIF(u == NIL, cDos, cDos := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cDos')",
             "oMemo := TMultiGet():New(70, 10, {|u| IIF(u == NIL, cMemo, cMemo := u)}, oDlg, 150, 60, , , , , , .T.)"});
    }
    Window* peer(std::string_view name) { return Window::of(eval(name)); }
};

struct PlaceCase {
    QPoint below;
    QSize popup;
    QPoint expected;
};

TEST(AdjustWnd, PopUpsStayOnTheScreen) {
    const QSize screen(1024, 768);
    const PlaceCase cases[] = {
        {{100, 100}, {390, 200}, {100, 100}},   // room enough
        {{700, 100}, {390, 200}, {634, 100}},   // right edge: ends at the edge
        {{634, 100}, {390, 200}, {634, 100}},   // exactly at the edge: stays
        {{100, 700}, {390, 200}, {100, 568}},   // bottom: moved up
        {{900, 700}, {390, 200}, {634, 568}},   // corner: both
        {{100, 568}, {390, 200}, {100, 568}},   // exactly at the bottom
        {{0, 0}, {2000, 1000}, {-976, -232}},   // larger than the screen
    };
    for (const PlaceCase& c : cases) {
        const QPoint got = adjustedPopupPosition(c.below, c.popup, screen);
        EXPECT_EQ(got, c.expected) << c.below.x() << "," << c.below.y();
    }
}

TEST_F(ControlMessagesTest, AdjustWndIsTheScreenPointUnderTheControl) {
    build();
    run({"oDlg:Activate(, , , , , .F.)"});
    QWidget* w = peer("oUno")->widget();
    const QPoint expected = w->mapToGlobal(QPoint(0, w->height()));
    EXPECT_EQ(eval("ADJUSTWND(oUno, 10, 10)[1]").int64(), expected.y());
    EXPECT_EQ(eval("ADJUSTWND(oUno, 10, 10)[2]").int64(), expected.x());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(eval("ADJUSTWND(oUno, " + std::to_string(screen.width()) + ", 10)[2]").int64(), 0);
    run({"oDlg:End()"});
}

TEST(MemoLines, LinesBreakAtTheLastBlankWithinTheWidth) {
    const std::string longText(600, 'x');
    const auto lines = memoLines(longText, 252);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 252u);
    EXPECT_EQ(lines[1].size(), 252u);
    EXPECT_EQ(lines[2].size(), 96u);
    EXPECT_EQ(memoLines("uno dos tres", 8), (std::vector<std::string>{"uno dos", "tres"}));
    EXPECT_EQ(memoLines("uno\r\ndos", 80), (std::vector<std::string>{"uno", "dos"}));
}

TEST_F(ControlMessagesTest, ToolWindowsLiveUntilTheFocusMovesOrTheDialogEnds) {
    build();
    DialogScript script;
    script.when("Mensajes", [&](DialogDriver& d) {
        d.focus("cUno");
        const Value tool = eval("oUno:ShowMsg(Replicate('x', 600))");
        Window* t = Window::of(tool);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(eval("oUno:oToolMsg == oZx:oToolMsg").logical());
        EXPECT_TRUE(t->widget()->isVisible());
        // Three lines (252, 252 and 96 characters), each as high as the
        // font but at least 14 pixels, plus 3.
        const int lineHeight = std::max(14, QFontMetrics(defaultKitFont()).height() - 2);
        EXPECT_EQ(t->height(), 3 * lineHeight + 3);
        // Wider than the screen: moved left to end 2 pixels before its edge.
        const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        EXPECT_EQ(t->widget()->x() + t->width(), screenWidth - 2);
        // A sibling takes the focus: every tool window of the dialog goes.
        d.focus("cDos");
        EXPECT_TRUE(eval("oUno:oToolMsg == NIL").logical());
        EXPECT_EQ(eval("ValType(oZx:oToolMsg)").text(), "O");
        EXPECT_EQ(tool.object().slot(slot::win::hWnd).int64(), 0);
        // One shown under the second field goes when the dialog ends.
        const Value aviso = eval("oDos:ShowMsg('Aviso')");
        // Under the field: its height plus 2 below its top left corner.
        QWidget* field = peer("oDos")->widget();
        EXPECT_EQ(Window::of(aviso)->widget()->pos(), field->mapToGlobal(QPoint(0, field->height() + 2)));
        eval("oDlg:End()");
        EXPECT_TRUE(eval("oDos:oToolMsg == NIL").logical());
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

TEST_F(ControlMessagesTest, TheErrorBoxUnderAControl) {
    build();
    DialogScript script;
    std::string titles;
    QSize first, second;
    std::string text;
    script.when("Mensajes", [&](DialogDriver& d) {
        d.focus("cUno");
        EXPECT_TRUE(eval("oUno:MsgErr()").logical());
        EXPECT_EQ(eval("oUno:cMsg").text(), "Sin Mensaje");
        EXPECT_TRUE(eval("oUno:MsgErr('Corto', 'Otro', '300', '150')").logical());
        EXPECT_TRUE(eval("oUno:MsgValid(.T., 'nada')").logical());
        EXPECT_FALSE(eval("oUno:MsgValid(.F., 'Falta el dato', 'Aviso')").logical());
        eval("oDlg:End()");
    });
    // The boxes open while the first step runs: a script of their own.
    DialogScript boxes;
    boxes.when("Sin Mensaje/", [&](DialogDriver& d) {
        titles += std::string(d.dialog().member(slot::win::cCaption).text()) + "|";
        first = d.dialog().widget()->size();
        text = std::string(d.value("TMULTIGET:1").text());
        d.press("Ok");
    });
    boxes.when("Otro", [&](DialogDriver& d) {
        second = d.dialog().widget()->size();
        d.press("Ok");
    });
    boxes.when("Aviso", [&](DialogDriver& d) {
        EXPECT_EQ(std::string(d.value("TMULTIGET:1").text()), "Falta el dato");
        d.press("Ok");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_TRUE(boxes.failures().empty()) << boxes.failures().front();
    EXPECT_EQ(titles, "Sin Mensaje/" + std::string(eval("oUno:ClassName()").text()) + "|");
    EXPECT_EQ(first, QSize(390, 200));
    EXPECT_EQ(text, "MsgObj");
    EXPECT_EQ(second, QSize(300, 150));
}

TEST_F(ControlMessagesTest, TheDialogFlagsCountTheOpenDialogs) {
    run({"oUno := TDialog():New(0, 0, 100, 100, 'Uno', , , , , , , , , .T.)"});
    EXPECT_TRUE(eval("oZx:lDialog").logical());
    EXPECT_FALSE(eval("oZx:lKeyOn").logical());
    run({"oUno:Activate(, , , , , .F.)", "oDos := TDialog():New(0, 0, 100, 100, 'Dos', , , , , , , , , .T.)",
         "oDos:Activate(, , , , , .F.)", "oDos:End()"});
    // The first one is still open.
    EXPECT_TRUE(eval("oZx:lDialog").logical());
    EXPECT_FALSE(eval("oZx:lKeyOn").logical());
    // A refused end leaves the flags as they were.
    run({"lDeja := .F.", "oUno:bValid := {|| lDeja}"});
    EXPECT_FALSE(eval("oUno:End()").logical());
    EXPECT_TRUE(eval("oZx:lDialog").logical());
    run({"lDeja := .T."});
    EXPECT_TRUE(eval("oUno:End()").logical());
    EXPECT_FALSE(eval("oZx:lDialog").logical());
    EXPECT_TRUE(eval("oZx:lKeyOn").logical());
    // A page inside a window is no dialog of its own.
    run({"oWnd := TDialog():New(0, 0, 100, 100, 'Tres', , , , , , , , , .T.)",
         "oPagina := TDialog():New(0, 0, 50, 50, '', , , , 1073741824, , , , oWnd, .T.)", "oWnd:End()"});
    EXPECT_FALSE(eval("oZx:lDialog").logical());
}

TEST_F(ControlMessagesTest, FocusMakesTheCurrentControlAndStampsTheTime) {
    build();
    DialogScript script;
    script.when("Mensajes", [&](DialogDriver& d) {
        d.focus("cDos");
        EXPECT_TRUE(eval("oZx:oControl == oDos").logical());
        EXPECT_TRUE(eval("oDlg:oCtlFocus == oDos").logical());
        eval("oZx:nTimerRun := NIL");
        eval("oDlg:GotFocus()");
        EXPECT_EQ(eval("ValType(oZx:nTimerRun)").text(), "N");
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_TRUE(eval("oDlg:lClrPaneZx == .F. .AND. oUno:lClrPaneZx == .F.").logical());
}

TEST_F(ControlMessagesTest, TheFocusedControlIsTheDialogsResultUntilItEnds) {
    struct Case {
        const char* name;
        std::function<void(DialogDriver&)> close;
        const char* expected;  // ValType and value of Activate's answer
    };
    const Case cases[] = {
        {"End with a value", [&](DialogDriver&) { eval("oDlg:End(1)"); }, "N1"},
        {"End without one", [&](DialogDriver&) { eval("oDlg:End()"); }, "N2"},
        {"Escape", [&](DialogDriver& d) { d.type("{ESC}"); }, "N2"},
        {"torn down without End", [&](DialogDriver& d) { d.dialog().destroy(); }, "U"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        DialogScript script;
        script.when("Mensajes", [&](DialogDriver& d) {
            d.focus("cDos");
            EXPECT_TRUE(eval("oDlg:nResult == oDos").logical());
            EXPECT_TRUE(eval("oDlg:hCtlFocus == oDos:hWnd").logical());
            d.focus("cUno");
            EXPECT_TRUE(eval("oDlg:nResult == oUno").logical());
            c.close(d);
        });
        run({"xRes := oDlg:Activate()"});
        EXPECT_TRUE(script.failures().empty()) << script.failures().front();
        const Value got = eval("xRes");
        const std::string shown =
            std::string(1, got.typeLetter()) + (got.isNumber() ? std::to_string(got.int64()) : std::string());
        EXPECT_EQ(shown, c.expected);
        EXPECT_TRUE(eval("oDlg:nResult == NIL .OR. ValType(oDlg:nResult) == 'N'").logical());
    }
}

}  // namespace
}  // namespace zx::kit::test
