// The one prompter every box and picker of the program goes through.
//
// Interactive runs show real dialogs (InteractivePrompter). Tests and
// scripted runs take the answers from a queue and log every prompt
// (ScriptedPrompter); an unexpected prompt never blocks there. Which one is
// in use: setPrompter, or on first use the environment variable
// ZX_PROMPTER ("scripted", "console" for prompts written to stderr and
// refused, or "interactive"; interactive when unset).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/prompt.h"

namespace zx::xbase {
class Vm;
}

namespace zx::kit {

struct FileChoice {
    std::string path;  // Windows-1252 text of the chosen path
    int filterIndex = 0;  // the filter in use when it was chosen (from 0)
    bool operator==(const FileChoice&) const = default;
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // Shows the prompt and waits for its answer. Never throws.
    virtual Answer ask(const Prompt& prompt) = 0;
    // Shows a wait message while `work` runs. Errors thrown by the work
    // reach the caller after the message is gone. Without work the message
    // stays prompt.seconds (a scripted prompter only logs it).
    virtual void wait(const Prompt& prompt, const std::function<void()>& work) = 0;

    // Typed helpers: the text first, then the title, as the program's box
    // functions take them.
    void info(std::string_view text, std::string_view title = {});
    void stop(std::string_view text, std::string_view title = {});
    void alert(std::string_view text, std::string_view title = {});
    bool yesNo(std::string_view text, std::string_view title = {});
    bool noYes(std::string_view text, std::string_view title = {});
    Button yesNoCancel(std::string_view text, std::string_view title = {});
    bool retryCancel(std::string_view text, std::string_view title = {});
    std::optional<std::string> input(std::string_view text, std::string_view title, std::string_view initial);
    void waitWhile(std::string_view text, std::string_view title, const std::function<void()>& work);
    // Filters as "description|patterns|description|patterns".
    std::optional<FileChoice> openFile(std::string_view title, std::string_view filters, std::string_view initial = {});
    std::optional<FileChoice> saveFile(std::string_view title, std::string_view filters, std::string_view initial = {});
    std::optional<std::string> folder(std::string_view title, std::string_view initial = {});
    std::optional<std::uint32_t> color(std::uint32_t initial, std::string_view title = {});
    std::optional<FontDesc> font(const FontDesc& initial, std::string_view title = {});
    std::optional<int> choose(std::string_view title, const std::vector<std::string>& items, int initialIndex = 0,
                              std::string_view text = {});
};

// Each running program (VM) has its prompter; a program that installed none
// uses the kit's own: the one installed while no program runs, else the
// choice made by the environment.
//
// The prompter of a program.
Prompter& prompter(xbase::Vm& vm);
// The prompter of the program in use (xbase::Vm::current()); the kit's own
// while no program runs.
Prompter& prompter();
// Installs a program's prompter; answers the previous one. A null one goes
// back to the kit's own.
std::shared_ptr<Prompter> setPrompter(xbase::Vm& vm, std::shared_ptr<Prompter> prompter);
// The same for the program in use; while no program runs, installs the
// kit's own (a null one: the choice made by the environment).
std::shared_ptr<Prompter> setPrompter(std::shared_ptr<Prompter> prompter);

// Installs a prompter for the program in use (the kit's own while no
// program runs) for the life of the object, then puts the old one back.
class ScopedPrompter {
public:
    explicit ScopedPrompter(std::shared_ptr<Prompter> prompter);
    ~ScopedPrompter();
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    xbase::Vm* program_;  // null: the kit's own
    std::shared_ptr<Prompter> previous_;
};

}  // namespace zx::kit
