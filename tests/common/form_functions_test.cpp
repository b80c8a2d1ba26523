// The window and data-entry functions of the common library, with the
// window kit: the kit's script calls through the hook runner (RUNKEY), the
// current control in the value list, zero-filled codes, combo filling,
// owner lookups, control values and the pickers not available yet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include "common/common_functions.h"
#include "common/hooks_runner.h"
#include "common/value_list.h"
#include "kit/dialog_driver.h"
#include "kit/key_state.h"
#include "kit/kit_classes.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "kit/virtual_key.h"
#include "kit/window.h"
#include "kit/qt_app.h"
#include "messages_test_support.h"
#include "platform/codec.h"
#include "xbase/runtime.h"

namespace zx::common::testing {
namespace {

class FormFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::test::qtApp();
        kit::registerKitClasses(vm.registry());
        registerCommonFunctions(vm.registry());
        vm.registry().defineClass("TZXSETTINGS").onError(&fakeSettingsOnError);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.call("TZXSETTINGS"));
        prompts = std::make_shared<kit::ScriptedPrompter>();
        scope_ = std::make_unique<kit::ScopedPrompter>(prompts);
    }
    void TearDown() override {
        kit::resetKitState(vm);
        scope_.reset();
    }
    Value eval(std::string_view utf8) { return vm.evalMacro(platform::utf8ToCp1252(utf8)); }
    void run(std::initializer_list<std::string_view> lines) {
        for (auto l : lines) eval(l);
    }

    xbase::Vm vm;
    std::shared_ptr<kit::ScriptedPrompter> prompts;

private:
    std::unique_ptr<kit::ScopedPrompter> scope_;
};

TEST_F(FormFunctionsTest, FunctionKeysRunTheRunKeyHookOncePerPress) {
    std::vector<std::string> hooks;
    ScopedHookRunner runner([&](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        hooks.push_back(std::string(program) + ":" + (args.empty() ? "" : std::to_string(args[0].int64())));
        return HookResult{true, Value(true)};
    });
    run({"cUno := Space(5)", "oDlg := TDialog():New(0, 0, 200, 300, 'Hook', , , , , , , , , .T.)",
         "oUno := TGet():New(10, 10, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , , , , , , .T.)",
         "oDlg:Activate(, , , , , .F.)"});
    eval("oUno:KeyDown(120, 0)");
    eval("oUno:KeyDown(116, 0)");
    EXPECT_EQ(hooks, std::vector<std::string>{"RUNKEY:120"});
    run({"oDlg:End()"});
}

TEST_F(FormFunctionsTest, TheFocusPublishesTheCurrentControlAndGetControlReadsIt) {
    run({"cUno := Space(5)", "cDos := Space(5)", "oDlg := TDialog():New(0, 0, 200, 300, 'Actual', , , , , , , , , .T.)",
         "oUno := TGet():New(10, 10, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , , , , , , .T.)",
         "oDos := TGet():New(40, 10, {|u| IIF(u == NIL, cDos, cDos := u)}, oDlg, 90, 20, , , , , , , , .T.)",
         "oDlg:Activate(, , , , , .F.)", "oDos:SetFocus()"});
    kit::DialogDriver::settle();
    EXPECT_TRUE(eval("VP('oControl') == oDos").logical());
    EXPECT_TRUE(eval("oZx:oControl == oDos").logical());
    EXPECT_EQ(eval("ValType(oZx:nTimeOn)").text(), "N");  // the activity time
    run({"VP('oControl', oUno)"});
    EXPECT_TRUE(eval("GETCONTROL() == oUno").logical());
    EXPECT_TRUE(eval("oZx:oControl == oUno").logical());
    run({"oDlg:End()"});
}

TEST_F(FormFunctionsTest, CeroZeroFillsCodesIntoTheCurrentControl) {
    run({"cCod := '  12'", "oDlg := TDialog():New(0, 0, 200, 300, 'Cero', , , , , , , , , .T.)",
         "oCod := TGet():New(10, 10, {|u| IIF(u == NIL, cCod, cCod := u)}, oDlg, 90, 20, , , , , , , , .T.)",
         "oDlg:Activate(, , , , , .F.)", "oCod:SetFocus()"});
    kit::DialogDriver::settle();
    struct {
        const char* call;
        const char* result;
        const char* value;
    } cases[] = {
        {"CERO('  12', , , 4)", ".F.", "0012"},
        {"CERO('0012', , , 4)", ".T.", "0012"},
        {"CERO('12  ')", ".F.", "0012"},
        {"CERO('    ')", ".F.", "0012"},
        {"CERO('    ', , .T.)", ".T.", "0012"},
        {"CERO(' A1 ')", ".T.", "0012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(eval(std::string("IIF(") + c.call + ", '.T.', '.F.')").text(), c.result);
        EXPECT_EQ(eval("cCod").text(), c.value);
    }
    run({"oDlg:End()"});
}

TEST_F(FormFunctionsTest, ComboIniChoosesTheItemThatBeginsWithTheValue) {
    run({"cDia := 'ma'", "oDlg := TDialog():New(0, 0, 200, 300, 'Combo', , , , , , , , , .T.)",
         "oCbx := TComboBox():New(10, 10, {|u| IIF(u == NIL, cDia, cDia := u)}, {'Lunes', 'Martes'}, 100, 100, oDlg,"
         " , , , , , .T.)"});
    EXPECT_TRUE(eval("COMBOINI(oCbx)").logical());
    EXPECT_EQ(eval("cDia").text(), "Martes");
    EXPECT_EQ(eval("oCbx:nAt").int64(), 2);
    run({"cDia := 'zz'"});
    eval("COMBOINI(oCbx)");
    EXPECT_EQ(eval("cDia").text(), "Lunes");
    // The window learns the keys pressed in the combo.
    eval("Eval(oCbx:bKeyDown, 40, 0, oCbx)");
    EXPECT_EQ(eval("oDlg:nLastKey").int64(), 40);
}

TEST_F(FormFunctionsTest, OwnersValuesAndSmallFunctions) {
    run({"oFrame := TMdiFrame():New(0, 0, 600, 800, 'Marco', , , , , , , , , , , , , , , .T.)",
         "oHijo := TMdiChild():New(0, 0, 200, 300, 'Hijo', , , oFrame, , , , , , , .T.)",
         "oDlg := TDialog():New(0, 0, 200, 300, 'Dueños', , , , 1073741824, , , , oHijo, .T.)",
         "cUno := 'abc'", "cDos := Space(3)",
         "oUno := TGet():New(10, 10, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , , , , , , .T.)",
         "oDos := TGet():New(40, 10, {|u| IIF(u == NIL, cDos, cDos := u)}, oDlg, 90, 20, , , , , , , , .T.)",
         "oSay := TSay():New(70, 10, {|| 'x'}, oDlg, , , , , , .T., , , 80, 20)"});
    EXPECT_TRUE(eval("GETWND(oUno) == oHijo").logical());
    EXPECT_TRUE(eval("GETWND(oUno, 'Dialog') == oDlg").logical());
    EXPECT_TRUE(eval("GETDLG(oUno) == oDlg").logical());
    EXPECT_TRUE(eval("GETMDI(oUno) == oHijo").logical());
    EXPECT_EQ(eval("GETDLG(5)").int64(), 5);
    // IGUALAR: an empty target takes the source's value.
    EXPECT_FALSE(eval("IGUALAR(oUno, oDos)").logical());
    EXPECT_EQ(eval("cDos").text(), "abc");
    EXPECT_TRUE(eval("IGUALAR(oUno, oDos)").logical());
    // ZXSETVAR: fields and labels only.
    EXPECT_TRUE(eval("ZXSETVAR(oDos, 'xyz')").logical());
    EXPECT_EQ(eval("cDos").text(), "xyz");
    EXPECT_TRUE(eval("ZXSETVAR(oSay, 'hola')").logical());
    EXPECT_EQ(eval("oSay:GetText()").text(), "hola");
    EXPECT_FALSE(eval("ZXSETVAR(oDlg, 1)").logical());
    // UP: false while Up or Shift+Tab is held.
    EXPECT_TRUE(eval("UP()").logical());
    kit::keyState().press(kit::vk::kShift);
    kit::keyState().press(kit::vk::kTab);
    EXPECT_FALSE(eval("UP()").logical());
    kit::keyState().release(kit::vk::kTab);
    kit::keyState().release(kit::vk::kShift);
    // The clipboard.
    EXPECT_EQ(eval("CLPCOPY('copiado')").text(), "copiado");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "copiado");
    EXPECT_TRUE(eval("SETDIALOG(.T.)").logical());
    EXPECT_TRUE(eval("oZx:lSetDialog").logical());
    EXPECT_FALSE(eval("SAYLINE()").logical());
    EXPECT_TRUE(eval("ACTSLD() .AND. CHECKACCESTABLE()").logical());
    // DESTROY ends the controls after making their valid clauses agree.
    run({"oDos:bValid := {|| .F.}"});
    EXPECT_TRUE(eval("DESTROY(oDlg)").logical());
    EXPECT_EQ(eval("Len(oDlg:aControls)").int64(), 0);
}

TEST_F(FormFunctionsTest, HooksAndPickersNotAvailableYet) {
    std::vector<std::string> hooks;
    ScopedHookRunner runner([&](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        hooks.push_back(std::string(program) + "/" + std::to_string(args.size()));
        return HookResult{true, Value(true)};
    });
    EXPECT_TRUE(eval("AUDITAR('DINC', 1, 2, 3, 4, 5, 6)").logical());
    eval("ZXAPTGETLOCAL('a', 'b')");
    EXPECT_TRUE(eval("RUNCHM()").logical());
    EXPECT_EQ(hooks, (std::vector<std::string>{"AUDITORIA/7", "ZXAPTGETLOCAL/2", "RUNCHM/2"}));
    for (const char* call : {"COLDATE()", "LBXDATE()", "BRWDATE()", "XCALENDAR()", "WEBCAM2()", "WEBCAMIMG()"}) {
        prompts->clear();
        EXPECT_TRUE(eval(call).isNil()) << call;
        EXPECT_EQ(prompts->transcript().size(), 1u) << call;
        EXPECT_NE(prompts->transcriptText().find("no est"), std::string::npos) << call;
    }
}

TEST_F(FormFunctionsTest, TheInspectorListsMembersAndOpensTheChosenOne) {
    vm.registry().defineClass("TFICHA").data("cNombre", Value("Ana")).data("aDatos");
    run({"oFicha := TFICHA():New()", "oFicha:aDatos := {1, 'dos'}"});
    std::vector<std::string> lines;
    std::string inner;
    kit::DialogScript script;
    kit::DialogScript nested;
    script.when("TFICHA", [&](kit::DialogDriver& d) {
        const Value list = d.require("TLISTBOX:1").self();
        for (const Value& v : kit::readMember(vm, list, "aItems").array().items()) lines.emplace_back(v.text());
        // A double click on the second member inspects its list.
        vm.send(list, "Select", {Value(2)});
        vm.send(list, "LDblClick", {Value(1), Value(1), Value(0)});
        d.dialog().send("End", {});
    });
    nested.when("Array", [&](kit::DialogDriver& d) {
        const Value list = d.require("TLISTBOX:1").self();
        inner = std::string(kit::readMember(vm, list, "aItems").array().at(2).text());
        d.dialog().send("End", {});
    });
    eval("OINSPECT(oFicha)");
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    EXPECT_TRUE(nested.failures().empty()) << nested.failures().front();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "CNOMBRE          \tC Ana");
    EXPECT_EQ(lines[1], "ADATOS           \tA {...} 2");
    EXPECT_EQ(inner, "[2]              \tC dos");
    // A value that is neither shows its text.
    eval("OINSPECT(12)");
    EXPECT_NE(prompts->transcriptText().find("12"), std::string::npos);
}

TEST_F(FormFunctionsTest, TheWatchWindowListsValuesAndIsMadeOnce) {
    EXPECT_TRUE(eval("ZXDEBUG('nTotal', 12)").logical());
    kit::Window* first = kit::DialogDriver::findDialog("DaRurav <Depurador>");
    ASSERT_NE(first, nullptr);
    kit::DialogDriver d(*first);
    const Value grid = d.require("TXBROWSE:1").self();
    const Value cols = kit::readMember(vm, grid, "aCols");
    ASSERT_EQ(cols.array().size(), 2u);
    EXPECT_EQ(kit::readMember(vm, cols.array().at(1), "cHeader").text(), "Variable ");
    EXPECT_EQ(kit::readMember(vm, cols.array().at(1), "nWidth").int64(), 55);
    EXPECT_EQ(kit::readMember(vm, cols.array().at(2), "cHeader").text(), "Valor");
    EXPECT_EQ(kit::readMember(vm, cols.array().at(2), "nWidth").int64(), 200);
    auto rows = [&] { return kit::readMember(vm, grid, "aArrayData").array().items(); };
    // The list starts with the settings object; each call adds {name, text, value}.
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0].array().at(1).text(), "oZx");
    EXPECT_EQ(rows()[1].array().at(1).text(), "nTotal");
    EXPECT_EQ(rows()[1].array().at(2).text(), "12");
    EXPECT_EQ(rows()[1].array().at(3).int64(), 12);

    // A double click inspects the chosen value.
    vm.send(grid, "GoBottom", {});
    vm.send(grid, "LDblClick", {Value(1), Value(1), Value(0)});
    EXPECT_NE(prompts->transcriptText().find("12"), std::string::npos);

    // " Ocultar " hides the window; the next call shows the same one again.
    d.press("TBUTTON:2");
    EXPECT_FALSE(first->widget()->isVisible());
    EXPECT_TRUE(eval("ZXDEBUG('cNombre', 'Ana')").logical());
    EXPECT_EQ(kit::DialogDriver::findDialog("DaRurav <Depurador>"), first);
    EXPECT_TRUE(first->widget()->isVisible());
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows()[2].array().at(2).text(), "Ana");

    // " Iniciar " restarts the list with the settings object alone.
    d.press("TBUTTON:3");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].array().at(1).text(), "oZx");
    // DEBUGINI puts a given list into the grid.
    EXPECT_TRUE(eval("DEBUGINI({{'a', '1', 1}, {'b', '2', 2}})").logical());
    EXPECT_EQ(rows().size(), 2u);
    first->send("End", {});
}

TEST_F(FormFunctionsTest, AStopWaitsForTheGoOnButton) {
    bool waited = false;
    kit::DialogScript script;
    script.when("Depurador", [&](kit::DialogDriver& d) {
        waited = true;
        d.press("TBUTTON:1");  // " Segir   "
    });
    EXPECT_TRUE(eval("ZXDEBUG('nUno', 1, .T.)").logical());
    EXPECT_TRUE(waited);
    EXPECT_TRUE(script.failures().empty()) << script.failures().front();
    kit::Window* w = kit::DialogDriver::findDialog("Depurador");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->widget()->isVisible());  // going on leaves the window open
    w->send("End", {});
}

TEST_F(FormFunctionsTest, CaptionsGoAboveTheLastControl) {
    run({"cUno := Space(5)", "oDlg := TDialog():New(0, 0, 200, 300, 'Rótulos', , , , , , , , , .T.)",
         "oUno := TGet():New(40, 20, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , , , , , , .T.)"});
    struct Case {
        const char* call;
        int width, height, text, pane;
    };
    const Case cases[] = {
        {"SAYTEXTO('Código', , oDlg)", 190, 10, 8388608, -1},
        {"SAYTEXTO2('Código', , oDlg)", 190, 10, 0, 16774636},
        {"SAYTEXTO2('Código', , oDlg, 120, 14, 255, 65535)", 120, 14, 65535, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        run({"oUno := TGet():New(40, 20, {|u| IIF(u == NIL, cUno, cUno := u)}, oDlg, 90, 20, , , , , , , , .T.)"});
        const Value result = eval(c.call);
        const Value label = eval("ATail(oDlg:aControls)");
        EXPECT_EQ(label.object().cls().name(), std::string("TSay"));
        if (result.isObject()) {
            EXPECT_EQ(&result.object(), &label.object());  // SAYTEXTO2 answers its label
        } else {
            EXPECT_TRUE(result.logical());
        }
        kit::Window* w = kit::peerOf(label);
        ASSERT_NE(w, nullptr);
        const QRect at = w->widget()->geometry();
        EXPECT_EQ(at.top(), 32);  // 7.5 rows above the control's top (40)
        EXPECT_EQ(at.left(), 20);
        EXPECT_EQ(at.width(), c.width);
        EXPECT_EQ(at.height(), c.height);
        EXPECT_EQ(kit::readMember(vm, label, "nClrText").int64(), c.text);
        if (c.pane >= 0) {
            EXPECT_EQ(kit::readMember(vm, label, "nClrPane").int64(), c.pane);
        }
        EXPECT_EQ(eval("oUno:cToolTip").text(), platform::utf8ToCp1252("Código"));
        EXPECT_EQ(w->send("GetText", {}).text(), platform::utf8ToCp1252("Código"));
    }
    // XFONT: the text of its parameter.
    EXPECT_EQ(eval("XFONT('Arial')").text(), "Arial");
    EXPECT_EQ(eval("XFONT(TFont():New('Verdana', 0, -12))").text(), "Verdana");
    EXPECT_EQ(eval("XFONT()").text(), "");
    run({"oDlg:End()"});
}

}  // namespace
}  // namespace zx::common::testing
