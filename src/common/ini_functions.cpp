// GETINI under its script name.
#include "common/common_functions.h"
#include "common/ini_typed.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/registry.h"

namespace zx::common {

using xbase::Args;
using xbase::Value;

namespace {

// GETINI(cFile, cKey, [xDefault]): the key's value typed by the default.
// A file name or key that is not a text reads as a missing key.
void fnGetini(Args& a) {
    const bool named = a.isText(1) && a.isText(2);
    a.ret(getIni(a.vm(), named ? platform::resolvePath(a.text(1)) : std::filesystem::path(),
                 named ? a.text(2) : std::string_view(), a[3]));
}

}  // namespace

void registerIniFunctions(xbase::Registry& reg) { reg.add("GETINI", &fnGetini); }

}  // namespace zx::common
