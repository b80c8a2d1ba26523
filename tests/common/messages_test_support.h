// Fixture of the message, box, macro and value-list tests: a VM with the
// common library, a settings object oZx that takes any member on
// assignment, a scripted prompter that notes whether the timer jobs were
// suspended at each box, and a scratch current folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/common_functions.h"
#include "common/hooks_runner.h"
#include "kit/zx_settings.h"
#include "common/messages_text.h"
#include "common/timer_registry_switch.h"
#include "common/value_list.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "platform/codec.h"
#include "platform/text_file.h"
#include "support/open_members.h"
#include "support/temp_folder.h"
#include "xbase/runtime.h"

namespace zx::common::testing {

namespace fs = std::filesystem;
using xbase::Value;

// Notes the timer suspensions in force when each box is asked.
class ObservingPrompter : public kit::ScriptedPrompter {
public:
    kit::Answer ask(const kit::Prompt& prompt) override {
        suspensionsSeen.push_back(timerSuspensions());
        return ScriptedPrompter::ask(prompt);
    }
    std::vector<int> suspensionsSeen;
};

// A settings object as the program's: a member comes into being on its
// first assignment, an unknown one reads NIL.
inline void fakeSettingsOnError(xbase::Args& a) { test_support::openMembersOnError(a); }

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerCommonFunctions(vm.registry());
        vm.registry().defineClass("TZXSETTINGS").onError(&fakeSettingsOnError);
        vm.memvars().declarePublic(*vm.symbol("OZX"), vm.call("TZXSETTINGS"));
        prompter = std::make_shared<ObservingPrompter>();
        scope_ = std::make_unique<kit::ScopedPrompter>(prompter);
    }

    void TearDown() override {
        // Every question a test caused was answered from its queue.
        EXPECT_TRUE(prompter->failures().empty()) << boxes();
        scope_.reset();
    }

    // Evaluates UTF-8 source text.
    Value eval(std::string_view utf8) { return vm.evalMacro(platform::utf8ToCp1252(utf8)); }
    // PUBLIC name := value (UTF-8 expression).
    void publicVar(std::string_view name, std::string_view utf8Value) {
        vm.memvars().declarePublic(*vm.symbol(name), eval(utf8Value));
    }
    Value zx(std::string_view member) { return kit::ZxSettings(vm).get(member); }
    void setZx(std::string_view member, const Value& v) { ASSERT_TRUE(kit::ZxSettings(vm).set(member, v)); }

    // The boxes shown so far, as "[kind] title | text -> answer" (UTF-8).
    std::string boxes() const { return platform::cp1252ToUtf8(prompter->transcriptText()); }
    std::size_t boxCount() const { return prompter->transcript().size(); }
    const kit::Prompt& box(std::size_t i) const { return prompter->transcript().at(i).prompt; }

    std::vector<fs::path> filesIn(const fs::path& dir) const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Installs an error block that behaves as the program's handler does:
    // it leaves the message in oZx:cMsgError, shows a stop box unless
    // errors are quiet (oZx:lCallar), and breaks out without the error.
    void installProgramHandler() {
        vm.setErrorBlock(Value(xbase::Block::native([this](xbase::Vm& v, std::span<const Value> args) -> Value {
            ++handlerRuns;
            const std::string message = errorMessage(args.empty() ? Value() : args[0]);
            kit::ZxSettings(v).set("cMsgError", Value(message));
            quietSeen.push_back(kit::ZxSettings(v).logical("lCallar", false));
            if (!quietSeen.back()) kit::prompter().stop(message, " Error ");
            throw xbase::BreakSignal(Value());
        })));
    }

    test_support::WorkFolder work_{"zx_messages"};  // the current folder while the test runs
    const fs::path& folder = work_.path();
    xbase::Vm vm;
    std::shared_ptr<ObservingPrompter> prompter;
    int handlerRuns = 0;
    std::vector<bool> quietSeen;

private:
    std::unique_ptr<kit::ScopedPrompter> scope_;
};

}  // namespace zx::common::testing
