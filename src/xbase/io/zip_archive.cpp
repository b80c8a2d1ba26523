#include "xbase/io/zip_archive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>

#include "platform/codec.h"
#include "platform/os_error.h"
#include "platform/path.h"
#include "platform/shared_library.h"
#include "xbase/io/atomic_output.h"

namespace zx::xbase::io {

using namespace zx::platform::literals;

namespace fs = std::filesystem;

namespace {

// minizip, opened the first time an archive is written or read.
struct Minizip {
    platform::SharedLibrary library{ZX_SONAME_MINIZIP, "los archivos zip"};
    ZX_LIBRARY_FUNCTION(library, unzClose);
    ZX_LIBRARY_FUNCTION(library, unzCloseCurrentFile);
    ZX_LIBRARY_FUNCTION(library, unzGetCurrentFileInfo64);
    ZX_LIBRARY_FUNCTION(library, unzGoToFirstFile);
    ZX_LIBRARY_FUNCTION(library, unzGoToNextFile);
    ZX_LIBRARY_FUNCTION(library, unzOpen64);
    ZX_LIBRARY_FUNCTION(library, unzOpenCurrentFile);
    ZX_LIBRARY_FUNCTION(library, unzReadCurrentFile);
    ZX_LIBRARY_FUNCTION(library, zipClose);
    ZX_LIBRARY_FUNCTION(library, zipCloseFileInZip);
    ZX_LIBRARY_FUNCTION(library, zipOpenNewFileInZip4_64);
    ZX_LIBRARY_FUNCTION(library, zipOpen64);
    ZX_LIBRARY_FUNCTION(library, zipWriteInFileInZip);
};

const Minizip& minizip() {
    try {
        return platform::loadedOnce<Minizip>();
    } catch (const platform::LibraryError& e) {
        throw ZipError(e.what());
    }
}

constexpr unsigned long kUtf8NameFlag = 1u << 11;
constexpr unsigned long kEncryptedFlag = 1u << 0;
constexpr std::size_t kBufferSize = 1 << 16;

std::string text(const fs::path& p) { return platform::pathToText(p); }

// Closes a zip being written; without release() the partial file goes too.
struct ZipWriter {
    zipFile zf = nullptr;
    fs::path temp;
    bool committed = false;
    ~ZipWriter() {
        if (zf) minizip().zipClose(zf, nullptr);
        if (!committed && !temp.empty()) ::unlink(temp.c_str());
    }
};

struct UnzipReader {
    unzFile uf = nullptr;
    ~UnzipReader() {
        if (uf) minizip().unzClose(uf);
    }
};

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

fs::path tempNameFor(const fs::path& archive) {
    std::random_device rd;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(rd()));
    return archive.parent_path() / ("." + archive.filename().string().substr(0, 200) + suffix);
}

void addFile(zipFile zf, const fs::path& file, const std::string& entryName, int level) {
    Fd in;
    in.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        throw ZipError("No se pudo leer " + text(file) + ": " + platform::osErrorText(errno));
    struct stat st {};
    ::fstat(in.fd, &st);

    zip_fileinfo zi{};
    std::tm tm{};
    const std::time_t mtime = st.st_mtime;
    localtime_r(&mtime, &tm);
    zi.tmz_date.tm_sec = static_cast<uInt>(tm.tm_sec);
    zi.tmz_date.tm_min = static_cast<uInt>(tm.tm_min);
    zi.tmz_date.tm_hour = static_cast<uInt>(tm.tm_hour);
    zi.tmz_date.tm_mday = static_cast<uInt>(tm.tm_mday);
    zi.tmz_date.tm_mon = static_cast<uInt>(tm.tm_mon);
    zi.tmz_date.tm_year = static_cast<uInt>(tm.tm_year + 1900);

    const int method = level == 0 ? 0 : Z_DEFLATED;
    const unsigned long flags = platform::isAscii(entryName) ? 0 : kUtf8NameFlag;
    const int zip64 = static_cast<std::uint64_t>(st.st_size) >= 0xFFFFFFFFull ? 1 : 0;
    if (minizip().zipOpenNewFileInZip4_64(zf, entryName.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, method,
                                level, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags,
                                zip64) != ZIP_OK)
        throw ZipError(std::string("No se pudo añadir "_w) + text(file) + " al archivo zip");
    std::string buffer(kBufferSize, '\0');
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            minizip().zipCloseFileInZip(zf);
            throw ZipError("No se pudo leer " + text(file) + ": " + platform::osErrorText(errno));
        }
        if (n == 0) break;
        if (minizip().zipWriteInFileInZip(zf, buffer.data(), static_cast<unsigned>(n)) != ZIP_OK) {
            minizip().zipCloseFileInZip(zf);
            throw ZipError("No se pudo escribir el archivo zip");
        }
    }
    if (minizip().zipCloseFileInZip(zf) != ZIP_OK) throw ZipError("No se pudo escribir el archivo zip");
}

void addFolderEntry(zipFile zf, const std::string& entryName) {
    zip_fileinfo zi{};
    const unsigned long flags = platform::isAscii(entryName) ? 0 : kUtf8NameFlag;
    if (minizip().zipOpenNewFileInZip4_64(zf, entryName.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                                0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags,
                                0) != ZIP_OK ||
        minizip().zipCloseFileInZip(zf) != ZIP_OK)
        throw ZipError("No se pudo escribir el archivo zip");
}

struct PlannedEntry {
    fs::path file;     // empty for a folder entry
    std::string name;  // name inside the archive ("/" separated, UTF-8)
};

void writeArchive(const fs::path& archive, const std::vector<PlannedEntry>& entries, int level) {
    if (level < 0 || level > 9) level = 9;
    ZipWriter w;
    w.temp = tempNameFor(archive);
    w.zf = minizip().zipOpen64(w.temp.c_str(), APPEND_STATUS_CREATE);
    if (!w.zf) throw ZipError("No se pudo crear el archivo zip " + text(archive));
    for (const auto& e : entries) {
        if (e.file.empty())
            addFolderEntry(w.zf, e.name);
        else
            addFile(w.zf, e.file, e.name, level);
    }
    const int rc = minizip().zipClose(w.zf, nullptr);
    w.zf = nullptr;
    if (rc != ZIP_OK) throw ZipError("No se pudo escribir el archivo zip " + text(archive));
    if (::rename(w.temp.c_str(), archive.c_str()) != 0)
        throw ZipError("No se pudo crear el archivo zip " + text(archive) + ": " +
                       platform::osErrorText(errno));
    w.committed = true;
}

std::string entryNameOf(const std::string& raw, unsigned long flag) {
    // A name that is cut at a byte 0 would name another file: keep it whole
    // so the path check refuses the control character.
    return (flag & kUtf8NameFlag) ? platform::utf8ToCp1252(raw) : raw;
}

FileStamp stampOfEntry(const unz_file_info64& info) {
    FileStamp s;
    s.year = static_cast<int>(info.tmu_date.tm_year);
    s.month = static_cast<int>(info.tmu_date.tm_mon) + 1;
    s.day = static_cast<int>(info.tmu_date.tm_mday);
    s.hour = static_cast<int>(info.tmu_date.tm_hour);
    s.minute = static_cast<int>(info.tmu_date.tm_min);
    s.second = static_cast<int>(info.tmu_date.tm_sec);
    return s;
}

void setModificationTime(const fs::path& p, const FileStamp& s) {
    std::tm tm{};
    tm.tm_year = s.year - 1900;
    tm.tm_mon = s.month - 1;
    tm.tm_mday = s.day;
    tm.tm_hour = s.hour;
    tm.tm_min = s.minute;
    tm.tm_sec = s.second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return;
    struct timespec times[2];
    times[0].tv_sec = t;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

// The current entry's information and its name (Windows-1252 text).
bool currentEntry(unzFile uf, unz_file_info64& info, std::string& name) {
    if (minizip().unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    std::string raw(info.size_filename + 1, '\0');
    if (minizip().unzGetCurrentFileInfo64(uf, &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0,
                                nullptr, 0) != UNZ_OK)
        return false;
    raw.resize(info.size_filename);
    name = entryNameOf(raw, info.flag);
    return true;
}

bool endsWithSeparator(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Reads the current entry into `dest`; an empty answer means success,
// otherwise the reason for refusing it.
std::string extractCurrent(unzFile uf, const fs::path& dest) {
    std::error_code ec;
    if (fs::is_directory(dest, ec)) return "existe una carpeta con ese nombre";
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return "no se pudo crear la carpeta: " + ec.message();
    if (minizip().unzOpenCurrentFile(uf) != UNZ_OK) return "no se pudo leer la entrada";
    AtomicOutput out(dest);
    if (!out.ok()) {
        minizip().unzCloseCurrentFile(uf);
        return std::string("no se pudo crear el archivo: ") + platform::osErrorText(out.error());
    }
    std::string buffer(kBufferSize, '\0');
    for (;;) {
        const int n = minizip().unzReadCurrentFile(uf, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            minizip().unzCloseCurrentFile(uf);
            return std::string("datos comprimidos dañados"_w);
        }
        if (n == 0) break;
        if (!out.write(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
            minizip().unzCloseCurrentFile(uf);
            return std::string("no se pudo escribir el archivo: ") + platform::osErrorText(out.error());
        }
    }
    if (minizip().unzCloseCurrentFile(uf) != UNZ_OK) return "suma de control incorrecta";
    if (!out.commit())
        return std::string("no se pudo escribir el archivo: ") + platform::osErrorText(out.error());
    return {};
}

}  // namespace

void zipFiles(const fs::path& archive, const fs::path& baseFolder, const std::vector<fs::path>& files,
              int level) {
    const fs::path base = fs::absolute(baseFolder).lexically_normal();
    std::vector<PlannedEntry> entries;
    for (const auto& f : files) {
        const fs::path full = (f.is_absolute() ? f : base / f).lexically_normal();
        const fs::path rel = full.lexically_relative(base);
        if (rel.empty() || rel.is_absolute() || *rel.begin() == "..")
            throw ZipError("El archivo " + text(full) + std::string(" no está dentro de "_w) + text(base));
        std::error_code ec;
        if (!fs::is_regular_file(full, ec)) throw ZipError("Archivo " + text(full) + " no Existe");
        entries.push_back({full, rel.generic_string()});
    }
    writeArchive(archive, entries, level);
}

void zipEntries(const fs::path& archive, const std::vector<ZipInput>& inputs, int level) {
    std::vector<PlannedEntry> entries;
    for (const auto& in : inputs) {
        std::error_code ec;
        if (!fs::is_regular_file(in.file, ec)) throw ZipError("Archivo " + text(in.file) + " no Existe");
        std::string name = platform::cp1252ToUtf8(in.name);
        for (char& c : name)
            if (c == '\\') c = '/';
        if (!platform::tryConfinedPath(archive.parent_path(), in.name))
            throw ZipError(std::string("Nombre no válido dentro del archivo zip: "_w) + in.name);
        entries.push_back({in.file, name});
    }
    writeArchive(archive, entries, level);
}

void zipFolder(const fs::path& archive, const fs::path& folder, int level) {
    const fs::path base = fs::absolute(folder).lexically_normal();
    std::error_code ec;
    if (!fs::is_directory(base, ec)) throw ZipError("La carpeta " + text(base) + " no existe");
    const fs::path archiveFull = fs::absolute(archive).lexically_normal();
    std::vector<PlannedEntry> entries;
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path p = it->path();
        if (p == archiveFull) continue;
        const std::string rel = p.lexically_relative(base).generic_string();
        if (it->is_directory(ec)) {
            if (fs::is_empty(p, ec)) entries.push_back({{}, rel + "/"});
        } else if (it->is_regular_file(ec)) {
            entries.push_back({p, rel});
        }
    }
    if (ec) throw ZipError("No se pudo leer la carpeta " + text(base) + ": " + ec.message());
    std::sort(entries.begin(), entries.end(),
              [](const PlannedEntry& a, const PlannedEntry& b) { return a.name < b.name; });
    writeArchive(archive, entries, level);
}

std::vector<ZipEntryInfo> listZip(const fs::path& archive) {
    UnzipReader r;
    r.uf = minizip().unzOpen64(archive.c_str());
    if (!r.uf) throw ZipError("No se pudo abrir el archivo zip " + text(archive));
    std::vector<ZipEntryInfo> out;
    int rc = minizip().unzGoToFirstFile(r.uf);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        ZipEntryInfo e;
        if (!currentEntry(r.uf, info, e.name)) throw ZipError(std::string("Archivo zip dañado: "_w) + text(archive));
        e.size = info.uncompressed_size;
        e.compressedSize = info.compressed_size;
        e.stamp = stampOfEntry(info);
        e.isFolder = endsWithSeparator(e.name);
        out.push_back(std::move(e));
        rc = minizip().unzGoToNextFile(r.uf);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) throw ZipError(std::string("Archivo zip dañado: "_w) + text(archive));
    return out;
}

UnzipResult unzipArchive(const fs::path& archive, const fs::path& target, bool keepFolders,
                         const std::function<bool(const std::string&)>& select) {
    UnzipReader r;
    r.uf = minizip().unzOpen64(archive.c_str());
    if (!r.uf) throw ZipError("No se pudo abrir el archivo zip " + text(archive));
    std::error_code ec;
    fs::create_directories(target, ec);
    if (!fs::is_directory(target, ec))
        throw ZipError("No se pudo crear la carpeta " + text(target));

    UnzipResult result;
    int rc = minizip().unzGoToFirstFile(r.uf);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        std::string name;
        if (!currentEntry(r.uf, info, name)) throw ZipError(std::string("Archivo zip dañado: "_w) + text(archive));
        const bool folder = endsWithSeparator(name);
        if (select && !select(name)) {
            rc = minizip().unzGoToNextFile(r.uf);
            continue;
        }
        std::string reason;
        if (info.flag & kEncryptedFlag) {
            reason = "entrada cifrada";
        } else {
            std::string relName = name;
            if (!keepFolders) {
                const auto cut = relName.find_last_of("/\\");
                if (cut != std::string::npos) relName = relName.substr(cut + 1);
            }
            // The name must stay below the target even when folders are dropped.
            std::optional<fs::path> dest = platform::tryConfinedPath(target, name);
            if (dest && !keepFolders) dest = platform::tryConfinedPath(target, relName);
            if (!dest) {
                reason = "nombre fuera de la carpeta de destino";
            } else if (folder) {
                if (keepFolders) {
                    fs::create_directories(*dest, ec);
                    if (!fs::is_directory(*dest, ec)) reason = "no se pudo crear la carpeta";
                }
            } else {
                reason = extractCurrent(r.uf, *dest);
                if (reason.empty()) {
                    setModificationTime(*dest, stampOfEntry(info));
                    result.extracted.push_back(*dest);
                }
            }
        }
        if (!reason.empty()) result.refused.push_back({name, reason});
        rc = minizip().unzGoToNextFile(r.uf);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) throw ZipError(std::string("Archivo zip dañado: "_w) + text(archive));
    return result;
}

}  // namespace zx::xbase::io
