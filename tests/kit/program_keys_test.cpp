// The program's keys: the order a window handles a key in (SETKEY, Tab,
// Ctrl+F4/F6 for MDI children, the product's RUNKEY script once per key
// press, F1, the key blocks, the parent), the function-key table of edit
// fields (oZx:aKeyFK), and keys posted to a window.
#include <QApplication>

#include "kit/key_state.h"
#include "kit/script_hooks.h"
#include "kit/virtual_key.h"
#include "mdi_fixture.h"

namespace zx::kit::test {
namespace {

class ProgramKeysTest : public FramedTest {
protected:
    void SetUp() override {
        FramedTest::SetUp();
        makeSettings();
    }

    // RUNKEY as the product's script: each run records its key.
    std::vector<int> runKeys;
    ScopedKitScriptRunner runner{[this](xbase::Vm&, std::string_view program, std::span<const Value> args, Value& r) {
        if (program != "RUNKEY") return false;
        runKeys.push_back(args.empty() ? -1 : static_cast<int>(args[0].int64()));
        r = Value(true);
        return true;
    }};
};

struct RouteCase {
    const char* name;
    int key;
    bool ctrl;
    bool setKey;     // a SETKEY handler for the key
    bool getBlock;   // the field's bKeyDown consumes the key (answers 0)
    bool mdiParent;  // the field lies directly on an MDI child (else on a dialog)
    int runKeyCount;
    bool consumed;   // KeyDown answered 0
    bool parentSaw;  // the parent's bKeyDown saw the key
};

TEST_F(ProgramKeysTest, KeyRoutingTable) {
    const RouteCase cases[] = {
        {"F9 in a field of a dialog", vk::kF9, false, false, false, false, 1, false, true},
        {"F9 with the field's bKeyDown", vk::kF9, false, false, true, false, 1, true, false},
        {"F3 with SETKEY", vk::kF3, false, true, false, false, 0, true, false},
        {"F3 without SETKEY", vk::kF3, false, false, false, false, 1, false, true},
        {"F4", vk::kF4, false, false, false, false, 1, false, true},
        {"F7", vk::function(7), false, false, false, false, 1, false, true},
        {"F8", vk::function(8), false, false, false, false, 1, false, true},
        {"F1", vk::kF1, false, false, false, false, 0, true, false},
        {"F1 with SETKEY", vk::kF1, false, true, false, false, 0, true, false},
        {"F5", vk::function(5), false, false, false, false, 0, false, true},
        {"Ctrl+F4, parent a dialog", vk::kF4, true, false, false, false, 1, false, true},
        {"Ctrl+F4, parent an MDI child", vk::kF4, true, false, false, true, 0, true, false},
        {"Ctrl+F6, parent an MDI child", vk::kF6, true, false, false, true, 0, true, false},
        {"F9, parent an MDI child", vk::kF9, false, false, false, true, 1, false, true},
        {"Tab with SETKEY", vk::kTab, false, true, false, false, 0, true, false},
    };
    int n = 0;
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        runKeys.clear();
        const std::string suffix = std::to_string(++n);
        run({"nSetKey := 0", "nParent := 0", "cCampo := Space(5)"});
        if (c.mdiParent) {
            run({"oFrame := TMdiFrame():New(0, 0, 600, 800, 'Marco" + suffix + "', , , , , , , , , , , , , , , .T.)",
                 "oFrame:Activate()", "oOwner := TMdiChild():New(0, 0, 200, 300, 'Hijo', , , oFrame, , , , , , , .T.)",
                 "oOwner:Activate()"});
        } else {
            run({"oOwner := TDialog():New(0, 0, 200, 300, 'Teclas" + suffix + "', , , , , , , , , .T.)"});
        }
        run({"oCampo := TGet():New(10, 10, {|u| IIF(u == NIL, cCampo, cCampo := u)}, oOwner, 90, 20, , , , , , , , .T.)",
             "oOtro := TGet():New(40, 10, , oOwner, 90, 20, , , , , , , , .T.)",
             "oOwner:bKeyDown := {|nKey| nParent++, NIL}"});
        if (!c.mdiParent) run({"oOwner:Activate(, , , , , .F.)"});
        if (c.getBlock) run({"oCampo:bKeyDown := {|| 0}"});
        if (c.setKey) run({"SETKEY(" + std::to_string(c.key) + ", {|| nSetKey++})"});
        if (c.ctrl) keyState().press(vk::kControl);
        const Value r = eval("oCampo:KeyDown(" + std::to_string(c.key) + ", 0)");
        if (c.ctrl) keyState().release(vk::kControl);
        if (c.setKey) run({"SETKEY(" + std::to_string(c.key) + ", NIL)"});
        EXPECT_EQ(static_cast<int>(runKeys.size()), c.runKeyCount);
        for (int k : runKeys) EXPECT_EQ(k, c.key);
        EXPECT_EQ(r.isNumber() && r.int64() == 0, c.consumed);
        if (!(c.ctrl && c.mdiParent)) {
            EXPECT_EQ(var("nParent").int64() > 0, c.parentSaw);
        }
        EXPECT_EQ(var("nSetKey").int64(), c.setKey && c.key != vk::kTab ? 1 : 0);
        if (c.ctrl && c.mdiParent && c.key == vk::kF4) {
            EXPECT_EQ(eval("oOwner:hWnd").int64(), 0);  // the child closed itself
        }
        run({"IIF(oOwner:hWnd != 0, oOwner:End(), NIL)"});
        if (c.mdiParent) run({"oFrame:End()"});
    }
    EXPECT_TRUE(callbackErrors.empty()) << callbackErrors.front();
}

TEST_F(ProgramKeysTest, AKeyPressRunsRunKeyOnceWhereverItTravels) {
    run({"nDlg := 0", "cUno := Space(5)",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Una pulsacion', , , , , , , , , .T.)",
         "oUno := TGet():New(10, 10, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cUno')",
         "oDlg:bKeyDown := {|nKey| IIF(nKey == 120, nDlg++, NIL), NIL}"});
    DialogScript script;
    script.when("Una pulsacion", [&](DialogDriver& d) {
        d.type("cUno", "{F9}");
        EXPECT_EQ(var("nDlg").int64(), 1);  // the dialog saw the key
        EXPECT_EQ(runKeys, std::vector<int>{120});
        d.type("cUno", "{F9}{F1}{F4}");
        EXPECT_EQ(runKeys, (std::vector<int>{120, 120, 115}));
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

TEST_F(ProgramKeysTest, KeyboardPostsKeyDownsAfterTheHandler) {
    run({"aLog := {}", "cUno := Space(5)",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Cola', , , , , , , , , .T.)",
         "oUno := TGet():New(10, 10, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cUno')",
         "oUno:bKeyDown := {|nKey| AAdd(aLog, nKey), NIL}"});
    DialogScript script;
    script.when("Cola", [&](DialogDriver& d) {
        d.focus("cUno");
        eval("oDlg:Keyboard('AB')");
        eval("oUno:Keyboard('AB')");
        eval("oUno:Keyboard(.T.)");
        EXPECT_EQ(eval("Len(aLog)").int64(), 0);  // posted: handled after this handler
        DialogDriver::settle();
        EXPECT_EQ(eval("Len(aLog)").int64(), 2);
        EXPECT_EQ(eval("aLog[1]").int64(), 65);
        EXPECT_EQ(eval("aLog[2]").int64(), 66);
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

TEST_F(ProgramKeysTest, TheDefaultWindowIsClearedWhenItIsDestroyed) {
    run({"oDlg := TDialog():New(0, 0, 100, 100, 'Defecto', , , , , , , , , .T.)"});
    EXPECT_TRUE(eval("GETWNDDEFAULT() == oDlg").logical());
    run({"oDlg:Activate(, , , , , .F.)", "nSlot := AScan(GETALLWIN(), oDlg)", "nHandle := oDlg:hWnd", "oDlg:End()"});
    EXPECT_TRUE(eval("GETWNDDEFAULT() == NIL").logical());
    EXPECT_TRUE(eval("OWNDFROMHWND(nHandle) == NIL").logical());
    EXPECT_TRUE(eval("GETALLWIN()[nSlot] == 0").logical());
}

TEST_F(ProgramKeysTest, TheFunctionKeyTableOfEditFields) {
    run({"aRun := {}", "cUno := Space(5)", "cDos := Space(5)",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Tabla', , , , , , , , , .T.)",
         "oUno := TGet():New(10, 10, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cUno')",
         "oDos := TGet():New(40, 10, {|u| IIF(u == NIL, cDos, cDos := u)}, oDlg, 90, 20, , , , , , , , .T., , , , , , , , , , , , , , , , 'cDos')"});
    DialogScript script;
    script.when("Tabla", [&](DialogDriver& d) {
        // Without a table the key behaves as usual and the table appears empty.
        EXPECT_TRUE(eval("oZx:aKeyFK == NIL").logical());
        d.type("cUno", "{F6}");
        EXPECT_EQ(eval("ValType(oZx:aKeyFK) + Str(Len(oZx:aKeyFK), 1)").text(), "A0");
        // Two entries for F6: only the first runs, once, with the field.
        run({"AAdd(oZx:aKeyFK, {117, {|o| AAdd(aRun, o)}})", "AAdd(oZx:aKeyFK, {117, {|o| AAdd(aRun, 'segundo')}})",
             "AAdd(oZx:aKeyFK, {40, {|o| AAdd(aRun, 'abajo')}})"});
        d.type("cUno", "{F6}");
        EXPECT_EQ(eval("Len(aRun)").int64(), 1);
        EXPECT_TRUE(eval("aRun[1] == oUno").logical());
        EXPECT_TRUE(eval("oZx:oGet == oUno").logical());
        // An entry for Down runs, and Down still moves to the next field.
        d.type("cUno", "{DOWN}");
        EXPECT_EQ(eval("aRun[2]").text(), "abajo");
        EXPECT_EQ(windowOfWidget(QApplication::focusWidget()), Window::of(eval("oDos")));
        eval("oDlg:End()");
    });
    eval("oDlg:Activate()");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
}

}  // namespace
}  // namespace zx::kit::test
