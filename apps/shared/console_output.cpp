/*
 * Writes script values to standard output and tracks in lineOpen whether the last line still needs
 * its newline. Both output functions update that flag, so finishConsoleOutput must come after the
 * last output.
 */
#include "shared/console_output.h"

#include <cstdio>
#include <string>

#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::programs {

namespace {

bool lineOpen = false;

std::string itemsText(xbase::Args& a) {
    std::string out;
    for (int i = 1; i <= a.count(); ++i) {
        if (i > 1) out += ' ';
        const xbase::Value text = a.vm().call("HB_VALTOSTR", {a.arg(i)});
        out += text.text();
    }
    return platform::cp1252ToUtf8(out);
}

void write(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

// ? ends the line in progress first, then writes its values on the new one.
void fnQOut(xbase::Args& a) {
    const std::string s = itemsText(a);
    write("\n" + s);
    // With empty text only the newline was written, so finishing adds no second one.
    lineOpen = !s.empty();
}

void fnQQOut(xbase::Args& a) {
    const std::string s = itemsText(a);
    write(s);
    // Empty text keeps the flag, since earlier output may have left the line open.
    if (!s.empty()) lineOpen = true;
}

}  // namespace

void registerConsoleOutput(xbase::Registry& reg) {
    reg.add("QOUT", &fnQOut);
    reg.add("QQOUT", &fnQQOut);
}

void finishConsoleOutput() {
    if (lineOpen) write("\n");
    lineOpen = false;
}

}  // namespace zx::programs
