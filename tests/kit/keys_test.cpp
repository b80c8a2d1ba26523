// Keys as scripts see them: KeyDown then KeyChar with Windows codes, SETKEY
// handlers, keys posted to a window (Keyboard) and typed text (__KEYBOARD).
#include <QApplication>

#include "kit/window.h"
#include "kit_fixture.h"

namespace zx::kit::test {
namespace {

class KeysTest : public KitTest {
protected:
    // A dialog with two fields whose key blocks record "D<code>" and
    // "C<code>" in aLog.
    void build() {
        run({"aLog := {}", "cUno := Space(5)", "cDos := Space(5)",
             "oDlg := TDialog():New(0, 0, 200, 300, 'Teclas', , , , , , , , , .T.)",
             "oUno := TGet():New(10, 10, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cUno')",
             "oDos := TGet():New(40, 10, {|u| IIF(u == NIL, cDos, cDos := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cDos')",
             "oUno:bKeyDown := {|nKey| AAdd(aLog, 'D' + LTrim(Str(nKey))), NIL}",
             "oUno:bKeyChar := {|nKey| AAdd(aLog, 'C' + LTrim(Str(nKey))), NIL}"});
    }
    std::string log() {
        std::string out;
        const Value list = var("aLog");
        for (const Value& v : list.array().items()) out += std::string(v.text()) + " ";
        return out;
    }
    Window* focused() { return windowOfWidget(QApplication::focusWidget()); }
};

TEST_F(KeysTest, KeyDownThenKeyCharWithWindowsCodes) {
    build();
    DialogScript script;
    script.when("Teclas", [&](DialogDriver& d) {
        d.type("cUno", "aA,.{F5}");
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty());
    // A letter key is its capital's code; Shift gives the capital character;
    // "," is 188 and "." 190; F5 gives no character.
    EXPECT_EQ(log(), "D65 C97 D65 C65 D188 C44 D190 C46 D116 ");
    EXPECT_EQ(var("cUno").text(), "aA,. ");
}

TEST_F(KeysTest, SetKeyHandlersComeBeforeTheKeyBlock) {
    build();
    run({"aSet := {}",
         "bOld := SETKEY(114, {|cProc, nLine, oWnd| AAdd(aSet, oWnd)})"});
    EXPECT_TRUE(eval("bOld == NIL").logical());
    EXPECT_EQ(eval("ValType(SETKEY(114))").text(), "B");
    DialogScript script;
    script.when("Teclas", [&](DialogDriver& d) {
        d.type("cUno", "{F3}{F4}");
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty());
    EXPECT_EQ(eval("Len(aSet)").int64(), 1);
    EXPECT_TRUE(eval("aSet[1] == oUno").logical());
    EXPECT_EQ(log(), "D115 ");  // F3 went to its handler only
    EXPECT_EQ(eval("ValType(SETKEY(114, NIL))").text(), "B");
    EXPECT_TRUE(eval("SETKEY(114) == NIL").logical());
}

TEST_F(KeysTest, KeysPostedToAWindowArriveAfterTheCurrentEvent) {
    build();
    DialogScript script;
    script.when("Teclas", [&](DialogDriver& d) {
        d.focus("cUno");
        eval("oUno:Keyboard('AB')");
        eval("oUno:Keyboard(.T.)");  // nothing
        EXPECT_EQ(log(), "");        // posted: not yet
        DialogDriver::settle();
        // Key-down messages 65 and 66, each translated into its character.
        EXPECT_EQ(log(), "D65 C97 D66 C98 ");
        EXPECT_EQ(var("cUno").text(), "ab   ");
        eval("oUno:Keyboard(13)");
        DialogDriver::settle();
        EXPECT_EQ(focused(), Window::of(eval("oDos")));
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty());
}

TEST_F(KeysTest, TypedTextGoesToTheFocusWhenDelivered) {
    build();
    DialogScript script;
    script.when("Teclas", [&](DialogDriver& d) {
        d.focus("cDos");
        eval("__KEYBOARD('xY' + Chr(13))");
        DialogDriver::settle();
        EXPECT_EQ(var("cDos").text(), "xY   ");
        EXPECT_EQ(focused(), Window::of(eval("oUno")));  // Enter moved on (and round)
        eval("__KEYBOARD('zz')");
        eval("__KEYBOARD()");  // forgotten before delivery
        DialogDriver::settle();
        EXPECT_EQ(var("cUno").text(), "     ");
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty());
}

TEST_F(KeysTest, AKeyAControlLeavesReachesItsDialogOnce) {
    run({"nSeen := 0", "cDia := 'Lunes'",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Una vez', , , , , , , , , .T.)",
         "oCbx := TComboBox():New(10, 10, {|u| IIF(u == NIL, cDia, cDia := u)}, {'Lunes', 'Martes'}, 100, 100, oDlg,"
         " , , , , , .T., , , , , , , , , , , 'cDia')",
         "oBtn := TButton():New(60, 10, 'Otro', oDlg, , 80, 24, , , , .T.)",
         "oDlg:bKeyDown := {|nKey| IIF(nKey == 116, nSeen++, NIL), NIL}"});
    DialogScript script;
    script.when("Una vez", [&](DialogDriver& d) {
        d.type("cDia", "{F5}");
        EXPECT_EQ(var("nSeen").int64(), 1);
        d.type("Otro", "{F5}");
        EXPECT_EQ(var("nSeen").int64(), 2);
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty());
}

}  // namespace
}  // namespace zx::kit::test
