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
        valueList().clear();
        prompts = std::make_shared<kit::ScriptedPrompter>();
        scope_ = std::make_unique<kit::ScopedPrompter>(prompts);
    }
    void TearDown() override {
        kit::resetKitState(vm);
        scope_.reset();
        valueList().clear();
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

}  // namespace
}  // namespace zx::common::testing
