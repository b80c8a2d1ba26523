// Shared helpers for the runtime core tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/codec.h"
#include "support/value_show.h"
#include "xbase/runtime.h"

namespace zx::xbase::testing {

// Type letter, TAB and text, as zxeval prints a value (Windows-1252).
inline std::string render(const Value& value) { return test_support::renderTab(value); }

// Evaluates and renders; an unresolved error renders as
// "E\tgenCode|subCode|description|operation" (UTF-8 for readable tables).
inline std::string show(Vm& vm, std::string_view utf8Text) {
    std::string text = platform::utf8ToCp1252(utf8Text);
    try {
        return platform::cp1252ToUtf8(render(vm.evalMacro(text)));
    } catch (const ErrorSignal& e) {
        return platform::cp1252ToUtf8("E\t" + ErrorView(e.error()).summary());
    } catch (const BreakSignal& b) {
        return "BREAK\t" + platform::cp1252ToUtf8(render(b.value()));
    }
}

class VmTest : public ::testing::Test {
protected:
    Vm vm;
    std::string show(std::string_view text) { return testing::show(vm, text); }
    Value eval(std::string_view text) { return vm.evalMacro(platform::utf8ToCp1252(text)); }
};

}  // namespace zx::xbase::testing
