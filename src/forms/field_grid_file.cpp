// Field-list files (.SCG): lines of TAB-separated fields, one per form
// field. Byte 0x08 stands for a line break inside an expression.
#include <string>
#include <string_view>
#include <vector>

#include "forms/field_grid.h"
#include "forms/record_form.h"
#include "platform/codec.h"
#include "xbase/array.h"

namespace zx::forms {

using namespace platform::literals;
using xbase::Array;
using xbase::Value;

namespace {

// Turns the text of a field list into grid rows of 20 values, and comma lists into names.
// parseFieldList cuts the text into lines and the lines at TABs, then tests each line in a fixed
// order: enough fields, a name the form has, a ninth field beginning with T. A name the form lacks
// is therefore reported in missing even when its ninth field would have dropped the line. The
// splitter keeps empty pieces, so "A,,B" gives three, and a blank column does not shift those
// after it.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

// Byte 0x08 turned into CR LF, or dropped.
std::string backspaces(std::string_view s, bool lineBreak) {
    std::string out;
    for (char c : s) {
        if (c != '\x08')
            out += c;
        else if (lineBreak)
            out += "\r\n";
    }
    return out;
}

bool beginsWithT(std::string_view s) { return !s.empty() && s.front() == 'T'; }

}  // namespace

std::vector<std::string> excludedNames(std::string_view text) {
    std::vector<std::string> out;
    // Blank names are dropped and repeated ones are kept: "abc,,def" gives ABC and DEF.
    for (const std::string& part : split(text, ',')) {
        std::string name = upperTrim(part);
        if (!name.empty()) out.push_back(std::move(name));
    }
    return out;
}

ParsedFieldList parseFieldList(std::string_view text, const std::function<bool(std::string_view)>& isMember,
                               const std::function<std::string(std::string_view)>& expand) {
    ParsedFieldList out;
    std::string clean;
    clean.reserve(text.size());
    // Without this, lines ending in CR LF would leave a CR on their last field.
    for (char c : text)
        if (c != '\r') clean += c;
    for (const std::string& line : split(clean, '\n')) {
        if (line.empty()) continue;
        std::vector<std::string> f = split(line, '\t');
        // Columns 1 to 10 are read below without a further length check, so shorter lines must
        // stop here.
        if (f.size() < 10) continue;
        const std::string name = upperTrim(f[0]);
        if (!isMember(name)) {
            out.missing.push_back(name);
            continue;
        }
        if (!beginsWithT(f[8])) continue;
        Value row = Value::newArray(kRowWidth);
        Array& r = row.array();
        // Takes a 1-based column and answers null past the end of the line: with 12 fields, 12
        // points at the last one and 13 is null.
        const auto given = [&](int n) -> const std::string* {
            return static_cast<std::size_t>(n) <= f.size() ? &f[static_cast<std::size_t>(n - 1)] : nullptr;
        };
        std::string descri = f[1];
        if (expand && descri.find('{') != std::string::npos) descri = expand(descri);
        r.at(kRowName) = Value(name);
        r.at(kRowDescri) = Value(descri);
        r.at(kRowValue) = Value(backspaces(f[2], true));
        // Dereferences the column unchecked, which holds because it is used for columns 5 to 8. A
        // blank expression takes the default; any other is stored untrimmed.
        const auto expression = [&](int n, bool lineBreak, std::string_view otherwise) {
            std::string e = backspaces(*given(n), lineBreak);
            r.at(n) = Value(trimmed(e).empty() ? std::string(otherwise) : e);
        };
        expression(kRowWhen, true, ".T.");
        expression(kRowValid, true, ".T.");
        expression(kRowRefer, false, "\"\"");
        expression(kRowAction, false, ".T.");
        r.at(kRowShown) = Value(true);
        r.at(kRowPicture) = Value(trimmed(f[9]));
        if (const std::string* m = given(kRowMessage)) r.at(kRowMessage) = Value(*m);
        const std::string* err = given(kRowError);
        r.at(kRowError) = Value(err == nullptr || trimmed(*err).empty()
                                    ? std::string("Valor Incorrecto para: \r\n") + descri
                                    : descri + "\r\n" + *err);
        // Columns 15 and 20 are copied as text here and then replaced by logicals, so this loop
        // has to run before those two assignments.
        for (int n = 14; n <= kRowWidth; ++n)
            if (const std::string* v = given(n)) r.at(n) = Value(*v);
        if (const std::string* v = given(kRowCarry)) r.at(kRowCarry) = Value(beginsWithT(*v));
        const std::string* flag = given(kRowFlag);
        // A missing or empty flag counts as true, while a missing carry column leaves its slot
        // unset.
        r.at(kRowFlag) = Value(flag == nullptr || flag->empty() || beginsWithT(*flag));
        out.rows.push_back(row);
    }
    return out;
}

}  // namespace zx::forms
