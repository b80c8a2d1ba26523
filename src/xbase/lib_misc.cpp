// Environment functions: INKEY GETENV NETNAME OS VERSION HB_OSNEWLINE HB_EOL.
//
// There is no console keyboard: INKEY answers 0 at once. The line end is
// CR LF, the one the product's texts and files use. Texts from the system
// (environment, host name) arrive as UTF-8 and are converted to
// Windows-1252.
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/registry.h"
#include "xbase/value.h"

namespace zx::xbase {

namespace {

void fnInkey(Args& a) { a.ret(Value::integer(0)); }

// GETENV(name, [default]): the variable's value, or the default ("").
void fnGetenv(Args& a) {
    const char* value = nullptr;
    if (a.isText(1) && !a.text(1).empty()) value = std::getenv(std::string(a.text(1)).c_str());
    if (value) return a.ret(Value(platform::utf8ToCp1252(value)));
    a.ret(a.isText(2) ? a[2] : Value(""));
}

void fnNetname(Args& a) {
    char host[256] = {0};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    a.ret(Value(platform::utf8ToCp1252(host)));
}

void fnOs(Args& a) {
    struct utsname u {};
    if (uname(&u) != 0) return a.ret(Value("Linux"));
    a.ret(Value(platform::utf8ToCp1252(std::string(u.sysname) + " " + u.release)));
}

void fnVersion(Args& a) { a.ret(Value("Zentrix xBase 1.0")); }

void fnNewLine(Args& a) { a.ret(Value("\r\n")); }

}  // namespace

void registerLibMisc(Registry& reg) {
    reg.add("INKEY", &fnInkey);
    reg.add("GETENV", &fnGetenv);
    reg.add("GETE", &fnGetenv);
    reg.add("NETNAME", &fnNetname);
    reg.add("OS", &fnOs);
    reg.add("VERSION", &fnVersion);
    reg.add("HB_OSNEWLINE", &fnNewLine);
    reg.add("HB_EOL", &fnNewLine);
}

}  // namespace zx::xbase
