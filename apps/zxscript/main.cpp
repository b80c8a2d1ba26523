// zxscript: compiles a script program and runs one of its functions.
//
//   zxscript [options] PROGRAM.SCR [ARG ...]
//
//   -f NAME   run the function NAME (default: the program's first function)
//   -I DIR    an include folder (may be repeated; default: the INCLUDE
//             variable, else the program's folder)
//   -n        compile without the preprocessor
//   -c        compile only (check the program), run nothing
//   -o FILE   also write the compiled program (.KWS) to FILE
//   -x        with -o, also write its compressed form (.kwsx) beside it
//   -k        PROGRAM is a compiled program (.KWS or .KWSX) to load; a
//             .kwsx is read where it is named (the compiled-file functions
//             look for bare names in the scripts' folder DARURAV)
//   -r        print the function's result
//   -s        make the settings object oZx first, as the main program does
//             before it runs anything (so scripts run as they do there)
//
// Every area's functions and classes are registered (shared/program_setup.h).
// The arguments reach the function as texts. ? and ?? print to standard
// output; compile and run-time error reports go to standard error. The exit
// code is 0, 1 for a compile (or load) error, 3 for a run-time error and 2
// for a bad command line. Source files are Windows-1252 (UTF-8 sources are
// recognised and converted); output is UTF-8.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "shared/console_output.h"
#include "platform/codec.h"
#include "platform/text_file.h"
#include "script/error_report.h"
#include "script/script_engine.h"
#include "shared/program_setup.h"
#include "shell/settings_defaults.h"
#include "xbase/io/zlib_codec.h"
#include "xbase/runtime.h"

namespace {

using zx::xbase::Value;

struct Options {
    std::string function;
    std::vector<std::string> includes;
    bool preprocess = true;
    bool compileOnly = false;
    std::string output;
    bool compress = false;
    bool compiled = false;
    bool printResult = false;
    bool settings = false;
    std::string program;
    std::vector<std::string> args;
};

int usage() {
    std::fputs("uso: zxscript [-f FUNCION] [-I CARPETA]... [-n] [-c] [-o ARCHIVO.KWS [-x]] [-k] [-r] [-s] "
               "PROGRAMA [ARGUMENTO ...]\n",
               stderr);
    return 2;
}

// Whether the bytes are UTF-8 holding at least one multi-byte character.
bool looksUtf8(std::string_view s) {
    bool multi = false;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || c < 0xC2) return false;
        for (int k = 1; k <= extra; ++k)
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += static_cast<std::size_t>(extra) + 1;
        multi = true;
    }
    return multi;
}

void printError(const std::string& text) {
    const std::string utf8 = zx::platform::cp1252ToUtf8(text) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

// The path the compiled-file functions are given for a file this tool names:
// a bare name gets the current folder, since those functions take a bare
// name for one in the scripts' folder.
std::string namedHere(const std::string& path) {
    if (path.find_first_of("/\\") != std::string::npos) return path;
    return "./" + path;
}

bool isCompressedProgram(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".kwsx";
}

// The compiled text of a .kwsx file (its zlib stream and a closing 'x').
std::optional<std::string> compressedProgramText(const std::filesystem::path& path) {
    std::string data;
    try {
        data = zx::platform::readFile(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (data.empty()) return std::nullopt;
    data.pop_back();
    return zx::xbase::io::tryInflateZlib(data, zx::xbase::io::kScriptInflateLimit);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.empty() || a[0] != '-' || a == "-") break;
        if (a == "-f" && i + 1 < argc) o.function = argv[++i];
        else if (a == "-I" && i + 1 < argc) o.includes.push_back(argv[++i]);
        else if (a == "-n") o.preprocess = false;
        else if (a == "-c") o.compileOnly = true;
        else if (a == "-o" && i + 1 < argc) o.output = argv[++i];
        else if (a == "-x") o.compress = true;
        else if (a == "-k") o.compiled = true;
        else if (a == "-r") o.printResult = true;
        else if (a == "-s") o.settings = true;
        else return usage();
    }
    if (i >= argc) return usage();
    o.program = argv[i++];
    for (; i < argc; ++i) o.args.push_back(zx::platform::utf8ToCp1252(argv[i]));

    const auto app = zx::programs::makeApplication(argv[0]);  // windows scripts may open
    zx::xbase::Vm vm;
    zx::programs::ProgramRuntime runtime(vm);  // every area's functions and classes
    zx::programs::registerConsoleOutput(vm.registry());
    if (o.settings) {
        zx::shell::SettingsStart start;
        start.programFile = std::filesystem::absolute(argv[0]);
        zx::shell::createSettingsObject(vm, start);
    }

    const std::filesystem::path path(o.program);
    const std::string name = zx::platform::cp1252Upper(zx::platform::utf8ToCp1252(path.stem().string()));
    zx::script::ScriptProgram prog(vm, name);

    if (o.compiled) {
        std::string compiled = zx::platform::utf8ToCp1252(o.program);
        std::error_code ec;
        if (isCompressedProgram(path) && std::filesystem::is_regular_file(path, ec)) {
            const std::optional<std::string> text = compressedProgramText(path);
            if (!text) {
                printError("Programa " + compiled + " no Compatible");
                return 1;
            }
            compiled = *text;
        }
        if (!prog.load(compiled, false)) {
            printError(prog.error());
            return 1;
        }
    } else {
        std::string source;
        try {
            source = zx::platform::readFile(path);
        } catch (const std::exception& e) {
            printError(e.what());
            return 1;
        }
        if (looksUtf8(source)) source = zx::platform::utf8ToCp1252(source);
        if (!o.includes.empty()) {
            std::string flags = "/i";
            for (std::size_t k = 0; k < o.includes.size(); ++k) {
                if (k) flags += ";";
                flags += zx::platform::utf8ToCp1252(o.includes[k]);
            }
            prog.setFlags(flags);
        }
        prog.setPreprocess(o.preprocess);
        if (!prog.compile(source)) {
            printError(prog.getError());
            return 1;
        }
    }

    if (!o.output.empty()) {
        const std::string out = zx::platform::utf8ToCp1252(o.output);
        if (!prog.save(out)) {
            printError("No se pudo escribir " + out);
            return 1;
        }
        if (o.compress && !zx::script::compressCompiledScript(vm, namedHere(out))) {
            printError("No se pudo comprimir " + out);
            return 1;
        }
    }
    if (o.compileOnly) return 0;

    std::vector<Value> args;
    args.reserve(o.args.size());
    for (const std::string& a : o.args) args.emplace_back(a);
    Value result;
    try {
        result = prog.run(zx::platform::utf8ToCp1252(o.function), args);
    } catch (const zx::xbase::ErrorSignal& e) {
        zx::programs::finishConsoleOutput();
        printError(zx::xbase::ErrorView(e.error()).summary());
        return 3;
    } catch (const zx::xbase::BreakSignal&) {
        zx::programs::finishConsoleOutput();
        printError("BREAK");
        return 3;
    }
    zx::programs::finishConsoleOutput();
    if (!prog.error().empty()) {
        prog.report();
        return 3;
    }
    if (o.printResult) {
        const Value text = vm.call("HB_VALTOSTR", {result});
        const std::string utf8 = zx::platform::cp1252ToUtf8(text.text()) + "\n";
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    }
    return 0;
}
