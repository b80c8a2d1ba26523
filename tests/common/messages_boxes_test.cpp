#include "common/messages_boxes.h"

#include "common/trace_files.h"
#include "messages_test_support.h"

namespace zx::common::testing {
namespace {

using namespace platform::literals;

class BoxesTest : public MessagesTest {
protected:
    std::vector<fs::path> traces() const { return filesIn(folder / "TEMP"); }
};

TEST_F(BoxesTest, VerdictForEachKindOfCondition) {
    publicVar("nLimite", "5");
    struct Case {
        const char* condition;  // source text of the condition; "" for none
        const char* answer;     // the verdict as text
        bool shown;
    };
    const Case cases[] = {
        {"", ".T.", true},                      // no condition: box, true
        {"NIL", ".T.", true},                   // NIL is no condition
        {".T.", ".T.", false},                  // holds: nothing shown
        {".F.", ".F.", true},                   // fails: box, false
        {"'nLimite > 3'", ".T.", false},        // a text is compiled and evaluated
        {"'nLimite > 9'", ".F.", true},
        {"{|| nLimite == 5 }", ".T.", false},   // a block is evaluated
        {"{|| nLimite == 6 }", ".F.", true},
        {"'nLimite >'", ".F.", true},           // a text that does not compile counts as false
    };
    for (const Case& c : cases) {
        const std::size_t before = boxCount();
        const std::string call = std::string("MENSAJEERR('Saldo insuficiente', 'Ventas'") +
                                 (*c.condition ? std::string(", ") + c.condition : std::string()) + ")";
        const Value v = eval(call);
        EXPECT_EQ(valueText(vm, v), c.answer) << call;
        EXPECT_EQ(boxCount() - before, c.shown ? 1u : 0u) << call;
    }
    ASSERT_GT(boxCount(), 0u);
    EXPECT_EQ(box(0).kind, kit::PromptKind::Information);
    EXPECT_EQ(box(0).title, "Ventas");
    EXPECT_TRUE(box(0).text.starts_with("Saldo insuficiente\r\n   Called from MENSAJEERR(0)"));
}

TEST_F(BoxesTest, BoxTraceFileAndTimerSuspension) {
    setZx("cDaRuravLine", Value("VENTAS:MAIN(x := 1)"));
    EXPECT_EQ(timerSuspensions(), 0);
    {
        xbase::CallFrame frame(vm, "FACTURAR");
        frame.setLine(42);
        EXPECT_TRUE(showMensajeErr(vm, "No hay existencias"_w, "Almacén"_w));
    }
    EXPECT_EQ(timerSuspensions(), 0);  // resumed after the box
    ASSERT_EQ(prompter->suspensionsSeen.size(), 1u);
    EXPECT_EQ(prompter->suspensionsSeen[0], 1);  // suspended while it was open

    const std::string stack = "   Called from FACTURAR(42)";
    EXPECT_EQ(box(0).title, "Almacén"_w);
    EXPECT_EQ(box(0).text, std::string("No hay existencias\r\n"_w) + stack);

    const std::vector<fs::path> files = traces();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(name.starts_with("MensajeErr")) << name;
    EXPECT_TRUE(name.ends_with(".txt")) << name;
    EXPECT_EQ(platform::readFile(files[0]), std::string("No hay existencias\r\n"_w) + stack + "\r\nVENTAS:MAIN(x := 1)");
}

TEST_F(BoxesTest, SwitchesOfTheSettingsObject) {
    // Defaulted on first use.
    EXPECT_TRUE(showMensajeErr(vm, "Uno"));
    EXPECT_EQ(valueText(vm, zx("lMsgSayProce")), ".F.");
    EXPECT_EQ(valueText(vm, zx("lMsgErrGetProce")), ".T.");
    EXPECT_EQ(valueText(vm, zx("lMsgOff")), ".F.");
    EXPECT_EQ(valueText(vm, zx("cTitleMsg")), "Advertencia");
    EXPECT_EQ(box(0).title, "Advertencia");

    // The title comes from cTitleMsg; the call stack goes into the text
    // itself, and not under it.
    setZx("cTitleMsg", Value("Aviso"));
    setZx("lMsgSayProce", Value(true));
    setZx("lMsgErrGetProce", Value(false));
    {
        xbase::CallFrame frame(vm, "CIERRE");
        showMensajeErr(vm, "Dos");
    }
    EXPECT_EQ(box(1).title, "Aviso");
    EXPECT_EQ(box(1).text, "Dos\r\n   Called from CIERRE(0)\r\n");
}

TEST_F(BoxesTest, EmptyTextShowsNothingAndWritesNoTrace) {
    EXPECT_EQ(valueText(vm, eval("MENSAJEERR('')")), ".T.");
    EXPECT_EQ(valueText(vm, eval("MENSAJEERR('   ', 'x', .F.)")), ".T.");
    EXPECT_EQ(boxCount(), 0u);
    EXPECT_TRUE(traces().empty());
    // Values that are not text are shown as their text.
    eval("MENSAJEERR(1234.5, 7)");
    eval("MENSAJEERR()");
    ASSERT_EQ(boxCount(), 2u);
    EXPECT_EQ(box(0).title, "7");
    EXPECT_TRUE(box(0).text.starts_with("1234.5\r\n"));
    EXPECT_TRUE(box(1).text.starts_with("NIL\r\n"));
}

TEST_F(BoxesTest, MessagesOffGoToTheScriptMsgOff) {
    struct Call {
        std::string program;
        std::vector<Value> args;
    };
    std::vector<Call> calls;
    ScopedHookRunner runner([&](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        calls.push_back({std::string(program), {args.begin(), args.end()}});
        return HookResult{true, Value("desde MSGOFF")};
    });
    setZx("lMsgOff", Value(true));
    EXPECT_EQ(valueText(vm, eval("MENSAJEERR('Sin conexión', 'Red', .F.)")), "desde MSGOFF");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, "MSGOFF");
    ASSERT_EQ(calls[0].args.size(), 2u);
    EXPECT_EQ(calls[0].args[0].text(), "Sin conexión"_w);
    EXPECT_EQ(calls[0].args[1].text(), "Red");
    EXPECT_EQ(boxCount(), 0u);
    EXPECT_TRUE(traces().empty());
    EXPECT_TRUE(prompter->suspensionsSeen.empty());  // the timers were not touched
    // With no MSGOFF program the answer is the verdict.
    ScopedHookRunner none(HookRunner{});
    EXPECT_EQ(valueText(vm, eval("MENSAJEERR('Sin conexión', 'Red', .F.)")), ".F.");
    EXPECT_EQ(valueText(vm, eval("MENSAJEERR('Sin conexión')")), ".T.");
}

TEST_F(BoxesTest, TwoBoxesInOneSecondKeepTwoTraces) {
    const fs::path a = writeNewTrace("TEMP\\MensajeErr", 45296.12, ".txt", "uno");
    const fs::path b = writeNewTrace("TEMP\\MensajeErr", 45296.12, ".txt", "dos");
    const fs::path c = writeNewTrace("temp\\MENSAJEERR", 45296.12, ".txt", "tres");
    const fs::path d = writeNewTrace("TEMP\\MensajeErr", 45296, ".txt", "cuatro");
    EXPECT_EQ(a.filename(), "MensajeErr45296.12.txt");
    EXPECT_EQ(b.filename(), "MensajeErr45296.12_2.txt");
    // Names on disk match without case: the third is new in the same folder.
    EXPECT_EQ(c.filename(), "MENSAJEERR45296.12_3.txt");
    EXPECT_EQ(c.parent_path(), a.parent_path());
    EXPECT_EQ(d.filename(), "MensajeErr45296.txt");
    EXPECT_EQ(platform::readFile(a), "uno");
    EXPECT_EQ(platform::readFile(b), "dos");
    EXPECT_EQ(traces().size(), 4u);
    // Two boxes right after one another.
    showMensajeErr(vm, "primero");
    showMensajeErr(vm, "segundo");
    EXPECT_EQ(traces().size(), 6u);
}

TEST_F(BoxesTest, ATraceThatCannotBeWrittenDoesNotStopTheBox) {
    platform::writeFileAtomic(folder / "TEMP", "a file where the folder should be");
    EXPECT_TRUE(showMensajeErr(vm, "Aviso"));
    EXPECT_EQ(boxCount(), 1u);
    EXPECT_TRUE(writeNewTrace("TEMP\\MensajeErr", 1, ".txt", "x").empty());
}

TEST_F(BoxesTest, GetProceListsTheCallers) {
    xbase::CallFrame outer(vm, "MAIN");
    outer.setLine(3);
    xbase::CallFrame inner(vm, "CALCULO");
    inner.setLine(17);
    EXPECT_EQ(eval("GETPROCE()").text(), "   Called from CALCULO(17)\r\n   Called from MAIN(3)");
    EXPECT_EQ(eval("GETPROCE(2)").text(), "   Called from CALCULO(17)");
    EXPECT_EQ(eval("GETPROCE(1)").text(), "");
}

TEST_F(BoxesTest, ThinBoxes) {
    prompter->expectYes("Grabar").expectNo("Grabar").expect(kit::PromptKind::NoYes, "Borrar", kit::Answer::yes());
    EXPECT_EQ(valueText(vm, eval("MENSAJESN('¿Grabar?', 'Cliente')")), ".T.");
    EXPECT_EQ(valueText(vm, eval("MENSAJESN('¿Grabar?')")), ".F.");
    EXPECT_EQ(valueText(vm, eval("MENSAJENS('¿Borrar?', 'Cliente')")), ".T.");
    EXPECT_EQ(box(0).kind, kit::PromptKind::YesNo);
    EXPECT_EQ(box(2).kind, kit::PromptKind::NoYes);

    eval("ZXMSGALERT('Cuidado', 'Stock')");
    EXPECT_EQ(box(3).kind, kit::PromptKind::Alert);
    EXPECT_EQ(box(3).title, "Stock");

    // MENSAJEINFO shows the text when the condition is false (the default).
    EXPECT_EQ(valueText(vm, eval("MENSAJEINFO('Info', 'T')")), ".F.");
    EXPECT_EQ(valueText(vm, eval("MENSAJEINFO('Info', 'T', '1 == 1')")), ".T.");
    EXPECT_EQ(valueText(vm, eval("MENSAJEINFO('Info', 'T', {|| .F.})")), ".F.");
    EXPECT_EQ(boxCount(), 6u);

    EXPECT_EQ(eval("APRINT({1, 'a', .T.}, , .F.)").text(), "1 a .T. ");
    EXPECT_EQ(boxCount(), 6u);
    eval("APRINT({2.5, NIL})");
    EXPECT_EQ(box(6).title, "Modo Debug (Activado)");
    EXPECT_EQ(box(6).text, "2.5 NIL ");

    EXPECT_EQ(valueText(vm, eval("VACIO('x', 'Falta')")), ".T.");
    EXPECT_EQ(valueText(vm, eval("VACIO(0)")), ".F.");
    EXPECT_EQ(boxCount(), 7u);
    EXPECT_EQ(valueText(vm, eval("VACIO('  ', 'Falta el código')")), ".F.");
    EXPECT_EQ(box(7).title, "Advertencia");
    EXPECT_EQ(box(7).text, "Falta el código"_w);
    EXPECT_TRUE(prompter->failures().empty()) << boxes();
}

TEST_F(BoxesTest, NotFoundAsksGetWhereAndOpenTable) {
    // Stand-ins for the SQL helpers and the table cursor.
    std::vector<std::string> statements;
    vm.registry().add("GETWHERE", [](xbase::Args& a) { a.ret(Value("='" + valueText(a.vm(), a[1]) + "'")); });
    vm.registry().defineClass("TCURSORFAKE").data("aDataFill").virtualMethod("End");
    vm.registry().add("OPENTABLE", [&statements](xbase::Args& a) {
        statements.emplace_back(a.text(1));
        Value cursor = a.vm().call("TCURSORFAKE");
        const bool hit = a.text(1).find("'C001'") != std::string_view::npos;
        kit::writeMember(a.vm(), cursor, "aDataFill", hit ? Value(xbase::Array::of({Value(1)})) : Value(xbase::Array::make()));
        a.ret(cursor);
    });
    EXPECT_EQ(valueText(vm, eval("NOTFOUND('CLIENTES', 'CLI_CODIGO', 'C002', 'Ya existe')")), ".T.");
    EXPECT_EQ(boxCount(), 0u);
    EXPECT_EQ(valueText(vm, eval("NOTFOUND('CLIENTES', 'CLI_CODIGO', 'C001', 'Ya existe')")), ".F.");
    ASSERT_EQ(boxCount(), 1u);
    EXPECT_EQ(box(0).title, "Advertencia");
    EXPECT_EQ(box(0).text, "Ya existe");
    EXPECT_EQ(valueText(vm, eval("NOTFOUND('CLIENTES', 'CLI_CODIGO', 'C001')")), ".F.");
    EXPECT_EQ(boxCount(), 1u);
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0], "SELECT CLI_CODIGO FROM CLIENTES WHERE CLI_CODIGO='C002'");

    // Names that are not plain SQL names never reach a statement.
    for (const char* call : {"NOTFOUND('CLIENTES; DROP TABLE X', 'CLI_CODIGO', 1)",
                             "NOTFOUND('CLIENTES', 'CLI_CODIGO=1 OR 1', 1)", "NOTFOUND('', 'A', 1)",
                             "NOTFOUND(NIL, 'A', 1)", "NOTFOUND('A.B.C', 'A', 1)"}) {
        try {
            eval(call);
            ADD_FAILURE() << call;
        } catch (const xbase::ErrorSignal& e) {
            EXPECT_EQ(xbase::ErrorView(e.error()).genCode(), xbase::gen::Arg) << call;
            EXPECT_EQ(xbase::ErrorView(e.error()).description(), "Nombre de tabla o campo no válido"_w);
        }
    }
    EXPECT_EQ(statements.size(), 3u);
    EXPECT_EQ(valueText(vm, eval("NOTFOUND('conta.ASIENTOS', 'ASI_NUMERO', 'C001')")), ".F.");
}

TEST_F(BoxesTest, ScriptPositionText) {
    setZx("cZxXOld", Value("viejo"));
    setZx("cDaRuravTraza", Value("algo"));
    setZx("lLines", Value(false));
    // No script line: the old position stays.
    EXPECT_EQ(eval("ZXXGETPROCE(.T.)").text(), "");
    EXPECT_EQ(zx("cZxXOld").text(), "viejo");
    EXPECT_EQ(valueText(vm, zx("lLines")), ".T.");
    EXPECT_EQ(zx("cDaRuravTraza").text(), "");

    const ScriptLineSource previous = setScriptLineSource([](xbase::Vm&) { return std::string("NOMINA:CALC(n := 1)"); });
    EXPECT_EQ(eval("ZXXGETPROCE(.T.)").text(), "");
    EXPECT_EQ(zx("cZxXOld").text(), "NOMINA:CALC(n := 1)");
    setZx("cDaRuravTraza", Value("algo"));
    EXPECT_EQ(eval("ZXXGETPROCE()").text(), "NOMINA:CALC(n := 1)\r\n");
    EXPECT_EQ(zx("cDaRuravTraza").text(), "");
    setScriptLineSource(previous);
}

TEST_F(BoxesTest, HooksAnswerProgramNotFoundUntilTheEngineServesThem) {
    const HookResult r = runScriptHook(vm, "MSGOFF", {Value("x")});
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.value.isNil());
}

}  // namespace
}  // namespace zx::common::testing
