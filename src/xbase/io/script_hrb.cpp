// pcode-module functions: nothing is loaded (the build with the modules
// linked in); running a module is reported once per module and runs
// nothing, so callers go on with their scripts.
#include "xbase/io/hrb_loader.h"
#include "xbase/io/script_functions.h"
#include "xbase/io/script_support.h"
#include "xbase/registry.h"

namespace zx::xbase::io {

namespace {

class HrbModuleHandle : public Handle {
public:
    explicit HrbModuleHandle(std::string file) : file(std::move(file)) {}
    std::string_view typeName() const noexcept override { return "HRB"; }
    std::string file;
};

std::string moduleNameOf(const Value& v) {
    if (v.isText()) return std::string(v.text());
    if (v.isPointer())
        if (auto* h = dynamic_cast<const HrbModuleHandle*>(&v.handle())) return h->file;
    return {};
}

// HRBLOAD(cModule) -> .T.   HRBRELEASE(xHandle) -> .T.
void fnHrbload(Args& a) { a.ret(Value::logical(processHrbLoader().load(a.text(1)))); }
void fnHrbrelease(Args& a) { a.ret(Value::logical(processHrbLoader().release(a.text(1)))); }

// HB_HRBLOAD([nOptions,] cFile) -> pModule (nothing loaded)
void fnHbHrbload(Args& a) {
    const int fileArg = a.isNumber(1) ? 2 : 1;
    std::string file(a.text(fileArg));
    processHrbLoader().load(file);
    a.ret(Value(Rc<Handle>(new HrbModuleHandle(std::move(file)))));
}

void fnHbHrbunload(Args& a) { a.ret(Value()); }

// HB_HRBRUN(cFile | pModule, ...) and HB_HRBDO(pModule, ...) -> NIL
void fnHbHrbrun(Args& a) {
    const int fileArg = a.isNumber(1) ? 2 : 1;
    processHrbLoader().run(moduleNameOf(a.arg(fileArg)));
    a.ret(Value());
}

// HB_HRBGETFUNSYM(pModule, cName) -> NIL (no function of a module exists)
void fnHbHrbgetfunsym(Args& a) { a.ret(Value()); }

}  // namespace

void registerHrbFunctions(Registry& reg) {
    reg.add("HRBLOAD", &fnHrbload);
    reg.add("HRBRELEASE", &fnHrbrelease);
    reg.add("HB_HRBLOAD", &fnHbHrbload);
    reg.add("HB_HRBUNLOAD", &fnHbHrbunload);
    reg.add("HB_HRBRUN", &fnHbHrbrun);
    reg.add("HB_HRBDO", &fnHbHrbrun);
    reg.add("HB_HRBGETFUNSYM", &fnHbHrbgetfunsym);
}

}  // namespace zx::xbase::io
