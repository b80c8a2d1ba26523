#include <gtest/gtest.h>

#include "common/hooks_runner.h"
#include "shell_test_support.h"

namespace zx::shell {
namespace {

using testing::Case;
using testing::ShellTest;
using xbase::Value;

class SettingsObjectTest : public ShellTest {
protected:
    SettingsObjectTest() { vm.evalMacro("o := TPublic():New(.T.)"); }
};

TEST_F(SettingsObjectTest, NewAndDeclaredMembers) {
    const Case cases[] = {
        {"o", "O:TPUBLIC"},
        {"o:lAutomatic", "L:.T."},
        {"TPublic():New():lAutomatic", "L:.F."},
        {"o:aVars", "A:0"},
        {"o:cName", "C:"},
        {"o:lTracer", "L:.F."},
        {"o:nCount()", "N:0"},
        {"o:cPathScr", "U"},        // declared, no value yet
        {"o:IsDef('cPathScr')", "L:.F."},
    };
    expectCases(cases);
    const xbase::Class* cls = vm.registry().findClass("TPUBLIC");
    ASSERT_NE(cls, nullptr);
    // Areas may declare more members: only the declared ones are checked.
    for (const char* name : {"LAUTOMATIC", "AVARS", "CDARURAV", "MDIDEFAULT", "HDLLRTF", "AMAPAMNU"})
        EXPECT_GE(cls->slotIndex(name), 0) << name;
}

TEST_F(SettingsObjectTest, UndeclaredMembersReadNilAndComeIntoBeingWhenAssigned) {
    const Case cases[] = {
        {"o:cNoExiste", "U"},                  // no error: NIL
        {"o:Get('cNoExiste')", "U"},
        {"o:IsDef('cNoExiste')", "L:.F."},
        {"o:NoExiste(1, 2)", "U"},             // an unknown message with arguments too
        {"o:cNuevo := 5", "N:5"},              // the assignment's value
        {"o:cNuevo", "N:5"},
        {"o:CNUEVO", "N:5"},                   // names compared without case
        {"o:Get(' cnuevo ')", "N:5"},
        {"o:IsDef('CNuevo')", "L:.T."},
        {"o:cNuevo += 1", "N:6"},
        {"o:Set('MiClave', 'x'):miclave", "C:x"},
        {"o:Set('miclave', 'y'):MICLAVE", "C:y"},
    };
    expectCases(cases);
}

TEST_F(SettingsObjectTest, MembersAddedThroughOneInstanceBelongToTheClass) {
    vm.evalMacro("p := TPublic():New()");
    vm.evalMacro("o:cCompartido := 'uno'");
    const xbase::Class* cls = vm.registry().findClass("TPUBLIC");
    const int slot = cls->slotIndex("CCOMPARTIDO");
    ASSERT_GE(slot, 0);
    // The other instance answers the member through the class, holding NIL.
    const xbase::Symbol* getter = vm.findSymbol("CCOMPARTIDO");
    ASSERT_NE(getter, nullptr);
    EXPECT_NE(cls->find(getter), nullptr);
    EXPECT_EQ(eval("p:cCompartido"), "U");
    EXPECT_EQ(eval("p:IsDef('cCompartido')"), "L:.F.");
    EXPECT_EQ(eval("p:cCompartido := 'dos'"), "C:dos");
    EXPECT_EQ(eval("o:cCompartido"), "C:uno");   // each instance keeps its own value
    EXPECT_EQ(eval("TPublic():New():cCompartido"), "U");
    EXPECT_EQ(cls->slotIndex("CCOMPARTIDO"), slot);  // declared once
}

TEST_F(SettingsObjectTest, AddAndSet) {
    const Case cases[] = {
        {"o:Add('cAdd', 1):cAdd", "N:1"},
        {"o:Add('cAdd', 2):cAdd", "N:1"},      // a defined member keeps its value
        {"o:cVacio := NIL", "U"},
        {"o:Add('cVacio', 3):cVacio", "N:3"},  // NIL counts as not defined
        {"o:Set('cSet', 4):cSet", "N:4"},
        {"o:Set('cSet', 5):cSet", "N:5"},
        {"o:Set('cSet', NIL):IsDef('cSet')", "L:.F."},
        {"o:Add(NIL, 1)", "O:TPUBLIC"},
        {"o:Get(NIL)", "U"},
    };
    expectCases(cases);
}

TEST_F(SettingsObjectTest, NameListOnlyForDelGetPosSaveAndRestore) {
    vm.evalMacro("o:cUno := 1");
    const Case cases[] = {
        {"o:Restore({{'CUNO', 1}, {'CDOS', 2}, {'CTRES', 3}}):nCount()", "N:3"},
        {"o:GetPos(' cdos ')", "N:2"},
        {"o:nPos", "N:2"},
        {"o:cName", "C: cdos "},
        {"o:GetPos('cCuatro')", "N:0"},
        {"o:Del('cUno'):nCount()", "N:2"},
        {"o:nPos", "N:0"},
        {"o:cName", "C:"},
        {"o:cUno", "N:1"},                    // the member itself is untouched
        {"o:GetPos('CUNO')", "N:0"},
        {"o:Del('cNoEsta'):nCount()", "N:2"},
        {"o:Del('cUno2'):GetPos('CTRES')", "N:2"},
    };
    expectCases(cases);
    // Save answers a copy; Restore keeps a copy.
    vm.evalMacro("a := o:Save()");
    vm.evalMacro("AADD(a, {'CX'})");
    vm.evalMacro("a[1][1] := 'CAMBIADO'");
    EXPECT_EQ(eval("o:nCount()"), "N:2");
    EXPECT_EQ(eval("o:GetPos('CDOS')"), "N:1");
    vm.evalMacro("o:Restore(a)");
    vm.evalMacro("a[2][1] := 'OTRO'");
    EXPECT_EQ(eval("o:GetPos('CTRES')"), "N:2");
    EXPECT_EQ(eval("o:Release():nCount()"), "N:0");
    EXPECT_EQ(eval("o:cName"), "C:");
    EXPECT_EQ(eval("o:Restore({{'A'}}):End():nCount()"), "N:0");
    EXPECT_EQ(eval("o:Restore('no es lista'):nCount()"), "N:0");
}

TEST_F(SettingsObjectTest, MethodsCannotBeOverwrittenByMembers) {
    EXPECT_EQ(eval("o:Get := 1"), "E:16/1005/GET");
    EXPECT_EQ(eval("o:Set('nCount', 1)"), "E:16/1005/NCOUNT");
    EXPECT_EQ(eval("o:nCount()"), "N:0");
}

TEST_F(SettingsObjectTest, InspectRunsTheInspectorScript) {
    std::string program;
    Value received;
    common::ScopedHookRunner runner([&](xbase::Vm&, std::string_view name, std::span<const Value> args) {
        program = std::string(name);
        if (!args.empty()) received = args[0];
        return common::HookResult{true, Value("visto")};
    });
    EXPECT_EQ(eval("o:Inspect()"), "C:visto");
    EXPECT_EQ(program, "INSPECT");
    ASSERT_TRUE(received.isObject());
    EXPECT_EQ(received.identity(), vm.evalMacro("o").identity());
}

TEST_F(SettingsObjectTest, CloneCopiesTheMembers) {
    vm.evalMacro("o:cNuevo := {1, 2}");
    vm.evalMacro("c := o:Clone()");
    const Case cases[] = {
        {"c", "O:TPUBLIC"},
        {"c == o", "L:.F."},
        {"LEN(c:cNuevo)", "N:2"},
        {"c:lAutomatic", "L:.T."},
    };
    expectCases(cases);
    vm.evalMacro("AADD(c:cNuevo, 3)");
    EXPECT_EQ(eval("LEN(o:cNuevo)"), "N:2");
}

TEST_F(ShellTest, TVarIsASmallOpenRecord) {
    vm.evalMacro("v := TVar():New('POST')");
    const Case cases[] = {
        {"v", "O:TVAR"},
        {"v:lSaved", "L:.F."},
        {"v:cMethod", "U"},                  // the method name is not kept
        {"v:cFoo", "U"},
        {"v:cFoo := 'x'", "C:x"},
        {"v:Get('CFOO')", "C:x"},
        {"v:Set('nUno', 1):nUno", "N:1"},
        {"v:IsDef('nUno')", "L:.T."},
        {"v:IsDef('nDos')", "L:.F."},
        {"v:Del('nUno'):nUno", "N:1"},
        {"v:Save()", "L:.T."},
        {"v:Restore()", "L:.T."},
        {"v:Inspect()", "L:.T."},
        {"v:End()", "L:.T."},
        {"TVar():New():cFoo", "U"},          // the member belongs to the class
    };
    expectCases(cases);
}

}  // namespace
}  // namespace zx::shell
