// SAVE TO / RESTORE FROM: __MVSAVE(cFile, cMask, lInclude) and
// __MVRESTORE(cFile, lAdditive) over memory_file.h. Both answer .T. when
// done; a failure raises an error (a file that cannot be written or read
// may be retried; a text too long, a truncated or damaged file may only be
// given up) and answers .F. when the handler gives up.
#include <string>

#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/error.h"
#include "xbase/memory_file.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::xbase {

namespace {

constexpr int kSaveFailed = 2006;
constexpr int kRestoreFailed = 2005;

ErrorSpec fileErrorSpec(const MemoryFileError& e, std::string_view operation, int subCode,
                        const std::filesystem::path& file) {
    ErrorSpec desc;
    switch (e.kind) {
        case MemoryFileError::Kind::Write: desc.genCode = gen::Create; break;
        case MemoryFileError::Kind::Open: desc.genCode = gen::Open; break;
        case MemoryFileError::Kind::TextTooLong: desc.genCode = gen::DataWidth; break;
        case MemoryFileError::Kind::Truncated:
        case MemoryFileError::Kind::Corrupt: desc.genCode = gen::Corruption; break;
    }
    bool retryable = e.kind == MemoryFileError::Kind::Write || e.kind == MemoryFileError::Kind::Open;
    desc.subCode = subCode;
    desc.description = e.what();
    desc.operation = std::string(operation);
    desc.fileName = platform::pathToText(file);
    desc.osCode = e.osCode;
    desc.flags = retryable ? (CanRetry | CanDefault) : CanDefault;
    return desc;
}

// Runs `work` until it succeeds or the error handler gives up.
template <class Work>
bool withRetry(Args& a, std::string_view operation, int subCode, const std::filesystem::path& file, Work&& work) {
    Value error;
    for (;;) {
        try {
            work();
            return true;
        } catch (const MemoryFileError& e) {
            if (!raiseRetry(a.vm(), fileErrorSpec(e, operation, subCode, file), error)) return false;
        }
    }
}

void fnMvSave(Args& a) {
    if (!a.isText(1) || a.text(1).find_first_not_of(" \t") == std::string_view::npos) return a.argError(kSaveFailed);
    std::filesystem::path file = memoryFilePath(a.vm(), a.text(1));
    std::string mask = a.isText(2) ? std::string(a.text(2)) : std::string("*");
    bool include = a.logical(3, true);
    a.ret(Value(withRetry(a, "__MVSAVE", kSaveFailed, file, [&] { saveMemoryFile(a.vm(), file, mask, include); })));
}

void fnMvRestore(Args& a) {
    if (!a.isText(1) || a.text(1).find_first_not_of(" \t") == std::string_view::npos) return a.argError(kRestoreFailed);
    std::filesystem::path file = memoryFilePath(a.vm(), a.text(1));
    bool additive = a.logical(2, false);
    a.ret(Value(withRetry(a, "__MVRESTORE", kRestoreFailed, file, [&] { restoreMemoryFile(a.vm(), file, additive); })));
}

}  // namespace

void registerLibMemoryFiles(Registry& reg) {
    reg.add("__MVSAVE", &fnMvSave);
    reg.add("__MVRESTORE", &fnMvRestore);
}

}  // namespace zx::xbase
