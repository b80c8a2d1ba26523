#include "xbase/io/process_runner.h"

#include "platform/codec.h"
#include "platform/path.h"

namespace zx::xbase::io {

using namespace zx::platform::literals;

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\\') {
            std::size_t n = 0;
            while (i < line.size() && line[i] == '\\') {
                ++n;
                ++i;
            }
            inArg = true;
            if (i < line.size() && line[i] == '"') {
                current.append(n / 2, '\\');
                if (n % 2 == 1) {
                    current += '"';
                    ++i;
                }
                // An even count leaves the quote to the code below.
            } else {
                current.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            inArg = true;
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                current += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) {
                args.push_back(std::move(current));
                current.clear();
                inArg = false;
            }
            ++i;
            continue;
        }
        current += c;
        inArg = true;
        ++i;
    }
    if (inArg) args.push_back(std::move(current));
    return args;
}

std::vector<std::string> programArguments(std::vector<std::string> argv) {
    if (argv.empty()) return argv;
    if (argv[0].find_first_of("\\/:") != std::string::npos)
        argv[0] = platform::resolvePath(argv[0]).string();
    else
        argv[0] = platform::cp1252ToUtf8(argv[0]);
    for (std::size_t i = 1; i < argv.size(); ++i) argv[i] = platform::cp1252ToUtf8(argv[i]);
    return argv;
}

int runAndWait(const std::vector<std::string>& argv, const platform::ProcessOptions& options) {
    if (argv.empty()) throw platform::ProcessError(std::string("No se indicó el programa a ejecutar"_w));
    return platform::runProcess(programArguments(argv), options);
}

long runDetached(const std::vector<std::string>& argv, const platform::ProcessOptions& options) {
    if (argv.empty()) throw platform::ProcessError(std::string("No se indicó el programa a ejecutar"_w));
    return platform::startProcess(programArguments(argv), options);
}

}  // namespace zx::xbase::io
