#include "common/printer_list.h"

#include <QPageSize>
#include <QPrinterInfo>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "kit/qt_text.h"

namespace zx::common {

namespace {

class QtPrinters : public PrinterSource {
public:
    std::vector<PrinterInfo> printers() override {
        std::vector<PrinterInfo> out;
        const QString defaultName = QPrinterInfo::defaultPrinterName();
        for (const QPrinterInfo& p : QPrinterInfo::availablePrinters()) {
            PrinterInfo info;
            info.name = kit::fromQString(p.printerName());
            info.isDefault = p.printerName() == defaultName;
            const QSizeF mm = p.defaultPageSize().size(QPageSize::Millimeter);
            info.paperWidthMm = std::min(mm.width(), mm.height());
            info.paperHeightMm = std::max(mm.width(), mm.height());
            out.push_back(std::move(info));
        }
        return out;
    }
};

std::mutex sourceMutex;
std::shared_ptr<PrinterSource>& sourceSlot() {
    static std::shared_ptr<PrinterSource> source = std::make_shared<QtPrinters>();
    return source;
}

// The Windows DEVMODE paper codes, in their order.
constexpr PaperCode kPapers[] = {
    {"DMPAPER_LETTER", 1, "Letter", 216, 279},
    {"DMPAPER_LETTERSMALL", 2, "Letter Small", 216, 279},
    {"DMPAPER_TABLOID", 3, "Tabloid", 279, 432},
    {"DMPAPER_LEDGER", 4, "Ledger", 279, 432},
    {"DMPAPER_LEGAL", 5, "Legal", 216, 356},
    {"DMPAPER_STATEMENT", 6, "Statement", 140, 216},
    {"DMPAPER_EXECUTIVE", 7, "Executive", 184, 267},
    {"DMPAPER_A3", 8, "A3", 297, 420},
    {"DMPAPER_A4", 9, "A4", 210, 297},
    {"DMPAPER_A4SMALL", 10, "A4 Small", 210, 297},
    {"DMPAPER_A5", 11, "A5", 148, 210},
    {"DMPAPER_B4", 12, "B4 (JIS)", 257, 364},
    {"DMPAPER_B5", 13, "B5 (JIS)", 182, 257},
    {"DMPAPER_FOLIO", 14, "Folio", 216, 330},
    {"DMPAPER_QUARTO", 15, "Quarto", 215, 275},
    {"DMPAPER_10X14", 16, "10x14", 254, 356},
    {"DMPAPER_11X17", 17, "11x17", 279, 432},
    {"DMPAPER_NOTE", 18, "Note", 216, 279},
    {"DMPAPER_ENV_9", 19, "Envelope #9", 98, 225},
    {"DMPAPER_ENV_10", 20, "Envelope #10", 105, 241},
    {"DMPAPER_ENV_11", 21, "Envelope #11", 114, 263},
    {"DMPAPER_ENV_12", 22, "Envelope #12", 121, 279},
    {"DMPAPER_ENV_14", 23, "Envelope #14", 127, 292},
    {"DMPAPER_CSHEET", 24, "C size sheet", 432, 559},
    {"DMPAPER_DSHEET", 25, "D size sheet", 559, 864},
    {"DMPAPER_ESHEET", 26, "E size sheet", 864, 1118},
    {"DMPAPER_ENV_DL", 27, "Envelope DL", 110, 220},
    {"DMPAPER_ENV_C5", 28, "Envelope C5", 162, 229},
    {"DMPAPER_ENV_C3", 29, "Envelope C3", 324, 458},
    {"DMPAPER_ENV_C4", 30, "Envelope C4", 229, 324},
    {"DMPAPER_ENV_C6", 31, "Envelope C6", 114, 162},
    {"DMPAPER_ENV_C65", 32, "Envelope C65", 114, 229},
    {"DMPAPER_ENV_B4", 33, "Envelope B4", 250, 353},
    {"DMPAPER_ENV_B5", 34, "Envelope B5", 176, 250},
    {"DMPAPER_ENV_B6", 35, "Envelope B6", 125, 176},
    {"DMPAPER_ENV_ITALY", 36, "Envelope Italy", 110, 230},
    {"DMPAPER_ENV_MONARCH", 37, "Envelope Monarch", 98, 191},
    {"DMPAPER_ENV_PERSONAL", 38, "Envelope Personal", 92, 165},
    {"DMPAPER_FANFOLD_US", 39, "US Std Fanfold", 279, 378},
    {"DMPAPER_FANFOLD_STD_GERMAN", 40, "German Std Fanfold", 216, 305},
    {"DMPAPER_FANFOLD_LGL_GERMAN", 41, "German Legal Fanfold", 216, 330},
};

}  // namespace

std::shared_ptr<PrinterSource> printerSource() {
    std::lock_guard lock(sourceMutex);
    return sourceSlot();
}

std::shared_ptr<PrinterSource> setPrinterSource(std::shared_ptr<PrinterSource> source) {
    if (!source) source = std::make_shared<QtPrinters>();
    std::lock_guard lock(sourceMutex);
    return std::exchange(sourceSlot(), std::move(source));
}

std::optional<PrinterInfo> defaultPrinter() {
    for (PrinterInfo& p : printerSource()->printers())
        if (p.isDefault) return std::move(p);
    return std::nullopt;
}

std::optional<PaperCode> paperBySize(double widthMm, double heightMm) {
    const double w = std::min(widthMm, heightMm), h = std::max(widthMm, heightMm);
    for (const PaperCode& p : kPapers)
        if (std::fabs(p.widthMm - w) <= 1.0 && std::fabs(p.heightMm - h) <= 1.0) return p;
    return std::nullopt;
}

}  // namespace zx::common
