#include "common/macro_eval.h"

#include "messages_test_support.h"

namespace zx::common::testing {
namespace {

using namespace platform::literals;

class MacroTest : public MessagesTest {
protected:
    int paramsOf(const Value& block) { return block.isBlock() ? block.block().paramCount() : -1; }
    bool errorTraceWritten() const { return fs::exists(folder / "ZXERROR.TXT"); }
};

TEST_F(MacroTest, BlockSourceForms) {
    struct Case {
        const char* text;
        const char* source;
    };
    const Case cases[] = {
        {"", "{||NIL}"},
        {"x + 1", "{||x + 1}"},                                // plain expression
        {"AEVAL(a, {|e| n += e})", "{||AEVAL(a, {|e| n += e})}"},  // a block inside a larger expression
        {"{|a| a + 1}", "{|a| a + 1}"},                        // a complete block
        {"|a| a + 1", "{|a| a + 1}"},                          // parameters without braces
        {"{|a| a} + 1", "{|a| a} + 1"},                        // begins with a block: unchanged
        {"a | b }", "a | b }"},                                // a bar and a brace: unchanged
    };
    for (const Case& c : cases) EXPECT_EQ(blockSourceOf(c.text), c.source) << c.text;
}

TEST_F(MacroTest, BloqueCodTextForms) {
    publicVar("n", "10");
    publicVar("a", "{1, 2, 3}");
    // x + 1: a block without parameters.
    Value b = eval("BLOQUECOD('n + 1')");
    EXPECT_EQ(paramsOf(b), 0);
    EXPECT_EQ(vm.eval(b).num(), 11);
    // |a| a + 1: a block with the parameter a.
    b = eval("BLOQUECOD('|a| a + 1')");
    EXPECT_EQ(paramsOf(b), 1);
    EXPECT_EQ(vm.eval(b, {Value(4)}).num(), 5);
    // A complete block text gives that block.
    b = eval("BLOQUECOD('{|x, y| x * y}')");
    EXPECT_EQ(paramsOf(b), 2);
    EXPECT_EQ(vm.eval(b, {Value(3), Value(4)}).num(), 12);
    // A block inside a larger expression.
    b = eval("BLOQUECOD('AEVAL(a, {|e| n += e})')");
    EXPECT_EQ(paramsOf(b), 0);
    vm.eval(b);
    EXPECT_EQ(eval("n").num(), 16);
    // The empty text gives a block answering NIL.
    b = eval("BLOQUECOD('')");
    EXPECT_TRUE(vm.eval(b).isNil());
    // A block is returned unchanged.
    EXPECT_EQ(valueText(vm, eval("(b := {|| 1}, BLOQUECOD(b) == b)")), ".T.");
    // Compiled once: evaluating again does not parse again.
    b = eval("BLOQUECOD('n * 2')");
    const std::size_t cached = vm.macro().cacheSize();
    for (int i = 0; i < 3; ++i) vm.eval(b);
    EXPECT_EQ(vm.macro().cacheSize(), cached);
    EXPECT_EQ(boxCount(), 0u);
}

TEST_F(MacroTest, BloqueCodOfATextThatDoesNotCompile) {
    publicVar("cMsg", "'sin cambio'");
    EXPECT_TRUE(eval("BLOQUECOD('n +* 2', @cMsg)").isNil());
    EXPECT_EQ(boxCount(), 0u);  // no box
    const std::string message(eval("cMsg").text());
    EXPECT_TRUE(message.starts_with("Error BASE/1449  Error de sintaxis")) << message;
    EXPECT_TRUE(message.ends_with("{||n +* 2}")) << message;
    EXPECT_TRUE(errorTraceWritten());
    // The value-list entry "cError" is the message when it holds a text.
    vp(vm, Value("cError"), Value("Fallo en la fórmula"_w));
    EXPECT_TRUE(eval("BLOQUECOD('(', @cMsg)").isNil());
    EXPECT_EQ(eval("cMsg").text(), "Fallo en la fórmula"_w);
    // Values that are neither text nor block.
    EXPECT_TRUE(eval("BLOQUECOD(5)").isNil());
    EXPECT_EQ(boxCount(), 0u);
}

TEST_F(MacroTest, MacroEjeSafeAndUnsafe) {
    EXPECT_EQ(eval("MACROEJE('2 * 21')").num(), 42);
    EXPECT_EQ(eval("MACROEJE('&2 * 21')").num(), 42);  // a leading & is dropped
    EXPECT_TRUE(eval("MACROEJE('')").isNil());
    EXPECT_TRUE(eval("MACROEJE(5)").isNil());
    // Safe: true, not the value.
    EXPECT_EQ(valueText(vm, eval("MACROEJE('2 * 21', .T.)")), ".T.");
    EXPECT_EQ(boxCount(), 0u);
    // Safe failure: a box titled "error in macroeje" and false, or the error.
    const Value previousBlock = vm.errorBlock();
    EXPECT_EQ(valueText(vm, eval("MACROEJE('1 + \"a\"', .T.)")), ".F.");
    ASSERT_EQ(boxCount(), 1u);
    EXPECT_EQ(box(0).title, "error in macroeje");
    EXPECT_TRUE(box(0).text.starts_with("1 + \"a\"\r\n"));
    const Value error = eval("MACROEJE('1 +', .T., .T.)");
    ASSERT_TRUE(xbase::isErrorObject(error));
    EXPECT_EQ(xbase::ErrorView(error).genCode(), xbase::gen::Syntax);
    EXPECT_EQ(vm.errorBlock().identity(), previousBlock.identity());  // the error block came back
    // Unsafe failure: the error goes to the error handler.
    installProgramHandler();
    Value broke = xbase::sequence(vm, [&] { return eval("MACROEJE('1 + \"a\"')"); }, [](const Value&) {
        return Value("recovered");
    });
    EXPECT_EQ(broke.text(), "recovered");
    EXPECT_EQ(handlerRuns, 1);
}

TEST_F(MacroTest, EjecDefSuccessAndFailure) {
    publicVar("cMsg", "''");
    EXPECT_EQ(eval("EJEC_DEF('20 + 22')").num(), 42);
    EXPECT_EQ(eval("EJEC_DEF({|| 'ok'})").text(), "ok");
    EXPECT_FALSE(errorTraceWritten());
    EXPECT_EQ(boxCount(), 0u);

    // Failure: the trace, the message, the alert, and true (or NIL when silent).
    EXPECT_EQ(valueText(vm, eval("EJEC_DEF('1 / \"x\"', @cMsg)")), ".T.");
    EXPECT_TRUE(errorTraceWritten());
    EXPECT_EQ(eval("cMsg").text(), "Error BASE/1084  Argumento erróneo: /"_w);
    ASSERT_EQ(boxCount(), 1u);
    EXPECT_EQ(box(0).kind, kit::PromptKind::Alert);
    EXPECT_EQ(box(0).title, "Precaución"_w);
    EXPECT_EQ(box(0).text, "Error BASE/1084  Argumento erróneo: /"_w);
    EXPECT_TRUE(eval("EJEC_DEF('1 / \"x\"', @cMsg, , .T.)").isNil());
    EXPECT_EQ(boxCount(), 1u);

    // A message holding OBJET brings a second alert.
    vp(vm, Value("cError"), Value("OBJETO sin valor"));
    eval("EJEC_DEF({|| 1 / 'x'}, @cMsg)");
    ASSERT_EQ(boxCount(), 3u);
    EXPECT_EQ(box(1).text, "OBJETO sin valor");
    EXPECT_EQ(box(2).text, "El Objeto a recibido un Valor no Válido"_w);

    // C++ callers see the failure as such.
    const EjecDefOutcome failed = ejecDef(vm, Value("1 / 'x'"), true);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(ejecDefAnswer(failed, false).logical(), true);  // what scripts get
    const EjecDefOutcome done = ejecDef(vm, Value(".T."), true);
    EXPECT_TRUE(done.ok);
    EXPECT_TRUE(done.value.logical());
}

TEST_F(MacroTest, ZxErrorTraceHoldsTheCallStack) {
    installProgramHandler();  // the handler's box first, then the alert
    {
        xbase::CallFrame main(vm, "MAIN");
        main.setLine(12);
        xbase::CallFrame menu(vm, "EJECUTAMENU");
        menu.setLine(7);
        eval("EJEC_DEF('UNDEFINED_FN_X()')");
    }
    EXPECT_EQ(platform::readFile(folder / "ZXERROR.TXT"),
              "Called EJEC_DEF(0)\r\nCalled EJECUTAMENU(7)\r\nCalled MAIN(12)");
    ASSERT_EQ(boxCount(), 2u);
    EXPECT_EQ(box(0).kind, kit::PromptKind::Stop);
    EXPECT_EQ(box(1).kind, kit::PromptKind::Alert);
    // The handler broke out without the error: its message is the text.
    EXPECT_EQ(box(1).text, zx("cMsgError").text());
    // Overwritten on every failure.
    eval("EJEC_DEF('1 / \"x\"')");
    EXPECT_EQ(platform::readFile(folder / "ZXERROR.TXT"), "Called EJEC_DEF(0)");
}

TEST_F(MacroTest, RunBlqKeepsItsFlagsOnEveryExit) {
    installProgramHandler();
    setZx("lCallar", Value(false));
    setZx("lBotar", Value(true));
    setZx("lMsgError", Value(true));
    setZx("cErrorMsg", Value("viejo"));
    EXPECT_EQ(eval("RUNBLQ({|| 6 * 7})").num(), 42);
    EXPECT_EQ(zx("cErrorMsg").text(), "");

    // The handler breaks out of the failing block: quiet (no stop box),
    // the message kept, the box of RUNBLQ, NIL, the flags as they were.
    EXPECT_TRUE(eval("RUNBLQ({|| 1 / 'x'})").isNil());
    ASSERT_EQ(quietSeen.size(), 1u);
    EXPECT_TRUE(quietSeen[0]);
    EXPECT_EQ(zx("cErrorMsg").text(), "Error BASE/1084  Argumento erróneo: /"_w);
    ASSERT_EQ(boxCount(), 1u);
    EXPECT_EQ(box(0).title, "Mensaje RUNBLQ");
    EXPECT_TRUE(box(0).text.starts_with("Error BASE/1084  Argumento erróneo: /\r\n"_w));
    EXPECT_EQ(valueText(vm, zx("lCallar")), ".F.");
    EXPECT_EQ(valueText(vm, zx("lBotar")), ".T.");
    EXPECT_EQ(valueText(vm, zx("lMsgError")), ".T.");

    // Without the show flag nothing is shown; without a handler the error
    // itself is described.
    vm.setErrorBlock(Value());
    EXPECT_TRUE(eval("RUNBLQ({|| UNDEFINED_FN_Y()}, .F.)").isNil());
    EXPECT_EQ(boxCount(), 1u);
    EXPECT_EQ(zx("cErrorMsg").text(), "Error BASE/1001  Función no definida: UNDEFINED_FN_Y"_w);
    EXPECT_EQ(valueText(vm, zx("lCallar")), ".F.");
}

TEST_F(MacroTest, GetFromVarForms) {
    publicVar("nTotal", "40");
    setZx("cEmpresa", Value("Morvalent"));
    struct Case {
        const char* text;
        const char* shown;  // type letter, TAB, value text
    };
    const Case cases[] = {
        {"&nTotal + 2", "N\t42"},
        {"{nTotal + 2}", "N\t42"},                            // braces removed, evaluated
        {"{Upper(\"abc\")}", "C\tABC"},
        {"Empresa: {oZx:cEmpresa}.", "C\tEmpresa: Morvalent."},  // OZX: keeps the placeholder form
        {"{ozx:cEmpresa}", "C\tMorvalent"},
        {"Total {nTotal * 2} pesos", "C\tTotal 80 pesos"},
        {"Sin marcas", "C\tSin marcas"},
        {"Al revés } {", "C\tAl revés } {"},
    };
    for (const Case& c : cases) {
        const Value v = eval(std::string("GETFROMVAR('") + c.text + "')");
        EXPECT_EQ(std::string(1, v.typeLetter()) + "\t" + platform::cp1252ToUtf8(valueText(vm, v)), c.shown) << c.text;
    }
    EXPECT_EQ(eval("GETFROMVAR(12)").num(), 12);
}

TEST_F(MacroTest, GetFromVarPutsItsFlagsBackWhenTheHandlerBreaksOut) {
    installProgramHandler();
    setZx("lCallar", Value(false));
    setZx("lBotar", Value(true));
    setZx("lMsgError", Value(true));
    const Value r = xbase::sequence(vm, [&] { return eval("GETFROMVAR('Hoy {oZx:nada + 1} x')"); },
                                    [](const Value&) { return Value("roto"); });
    EXPECT_EQ(r.text(), "roto");  // the break goes on to the caller's recover part
    ASSERT_EQ(quietSeen.size(), 1u);
    EXPECT_TRUE(quietSeen[0]);  // errors were quiet meanwhile: no stop box
    EXPECT_EQ(boxCount(), 0u);
    EXPECT_EQ(valueText(vm, zx("lCallar")), ".F.");
    EXPECT_EQ(valueText(vm, zx("lBotar")), ".T.");
    EXPECT_EQ(valueText(vm, zx("lMsgError")), ".T.");
    // The same when no handler is installed (an unresolved error).
    vm.setErrorBlock(Value());
    EXPECT_THROW(eval("GETFROMVAR('Hoy {oZx:nada + 1} x')"), xbase::ErrorSignal);
    EXPECT_EQ(valueText(vm, zx("lCallar")), ".F.");
}

TEST_F(MacroTest, ValidExp) {
    EXPECT_EQ(valueText(vm, eval("VALIDEXP('n > 1 ;' + CHR(13) + CHR(10) + '.AND. n < 5', 'Valid')")), ".T.");
    EXPECT_EQ(boxCount(), 0u);
    setZx("lCallar", Value(false));
    EXPECT_EQ(valueText(vm, eval("VALIDEXP('n > ', 'Valid')")), ".F.");
    ASSERT_EQ(boxCount(), 1u);
    EXPECT_EQ(box(0).kind, kit::PromptKind::Alert);
    EXPECT_EQ(box(0).title, "Expresión Incorrecta"_w);
    EXPECT_TRUE(box(0).text.starts_with("Metodo :Valid\r\nn > \r\nError BASE/1449  Error de sintaxis")) << box(0).text;
    EXPECT_EQ(valueText(vm, zx("lCallar")), ".F.");
    EXPECT_TRUE(zx("cMsgError").text().starts_with("Error BASE/1449"));
}

TEST_F(MacroTest, IfFrmWnd) {
    vm.registry().defineClass("TWNDFAKE").data("hWnd", Value(0));
    publicVar("oVentana", "TWNDFAKE()");
    publicVar("nVeces", "0");
    EXPECT_TRUE(eval("IFFRMWND('oVentana', 'nVeces := nVeces + 1')").isNil());
    eval("oVentana:hWnd := 1234");
    EXPECT_EQ(eval("IFFRMWND('oVentana', 'nVeces := nVeces + 1')").num(), 1);
    EXPECT_TRUE(eval("IFFRMWND('oNoExiste', 'nVeces := nVeces + 1')").isNil());
    EXPECT_TRUE(eval("IFFRMWND('nVeces', 'nVeces := nVeces + 1')").isNil());
    EXPECT_EQ(eval("nVeces").num(), 1);
}

}  // namespace
}  // namespace zx::common::testing
