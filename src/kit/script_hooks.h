// Script programs the window kit hands events to (RUNKEY for the function
// keys, MAILTO for a mail link) and the opening of a link's document.
//
// The kit sits below the script engine: the common library installs the
// runner when it is registered (it runs the program through the program's
// hook runner). Until then a program answers "not found" and nothing runs.
// Tests install their own (ScopedKitScriptRunner, ScopedLinkOpener).
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::kit {

// Runs the script program `program` with the arguments; false when there is
// no such program (the result is then NIL).
using KitScriptRunner =
    std::function<bool(xbase::Vm& vm, std::string_view program, std::span<const xbase::Value> args, xbase::Value& result)>;

// Installs the runner; answers the previous one.
KitScriptRunner setKitScriptRunner(KitScriptRunner runner);
xbase::Value runKitScript(xbase::Vm& vm, std::string_view program, std::initializer_list<xbase::Value> args);

class ScopedKitScriptRunner {
public:
    explicit ScopedKitScriptRunner(KitScriptRunner runner) : previous_(setKitScriptRunner(std::move(runner))) {}
    ~ScopedKitScriptRunner() { setKitScriptRunner(std::move(previous_)); }
    ScopedKitScriptRunner(const ScopedKitScriptRunner&) = delete;
    ScopedKitScriptRunner& operator=(const ScopedKitScriptRunner&) = delete;

private:
    KitScriptRunner previous_;
};

// Opens a checked link target with the desktop's program for it, by
// argument list (a URL, or the path of an existing document in UTF-8).
using LinkOpener = std::function<void(const std::string& targetUtf8)>;
LinkOpener setLinkOpener(LinkOpener opener);
void openLinkTarget(const std::string& targetUtf8);

class ScopedLinkOpener {
public:
    explicit ScopedLinkOpener(LinkOpener opener) : previous_(setLinkOpener(std::move(opener))) {}
    ~ScopedLinkOpener() { setLinkOpener(std::move(previous_)); }
    ScopedLinkOpener(const ScopedLinkOpener&) = delete;
    ScopedLinkOpener& operator=(const ScopedLinkOpener&) = delete;

private:
    LinkOpener previous_;
};

// What a link's reference may open: an http(s) or mailto address as it is,
// or an existing regular file that is no program (no execute permission,
// no program or script extension) as its resolved path (UTF-8). Nothing
// for anything else.
std::optional<std::string> linkTarget(std::string_view referenceCp1252);

}  // namespace zx::kit
