// Objects bound to script programs (TZxClass, the TPROJECT family), the
// parameter bag and the perceptron.
#include "runner_fixture.h"

namespace zx::script::test {
namespace {

class BoundClassTest : public RunnerTest {
protected:
    void SetUp() override {
        RunnerTest::SetUp();
        vm.memvars().declarePublic(*vm.symbol("O"));
        vm.memvars().declarePublic(*vm.symbol("NLLAMADAS")).value = Value(0);
    }
};

TEST_F(BoundClassTest, ZxClassCreatesMembersAndRunsTheBoundProgramsFunctions) {
    writeSource("ZXOBJ", src({"FUNCTION Main(oObj)", "oObj:cTitulo := 'hola'", "RETURN .T.", "FUNCTION Suma(a, b)",
                              "nLlamadas := nLlamadas + 1", "RETURN a + b"}));
    eval("o := TZxClass():New('ZXOBJ', 'oPublicado')");
    EXPECT_EQ(shown("o:cTitulo"), "C:hola");  // the first function initialised it
    EXPECT_EQ(shown("o:cScript"), "C:ZXOBJ");
    EXPECT_EQ(shown("o:oScript:cProgram"), "C:ZXOBJ");
    EXPECT_EQ(shown("oPublicado == o"), "L:.T.");
    EXPECT_EQ(shown("o:ClassName()"), "C:TZXCLASS");

    const test_support::Case cases[] = {
        {"(o:nNuevo := 5, o:nNuevo)", "N:5"},
        {"o:Suma(2, 3)", "N:5"},
        {"nLlamadas", "N:1"},
        {"o:IsDef('cTitulo')", "L:.T."},
        {"o:IsDef('Suma')", "L:.F."},
        {"o:IsDef('Nada')", "L:.F."},
        {"nLlamadas", "N:1"},  // IsDef ran no script function
        {"(o:Set('cTitulo', 'otro'), o:Get('cTitulo'))", "C:otro"},
        {"(o:Add('nExtra', 7), o:nExtra)", "N:7"},
        {"THTML():New():ClassName()", "C:TZXCLASS"},
        {"LEN(THTML():New():aTablesH)", "N:0"},
    };
    test_support::expectTable(vm, cases);
    EXPECT_TRUE(reports.empty());
}

TEST_F(BoundClassTest, ZxClassWithoutTheFunctionSaysSo) {
    writeSource("ZXOBJ", src({"FUNCTION Main(oObj)", "RETURN .T."}));
    eval("o := TZxClass():New('ZXOBJ')");
    EXPECT_EQ(shown("o:Inexistente(1)"), "U");
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[0].text.find("REQUIERE COMPILAR ZXOBJ"), std::string::npos) << reports[0].text;
    EXPECT_EQ(reports[1].title, "Funcion no existe: ");
    EXPECT_EQ(reports[2].title, platform::utf8ToCp1252("Programa no está en ejecuciónZXOBJ"));
}

TEST_F(BoundClassTest, ProjectTreeIsBoundToItsClassPrograms) {
    writeSource("TPROJECT", src({"FUNCTION Main()", "RETURN .T.", "FUNCTION Total(oPry, n)",
                                 "RETURN oPry:nCantid * n + 1"}));
    eval("o := TPROJECT():New('OBRA')");
    const test_support::Case cases[] = {
        {"o:cName", "C:OBRA"},
        {"oZx:oPry == o", "L:.T."},
        {"o:nNivel", "N:1"},
        {"o:Total(3)", "N:4"},
        {"o:IsFunction('TOTAL')", "L:.T."},
        {"o:RunScript('TOTAL', o, 10)", "N:11"},
        {"(o:cNuevo := 'x', o:cNuevo)", "C:x"},
        {"TACTIVIDAD():New('ACT1'):nNivel", "N:2"},
        {"LEN(o:aAct)", "N:1"},
        {"o:aAct[1]:cName", "C:ACT1"},
        {"o:aAct[1]:oPry == o", "L:.T."},
        {"TVARS():New(NIL, 'B2'):cName", "C:B2"},
        {"oZx:oVar:nNivel", "N:2"},
        {"TTAREA():New('T1'):cName", "C:T1"},
        {"oZx:oTarea:nNivel", "N:3"},
        {"oZx:oTarea:cScript", "C:TTAREA"},
    };
    test_support::expectTable(vm, cases);
    EXPECT_TRUE(reports.empty());
    // The project, its activities and its bound program (whose function
    // kept the project as a parameter) point at each other; values are
    // counted references, so the test lets the tree go.
    eval("o:aAct := {}");
    eval("o:oScript := NIL");
}

TEST_F(BoundClassTest, ParamBagDefaultsAndMembers) {
    std::vector<std::string> hooks;
    common::ScopedHookRunner runner([&](Vm&, std::string_view program, std::span<const Value> args) {
        hooks.push_back(std::string(program) + (args.size() == 1 && args[0].isObject() ? "(o)" : "()"));
        return common::HookResult{true, Value(true)};
    });
    eval("o := TParam():New()");
    const test_support::Case cases[] = {
        {"o:_cVarName", "C:PARAM"},
        {"o:_cFile", "C:TEMP\\PARAM.TXT"},
        {"(o:nValor := 3, o:IsDef('nValor'))", "L:.T."},
        {"(o:Add('nValor', 9), o:nValor)", "N:3"},
        {"(o:Set('cOtro', 'a'), o:Get('cOtro'))", "C:a"},
        {"o:GetPos('cOtro')", "N:2"},
        {"o:IsDef('nada')", "L:.F."},
        {"o:Cualquiera()", "U"},
        {"o:Save()", "L:.T."},
        {"o:Restore()", "L:.T."},
        {"(oZx:cFileEmTemp := 'TEMP\\OTRO.TXT', TParam():New('P2'):_cFile)", "C:TEMP\\OTRO.TXT"},
    };
    test_support::expectTable(vm, cases);
    EXPECT_EQ(hooks, (std::vector<std::string>{"TPARAM_SAVE(o)", "TPARAM_REST(o)"}));
}

TEST_F(BoundClassTest, PerceptronLearnsTheExample) {
    eval("o := TPerceptron():New(2)");
    const test_support::Case cases[] = {
        {"o:CalculateOutput({1, 1})", "N:0"},
        {"o:CalculateOutput({5, -3})", "N:0"},
        {"o:nLearningRate == 0.1", "L:.T."},
        {"o:Learn({1, 1}, 1)", "U"},
        {"o:aWeights[1] == 0.1 .AND. o:aWeights[2] == 0.1 .AND. LEN(o:aWeights) == 2", "L:.T."},
        {"o:nThreshold == 0.1", "L:.T."},
        {"o:aPreviousWeights[1] == 0.1 .AND. o:aPreviousWeights[2] == 0.1", "L:.T."},
        {"o:CalculateOutput({1, 1})", "N:1"},
    };
    test_support::expectTable(vm, cases);
}

}  // namespace
}  // namespace zx::script::test
