// The boxes and pickers scripts call, answered by the scripted prompter:
// every prompt is logged; an unexpected one fails at once and answers as
// nobody answering would.
#include <chrono>

#include "kit_fixture.h"

namespace zx::kit::test {
namespace {

using namespace platform::literals;

class BoxesTest : public KitTest {};

TEST_F(BoxesTest, AYesNoBoxIsAnsweredFromTheQueueAndLogged) {
    // Answers are used up in the order they were queued, so these two lines must match the order
    // of the two boxes below. The first also names a text that its box has to show.
    prompts->expectYes("Guardar");
    prompts->expectNo();
    EXPECT_TRUE(eval("MsgYesNo('¿Guardar los cambios?', 'Confirmar')").logical());
    EXPECT_FALSE(eval("MsgNoYes('¿Seguir?')").logical());
    EXPECT_TRUE(promptFailures.empty());
    // Each transcript line holds kind, title, text and answer. The second box has no title, which
    // leaves two blanks before the bar.
    EXPECT_EQ(platform::cp1252ToUtf8(prompts->transcriptText()),
              "[yesno] Confirmar | ¿Guardar los cambios? -> yes\n[noyes]  | ¿Seguir? -> no\n");
}

TEST_F(BoxesTest, AnUnexpectedBoxFailsAtOnce) {
    // The time limit checked below proves that the box does not sit waiting for a user; a steady
    // clock keeps the measure free of system time changes.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(eval("MsgYesNo('¿Borrar el registro?', 'Atención')").logical());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1000);
    ASSERT_EQ(promptFailures.size(), 1u);
    EXPECT_NE(platform::cp1252ToUtf8(promptFailures[0]).find("caja no esperada: [yesno] Atención | ¿Borrar el registro?"),
              std::string::npos);
}

TEST_F(BoxesTest, MessagesAreLoggedAndAnyValueIsShownAsText) {
    // Message boxes need no queued answer: they are logged as ok and count as no failure. Numbers,
    // logicals and dates are turned into text for the log.
    eval("MsgInfo(12.5, 'Info')");
    eval("MsgStop(.T.)");
    eval("MsgAlert(CTOD('01/02/2024'), 'Alerta')");
    eval("MsgWait('Un momento', 'Espere', 10)");  // logged, nobody waits
    // MsgRun hands back the result of its block, here 6 * 7, and is logged as a wait box like
    // MsgWait.
    EXPECT_EQ(eval("MsgRun('Calculando', 'Espere', {|| 6 * 7})").int64(), 42);
    EXPECT_TRUE(promptFailures.empty());
    EXPECT_EQ(prompts->transcriptText(),
              "[info] Info | 12.5 -> ok\n[stop]  | .T. -> ok\n[alert] Alerta | 01/02/2024 -> ok\n"
              "[wait] Espere | Un momento -> ok\n[wait] Espere | Calculando -> ok\n");
}

TEST_F(BoxesTest, MsgGetWritesTheTypedValueBackByReference) {
    prompts->expect(PromptKind::Input, "Nombre", Answer::withText("Ana"));
    prompts->expect(PromptKind::Input, "Cantidad", Answer::withText("12.75"));
    prompts->expect(PromptKind::Input, "Fecha", Answer::cancel());
    // The type and length of each variable decide how the typed text is stored, so these starting
    // values matter: six blanks, a number and a date.
    run({"cNombre := Space(6)", "nCantidad := 0", "dFecha := CTOD('05/05/2020')"});
    EXPECT_TRUE(eval("MsgGet('Cliente', 'Nombre:', @cNombre)").logical());
    // The three typed letters are padded to the six characters the variable had.
    EXPECT_EQ(var("cNombre").text(), "Ana   ");
    EXPECT_TRUE(eval("MsgGet('Pedido', 'Cantidad:', @nCantidad)").logical());
    EXPECT_DOUBLE_EQ(var("nCantidad").num(), 12.75);
    // Cancelling answers false and must leave the variable as it was; DTOS then compares the date
    // in a form that does not depend on the date format.
    EXPECT_FALSE(eval("MsgGet('Entrega', 'Fecha:', @dFecha)").logical());
    EXPECT_EQ(eval("DTOS(dFecha)").text(), "20200505");
    // The input started from the variable's text.
    EXPECT_EQ(prompts->transcript()[0].prompt.initial, "      ");
    EXPECT_EQ(prompts->transcript()[1].prompt.initial, "0");
    EXPECT_TRUE(promptFailures.empty());
}

TEST_F(BoxesTest, PickersAnswerPathsColoursAndFonts) {
    prompts->expect(PromptKind::OpenFile, "Abrir", Answer::withText("/tmp/datos.dbf", 1));
    // An empty text puts no demand on what the prompt shows; the kind still has to agree with the
    // call.
    prompts->expect(PromptKind::SaveFile, {}, Answer::cancel());
    prompts->expect(PromptKind::Color, {}, Answer::withColor(255));
    prompts->expect(PromptKind::Color, {}, Answer::cancel());
    FontDesc arial;
    arial.face = "Arial";
    arial.height = -15;
    arial.bold = true;
    prompts->expect(PromptKind::Font, {}, Answer::withFont(arial));
    EXPECT_EQ(eval("cGetFile('Tablas (*.dbf)|*.dbf|Todos|*.*', 'Abrir tabla')").text(), "/tmp/datos.dbf");
    // The filter string is read as pairs of description and pattern, so its four parts make two
    // filters.
    EXPECT_EQ(prompts->transcript()[0].prompt.filters.size(), 2u);
    // A cancelled file picker answers an empty string.
    EXPECT_EQ(eval("cGetFile('*.txt|*.txt', 'Guardar', 1, , .T.)").text(), "");
    EXPECT_EQ(eval("ChooseColor(0)").int64(), 255);
    // A cancelled colour picker answers the colour it was given, so 65280 comes back and not 0.
    EXPECT_EQ(eval("ChooseColor(65280)").int64(), 65280);
    // The chosen font comes back as a script object; the checks below cover its copied fields and
    // that it already has a font handle.
    run({"oFont := ChooseFont()"});
    EXPECT_EQ(eval("oFont:cFaceName").text(), "Arial");
    EXPECT_EQ(eval("oFont:nHeight").int64(), -15);
    EXPECT_TRUE(eval("oFont:lBold").logical());
    EXPECT_GT(eval("oFont:hFont").int64(), 0);
    EXPECT_TRUE(promptFailures.empty());
}

}  // namespace
}  // namespace zx::kit::test
