#include "common/messages_translation.h"

#include <cmath>

#include "kit/zx_settings.h"
#include "common/messages_text.h"
#include "common/text_split.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/number.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Array;
using xbase::Value;

namespace {

constexpr std::string_view kDefaultText = "Advertencia";
constexpr std::string_view kDefaultModule = "ZXWIN";
constexpr std::string_view kSpanish = "ESP";

// The translation of `number` from the loaded lines, or NIL when the lines
// have none. A line with fewer than three fields has no translation.
Value lookUp(const Value& table, double number) {
    for (const Value& line : table.array().items()) {
        if (!line.isArray() || line.array().empty()) continue;
        const Value& key = line.array().at(1);
        if (!key.isNumber() || key.num() != number) continue;
        if (line.array().size() < 3) return Value();
        return line.array().at(3);
    }
    return Value();
}

void fnMi(xbase::Args& a) { a.ret(mi(a.vm(), a[1], a[2], a[3])); }

}  // namespace

Value readTranslationFile(const std::filesystem::path& file) {
    auto table = Array::make();
    std::string text;
    try {
        text = platform::readFile(file);
    } catch (const platform::IoError&) {
        return Value(table);
    }
    for (const std::string& line : platform::splitLines(text)) {
        if (line.empty() || line.starts_with("//")) continue;
        const std::vector<std::string_view> fields = vectorFields(line, ",");
        if (fields.empty()) continue;
        auto entry = Array::make();
        const xbase::ParsedNumber n = xbase::parseNumber(fields.front());
        entry->push(n.isInteger && std::abs(n.value) < 1e15 ? Value::integer(static_cast<std::int64_t>(n.value))
                                                             : Value::numberDec(n.value, n.decimals));
        for (std::size_t i = 1; i < fields.size(); ++i) entry->push(Value(fields[i]));
        table->push(Value(entry));
    }
    return Value(table);
}

Value mi(xbase::Vm& vm, const Value& textArg, const Value& numberArg, const Value& moduleArg) {
    const Value text = textArg.isNil() ? Value(kDefaultText) : textArg;
    Value table = kit::ZxSettings(vm).get("aTranslBin");
    if (table.isNil()) {
        table = Value(Array::make());
        kit::ZxSettings(vm).set("aTranslBin", table);
    }
    const std::string language = kit::ZxSettings(vm).text("cLanguage", kSpanish);

    if (isEmptyValue(numberArg) || language.starts_with(kSpanish)) return text;

    if (!table.isArray() || table.array().empty()) {
        table = readTranslationFile(platform::resolvePath("BIN\\" + language + "\\TRANSLATOR.TXT"));
        kit::ZxSettings(vm).set("aTranslBin", table);
    }

    Value result;
    if (numberArg.isNumber()) result = lookUp(table, numberArg.num());
    if (result.isNil()) {
        const std::string module = moduleArg.isNil() ? kit::ZxSettings(vm).text("cIdTras", kDefaultModule) : valueText(vm, moduleArg);
        const std::string number = numberArg.isNumber() ? lstrText(numberArg.num()) : valueText(vm, numberArg);
        std::string marked = text.isText() ? std::string(text.text()) : valueText(vm, text);
        marked += " [" + module + "/" + number + "]";
        result = Value(marked);
    }
    // The translation is used as it stands; anything else becomes text.
    return result.isText() ? result : Value(valueText(vm, result));
}

std::string mi(xbase::Vm& vm, std::string_view text, int number) {
    const Value v = mi(vm, Value(text), Value(number), Value());
    return v.isText() ? std::string(v.text()) : std::string(text);
}

void registerMessagesTranslation(xbase::Registry& reg) { reg.add("MI", &fnMi); }

}  // namespace zx::common
