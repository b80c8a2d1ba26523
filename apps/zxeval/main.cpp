// zxeval: evaluates xBase expressions and prints each value on one line.
//
//   zxeval -e EXPR [-e EXPR ...]   the expressions given
//   zxeval -f FILE                 one expression per line of FILE
//   zxeval                         one expression per line of standard input
//
// Every area's functions and classes are registered (shared/program_setup.h).
// Memory variables persist from one expression to the next. Each result is
// printed as the value's type letter, a TAB and its text; an error as "E",
// a TAB, and genCode|subCode|description|operation. Input and output are
// UTF-8; inside, texts are Windows-1252. Start state: SET DATE dd/mm/yyyy
// with CENTURY ON, EXACT OFF, DECIMALS 2.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "shared/program_setup.h"
#include "value_text.h"
#include "xbase/runtime.h"

namespace {

using namespace zx::xbase;

void evaluate(Vm& vm, const std::string& utf8Line) {
    std::string line = zx::platform::utf8ToCp1252(utf8Line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) return;
    std::string out;
    try {
        out = zx::zxeval::renderValue(vm.evalMacro(line));
    } catch (const ErrorSignal& e) {
        out = zx::zxeval::renderError(e.error());
    } catch (const BreakSignal& b) {
        out = zx::zxeval::renderError(b.value());
    } catch (const std::exception& e) {
        out = std::string("E\t0|0|") + e.what() + "|";
    }
    std::string utf8 = zx::platform::cp1252ToUtf8(out);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs("uso: zxeval [-e EXPR]... | -f ARCHIVO | < expresiones\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> expressions;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-e" && i + 1 < argc) expressions.push_back(argv[++i]);
        else if (a == "-f" && i + 1 < argc) file = argv[++i];
        else return usage();
    }
    const auto app = zx::programs::makeApplication(argv[0]);  // windows expressions may open
    Vm vm;
    zx::programs::ProgramRuntime runtime(vm);
    if (!expressions.empty()) {
        for (const std::string& e : expressions) evaluate(vm, e);
        return 0;
    }
    std::string line;
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "zxeval: no se puede abrir %s\n", file.c_str());
            return 2;
        }
        while (std::getline(in, line)) evaluate(vm, line);
        return 0;
    }
    while (std::getline(std::cin, line)) evaluate(vm, line);
    return 0;
}
