// COPYTODBF: a cursor's rows written to a DBF file through the program's
// own table engine. The file is made whole under a temporary name beside
// the target and put in its place at the end, so a failed copy leaves the
// old file as it was; a file a work area of the program holds open is in
// use and is not touched.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include "table/sql_conditions.h"
#include "table/table_classes.h"
#include "table/table_state.h"

#include "common/common_functions.h"
#include "db/class_support.h"
#include "db/data_dictionary.h"
#include "kit/prompter.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/rdd/dbf_cdx_driver.h"
#include "xbase/rdd/file_names.h"
#include "xbase/rdd/rdd_error.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Value;
namespace fs = std::filesystem;
namespace rdd = xbase::rdd;

namespace {

xbase::TableRuntime* tablesOf(xbase::Vm& vm) { return dynamic_cast<xbase::TableRuntime*>(&vm.fieldHook()); }

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) ||
           platform::cp1252Upper(a.lexically_normal().string()) == platform::cp1252Upper(b.lexically_normal().string());
}

// Whether a work area of the program has the file open.
bool openInArea(xbase::TableRuntime& tables, const fs::path& file) {
    for (int area = 1; area <= rdd::WorkAreas::kMaxAreas; ++area)
        if (tables.areas().used(area))
            if (const auto* d = dynamic_cast<const rdd::DbfCdxDriver*>(tables.areas().driver(area)); d && sameFile(d->path(), file))
                return true;
    return false;
}

// The DBF field of a cursor field: names cut to ten characters, lengths
// the engine takes.
rdd::FieldSpec fieldSpecOf(const FieldInfo& f) {
    rdd::FieldSpec s;
    s.name = f.name.substr(0, 10);
    switch (f.type) {
        case 'N':
            s.type = 'N';
            s.length = f.length == 0 ? 10 : static_cast<int>(std::min<std::uint32_t>(f.length, 20));
            s.decimals = std::min(f.decimals, std::max(s.length - 2, 0));
            break;
        case 'D': s.type = 'D', s.length = 8; break;
        case 'L': s.type = 'L', s.length = 1; break;
        case 'M': s.type = 'M', s.length = 10; break;
        default: s.type = 'C', s.length = static_cast<int>(std::clamp<std::uint32_t>(f.length, 1, 254)); break;
    }
    return s;
}

// The option text a coded value begins (the dictionary's field options);
// the value itself when none.
Value optionText(const std::vector<std::string>& titles, const Value& v) {
    if (!v.isText()) return v;
    const std::string wanted = platform::cp1252Upper(std::string(trimBlanksOf(v.text())));
    if (wanted.empty()) return v;
    for (const std::string& t : titles)
        if (platform::cp1252Upper(t.substr(0, wanted.size())) == wanted) return Value(std::string(trimBlanksOf(t)));
    return v;
}

// COPYTODBF (cursor, file, meter, driver, OEM flag, option-text flag).
void fnCopyToDbf(Args& a) {
    xbase::Vm& vm = a.vm();
    CursorHandle* h = cursorHandleOf(a[1]);
    xbase::TableRuntime* tables = tablesOf(vm);
    if (h == nullptr || tables == nullptr || !a.isText(2) || trimBlanksOf(a.text(2)).empty()) return a.ret(Value(false));
    std::string name(trimBlanksOf(a.text(2)));
    const std::size_t folderEnd = name.find_last_of("\\/:");
    if (name.find('.', folderEnd == std::string::npos ? 0 : folderEnd) == std::string::npos) name += ".DBF";
    const fs::path target = tables->resolveFile(name);
    const bool toOem = a.logical(5, true);
    const ResultBuffer& rows = h->cursor.rows();

    // The structure, coded columns widened to their option texts.
    std::vector<std::vector<std::string>> titles(rows.fieldCount());
    rdd::Structure structure;
    const std::string table(db::memberOf(vm, a[1], "cTable").text());
    for (std::size_t f = 0; f < rows.fieldCount(); ++f) {
        rdd::FieldSpec field = fieldSpecOf(rows.fields()[f]);
        if (a.logical(6) && rows.fields()[f].type == 'C') {
            titles[f] = db::DataDictionary::of(vm).options(table, rows.fields()[f].name);
            for (const std::string& t : titles[f])
                field.length = std::max(field.length, static_cast<int>(std::min<std::size_t>(trimBlanksOf(t).size(), 254)));
        }
        structure.push_back(field);
    }

    if (openInArea(*tables, target)) {
        kit::prompter().alert("Fichero " + target.string() + std::string(" está en Uso"_w));
        return a.ret(Value(false));
    }
    std::error_code ec;
    fs::remove(rdd::companionFile(target, ".cdx"), ec);
    fs::remove(fs::path(target).replace_extension(".CDX"), ec);
    fs::path temp = target;
    temp.replace_filename("~" + target.stem().string() + "-" + std::to_string(::getpid()) + ".dbf");
    const fs::path tempMemo = rdd::companionFile(temp, ".fpt");
    const Value meter = a[3];
    try {
        rdd::DbfCdxDriver::create(temp, structure);
        rdd::OpenOptions options;
        options.shared = false;
        auto out = rdd::DbfCdxDriver::open(temp, options, tables->areas().settings(), nullptr, "DBFCDX", false);
        for (std::size_t r = 0; r < rows.rowCount(); ++r) {
            out->append(false);
            for (std::size_t f = 0; f < rows.fieldCount(); ++f) {
                Value v = rows.cell(r, f);
                if (!titles[f].empty()) v = optionText(titles[f], v);
                const std::string type(1, structure[f].type);
                out->putField(static_cast<int>(f) + 1, xbase::TableRuntime::fromValue(common::checkField(vm, v, type, !toOem)));
            }
            if (meter.isObject()) vm.send(meter, "Set", {Value::integer(static_cast<std::int64_t>(r + 1))});
        }
        out->close();
    } catch (const rdd::RddError& e) {
        fs::remove(temp, ec);
        fs::remove(tempMemo, ec);
        kit::prompter().alert("Fichero " + target.string() + "\r\n" + e.what(), "COPYTODBF");
        return a.ret(Value(false));
    }
    fs::rename(temp, target, ec);
    if (!ec && fs::exists(tempMemo)) fs::rename(tempMemo, rdd::companionFile(target, ".fpt"), ec);
    if (ec) {
        fs::remove(temp, ec);
        fs::remove(tempMemo, ec);
        kit::prompter().alert("Fichero " + target.string() + std::string(" está en Uso"_w));
        return a.ret(Value(false));
    }
    a.ret(Value(true));
}

}  // namespace

void registerCopyToDbf(xbase::Registry& reg) { reg.add("COPYTODBF", &fnCopyToDbf); }

}  // namespace zx::table
