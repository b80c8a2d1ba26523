#include "kit/prompter.h"

#include <cstdlib>
#include <utility>

#include "kit/interactive_prompter.h"
#include "kit/scripted_prompter.h"
#include "xbase/vm.h"

namespace zx::kit {

namespace {

Prompt make(PromptKind kind, std::string_view text, std::string_view title) {
    Prompt p;
    p.kind = kind;
    p.text = std::string(text);
    p.title = std::string(title);
    return p;
}

std::shared_ptr<Prompter> fromEnvironment() {
    const char* choice = std::getenv("ZX_PROMPTER");
    if (choice != nullptr && std::string_view(choice) == "scripted") {
        auto scripted = std::make_shared<ScriptedPrompter>();
        scripted->setEcho(true);
        return scripted;
    }
    const bool console = choice != nullptr && std::string_view(choice) == "console";
    return std::make_shared<InteractivePrompter>(console);
}

// The kit's own prompter: programs that installed none use it too.
std::shared_ptr<Prompter>& outsidePrograms() {
    static std::shared_ptr<Prompter> instance;
    return instance;
}

Prompter& kitPrompter() {
    auto& p = outsidePrograms();
    if (!p) p = fromEnvironment();
    return *p;
}

// What a program installed (nothing: the kit's own).
struct ProgramPrompter {
    std::shared_ptr<Prompter> installed;
};

std::optional<FileChoice> pickFile(Prompter& p, PromptKind kind, std::string_view title, std::string_view filters,
                                   std::string_view initial) {
    Prompt prompt = make(kind, {}, title);
    prompt.filters = parseFileFilters(filters);
    prompt.initial = std::string(initial);
    const Answer a = p.ask(prompt);
    if (a.button != Button::Ok || a.text.empty()) return std::nullopt;
    return FileChoice{a.text, a.index < 0 ? 0 : a.index};
}

}  // namespace

void Prompter::info(std::string_view text, std::string_view title) { ask(make(PromptKind::Information, text, title)); }

void Prompter::stop(std::string_view text, std::string_view title) { ask(make(PromptKind::Stop, text, title)); }

void Prompter::alert(std::string_view text, std::string_view title) { ask(make(PromptKind::Alert, text, title)); }

bool Prompter::yesNo(std::string_view text, std::string_view title) {
    return ask(make(PromptKind::YesNo, text, title)).button == Button::Yes;
}

bool Prompter::noYes(std::string_view text, std::string_view title) {
    return ask(make(PromptKind::NoYes, text, title)).button == Button::Yes;
}

Button Prompter::yesNoCancel(std::string_view text, std::string_view title) {
    const Button b = ask(make(PromptKind::YesNoCancel, text, title)).button;
    return b == Button::Yes || b == Button::No ? b : Button::Cancel;
}

bool Prompter::retryCancel(std::string_view text, std::string_view title) {
    return ask(make(PromptKind::RetryCancel, text, title)).button == Button::Retry;
}

std::optional<std::string> Prompter::input(std::string_view text, std::string_view title, std::string_view initial) {
    Prompt p = make(PromptKind::Input, text, title);
    p.initial = std::string(initial);
    Answer a = ask(p);
    if (a.button != Button::Ok) return std::nullopt;
    return std::move(a.text);
}

void Prompter::waitWhile(std::string_view text, std::string_view title, const std::function<void()>& work) {
    wait(make(PromptKind::Wait, text, title), work);
}

std::optional<FileChoice> Prompter::openFile(std::string_view title, std::string_view filters,
                                             std::string_view initial) {
    return pickFile(*this, PromptKind::OpenFile, title, filters, initial);
}

std::optional<FileChoice> Prompter::saveFile(std::string_view title, std::string_view filters,
                                             std::string_view initial) {
    return pickFile(*this, PromptKind::SaveFile, title, filters, initial);
}

std::optional<std::string> Prompter::folder(std::string_view title, std::string_view initial) {
    Prompt p = make(PromptKind::Folder, {}, title);
    p.initial = std::string(initial);
    Answer a = ask(p);
    if (a.button != Button::Ok || a.text.empty()) return std::nullopt;
    return std::move(a.text);
}

std::optional<std::uint32_t> Prompter::color(std::uint32_t initial, std::string_view title) {
    Prompt p = make(PromptKind::Color, {}, title);
    p.color = initial;
    const Answer a = ask(p);
    if (a.button != Button::Ok) return std::nullopt;
    return a.color;
}

std::optional<FontDesc> Prompter::font(const FontDesc& initial, std::string_view title) {
    Prompt p = make(PromptKind::Font, {}, title);
    p.font = initial;
    Answer a = ask(p);
    if (a.button != Button::Ok) return std::nullopt;
    return std::move(a.font);
}

std::optional<int> Prompter::choose(std::string_view title, const std::vector<std::string>& items, int initialIndex,
                                    std::string_view text) {
    Prompt p = make(PromptKind::Choice, text, title);
    p.items = items;
    p.initialIndex = initialIndex;
    const Answer a = ask(p);
    if (a.button != Button::Ok || a.index < 0 || a.index >= static_cast<int>(items.size())) return std::nullopt;
    return a.index;
}

Prompter& prompter(xbase::Vm& vm) {
    const auto& installed = vm.extension<ProgramPrompter>().installed;
    return installed ? *installed : kitPrompter();
}

Prompter& prompter() {
    xbase::Vm* vm = xbase::Vm::current();
    return vm ? prompter(*vm) : kitPrompter();
}

std::shared_ptr<Prompter> setPrompter(xbase::Vm& vm, std::shared_ptr<Prompter> prompter) {
    return std::exchange(vm.extension<ProgramPrompter>().installed, std::move(prompter));
}

std::shared_ptr<Prompter> setPrompter(std::shared_ptr<Prompter> prompter) {
    if (xbase::Vm* vm = xbase::Vm::current()) return setPrompter(*vm, std::move(prompter));
    return std::exchange(outsidePrograms(), std::move(prompter));
}

ScopedPrompter::ScopedPrompter(std::shared_ptr<Prompter> prompter)
    : program_(xbase::Vm::current()), previous_(setPrompter(std::move(prompter))) {}

ScopedPrompter::~ScopedPrompter() {
    if (!program_)
        outsidePrograms() = std::move(previous_);
    else if (xbase::Vm::current() == program_)  // a program that has ended took its prompter along
        setPrompter(*program_, std::move(previous_));
}

}  // namespace zx::kit
