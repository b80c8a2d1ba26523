// Text functions under their script names: the list splitter (_VECTOR,
// STRTOARRAY), line reading on file handles (SFREADLINE, FMOVE2NEXT) and the
// small text helpers scripts call.
#include <algorithm>
#include <string>

#include "common/common_functions.h"
#include "common/messages_text.h"
#include "common/text_split.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/character_class.h"
#include "xbase/io/file_table.h"
#include "xbase/number.h"
#include "xbase/operators.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"

namespace zx::common {

using xbase::Args;
using xbase::Array;
using platform::trimBoth;
using xbase::Value;

namespace {

constexpr int kTextArg = 4010;
constexpr std::size_t kBlock = 100;  // files are read in blocks of this size

Value fieldList(std::string_view text, std::string_view separator) {
    const std::vector<std::string_view> fields = vectorFields(text, separator);
    auto list = Array::make(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) list->at(i + 1) = Value(fields[i]);
    return Value(list);
}

std::string_view separatorArg(const Args& a, int n) { return a.isText(n) ? a.text(n) : std::string_view(","); }

// _VECTOR(cText, [cSeparator]): the fields; a list comes back unchanged.
void fnVector(Args& a) {
    if (a.isArray(1)) return a.ret(a[1]);
    if (!a.isText(1)) return a.argError(kTextArg);
    a.ret(fieldList(a.text(1), separatorArg(a, 2)));
}

// STRTOARRAY(cText, [cSeparator]): as _VECTOR; with the separator CR LF the
// line ends become commas and the text is split at commas.
void fnStrtoarray(Args& a) {
    if (a.isArray(1)) return a.ret(a[1]);
    if (!a.isText(1)) return a.argError(kTextArg);
    const std::string_view separator = separatorArg(a, 2);
    if (separator != "\r\n") return a.ret(fieldList(a.text(1), separator));
    const std::string_view source = a.text(1);
    std::string text;
    text.reserve(source.size());
    std::size_t start = 0;
    for (std::size_t p; (p = source.find("\r\n", start)) != std::string_view::npos; start = p + 2) {
        text.append(source, start, p - start);
        text += ',';
    }
    text.append(source, start);
    a.ret(fieldList(text, ","));
}

int handleArg(const Args& a) { return static_cast<int>(a.integer(1, xbase::io::kBadHandle)); }

// SFREADLINE(nHandle): the text up to the next CR (or to the end); the file
// position stays where it was.
void fnSfreadline(Args& a) {
    if (!a.isNumber(1)) return a.argError(kTextArg);
    auto& files = xbase::io::processFileTable();
    const int h = handleArg(a);
    if (!files.isOpen(h)) return a.ret(Value(""));
    const std::int64_t start = files.seek(h, 0, xbase::io::kFsRelative);
    std::string line;
    for (;;) {
        const std::string chunk = files.read(h, kBlock);
        const std::size_t cr = chunk.find('\r');
        line.append(chunk, 0, cr == std::string::npos ? chunk.size() : cr);
        if (cr != std::string::npos || chunk.size() < kBlock) break;
    }
    files.seek(h, start, xbase::io::kFsSet);
    a.ret(Value(line));
}

// FMOVE2NEXT(nHandle): the position just after the next LF and .T.; .F. and
// the position unchanged when no LF follows.
void fnFmove2next(Args& a) {
    if (!a.isNumber(1)) return a.argError(kTextArg);
    auto& files = xbase::io::processFileTable();
    const int h = handleArg(a);
    if (!files.isOpen(h)) return a.ret(Value(false));
    const std::int64_t start = files.seek(h, 0, xbase::io::kFsRelative);
    std::int64_t at = start;
    for (;;) {
        const std::string chunk = files.read(h, kBlock);
        const std::size_t lf = chunk.find('\n');
        if (lf != std::string::npos) {
            files.seek(h, at + static_cast<std::int64_t>(lf) + 1, xbase::io::kFsSet);
            return a.ret(Value(true));
        }
        at += static_cast<std::int64_t>(chunk.size());
        if (chunk.size() < kBlock) break;
    }
    files.seek(h, start, xbase::io::kFsSet);
    a.ret(Value(false));
}

// ISALLDIGIT(cText): the trimmed text begins with a digit and holds nothing else.
void fnIsalldigit(Args& a) {
    const std::string_view s = trimBoth(a.text(1));
    a.ret(Value(!s.empty() && xbase::isAllDigits(s)));
}

// ALLDIGIT(cText): every character of the trimmed text is a digit (.T. for "").
void fnAlldigit(Args& a) { a.ret(Value(a.isText(1) && xbase::isAllDigits(trimBoth(a.text(1))))); }

// ZXALLTRIM(xValue): "" for an empty value, else ALLTRIM.
void fnZxalltrim(Args& a) {
    if (isEmptyValue(a[1])) return a.ret(Value(""));
    if (!a.isText(1)) return a.argError(kTextArg);
    a.ret(Value(trimBoth(a.text(1))));
}

// ZXCONCAT(cText, [cSeparator], cAddition): the addition joined to the text.
void fnZxconcat(Args& a) {
    if ((a.has(1) && !a.isText(1)) || (a.has(2) && !a.isText(2))) return a.argError(kTextArg);
    const Value& addition = a[3];
    if (isEmptyValue(addition)) return a.ret(a.has(1) ? a[1] : Value(""));
    if (!addition.isText()) return a.argError(kTextArg);
    std::string out(a.text(1));
    if (!isEmptyValue(a[1])) out += a.isText(2) ? a.text(2) : std::string_view("\r\n");
    out += addition.text();
    a.ret(Value(out));
}

// MAXCHAR(a, b) and MINCHAR(a, b): the larger or smaller by the language's `>` and `<`.
void fnMaxchar(Args& a) { a.ret(xbase::opGreater(a.vm(), a[1], a[2]) ? a[1] : a[2]); }
void fnMinchar(Args& a) { a.ret(xbase::opLess(a.vm(), a[1], a[2]) ? a[1] : a[2]); }

// GETNUMREL(n, nTotal): "03/12", both as wide as the total's digits.
void fnGetnumrel(Args& a) {
    if (!a.isNumber(1) || !a.isNumber(2)) return a.argError(kTextArg);
    const double total = a.num(2);
    const int width = static_cast<int>(std::string(trimBoth(xbase::formatNumber(total, 20, 0))).size());
    a.ret(Value(xbase::zeroFill(xbase::formatNumber(a.num(1), width, 0)) + "/" +
                xbase::zeroFill(xbase::formatNumber(total, width, 0))));
}

// CONV_AND(cText): the text unchanged (a hook for macro texts).
void fnConvAnd(Args& a) { a.ret(a[1]); }

}  // namespace

void registerTextFunctions(xbase::Registry& reg) {
    reg.add("_VECTOR", &fnVector);
    reg.add("STRTOARRAY", &fnStrtoarray);
    reg.add("SFREADLINE", &fnSfreadline);
    reg.add("FMOVE2NEXT", &fnFmove2next);
    reg.add("ISALLDIGIT", &fnIsalldigit);
    reg.add("ALLDIGIT", &fnAlldigit);
    reg.add("ZXALLTRIM", &fnZxalltrim);
    reg.add("ZXCONCAT", &fnZxconcat);
    reg.add("MAXCHAR", &fnMaxchar);
    reg.add("MINCHAR", &fnMinchar);
    reg.add("GETNUMREL", &fnGetnumrel);
    reg.add("CONV_AND", &fnConvAnd);
}

}  // namespace zx::common
