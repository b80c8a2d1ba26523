// The printer functions of the common library under their script names.
#include "common/common_functions.h"
#include "common/messages_settings.h"
#include "common/printer_list.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"

namespace zx::common {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// AGETPRINTERS() -> {cName, ...}
void fnAgetprinters(Args& a) {
    auto names = Array::make();
    for (const PrinterInfo& p : printerSource()->printers()) names->push(Value(p.name));
    a.ret(Value(std::move(names)));
}

// WISPRINTER() -> whether a default printer exists
void fnWisprinter(Args& a) { a.ret(Value(defaultPrinter().has_value())); }

// ZXGETPRINTER() -> the default printer's name ("" when none); oZx:lIsPrint
// tells whether there is one.
void fnZxgetprinter(Args& a) {
    const auto printer = defaultPrinter();
    kit::ZxSettings(a.vm()).set("lIsPrint", Value(printer.has_value()));
    a.ret(Value(printer ? printer->name : std::string()));
}

// PRNGETPAPER([cPrinter]) -> {cConstant, nCode, cPaper}; {"", 0, ""} when
// the printer is unknown or its paper has no code.
void fnPrngetpaper(Args& a) {
    std::optional<PrinterInfo> printer;
    if (a.isText(1) && !a.text(1).empty()) {
        for (PrinterInfo& p : printerSource()->printers())
            if (p.name == a.text(1)) printer = std::move(p);
    } else {
        printer = defaultPrinter();
    }
    const auto paper = printer ? paperBySize(printer->paperWidthMm, printer->paperHeightMm) : std::nullopt;
    if (!paper) return a.ret(Value(Array::of({Value(""), Value::integer(0), Value("")})));
    a.ret(Value(Array::of({Value(paper->constant), Value::integer(paper->code), Value(paper->name)})));
}

}  // namespace

void registerPrinterFunctions(xbase::Registry& reg) {
    reg.add("AGETPRINTERS", &fnAgetprinters);
    reg.add("WISPRINTER", &fnWisprinter);
    reg.add("ZXGETPRINTER", &fnZxgetprinter);
    reg.add("PRNGETPAPER", &fnPrngetpaper);
}

}  // namespace zx::common
