// Running programs from scripts: HB_PROCESSRUN and the RUN command (__RUN),
// by argument list and never through a shell.
#include <unistd.h>

#include <filesystem>
#include <random>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "xbase/io/process_runner.h"
#include "xbase/io/script_functions.h"
#include "xbase/io/script_support.h"
#include "xbase/registry.h"

namespace zx::xbase::io {

using namespace zx::platform::literals;

namespace {

namespace fs = std::filesystem;

// A file name for captured error output, removed when the guard goes.
struct TempCapture {
    fs::path path;
    TempCapture() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("zxrun." + std::to_string(::getpid()) + "." + std::to_string(rd()));
    }
    ~TempCapture() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

// HB_PROCESSRUN(cCommand, [cStdIn], [@cStdOut], [@cStdErr], [lDetach])
// -> nExitCode (-1 when the program cannot be started). Output passed by
// reference is captured; input text is not supported.
void fnHbProcessrun(Args& a) {
    if (!a.isText(1)) return a.argError(3012);
    if (a.isText(2) && !a.text(2).empty())
        return a.raiseError(gen::Unsupported, 3018, std::string("Entrada estándar para el programa no soportada"_w));
    const auto argv = programArguments(splitCommandLine(a.text(1)));
    if (argv.empty()) return a.ret(Value::integer(-1));
    try {
        if (a.logical(5, false)) {
            platform::startProcess(argv);
            return a.ret(Value::integer(0));
        }
        platform::ProcessOptions options;
        TempCapture errors;
        if (a.isRef(4)) options.stderrFile = errors.path;
        int code = 0;
        if (a.isRef(3)) {
            auto out = platform::runProcessCapture(argv, options);
            a.setRef(3, Value::text(out.out));
            code = out.exitCode;
        } else {
            code = platform::runProcess(argv, options);
        }
        if (a.isRef(4)) {
            std::string err;
            try {
                err = platform::readFile(errors.path);
            } catch (const platform::IoError&) {
            }
            a.setRef(4, Value::text(err));
        }
        a.ret(Value::integer(code));
    } catch (const platform::ProcessError&) {
        a.ret(Value::integer(-1));
    }
}

// __RUN(cCommand): the RUN command; waits for the program.
void fnRun(Args& a) {
    if (!a.isText(1)) return a.ret(Value());
    try {
        runAndWait(splitCommandLine(a.text(1)));
    } catch (const platform::ProcessError& e) {
        a.raiseError(gen::Open, 3019, e.what());
        return;
    }
    a.ret(Value());
}

}  // namespace

void registerProcessFunctions(Registry& reg) {
    reg.add("HB_PROCESSRUN", &fnHbProcessrun);
    reg.add("__RUN", &fnRun);
}

}  // namespace zx::xbase::io
