// Shared helpers for the database tests: a runtime with this area's
// functions and classes, the scripted prompter that answers (and records)
// every box, and value rendering for tables of cases.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The runtime's headers come before the kit's: the kit's pull in Qt, whose
// keyword macros would otherwise rewrite them.
#include "support/value_show.h"
#include "xbase/runtime.h"

#include "db/db_library.h"
#include "kit/prompter.h"
#include "kit/scripted_prompter.h"
#include "platform/codec.h"

namespace zx::db::testing {

using xbase::Value;

// Type letter, TAB and text (UTF-8) of a value, arrays with their items.
inline std::string render(const Value& value) {
    return test_support::renderTab(value, {.utf8 = true, .listItems = true});
}

class DbRuntime {
public:
    DbRuntime() : prompter_(std::make_shared<kit::ScriptedPrompter>()), scope_(prompter_) {
        registerDbLibrary(vm.registry());
    }

    Value call(std::string_view name, std::initializer_list<Value> args = {}) { return vm.call(name, args); }
    Value send(const Value& obj, std::string_view message, std::initializer_list<Value> args = {}) {
        return vm.send(obj, message, args);
    }
    // A new object of a class, after its New with the arguments.
    Value make(std::string_view cls, std::initializer_list<Value> args = {}) {
        return vm.send(vm.call(cls), "New", args);
    }

    kit::ScriptedPrompter& prompter() { return *prompter_; }
    const std::vector<kit::TranscriptEntry>& boxes() const { return prompter_->transcript(); }
    // "[title] text" of each box shown, in UTF-8.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& e : prompter_->transcript())
            out.push_back("[" + platform::cp1252ToUtf8(e.prompt.title) + "] " + platform::cp1252ToUtf8(e.prompt.text));
        return out;
    }
    void clearBoxes() { prompter_->clear(); }

    xbase::Vm vm;

private:
    std::shared_ptr<kit::ScriptedPrompter> prompter_;
    kit::ScopedPrompter scope_;
};

inline Value text(std::string_view utf8) { return Value(platform::utf8ToCp1252(utf8)); }

}  // namespace zx::db::testing
