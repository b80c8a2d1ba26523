/*
 * Converts script values from one type to another by a type letter, and turns values into display
 * text. convertValue settles NIL first, then trims texts, and then picks a helper by target type
 * and kind of value. A list going to text passes through listToText, which calls convertValue
 * again for its items, so nested lists recurse; a per-thread stack of the lists in progress stops
 * cycles. Texts going to dates, and list items or objects being shown, may run script code on the
 * way.
 */
#include "common/convert_value.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/zx_settings.h"
#include "common/messages_text.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/hash.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Kind;
using platform::trimBoth;
using xbase::Value;

namespace {

bool isWhole(double d) noexcept { return std::isfinite(d) && d == std::trunc(d); }

// Whole numbers lose their decimals, so 5.00 gives "5"; other numbers keep the form numberText
// gives them. The width of 20 only pads on the left, and the trim takes that off again.
std::string numberToText(const Value& v) {
    const double d = v.num();
    if (isWhole(d)) return std::string(trimBoth(xbase::formatNumber(d, 20, 0)));
    return xbase::numberText(v);
}

Value textToDate(xbase::Vm& vm, std::string_view text) {
    // When the block is set it replaces the date parser altogether, and its result is passed on
    // unchecked, so it need not be a date.
    const Value block = kit::ZxSettings(vm).get("bFecha");
    if (block.isBlock()) return vm.eval(block, {Value(text)});
    const xbase::Settings& set = vm.settings();
    return Value::date(xbase::parseDate(text, set.dateFormat, set.epoch));
}

// The comparison is case-sensitive: "SI" gives true, while "si" matches nothing and comes back as
// `unchanged`.
Value textToLogical(std::string_view text, const Value& unchanged) {
    const std::string_view t = trimBoth(text);
    if (t == "S" || t == "SI" || t == "Y" || t == "T" || t == ".T.") return Value(true);
    if (t == "N" || t == "NO" || t == "F" || t == ".F.") return Value(false);
    return unchanged;
}

// The lists being turned into text, outermost first: a list that holds
// itself (or is nested beyond reason) shows as "{ ... }" instead of
// recursing without end.
std::vector<const xbase::Array*>& listsInProgress() {
    thread_local std::vector<const xbase::Array*> lists;
    return lists;
}

std::string listToText(xbase::Vm& vm, const Value& list) {
    constexpr std::size_t kMaxNesting = 64;
    auto& inProgress = listsInProgress();
    // Lists are told apart by address, not by content, so two equal lists inside one another are
    // both written out.
    const xbase::Array* self = &list.array();
    if (inProgress.size() >= kMaxNesting || std::find(inProgress.begin(), inProgress.end(), self) != inProgress.end())
        return "{ ... }";
    inProgress.push_back(self);
    // The pop sits in a destructor so that the stack stays balanced even when converting an item
    // throws; a leftover entry would make later calls show that list as "{ ... }".
    struct Leave {
        std::vector<const xbase::Array*>& lists;
        ~Leave() { lists.pop_back(); }
    } leave{inProgress};
    const Value keep = list;  // the items' text may run script code that changes the list
    std::string out;
    // The size is read again on each pass because an item's script code may shrink the list.
    for (std::size_t i = 1; i <= keep.array().size(); ++i) {
        const Value item = keep.array().at(i);
        const Value t = convertValue(vm, item, "C");
        // Blocks, hashes and objects come back from convertValue unconverted and need displayText.
        // The list {1, "a"} gives "1 a " and a line end.
        out += t.isText() ? std::string(t.text()) : displayText(vm, t);
        out += ' ';
    }
    out += "\r\n";
    return out;
}

}  // namespace

std::string commaToPoint(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '.') continue;
        out += c == ',' ? '.' : c;
    }
    return out;
}

Value textToNumber(std::string_view text) {
    std::string s(text);
    // The sign is noted before the minus signs are dropped, so "5-" gives -5 just as "-5" does.
    const bool negative = s.find('-') != std::string::npos;
    const std::size_t point = s.find('.');
    const std::size_t comma = s.find(',');
    // A lone comma is a decimal mark here: "1,234" reads as 1.234, not as 1234.
    if (comma != std::string::npos && (point == std::string::npos || point < comma)) s = commaToPoint(s);
    std::string digits;
    digits.reserve(s.size());
    for (char c : s)
        if (c != ',' && c != '-') digits += c;
    Value n = xbase::valNumber(trimBoth(digits));
    // Zero is left alone so that "-0" does not become a negative zero.
    if (negative && n.num() != 0.0) n = Value::numberDec(-n.num(), n.decimals());
    return n;
}

Value convertValue(xbase::Vm& vm, const Value& value, std::string_view type) {
    const bool toText = type == "C";
    const bool toNumber = type == "N";
    const bool toDate = type == "D" || type == "F";
    const bool toLogical = type == "L";

    if (value.isNil()) {
        // NIL has a number and a text form; for the other types it stays NIL.
        if (toNumber) return Value::integer(0);
        if (toText) return Value("NIL");
        return value;
    }
    Value v = value;
    if (v.isText()) {
        std::string_view t = trimBoth(v.text());
        if (t.empty()) t = " ";
        v = v.isMemo() ? Value::memo(t) : Value(t);
    }
    // This comes after the trimming, so asking for a text as "C" still trims it. The size test
    // also keeps type[0] from being read on an empty type.
    if (type.size() == 1 && v.typeLetter() == type[0]) return v;

    if (toText) {
        switch (v.kind()) {
            case Kind::Array: return Value(listToText(vm, v));
            case Kind::Date: return Value(xbase::formatDate(v.julian(), vm.settings().dateFormat));
            case Kind::Logical: return Value(v.logical() ? ".T." : ".F.");
            case Kind::Number: return Value(numberToText(v));
            case Kind::Memo: return Value(v.text());
            default: return v;
        }
    }
    // Exactly 1 is true; 2 or -1 gives false.
    if (v.isNumber() && toLogical) return Value(v.num() == 1.0);
    if (v.isText()) {
        if (toNumber) return textToNumber(v.text());
        if (toDate) return textToDate(vm, v.text());
        if (toLogical) return textToLogical(v.text(), v);
    }
    return v;
}

std::string displayText(xbase::Vm& vm, const Value& v) {
    switch (v.kind()) {
        case Kind::Text:
        case Kind::Memo: return std::string(v.text());
        case Kind::Date: return xbase::formatDate(v.julian(), vm.settings().dateFormat);
        case Kind::Logical: return v.logical() ? ".T." : ".F.";
        case Kind::Number: return xbase::numberText(v);
        case Kind::Block: return "{|| ... }";
        case Kind::Array: return "{ ... }";
        case Kind::Hash: return "{=>}";
        case Kind::Object: {
            const xbase::Class& cls = v.object().cls();
            const xbase::Symbol* s = vm.findSymbol("CCLASSNAME");
            // The class is asked first whether it knows the message, so objects without cClassName
            // fall through to their class name.
            if (s && cls.find(s)) {
                const Value name = vm.send(v, "CCLASSNAME", {});
                if (name.isText()) return std::string(name.text());
            }
            return cls.symbol()->name;
        }
        default: return std::string();
    }
}

std::string typeLetterOf(const Value& v) { return std::string(1, v.typeLetter()); }

}  // namespace zx::common
