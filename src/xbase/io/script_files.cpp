// FILE, FOPEN and the other file and folder functions under their xBase
// names, over the process's file-handle table.
#include <algorithm>

#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/io/directory_list.h"
#include "xbase/io/dos_error.h"
#include "xbase/io/file_ops.h"
#include "xbase/io/file_table.h"
#include "xbase/io/script_functions.h"
#include "xbase/io/script_support.h"
#include "xbase/registry.h"

namespace zx::xbase::io {

using namespace zx::platform::literals;

namespace {

FileTable& files() { return processFileTable(); }

int handleArg(const Args& a) { return a.isNumber(1) ? static_cast<int>(a.integer(1)) : kBadHandle; }

// FOPEN(cFile, [nMode]) -> nHandle
void fnFopen(Args& a) {
    if (!a.isText(1)) return a.argError(2021);
    a.ret(Value::integer(files().open(a.text(1), static_cast<int>(a.integer(2, kFoRead)))));
}

// FCREATE(cFile, [nAttribute]) -> nHandle
void fnFcreate(Args& a) {
    if (!a.isText(1)) return a.argError(2022);
    a.ret(Value::integer(files().create(a.text(1), static_cast<int>(a.integer(2, kFcNormal)))));
}

// FREAD(nHandle, @cBuffer, nBytes) -> nBytesRead: the bytes read replace
// the start of the buffer, which keeps its length.
void fnFread(Args& a) {
    if (!a.isNumber(1) || !a.isNumber(3)) return a.argError(2023);
    std::int64_t want = std::max<std::int64_t>(0, a.integer(3));
    const bool toBuffer = a.isRef(2) && a.isText(2);
    std::string buffer(toBuffer ? a.text(2) : std::string_view{});
    if (toBuffer) want = std::min<std::int64_t>(want, static_cast<std::int64_t>(buffer.size()));
    const std::string got = files().read(handleArg(a), static_cast<std::size_t>(want));
    if (toBuffer) {
        buffer.replace(0, got.size(), got);
        a.setRef(2, Value::text(buffer));
    }
    a.ret(Value::integer(static_cast<std::int64_t>(got.size())));
}

// FREADSTR(nHandle, nBytes) -> cText (up to the first byte 0)
void fnFreadstr(Args& a) {
    if (!a.isNumber(1) || !a.isNumber(2)) return a.argError(2024);
    const auto want = static_cast<std::size_t>(std::max<std::int64_t>(0, a.integer(2)));
    a.ret(Value::text(files().readString(handleArg(a), want)));
}

// FWRITE(nHandle, cText, [nBytes]) -> nBytesWritten
void fnFwrite(Args& a) {
    if (!a.isNumber(1) || !a.isText(2)) return a.argError(2025);
    std::string_view data = a.text(2);
    if (a.isNumber(3)) data = data.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(0, a.integer(3))));
    a.ret(Value::integer(static_cast<std::int64_t>(files().write(handleArg(a), data))));
}

// FSEEK(nHandle, nOffset, [nOrigin]) -> nPosition
void fnFseek(Args& a) {
    if (!a.isNumber(1) || !a.isNumber(2)) return a.argError(2026);
    a.ret(Value::integer(files().seek(handleArg(a), a.integer(2), static_cast<int>(a.integer(3, kFsSet)))));
}

// FCLOSE(nHandle) -> lClosed
void fnFclose(Args& a) {
    if (!a.isNumber(1)) return a.argError(2027);
    a.ret(Value::logical(files().close(handleArg(a))));
}

// FERROR() -> nDosError
void fnFerror(Args& a) { a.ret(Value::integer(files().lastError())); }

// FERASE(cFile) -> 0 / -1
void fnFerase(Args& a) {
    if (!a.isText(1)) return a.argError(2028);
    a.ret(Value::integer(files().erase(a.text(1))));
}

// FRENAME(cOld, cNew) -> 0 / -1
void fnFrename(Args& a) {
    if (!a.isText(1) || !a.isText(2)) return a.argError(2029);
    a.ret(Value::integer(files().rename(a.text(1), a.text(2))));
}

// FILE(cMask) -> lExists
void fnFile(Args& a) { a.ret(Value::logical(a.isText(1) && fileExists(a.text(1)))); }

// MEMOREAD(cFile) -> cText ("" when it cannot be read); a trailing 0x1A
// is left out. HB_MEMOREAD keeps every byte.
void memoRead(Args& a, bool dropEof) {
    if (!a.isText(1)) return a.ret(Value::text(""));
    const auto text = readWholeFile(a.text(1), dropEof);
    files().setLastError(text ? kDosOk : (fileExists(a.text(1)) ? kDosAccessDenied : kDosFileNotFound));
    a.ret(Value::text(text ? *text : std::string()));
}
void fnMemoread(Args& a) { memoRead(a, true); }
void fnHbMemoread(Args& a) { memoRead(a, false); }

// MEMOWRIT(cFile, cText) -> lWritten: the whole file written under a
// temporary name and renamed into place. The usual runtimes end it with
// 0x1A on DOS and Windows only; on Unix-like systems, as here, they write
// the text alone. HB_MEMOWRIT always writes the text alone.
#if defined(_WIN32)
constexpr bool kMemoWritEof = true;
#else
constexpr bool kMemoWritEof = false;
#endif

void memoWrite(Args& a, bool eof) {
    if (!a.isText(1) || !a.isText(2)) return a.ret(Value::logical(false));
    const int code = writeWholeFile(a.text(1), a.text(2), eof, &files());
    files().setLastError(code);
    a.ret(Value::logical(code == kDosOk));
}
void fnMemowrit(Args& a) { memoWrite(a, kMemoWritEof); }
void fnHbMemowrit(Args& a) { memoWrite(a, false); }

// DIRECTORY(cMask, [cAttributes]) -> {{cName, nSize, dDate, cTime, cAttr}, ...}
void fnDirectory(Args& a) {
    const auto rows = listDirectory(a.text(1), a.text(2));
    auto result = Array::make(0);
    for (const auto& r : rows) {
        auto row = Array::make(0);
        row->push(Value::text(r.name));
        row->push(Value::integer(static_cast<std::int64_t>(r.size)));
        row->push(script::dateOf(r.stamp));
        row->push(Value::text(r.stamp.timeText()));
        row->push(Value::text(r.attributes));
        result->push(Value(row));
    }
    a.ret(Value(result));
}

// MAKEDIR / DIRREMOVE / DIRCHANGE (cFolder) -> 0 or the DOS error
template <int (*Op)(std::string_view)>
void folderOp(Args& a) {
    if (!a.isText(1)) return a.argError(2030);
    const int code = Op(a.text(1));
    files().setLastError(code);
    a.ret(Value::integer(code));
}

// CURDIR([cDrive]) -> the current folder without its leading separator
void fnCurdir(Args& a) { a.ret(Value::text(currentDirectoryText())); }

// __COPYFILE(cFrom, cTo): a failure raises an open or create error that
// may be retried; the default answer gives .F.
void fnCopyfile(Args& a) {
    if (!a.isText(1) || !a.isText(2)) return a.argError(2010);
    for (;;) {
        const int code = copyFile(a.text(1), a.text(2), &files());
        files().setLastError(code);
        if (code == kDosOk) return a.ret(Value::logical(true));
        const bool sourceFailed = code == kDosFileNotFound || !fileExists(a.text(1));
        ErrorSpec desc;
        desc.genCode = sourceFailed ? gen::Open : gen::Create;
        desc.subCode = sourceFailed ? 2012 : 2013;
        desc.fileName = std::string(sourceFailed ? a.text(1) : a.text(2));
        desc.operation = std::string(a.name());
        desc.osCode = code;
        desc.flags = CanRetry | CanDefault;
        if (!raiseRetry(a.vm(), std::move(desc))) return a.ret(Value::logical(false));
    }
}

// FILEDATE(cFile) -> dDate (empty when missing)
void fnFiledate(Args& a) {
    const auto s = a.isText(1) ? fileStamp(a.text(1)) : std::nullopt;
    a.ret(s ? script::dateOf(*s) : Value::emptyDate());
}

// FILETIME(cFile) -> "hh:mm:ss" ("" when missing)
void fnFiletime(Args& a) {
    const auto s = a.isText(1) ? fileStamp(a.text(1)) : std::nullopt;
    a.ret(Value::text(s ? s->timeText() : std::string()));
}

// FILESIZE(cFile) -> nBytes (0 when missing)
void fnFilesize(Args& a) {
    a.ret(Value::integer(a.isText(1) ? static_cast<std::int64_t>(fileSize(a.text(1))) : 0));
}

}  // namespace

void registerFileFunctions(Registry& reg) {
    reg.add("FOPEN", &fnFopen);
    reg.add("FCREATE", &fnFcreate);
    reg.add("FREAD", &fnFread);
    reg.add("FREADSTR", &fnFreadstr);
    reg.add("FWRITE", &fnFwrite);
    reg.add("FSEEK", &fnFseek);
    reg.add("FCLOSE", &fnFclose);
    reg.add("FERROR", &fnFerror);
    reg.add("FERASE", &fnFerase);
    reg.add("FRENAME", &fnFrename);
    reg.add("FILE", &fnFile);
    reg.add("MEMOREAD", &fnMemoread);
    reg.add("HB_MEMOREAD", &fnHbMemoread);
    reg.add("MEMOWRIT", &fnMemowrit);
    reg.add("HB_MEMOWRIT", &fnHbMemowrit);
    reg.add("DIRECTORY", &fnDirectory);
    reg.add("MAKEDIR", &folderOp<&makeDirectory>);
    reg.add("DIRREMOVE", &folderOp<&removeDirectory>);
    reg.add("DIRCHANGE", &folderOp<&changeDirectory>);
    reg.add("CURDIR", &fnCurdir);
    reg.add("__COPYFILE", &fnCopyfile);
    reg.add("FILEDATE", &fnFiledate);
    reg.add("FILETIME", &fnFiletime);
    reg.add("FILESIZE", &fnFilesize);
}

}  // namespace zx::xbase::io
