/*
 * Builds report pages as rows of text in memory and puts them out one page at a time. The
 * constructor picks the destination and opens it; after that a page is startPage, some say calls
 * that rebuild rows through placeOnRow, and endPage, which joins the rows for write. A final call
 * to end gives the file its real name. The member temporary_ steers the clean-up: while it holds a
 * path, the destructor and fail remove that file, and end clears it once the rename has worked.
 */
#include "output/report/text_page_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/code_page.h"
#include "platform/text_helpers.h"

namespace zx::output {

using namespace platform::literals;

namespace {

// A new file beside `target` that nobody else has.
platform::FileDescriptor createTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& made) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::filesystem::path candidate = target;
        // The name extends the target's own, as in informe.txt.zxtmp4711, which keeps both in one
        // folder so that the later rename stays within one file system.
        candidate += ".zxtmp" + std::to_string(random() % 1000000);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            made = candidate;
            return platform::FileDescriptor(fd);
        }
        // Only a name already taken is worth another try; a missing folder or a refused permission
        // would fail the same way again.
        if (errno != EEXIST) break;
    }
    return platform::FileDescriptor();
}

}  // namespace

// For example, old row "abcdefgh", column 3, text "X", width 3, right-aligned, separator "|": left
// is 2 and w is 3, so the result is "ab" + "  X" + "fgh" + "|".
std::string placeOnRow(std::string_view oldRow, int col, std::string_view text, int width, bool rightAligned,
                       std::string_view sep) {
    const std::size_t left = static_cast<std::size_t>(std::max(col - 1, 0));
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    std::string row(oldRow.substr(0, std::min(left, oldRow.size())));
    row.resize(left, ' ');
    std::string_view field = platform::trimBoth(text);
    // Cutting the text to the width also keeps w - field.size() below from wrapping round.
    if (field.size() > w) field = field.substr(0, w);
    const std::string blanks(w - field.size(), ' ');
    if (rightAligned) row.append(blanks).append(field);
    else row.append(field).append(blanks);
    if (oldRow.size() > left + w) row.append(oldRow.substr(left + w));
    row.append(sep);
    return row;
}

TextPageDevice::TextPageDevice(std::filesystem::path file) : file_(std::move(file)) {
    rows_.assign(static_cast<std::size_t>(height_), std::string());
    setDocument(platform::pathToText(file_));
    struct stat st {};
    const bool exists = ::stat(file_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // temporary_ stays empty on this path. A rename would replace the device or pipe itself
        // instead of feeding it.
        fd_.reset(::open(file_.c_str(), O_WRONLY | O_CLOEXEC));
        return;
    }
    fd_ = createTemporaryBeside(file_, temporary_);
}

TextPageDevice::~TextPageDevice() {
    // A report never ended leaves no half file behind.
    if (!temporary_.empty()) {
        fd_.close();
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void TextPageDevice::setHeight(int rows) {
    // A negative count would become a huge size in the cast below.
    height_ = std::max(rows, 0);
    rows_.assign(static_cast<std::size_t>(height_), std::string());
}

void TextPageDevice::setSize(int columns, int rows) {
    width_ = columns;
    setHeight(rows);
}

void TextPageDevice::startPage() { std::fill(rows_.begin(), rows_.end(), std::string()); }

void TextPageDevice::say(const SayRequest& r) {
    // Callers count rows from 0: with height 64, rows 0 to 63 are kept and others are dropped
    // silently.
    const int row = r.row + 1;
    if (row < 1 || row > height_) return;
    // A negative width means as wide as the text, measured before placeOnRow trims it.
    const int width = r.width >= 0 ? r.width : static_cast<int>(r.text.size());
    const std::string text = r.kind == TextKind::Data ? xbase::ansiToOem(r.text) : std::string(r.text);
    std::string& target = rows_[static_cast<std::size_t>(row - 1)];
    target = placeOnRow(target, r.col, text, width, r.pad == DevicePad::Right, r.sep);
}

void TextPageDevice::fail(int error) {
    // Set before the throw so that later writes are refused at once.
    failed_ = true;
    fd_.close();
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }
    throw DeviceError(std::string("No se pudo escribir el informe en "_w) + platform::pathToText(file_) + ": " +
                          platform::utf8ToCp1252(std::strerror(error)),
                      error);
}

void TextPageDevice::write(std::string_view bytes) {
    if (failed_) throw DeviceError(std::string("El informe no se pudo escribir"_w), EIO);
    if (fd_.get() < 0) fail(EBADF);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        // Nothing written for a non-empty buffer would repeat for ever, so it is treated as a full
        // disk.
        if (n == 0) fail(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void TextPageDevice::endPage() {
    std::string page;
    // The test is strictly wider: at width 80 a row of 80 bytes is normal and one of 81 is wide.
    const bool wide = std::any_of(rows_.begin(), rows_.end(),
                                  [this](const std::string& r) { return static_cast<int>(r.size()) > width_; });
    if (print_ && wide) page += condensed;
    for (const std::string& r : rows_) page.append(r).append("\r\n");
    if (print_) page += kFormFeed;
    write(page);
}

void TextPageDevice::end() {
    if (fd_.get() < 0) return;
    if (failed_) return;
    // The data is synced before the rename, so the final name does not appear ahead of its
    // contents. EINVAL is let through because some files do not support syncing.
    if (!temporary_.empty() && ::fsync(fd_.get()) != 0 && errno != EINVAL) fail(errno);
    if (fd_.close() != 0) fail(errno);
    if (temporary_.empty()) return;
    std::error_code ec;
    std::filesystem::rename(temporary_, file_, ec);
    if (ec) {
        fd_.reset(-1);
        fail(ec.value());
    }
    temporary_.clear();
}

}  // namespace zx::output
