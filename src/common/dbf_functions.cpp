// The common library's helpers over local tables under their script names.
#include <cstdlib>

#include "common/common_functions.h"
#include "platform/codec.h"
#include "xbase/code_page.h"
#include "xbase/date.h"
#include "xbase/number.h"
#include "xbase/settings.h"
#include "platform/text_helpers.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/rdd/dbf_cdx_driver.h"
#include "xbase/rdd/rdd_error.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::common {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

xbase::TableRuntime* tablesOf(xbase::Vm& vm) { return dynamic_cast<xbase::TableRuntime*>(&vm.fieldHook()); }

// ZXSELECT(cAlias) -> lSelected: the alias's area becomes the current one.
// An empty or non-text alias answers true and changes nothing.
void fnZxselect(Args& a) {
    if (!a.isText(1) || a.text(1).find_first_not_of(' ') == std::string_view::npos) return a.ret(Value(true));
    xbase::TableRuntime* tables = tablesOf(a.vm());
    const int area = tables ? tables->areas().areaOf(a.text(1)) : 0;
    if (area > 0) tables->areas().select(area);
    a.ret(Value(area > 0));
}

// DBFTOARRAY(cFile) -> {{xField, ...}, ...}: every record of a table, read
// through its own read-only opening (the work areas are not touched). An
// empty list when the table cannot be opened.
void fnDbftoarray(Args& a) {
    auto rows = Array::make();
    xbase::TableRuntime* tables = tablesOf(a.vm());
    if (!tables || !a.isText(1)) return a.ret(Value(std::move(rows)));
    std::string name(a.text(1));
    const std::size_t folderEnd = name.find_last_of("\\/:");
    if (name.find('.', folderEnd == std::string::npos ? 0 : folderEnd) == std::string::npos) name += ".DBF";
    try {
        xbase::rdd::OpenOptions options;
        options.shared = true;
        options.readOnly = true;
        auto table = xbase::rdd::DbfCdxDriver::open(tables->resolveFile(name), options,
                                                    tables->areas().settings(), nullptr, "DBFCDX", false);
        const int fields = table->fieldCount();
        for (table->goTop(); !table->eof(); table->skip(1)) {
            auto row = Array::make();
            for (int f = 1; f <= fields; ++f) row->push(tables->toValue(table->getField(f), table->fieldInfo(f)));
            rows->push(Value(std::move(row)));
        }
        table->close();
    } catch (const xbase::rdd::RddError&) {
        rows = Array::make();
    }
    a.ret(Value(std::move(rows)));
}

// CHECKFIELD(xValue, cType, [lNoOem]) -> the value as the field type takes
// it: texts from Windows-1252 to the OEM code page unless lNoOem; a text
// for a date field read in the current date format (or as YYYYMMDD); a text
// for a memo field trimmed; a text for a number its value; a text for a
// logical true for "T", ".T.", "S" and "Y".
void fnCheckfield(Args& a) { a.ret(checkField(a.vm(), a[1], a.text(2), a.logical(3, false))); }

}  // namespace

Value checkField(xbase::Vm& vm, const Value& value, std::string_view typeText, bool noOem) {
    Value v = value;
    if (v.isText() && !noOem) v = Value(xbase::ansiToOem(v.text()));
    const char type = static_cast<char>(platform::cp1252Upper(static_cast<unsigned char>(typeText.empty() ? 'C' : typeText[0])));
    switch (type) {
        case 'D':
            if (v.isText()) {
                const std::string_view t = platform::trimBoth(v.text());
                std::int32_t julian = 0;
                if (t.size() == 8 && t.find_first_not_of("0123456789") == std::string_view::npos)
                    julian = xbase::julianFromYmd(std::atoi(std::string(t.substr(0, 4)).c_str()),
                                                  std::atoi(std::string(t.substr(4, 2)).c_str()),
                                                  std::atoi(std::string(t.substr(6, 2)).c_str()));
                else
                    julian = xbase::parseDate(t, vm.settings().get(xbase::setid::DateFormat).text(),
                                              static_cast<int>(vm.settings().get(xbase::setid::Epoch).int64()));
                v = Value::date(julian);
            } else if (!v.isDate()) {
                v = Value::emptyDate();
            }
            break;
        case 'M':
            if (v.isText()) v = Value(std::string(platform::trimBoth(v.text())));
            break;
        case 'N':
            if (v.isText()) v = Value::numberDec(std::strtod(std::string(platform::trimBoth(v.text())).c_str(), nullptr), 2);
            else if (!v.isNumber()) v = Value::integer(0);
            break;
        case 'L':
            if (v.isText()) {
                const std::string t = platform::cp1252Upper(platform::trimBoth(v.text()));
                v = Value(t == "T" || t == ".T." || t == "S" || t == "Y");
            } else if (v.isNumber()) {
                v = Value(v.num() != 0);
            } else if (!v.isLogical()) {
                v = Value(false);
            }
            break;
        default:
            if (v.isNumber()) v = Value(std::string(platform::trimBoth(xbase::numberText(v))));
            else if (v.isDate()) v = Value(xbase::dateToDtos(v.julian()));
            else if (v.isLogical()) v = Value(v.logical() ? "T" : "F");
            else if (!v.isText()) v = Value("");
            break;
    }
    return v;
}

void registerDbfFunctions(xbase::Registry& reg) {
    reg.add("ZXSELECT", &fnZxselect);
    reg.add("DBFTOARRAY", &fnDbftoarray);
    reg.add("CHECKFIELD", &fnCheckfield);
}

}  // namespace zx::common
