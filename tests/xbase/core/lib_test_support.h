// Shared helpers of the standard-library tests: evaluate an expression
// written in UTF-8 and render its value (or its error) as one short text, so
// that a table of cases reads as "expression -> result".
//
// Rendering: "C:text" (UTF-8), "N:LTRIM(STR(n))", "L:.T.", "D:yyyymmdd",
// "U", arrays "{item,item}", hashes "{key=>value}", blocks "B", errors
// "E:genCode/subCode/operation". showFormat() adds a number's width and
// decimals: "N:1.01 (10,2)".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/codec.h"
#include "xbase/runtime.h"

namespace zx::xbase::libtest {

inline std::string show(const Value& v, bool withFormat = false) {
    switch (v.kind()) {
        case Kind::Nil: return "U";
        case Kind::Logical: return v.logical() ? "L:.T." : "L:.F.";
        case Kind::Number: {
            std::string s = "N:" + numberText(v);
            if (withFormat) s += " (" + std::to_string(v.width()) + "," + std::to_string(v.decimals()) + ")";
            return s;
        }
        case Kind::Date: return "D:" + dateToDtos(v.julian());
        case Kind::Text: return "C:" + platform::cp1252ToUtf8(v.text());
        case Kind::Memo: return "M:" + platform::cp1252ToUtf8(v.text());
        case Kind::Array: {
            std::string s = "{";
            for (std::size_t i = 0; i < v.array().size(); ++i) {
                if (i) s += ",";
                s += show(v.array().items()[i], withFormat);
            }
            return s + "}";
        }
        case Kind::Hash: {
            std::string s = "{";
            for (std::size_t i = 0; i < v.hash().size(); ++i) {
                if (i) s += ",";
                s += show(v.hash().entry(i).key, withFormat) + "=>" + show(v.hash().entry(i).value, withFormat);
            }
            return s + "}";
        }
        case Kind::Block: return "B";
        case Kind::Object: return "O";
        default: return "?";
    }
}

inline std::string showError(const ErrorSignal& e) {
    ErrorView err(e.error());
    return "E:" + std::to_string(err.genCode()) + "/" + std::to_string(err.subCode()) + "/" +
           platform::cp1252ToUtf8(err.operation());
}

// Evaluates a UTF-8 expression (converted to Windows-1252) with no error
// block installed, so an error comes back as "E:...".
inline std::string eval(Vm& vm, std::string_view utf8Expression, bool withFormat = false) {
    try {
        return show(vm.evalMacro(platform::utf8ToCp1252(utf8Expression)), withFormat);
    } catch (const ErrorSignal& e) {
        return showError(e);
    }
}

struct Case {
    const char* expression;
    const char* expected;
};

// Runs a table of cases, reporting every mismatch with its expression.
template <std::size_t N>
void expectCases(Vm& vm, const Case (&cases)[N], bool withFormat = false) {
    for (const Case& c : cases) EXPECT_EQ(eval(vm, c.expression, withFormat), c.expected) << c.expression;
}

}  // namespace zx::xbase::libtest
