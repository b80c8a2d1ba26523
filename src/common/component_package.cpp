/*
 * Looks up named texts in a pair of files per type, and writes such pairs. The first lookup of a
 * type parses its whole index and opens its data file; after that an entry is read and inflated
 * when first asked for, and its text kept in memory. One mutex guards the cached types and the
 * read counter and stays held during file reads, so lookups from several threads take turns. The
 * writer does not touch the cache, so a type already opened keeps its old index until close().
 */
#include "common/component_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/io/zlib_codec.h"
#include "platform/text_helpers.h"

namespace zx::common {

using namespace platform::literals;

namespace {

// Text that does not start with a digit gives 0, and reading stops at the first other character: "
// 12x" gives 12.
std::uint64_t numberField(std::string_view s) {
    s = platform::trimSpace(s);
    std::uint64_t n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
}

// Loops because pread may return fewer bytes than asked. At end of file or on an error the result
// is just shorter, so the caller must compare its size.
std::string readAt(int fd, std::uint64_t offset, std::uint64_t length) {
    std::string out(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return out;
}

}  // namespace

std::pair<std::string, std::string> packageFileNames(std::string_view extension) {
    const std::string e = platform::cp1252Upper(extension);
    return {"ZX" + e + "." + e + "I", "ZX" + e + "." + e + "X"};
}

// The caller must hold mutex_. The reference points into types_ and is valid until close().
ComponentPackage::Type& ComponentPackage::open(std::string_view extension) {
    if (auto it = types_.find(extension); it != types_.end()) return it->second;
    Type type;
    const auto [indexName, dataName] = packageFileNames(extension);
    const std::filesystem::path folder = platform::resolvePath(folder_);
    std::string index;
    try {
        index = platform::readFile(platform::resolvePath(indexName, folder));
    } catch (const platform::IoError&) {
        // A missing index: no entries, every lookup falls through.
    }
    std::size_t start = 0;
    // With <= an empty index or a trailing ";" gives one last empty item, which the name check
    // below drops.
    while (start <= index.size()) {
        std::size_t end = index.find(';', start);
        if (end == std::string::npos) end = index.size();
        const std::string_view item(index.data() + start, end - start);
        std::string_view fields[3];
        std::size_t from = 0;
        // Takes name, offset and length; whatever follows the third colon is ignored.
        for (int f = 0; f < 3; ++f) {
            const std::size_t colon = item.find(':', from);
            fields[f] = item.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from);
            if (colon == std::string_view::npos) {
                from = item.size();
                break;
            }
            from = colon + 1;
        }
        std::string name = platform::cp1252Upper(platform::trimSpace(fields[0]));
        if (!name.empty())
            type.entries.try_emplace(std::move(name), Entry{numberField(fields[1]), numberField(fields[2]), {}});
        start = end + 1;
    }
    if (!type.entries.empty()) {
        const std::string dataPath = platform::resolvePath(dataName, folder).string();
        type.data.reset(::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC));
    }
    // A type without an index is cached too, so files added later are noticed only after close().
    return types_.emplace(std::string(extension), std::move(type)).first->second;
}

std::optional<std::string> ComponentPackage::read(std::string_view extension, std::string_view name) {
    std::lock_guard lock(mutex_);
    Type& type = open(platform::cp1252Upper(extension));
    const auto it = type.entries.find(name);
    if (it == type.entries.end()) return std::nullopt;
    Entry& entry = it->second;
    if (entry.text) return entry.text;
    // The writer stores an empty text as zero bytes, not as a zlib stream, so it is answered
    // without the data file.
    if (entry.length == 0) {
        entry.text.emplace();
        return entry.text;
    }
    const std::string where = "Componente " + std::string(name) + " de ZX" + std::string(extension);
    if (!type.data) throw PackageError(where + ": falta el archivo de datos");
    // Counts attempts: a read that fails below is counted, leaves the text unset and is tried
    // again next time.
    ++diskReads_;
    const std::string stored = readAt(type.data.get(), entry.offset, entry.length);
    if (stored.size() != entry.length) throw PackageError(where + ": datos incompletos");
    try {
        entry.text = xbase::io::inflateZlib(stored, xbase::io::kScriptInflateLimit);
    } catch (const xbase::io::ZlibError& e) {
        if (e.kind == xbase::io::ZlibError::Kind::TooLarge)
            throw PackageError(where + ": pasa de " + std::to_string(xbase::io::kScriptInflateLimit) + " bytes");
        throw PackageError(where + std::string(": datos dañados"_w));
    }
    return entry.text;
}

void ComponentPackage::close() {
    std::lock_guard lock(mutex_);
    // The folder is resolved and the index parsed anew on the next read; diskReads_ keeps its
    // count.
    types_.clear();
}

std::uint64_t ComponentPackage::diskReads() const {
    std::lock_guard lock(mutex_);
    return diskReads_;
}

ComponentPackage& processPackage() {
    static ComponentPackage package;
    return package;
}

void writePackageType(const std::filesystem::path& folder, std::string_view extension,
                      const std::vector<std::pair<std::string, std::string>>& entries, int level) {
    std::string index, data;
    for (const auto& [name, text] : entries) {
        const std::string stored = text.empty() ? std::string() : xbase::io::deflateZlib(text, level);
        if (!index.empty()) index += ';';
        // The offset is the data size before this entry is appended: stored sizes 40 and 25 give
        // "A:0:40:0;B:40:25:0". A name must hold neither ":" nor ";".
        index += platform::cp1252Upper(name) + ":" + std::to_string(data.size()) + ":" +
                 std::to_string(stored.size()) + ":0";
        data += stored;
    }
    const auto [indexName, dataName] = packageFileNames(extension);
    // Data first, so a new index never appears before the bytes it points to.
    platform::writeFileAtomic(folder / dataName, data);
    platform::writeFileAtomic(folder / indexName, index);
}

}  // namespace zx::common
