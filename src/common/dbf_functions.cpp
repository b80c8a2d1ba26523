// The common library's helpers over local tables under their script names.
#include "common/common_functions.h"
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

}  // namespace

void registerDbfFunctions(xbase::Registry& reg) {
    reg.add("ZXSELECT", &fnZxselect);
    reg.add("DBFTOARRAY", &fnDbftoarray);
}

}  // namespace zx::common
