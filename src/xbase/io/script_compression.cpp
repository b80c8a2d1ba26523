// zlib streams, zip archives and base64 under their xBase names.
#include <zlib.h>

#include <filesystem>
#include <new>

#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/array.h"
#include "xbase/io/base64.h"
#include "xbase/io/script_functions.h"
#include "xbase/io/script_support.h"
#include "xbase/io/zip_archive.h"
#include "xbase/io/zlib_codec.h"
#include "xbase/registry.h"

namespace zx::xbase::io {

using namespace zx::platform::literals;
namespace fs = std::filesystem;

namespace {

int zlibCodeOf(const ZlibError& e) {
    switch (e.kind) {
        case ZlibError::Kind::TooLarge: return Z_BUF_ERROR;
        case ZlibError::Kind::NoMemory: return Z_MEM_ERROR;
        case ZlibError::Kind::Truncated:
        case ZlibError::Kind::Corrupt: return Z_DATA_ERROR;
    }
    return Z_DATA_ERROR;
}

// The output limit an argument gives: a number, or the length of a text
// buffer passed by reference; no limit otherwise.
std::size_t limitOf(const Args& a, int n) {
    if (a.isNumber(n)) return static_cast<std::size_t>(std::max<std::int64_t>(0, a.integer(n)));
    if (a.isRef(n) && a.isText(n)) return a.text(n).size();
    return SIZE_MAX;
}

Value inflateValue(Args& a, std::string_view packed, std::size_t limit, int resultArg) {
    try {
        std::string out = inflateZlib(packed, limit);
        a.setRef(resultArg, Value::integer(Z_OK));
        return Value::text(out);
    } catch (const ZlibError& e) {
        a.setRef(resultArg, Value::integer(zlibCodeOf(e)));
    } catch (const std::bad_alloc&) {
        a.setRef(resultArg, Value::integer(Z_MEM_ERROR));
    }
    return Value();
}

// HB_ZCOMPRESS(cData, [nBufLen | @cBuffer], [@nResult], [nLevel]) -> cPacked
void fnHbZcompress(Args& a) {
    if (!a.isText(1)) return a.argError(3012);
    std::string packed = deflateZlib(a.text(1), static_cast<int>(a.integer(4, Z_DEFAULT_COMPRESSION)));
    const std::size_t limit = limitOf(a, 2);
    if (packed.size() > limit) {
        a.setRef(3, Value::integer(Z_BUF_ERROR));
        return a.ret(Value());
    }
    a.setRef(3, Value::integer(Z_OK));
    a.ret(Value::text(packed));
}

// HB_ZUNCOMPRESS(cPacked, [nBufLen | @cBuffer], [@nResult]) -> cData or NIL:
// a stream whose output would pass the buffer length fails whole.
void fnHbZuncompress(Args& a) {
    if (!a.isText(1)) return a.argError(3012);
    a.ret(inflateValue(a, a.text(1), limitOf(a, 2), 3));
}

// HB_ZCOMPRESSBOUND(cData | nLen) -> nMaxPackedLen
void fnHbZcompressbound(Args& a) {
    const auto n = a.isText(1) ? a.text(1).size() : static_cast<std::size_t>(std::max<std::int64_t>(0, a.integer(1)));
    a.ret(Value::integer(static_cast<std::int64_t>(compressBound(static_cast<uLong>(n)))));
}

// HB_COMPRESS([nLevel,] cData) -> cPacked
void fnHbCompress(Args& a) {
    const int dataArg = a.isNumber(1) ? 2 : 1;
    if (!a.isText(dataArg)) return a.argError(3012);
    const int level = dataArg == 2 ? static_cast<int>(a.integer(1)) : Z_DEFAULT_COMPRESSION;
    a.ret(Value::text(deflateZlib(a.text(dataArg), level)));
}

// HB_UNCOMPRESS(nMaxLen, cPacked) -> cData or NIL
void fnHbUncompress(Args& a) {
    if (!a.isNumber(1) || !a.isText(2)) return a.argError(3012);
    a.ret(inflateValue(a, a.text(2), static_cast<std::size_t>(std::max<std::int64_t>(0, a.integer(1))), 0));
}

// HB_BASE64ENCODE(cData, [nLineLen]) -> cText (lines joined by CR LF)
void fnHbBase64encode(Args& a) {
    if (!a.isText(1)) return a.argError(3012);
    const auto line = static_cast<std::size_t>(std::max<std::int64_t>(0, a.integer(2)));
    a.ret(Value::text(base64Encode(a.text(1), line)));
}

// HB_BASE64DECODE(cText) -> cData; text that is not base64 raises an error.
void fnHbBase64decode(Args& a) {
    if (!a.isText(1)) return a.argError(3012);
    try {
        a.ret(Value::text(base64Decode(a.text(1))));
    } catch (const Base64Error& e) {
        a.raiseError(gen::Arg, 3013, e.what());
    }
}

// The name a file is stored under: its name alone, or its path relative to
// the current folder (without the root for a file outside it).
std::string storedName(const fs::path& file, bool withPath) {
    if (!withPath) return platform::pathToText(file.filename());
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    fs::path rel = file.lexically_relative(cwd);
    if (rel.empty() || *rel.begin() == "..") rel = file.relative_path();
    return platform::pathToText(rel);
}

// HB_ZIPFILE(cZip, cFile | aFiles, [nLevel], [bBlock], [lOverwrite],
//            [cPassword], [lWithPath]) -> lDone
void fnHbZipfile(Args& a) {
    if (!a.isText(1)) return a.argError(3014);
    std::vector<std::string_view> names;
    if (a.isText(2)) {
        names.push_back(a.text(2));
    } else if (a.isArray(2)) {
        for (const Value& v : a.arg(2).arrayRc()->items())
            if (v.isText()) names.push_back(v.text());
    } else {
        return a.argError(3014);
    }
    if (a.isText(6) && !a.text(6).empty())
        return a.raiseError(gen::Unsupported, 3015, "Archivos zip con clave no soportados");
    const fs::path archive = platform::resolvePath(a.text(1));
    std::error_code ec;
    if (fs::exists(archive, ec) && !a.logical(5, true)) return a.ret(Value::logical(false));
    std::vector<ZipInput> inputs;
    for (auto name : names) {
        const fs::path file = fs::absolute(platform::resolvePath(name), ec);
        inputs.push_back({file, storedName(file, a.logical(7, false))});
    }
    const int level = a.isNumber(3) ? static_cast<int>(a.integer(3)) : 9;
    try {
        zipEntries(archive, inputs, level);
        a.ret(Value::logical(true));
    } catch (const ZipError& e) {
        a.raiseError(gen::Create, 3016, e.what());
    }
}

// HB_UNZIPFILE(cZip, [bBlock], [lWithPath], [cPassword], [cFolder],
//              [cFile | aFiles]) -> lDone (false when an entry was refused)
void fnHbUnzipfile(Args& a) {
    if (!a.isText(1)) return a.argError(3014);
    const fs::path archive = platform::resolvePath(a.text(1));
    std::error_code ec;
    const fs::path target = a.isText(5) && !a.text(5).empty() ? platform::resolvePath(a.text(5))
                                                              : fs::current_path(ec);
    std::vector<std::string> wanted;
    if (a.isText(6)) wanted.emplace_back(a.text(6));
    if (a.isArray(6))
        for (const Value& v : a.arg(6).arrayRc()->items())
            if (v.isText()) wanted.emplace_back(v.text());
    auto select = [&](const std::string& name) {
        if (wanted.empty()) return true;
        for (const auto& w : wanted)
            if (platform::cp1252EqualsNoCase(w, name)) return true;
        return false;
    };
    try {
        const UnzipResult r = unzipArchive(archive, target, a.logical(3, true), select);
        a.ret(Value::logical(r.ok()));
    } catch (const ZipError& e) {
        a.raiseError(gen::Open, 3017, e.what());
    }
}

// HB_GETFILESINZIP(cZip) -> {cName, ...}
void fnHbGetfilesinzip(Args& a) {
    if (!a.isText(1)) return a.argError(3014);
    try {
        auto list = Array::make(0);
        for (const auto& e : listZip(platform::resolvePath(a.text(1)))) list->push(Value::text(e.name));
        a.ret(Value(list));
    } catch (const ZipError& e) {
        a.raiseError(gen::Open, 3017, e.what());
    }
}

}  // namespace

void registerCompressionFunctions(Registry& reg) {
    reg.add("HB_ZCOMPRESS", &fnHbZcompress);
    reg.add("HB_ZUNCOMPRESS", &fnHbZuncompress);
    reg.add("HB_ZCOMPRESSBOUND", &fnHbZcompressbound);
    reg.add("HB_COMPRESS", &fnHbCompress);
    reg.add("HB_UNCOMPRESS", &fnHbUncompress);
    reg.add("HB_BASE64ENCODE", &fnHbBase64encode);
    reg.add("HB_BASE64DECODE", &fnHbBase64decode);
    reg.add("HB_ZIPFILE", &fnHbZipfile);
    reg.add("HB_UNZIPFILE", &fnHbUnzipfile);
    reg.add("HB_GETFILESINZIP", &fnHbGetfilesinzip);
}

}  // namespace zx::xbase::io
