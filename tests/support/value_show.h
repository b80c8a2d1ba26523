// Values rendered as one short text, so that a table of test cases reads
// "expression -> result":
//   "C:text" (UTF-8), "M:memo", "N:LTRIM(STR(n))", "L:.T.", "D:yyyymmdd",
//   "U" for NIL, arrays "{item,item}", hashes "{key=>value}", "B" for a
//   block, "O" for an object, "P" for a pointer;
//   an unresolved error "E:genCode/subCode/operation".
// A style adds a number's width and decimals ("N:1.01 (10,2)"), shows arrays
// as their length ("A:3") or objects with their class ("O:TPUBLIC").
// zxeval's notation (letter, TAB, text) comes from the same renderer.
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

// Type letter, TAB and text, as zxeval prints a value: texts as their
// Windows-1252 bytes or in UTF-8, arrays as their length "{3}" or with their
// items "{C\ta, N\t1}", hashes "{=>n}", blocks "{||...}", objects their class.
struct TabStyle {
    bool utf8 = false;
    bool listItems = false;
};

// The one renderer of values for every area's tests, in either notation:
// the case tables' short one (show) or zxeval's letter and TAB (renderTab).
struct Notation {
    bool tab = false;  // zxeval's notation
    ShowStyle show;
    TabStyle tabStyle;
};

inline std::string render(const xbase::Value& value, const Notation& n) {
    using xbase::Kind;
    const xbase::Value& v = value.deref();
    const auto text = [&](std::string_view bytes) {
        return !n.tab || n.tabStyle.utf8 ? platform::cp1252ToUtf8(bytes) : std::string(bytes);
    };
    std::string body;
    switch (v.kind()) {
        case Kind::Nil:
            if (!n.tab) return "U";
            body = "NIL";
            break;
        case Kind::Logical: body = v.logical() ? ".T." : ".F."; break;
        case Kind::Number:
            body = xbase::numberText(v);
            if (!n.tab && n.show.format)
                body += " (" + std::to_string(v.width()) + "," + std::to_string(v.decimals()) + ")";
            break;
        case Kind::Date: body = xbase::dateToDtos(v.julian()); break;
        case Kind::Text:
        case Kind::Memo: body = text(v.text()); break;
        case Kind::Array: {
            const auto& items = v.array().items();
            if (n.tab ? !n.tabStyle.listItems : n.show.arraysAsCount) {
                if (!n.tab) return "A:" + std::to_string(items.size());
                body = "{" + std::to_string(items.size()) + "}";
                break;
            }
            std::string list = "{";
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) list += n.tab ? ", " : ",";
                list += render(items[i], n);
            }
            list += "}";
            if (!n.tab) return list;
            body = list;
            break;
        }
        case Kind::Hash: {
            if (n.tab) {
                body = "{=>" + std::to_string(v.hash().size()) + "}";
                break;
            }
            std::string list = "{";
            for (std::size_t i = 0; i < v.hash().size(); ++i) {
                if (i) list += ",";
                list += render(v.hash().entry(i).key, n) + "=>" + render(v.hash().entry(i).value, n);
            }
            return list + "}";
        }
        case Kind::Block:
            if (!n.tab) return "B";
            body = "{||...}";
            break;
        case Kind::Object:
            if (!n.tab && !n.show.className) return "O";
            body = v.object().cls().symbol()->name;
            break;
        case Kind::Pointer:
            if (!n.tab) return "P";
            break;
        default:
            if (!n.tab) return "?";
            break;
    }
    return std::string(1, v.typeLetter()) + (n.tab ? "\t" : ":") + body;
}

inline std::string show(const xbase::Value& value, ShowStyle style = {}) {
    Notation n;
    n.show = style;
    return render(value, n);
}

inline std::string renderTab(const xbase::Value& value, TabStyle style = {}) {
    Notation n;
    n.tab = true;
    n.tabStyle = style;
    return render(value, n);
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
