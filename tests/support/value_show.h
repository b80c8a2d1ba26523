// Values rendered as one short text, so that a table of test cases reads
// "expression -> result":
//   "C:text" (UTF-8), "M:memo", "N:LTRIM(STR(n))", "L:.T.", "D:yyyymmdd",
//   "U" for NIL, arrays "{item,item}", hashes "{key=>value}", "B" for a
//   block, "O" for an object, "P" for a pointer;
//   an unresolved error "E:genCode/subCode/operation".
// A style adds a number's width and decimals ("N:1.01 (10,2)"), shows arrays
// as their length ("A:3") or objects with their class ("O:TPUBLIC").
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/codec.h"
#include "xbase/runtime.h"

namespace zx::test_support {

struct ShowStyle {
    bool format = false;         // numbers with (width,decimals)
    bool arraysAsCount = false;  // "A:n" instead of the items
    bool className = false;      // "O:CLASS" instead of "O"
};

inline std::string show(const xbase::Value& value, ShowStyle style = {}) {
    using xbase::Kind;
    const xbase::Value& v = value.deref();
    switch (v.kind()) {
        case Kind::Nil: return "U";
        case Kind::Logical: return v.logical() ? "L:.T." : "L:.F.";
        case Kind::Number: {
            std::string s = "N:" + xbase::numberText(v);
            if (style.format) s += " (" + std::to_string(v.width()) + "," + std::to_string(v.decimals()) + ")";
            return s;
        }
        case Kind::Date: return "D:" + xbase::dateToDtos(v.julian());
        case Kind::Text: return "C:" + platform::cp1252ToUtf8(v.text());
        case Kind::Memo: return "M:" + platform::cp1252ToUtf8(v.text());
        case Kind::Array: {
            if (style.arraysAsCount) return "A:" + std::to_string(v.array().size());
            std::string s = "{";
            for (std::size_t i = 0; i < v.array().size(); ++i) {
                if (i) s += ",";
                s += show(v.array().items()[i], style);
            }
            return s + "}";
        }
        case Kind::Hash: {
            std::string s = "{";
            for (std::size_t i = 0; i < v.hash().size(); ++i) {
                if (i) s += ",";
                s += show(v.hash().entry(i).key, style) + "=>" + show(v.hash().entry(i).value, style);
            }
            return s + "}";
        }
        case Kind::Block: return "B";
        case Kind::Object: return style.className ? "O:" + v.object().cls().symbol()->name : std::string("O");
        case Kind::Pointer: return "P";
        default: return "?";
    }
}

// Type letter, TAB and text, as zxeval prints a value: texts as their
// Windows-1252 bytes or in UTF-8, arrays as their length "{3}" or with their
// items "{C\ta, N\t1}", hashes "{=>n}", blocks "{||...}", objects their class.
struct TabStyle {
    bool utf8 = false;
    bool listItems = false;
};

inline std::string renderTab(const xbase::Value& value, TabStyle style = {}) {
    using xbase::Kind;
    const xbase::Value& v = value.deref();
    std::string out(1, v.typeLetter());
    out += '\t';
    switch (v.kind()) {
        case Kind::Nil: out += "NIL"; break;
        case Kind::Logical: out += v.logical() ? ".T." : ".F."; break;
        case Kind::Number: out += xbase::numberText(v); break;
        case Kind::Date: out += xbase::dateToDtos(v.julian()); break;
        case Kind::Text:
        case Kind::Memo: out += style.utf8 ? platform::cp1252ToUtf8(v.text()) : std::string(v.text()); break;
        case Kind::Array:
            if (!style.listItems) {
                out += "{" + std::to_string(v.array().size()) + "}";
            } else {
                out += "{";
                for (std::size_t i = 0; i < v.array().size(); ++i) {
                    if (i) out += ", ";
                    out += renderTab(v.array().items()[i], style);
                }
                out += "}";
            }
            break;
        case Kind::Hash: out += "{=>" + std::to_string(v.hash().size()) + "}"; break;
        case Kind::Block: out += "{||...}"; break;
        case Kind::Object: out += v.object().cls().symbol()->name; break;
        default: break;
    }
    return out;
}

inline std::string showError(const xbase::ErrorSignal& e) {
    const xbase::ErrorView err(e.error());
    return "E:" + std::to_string(err.genCode()) + "/" + std::to_string(err.subCode()) + "/" +
           platform::cp1252ToUtf8(err.operation());
}

// Evaluates an expression written in UTF-8 (run as Windows-1252) with the
// error block in force; an unresolved error shows as "E:...".
inline std::string evalShown(xbase::Vm& vm, std::string_view utf8Expression, ShowStyle style = {}) {
    try {
        return show(vm.evalMacro(platform::utf8ToCp1252(utf8Expression)), style);
    } catch (const xbase::ErrorSignal& e) {
        return showError(e);
    }
}

struct Case {
    const char* expression;
    const char* expected;
};

// Runs a table of cases, reporting every mismatch with its expression.
template <std::size_t N>
void expectTable(xbase::Vm& vm, const Case (&cases)[N], ShowStyle style = {}) {
    for (const Case& c : cases) EXPECT_EQ(evalShown(vm, c.expression, style), c.expected) << c.expression;
}

// A VM whose expressions the test evaluates and shows in one style.
class ExpressionTest : public ::testing::Test {
protected:
    explicit ExpressionTest(ShowStyle style = {}) : style_(style) {}

    std::string eval(std::string_view utf8Expression) { return evalShown(vm, utf8Expression, style_); }
    template <std::size_t N>
    void expectCases(const Case (&cases)[N]) {
        expectTable(vm, cases, style_);
    }

    xbase::Vm vm;

private:
    ShowStyle style_;
};

}  // namespace zx::test_support
