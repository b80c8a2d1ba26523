// The paper devices of reports: the printer (a job on a Qt printer, or a
// PDF file when one is named) and the preview, which records every page as
// a picture and keeps it in a page file below the working folder.
//
// Page file (".zxp"): the line "ZXPAGE 1", a line "<width> <height> <dpi>
// <orientation>" (device pixels, pixels per inch, 1 portrait / 2 landscape),
// then the page as a QPicture stream (QPicture::save) to the end of the
// file. Replaying the picture on a surface of that size and resolution
// gives the page again.
#pragma once

#include <QPicture>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/report/report_device.h"

class QPainter;
class QPrinter;

namespace zx::output {

struct PageFile {
    int width = 0;
    int height = 0;
    int dpi = 0;
    int orientation = 1;
    QPicture picture;
};

// Writes a page file (temporary name, then renamed); throws DeviceError.
void savePageFile(const std::filesystem::path& file, const PageFile& page);
// Reads one; nothing when the file is missing or not a page file.
std::optional<PageFile> loadPageFile(const std::filesystem::path& file);

class PageDevice : public ReportDevice {
public:
    enum class Mode { Printer, Metafile };
    // The resolution of the preview pages and of printing.
    static constexpr int kDpi = 300;

    // A printer device on the default printer (or into the PDF file
    // `printToFile` names), or a preview device recording its pages.
    PageDevice(Mode mode, std::string document, std::string printToFile = {});
    ~PageDevice() override;

    bool isOpen() const override;
    bool isMetafile() const override { return mode_ == Mode::Metafile; }

    void startPage() override;
    void endPage() override;
    void end() override;

    void say(const SayRequest& request) override;
    void line(int top, int left, int bottom, int right, const DevicePen& pen) override;
    void box(int top, int left, int bottom, int right, const DevicePen& pen) override;
    void sayBitmap(int row, int col, std::string_view file, int width, int height) override;
    void fillRect(int top, int left, int bottom, int right, std::uint32_t color) override;

    int textWidth(std::string_view text, const DeviceFont& font) override;
    int textHeight(std::string_view text, const DeviceFont& font) override;

    int horzRes() const override;
    int vertRes() const override;
    int logPixelX() const override { return kDpi; }
    int logPixelY() const override { return kDpi; }
    int orientation() const override { return landscape_ ? 2 : 1; }
    void setLandscape() override { landscape_ = true; }
    void setPortrait() override { landscape_ = false; }

    // Windows paper code (9 A4, 1 Letter...); false for an unknown code.
    bool setPaper(int code);
    int paper() const { return paperCode_; }
    void setCopies(int copies) { copies_ = copies < 1 ? 1 : copies; }
    int copies() const { return copies_; }
    // The printer's choice dialog; false when the user cancels.
    bool setup();
    const std::string& printerName() const { return printerName_; }

    // Draws a recorded page as the next page (printing from the preview).
    void playPage(const PageFile& page);

    // The last page recorded (preview), once ended.
    const QPicture& lastPage() const { return current_; }

    // Preview pages: their files, in order, and the folder they live in.
    const std::vector<std::filesystem::path>& pageFiles() const { return pages_; }
    const std::filesystem::path& pageFolder() const { return folder_; }
    // The preview forgets the files (the preview window removes them).
    void releasePages() { pages_.clear(); }

private:
    void requireJob();
    QPainter& painter();
    double paperWidthMm() const;
    double paperHeightMm() const;

    Mode mode_;
    bool landscape_ = false;
    int paperCode_ = 9;
    int copies_ = 1;
    bool open_ = false;
    bool jobStarted_ = false;
    bool inPage_ = false;
    bool ended_ = false;
    std::string printerName_;
    QString outputFile_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    QPicture current_;
    int pageOrientation_ = 1;
    std::filesystem::path folder_;
    std::vector<std::filesystem::path> pages_;
};

}  // namespace zx::output
