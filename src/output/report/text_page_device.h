// The text page device: one page of fixed-width rows kept in memory and
// written to the report's text file when the page ends.
//
// Every data text is converted to the OEM code page; the rules and grid the
// engine draws arrive already in code-page-437 box characters and are kept
// as they are. With `print` on, a page holding a row wider than the page
// begins with the condensed-print byte and every page ends with a form feed.
//
// The file is written under a temporary name in its folder and renamed into
// place when the report ends well; a failed write removes it and throws
// DeviceError, so a report never reads as done when its file is not whole.
// A target that exists and is not a plain file (a device, a pipe) is
// written directly.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "output/report/report_device.h"
#include "platform/file_descriptor.h"

namespace zx::output {

inline constexpr char kCondensedByte = '\x0F';
inline constexpr char kFormFeed = '\x0C';

class TextPageDevice : public ReportDevice {
public:
    explicit TextPageDevice(std::filesystem::path file);
    ~TextPageDevice() override;

    bool isOpen() const override { return fd_.get() >= 0; }
    bool isTextPage() const override { return true; }

    void startPage() override;
    void endPage() override;
    void end() override;

    void say(const SayRequest& request) override;
    void line(int, int, int, int, const DevicePen&) override {}
    void box(int, int, int, int, const DevicePen&) override {}
    void sayBitmap(int, int, std::string_view, int, int) override {}
    void fillRect(int, int, int, int, std::uint32_t) override {}

    int textWidth(std::string_view text, const DeviceFont&) override { return static_cast<int>(text.size()); }
    int textHeight(std::string_view, const DeviceFont&) override { return 1; }

    int horzRes() const override { return width_; }
    int vertRes() const override { return height_; }
    int logPixelX() const override { return 1; }
    int logPixelY() const override { return 1; }
    int orientation() const override { return 2; }
    void setLandscape() override {}
    void setPortrait() override {}
    void setWidth(int columns) override { width_ = columns; }

    // The page size in rows (clears the page) and in columns.
    void setHeight(int rows);
    void setSize(int columns, int rows);
    void setPrintControls(bool on) { print_ = on; }
    bool printControls() const { return print_; }
    std::string condensed = std::string(1, kCondensedByte);

    const std::vector<std::string>& rows() const { return rows_; }
    const std::filesystem::path& file() const { return file_; }

private:
    void write(std::string_view bytes);
    [[noreturn]] void fail(int error);

    std::filesystem::path file_;
    std::filesystem::path temporary_;  // empty when written directly
    platform::FileDescriptor fd_;
    std::vector<std::string> rows_;
    int width_ = 80;
    int height_ = 64;
    bool print_ = true;
    bool failed_ = false;
};

// The field text a text page writes: the first col - 1 characters of the
// old row (blank padded), the trimmed text padded to the width (blanks on
// the left when right-aligned), the rest of the old row after the field,
// and the separator.
std::string placeOnRow(std::string_view oldRow, int col, std::string_view text, int width, bool rightAligned,
                       std::string_view sep);

}  // namespace zx::output
