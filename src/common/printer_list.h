// The printers the system knows, through Qt's print support, behind a
// small seam: tests and machines without printers install their own list.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zx::common {

struct PrinterInfo {
    std::string name;  // Windows-1252
    bool isDefault = false;
    double paperWidthMm = 0;   // the printer's current paper, portrait
    double paperHeightMm = 0;
};

class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    virtual std::vector<PrinterInfo> printers() = 0;
};

// The source in use (Qt's list of installed printers unless replaced).
std::shared_ptr<PrinterSource> printerSource();
// Installs a source; nullptr goes back to Qt's. Answers the previous one.
std::shared_ptr<PrinterSource> setPrinterSource(std::shared_ptr<PrinterSource> source);

// A fixed list, for tests.
class FixedPrinters : public PrinterSource {
public:
    explicit FixedPrinters(std::vector<PrinterInfo> list) : list_(std::move(list)) {}
    std::vector<PrinterInfo> printers() override { return list_; }

private:
    std::vector<PrinterInfo> list_;
};

std::optional<PrinterInfo> defaultPrinter();

// A paper size as Windows numbers it: {"DMPAPER_A4", 9, "A4"}.
struct PaperCode {
    const char* constant;
    int code;
    const char* name;
    int widthMm;
    int heightMm;
};
// The first code whose size matches within a millimetre (either
// orientation); nothing when none does.
std::optional<PaperCode> paperBySize(double widthMm, double heightMm);

}  // namespace zx::common
