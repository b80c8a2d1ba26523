/*
 * Checks the prompter that stands in for message boxes, file choosers and the like by giving
 * answers queued beforehand. A prompt is compared with the head of the queue: if kind, text and
 * answer fit, the answer is used up; if not, a failure is noted and the caller gets a negative
 * answer without waiting. Either way the prompt goes into a transcript that tests can read
 * afterwards. The last tests cover how the current prompter is chosen, by call or by environment
 * variable, and how filter strings are split.
 */
#include "kit/scripted_prompter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "kit/interactive_prompter.h"
#include "platform/codec.h"

namespace zx::kit {
namespace {

using namespace platform::literals;

TEST(ScriptedPrompter, QueuedAnswersAreGivenAndLogged) {
    auto p = std::make_shared<ScriptedPrompter>();
    // The answers are queued in the order the calls below will ask, since only the head of the
    // queue is offered to a prompt.
    p->expectYes("Desea salir"_w)
        .expect(PromptKind::Input, "Nombre", Answer::withText("Ana"))
        .expect(PromptKind::OpenFile, "", Answer::withText("/tmp/informe.dbf", 1))
        .expect(PromptKind::Choice, "", Answer::withIndex(2))
        .expect(PromptKind::Color, "", Answer::withColor(255));
    // From here to the end of the test prompter() returns p, so the calls below go the way program
    // code goes.
    ScopedPrompter scope(p);

    // The queued text "Desea salir" is only a part of the question; containing it is enough to
    // match.
    EXPECT_TRUE(prompter().yesNo("Desea salir de Zentrix"_w, "Salir del Sistema"_w));
    EXPECT_EQ(prompter().input("Nombre del usuario:", "Usuario", "00"), "Ana");
    const auto file = prompter().openFile("Abrir", "Archivo DBF (*.dbf) |*.dbf|Todos|*.*");
    // Stops the test if no file came back, as the next lines dereference the optional.
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, "/tmp/informe.dbf");
    EXPECT_EQ(file->filterIndex, 1);
    EXPECT_EQ(prompter().choose("Empresa", {"A", "B", "C"}), 2);
    EXPECT_EQ(prompter().color(0), 255u);

    EXPECT_EQ(p->pendingAnswers(), 0u);
    EXPECT_TRUE(p->failures().empty());
    ASSERT_EQ(p->transcript().size(), 5u);
    EXPECT_EQ(p->transcript()[0].prompt.kind, PromptKind::YesNo);
    EXPECT_EQ(p->transcript()[0].prompt.title, "Salir del Sistema");
    EXPECT_EQ(p->transcript()[1].prompt.initial, "00");
    ASSERT_EQ(p->transcript()[2].prompt.filters.size(), 2u);
    // The blank before the bar in "(*.dbf) |*.dbf" is dropped from the filter's name.
    EXPECT_EQ(p->transcript()[2].prompt.filters[0], (FileFilter{"Archivo DBF (*.dbf)", "*.dbf"}));
    const std::string log = p->transcriptText();
    // A log line has the kind, the title, the text and the answer, so the title stands first
    // although the call passes it second.
    EXPECT_NE(log.find("[yesno] Salir del Sistema | Desea salir de Zentrix -> yes"), std::string::npos) << log;
    EXPECT_NE(log.find("[input] Usuario | Nombre del usuario: -> ok \"Ana\""), std::string::npos) << log;
}

TEST(ScriptedPrompter, AnUnexpectedPromptFailsAtOnceAndAnswersNo) {
    auto p = std::make_shared<ScriptedPrompter>();
    std::vector<std::string> reported;
    p->setFailureHandler([&](const std::string& f) { reported.push_back(f); });
    ScopedPrompter scope(p);

    // The steady clock does not jump when the system time is set, so the limit below measures only
    // how long the call took. A box that waited for a user would go past it.
    const auto start = std::chrono::steady_clock::now();
    const bool answer = prompter().yesNo("¿Borrar el registro?"_w, "Confirmar");
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_FALSE(answer);
    EXPECT_LT(elapsed, std::chrono::seconds(1));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("caja no esperada"), std::string::npos);
    EXPECT_NE(reported[0].find("Borrar el registro"), std::string::npos);
    ASSERT_EQ(p->transcript().size(), 1u);
    // The prompt is logged even though nothing was queued for it, and is marked as unexpected.
    EXPECT_FALSE(p->transcript()[0].expected);
    EXPECT_EQ(p->transcript()[0].answer, Answer::no());
}

TEST(ScriptedPrompter, UnansweredPromptsTakeTheNegativeAnswerOfTheirKind) {
    ScriptedPrompter p;
    EXPECT_FALSE(p.yesNo("a"));
    EXPECT_FALSE(p.noYes("b"));
    EXPECT_EQ(p.yesNoCancel("c"), Button::Cancel);
    EXPECT_FALSE(p.retryCancel("d"));
    // The initial text "default" must not come back as if the user had confirmed it; no answer
    // means no value.
    EXPECT_EQ(p.input("e", "t", "default"), std::nullopt);
    EXPECT_EQ(p.openFile("f", "*.dbf|*.dbf"), std::nullopt);
    EXPECT_EQ(p.saveFile("g", ""), std::nullopt);
    EXPECT_EQ(p.folder("h"), std::nullopt);
    EXPECT_EQ(p.color(5), std::nullopt);
    EXPECT_EQ(p.font(FontDesc{"Arial"}), std::nullopt);
    EXPECT_EQ(p.choose("i", {"x"}), std::nullopt);
    // One failure for each of the eleven calls above: a negative answer never hides that nobody
    // had queued one.
    EXPECT_EQ(p.failures().size(), 11u);
}

TEST(ScriptedPrompter, AMismatchedHeadStaysForThePromptItWasMeantFor) {
    ScriptedPrompter p;
    p.expect(PromptKind::YesNo, "borrar", Answer::yes());
    // The failed prompt leaves the head in the queue, so one stray box does not use up the answer
    // meant for a later one.
    EXPECT_FALSE(p.noYes("Desea salir", "Salir"));  // wrong kind and text
    EXPECT_EQ(p.pendingAnswers(), 1u);
    EXPECT_TRUE(p.yesNo("¿BORRAR el registro?"_w));  // found without regard to case
    ASSERT_EQ(p.failures().size(), 1u);
    EXPECT_NE(p.failures()[0].find("se esperaba [yesno] \"borrar\""), std::string::npos) << p.failures()[0];

    // An answer the box cannot take does not fit either.
    p.expectAny(Answer::retry());
    // A retry answer makes no sense for a yes/no box, so it is left in the queue although
    // expectAny() sets no kind or text; the retry/cancel box then takes it.
    EXPECT_FALSE(p.yesNo("x"));
    EXPECT_EQ(p.pendingAnswers(), 1u);
    EXPECT_TRUE(p.retryCancel("y"));
}

TEST(ScriptedPrompter, MessagesAreLoggedWithoutAnswersUnlessStrict) {
    ScriptedPrompter p;
    p.info("Registro grabado", "Aviso");
    p.stop("No fué posible acceder al DSN: "_w, "Error");
    p.alert("OK");
    bool worked = false;
    // Waiting prompts must still run the work they are given, since the program depends on its
    // effects.
    p.waitWhile("Conectando con MySql-Server", "Servidor", [&] { worked = true; });
    EXPECT_TRUE(worked);
    EXPECT_TRUE(p.failures().empty());
    ASSERT_EQ(p.transcript().size(), 4u);
    EXPECT_EQ(p.transcript()[3].prompt.kind, PromptKind::Wait);

    // A queued answer for a message is taken by it.
    p.expect(PromptKind::Alert, "Precaución"_w, Answer::ok());
    // The expected text is found in the title here, not in the message "texto", so both are
    // searched.
    p.alert("texto", " Precaución "_w);
    EXPECT_EQ(p.pendingAnswers(), 0u);

    p.setMessagesNeedAnswers(true);
    p.info("sin respuesta");
    // Exactly one: the strict setting counts from now on and does not turn the messages logged
    // earlier into failures.
    EXPECT_EQ(p.failures().size(), 1u);

    p.clear();
    EXPECT_TRUE(p.transcript().empty());
}

TEST(ScriptedPrompter, WorkErrorsReachTheCallerOfAWaitMessage) {
    ScriptedPrompter p;
    EXPECT_THROW(p.waitWhile("x", "y", [] { throw std::runtime_error("fallo"); }), std::runtime_error);
    // The wait is in the transcript although its work threw, so the log still shows what the
    // program was doing when it failed.
    EXPECT_EQ(p.transcript().size(), 1u);
}

TEST(Prompter, SelectionByCallAndByEnvironment) {
    auto mine = std::make_shared<ScriptedPrompter>();
    {
        ScopedPrompter scope(mine);
        EXPECT_EQ(&prompter(), mine.get());
    }
    EXPECT_NE(&prompter(), mine.get());

    // The environment decides only when no prompter is set, so the current one is removed first
    // and kept for restoring.
    auto saved = setPrompter(nullptr);
    ::setenv("ZX_PROMPTER", "scripted", 1);
    EXPECT_NE(dynamic_cast<ScriptedPrompter*>(&prompter()), nullptr);
    // Removes the prompter chosen for "scripted"; otherwise it would stay in use and the new value
    // of the variable would not be looked at.
    setPrompter(nullptr);
    ::setenv("ZX_PROMPTER", "interactive", 1);
    EXPECT_NE(dynamic_cast<InteractivePrompter*>(&prompter()), nullptr);
    ::unsetenv("ZX_PROMPTER");
    // Puts back the prompter found at the start, so that later tests in the same process do not
    // run with the interactive one.
    setPrompter(saved);
}

TEST(FileFilters, ParsedFromTheProgramsNotation) {
    struct Case {
        const char* text;
        std::vector<FileFilter> filters;
    };
    const Case cases[] = {
        {"Archivo DBF (*.dbf) |*.dbf|Sólo formato DBF (*.dbf) |*.dbf",
         {{"Archivo DBF (*.dbf)", "*.dbf"}, {"Sólo formato DBF (*.dbf)", "*.dbf"}}},
        {"Bitmaps|*.bmp", {{"Bitmaps", "*.bmp"}}},
        {"Imágenes|*.bmp;*.jpg|", {{"Imágenes", "*.bmp;*.jpg"}}},
        {"|*.txt", {{"*.txt", "*.txt"}}},
        {"Sin patrón", {}},
        {"", {}},
    };
    // Names and patterns come in pairs. An empty name takes its pattern, a bar at the end adds no
    // filter, and text without a bar gives none. The text after << tells which case failed.
    for (const auto& c : cases) EXPECT_EQ(parseFileFilters(c.text), c.filters) << c.text;
}

}  // namespace
}  // namespace zx::kit
