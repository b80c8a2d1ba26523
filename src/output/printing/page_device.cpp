/*
 * Turns report drawing calls into pages, either on a Qt printer job or as recorded pictures
 * written to page files. A drawing call gets its painter from painter(), which starts a page when
 * none is open; endPage() closes the page and end() closes the document, after which no page can
 * start. Coordinates are pixels at kDpi in both modes, so the same report code serves both.
 * Failures to start, save or finish are thrown as DeviceError, while loadPageFile() answers with
 * an empty optional. A page saved here can later be drawn on a printer device through playPage().
 */
#include "output/printing/page_device.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QApplication>

#include <atomic>
#include <chrono>
#include <system_error>
#include <unistd.h>

#include "common/printer_list.h"
#include "kit/qt_text.h"
#include "kit/win_color.h"
#include "output/printing/printing_state.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/vm.h"

namespace zx::output {

namespace {

using namespace zx::platform::literals;

// The lowest byte is red, then green, then blue: 0x00FF8000 gives red 0, green 128, blue 255. The
// top byte is ignored.
QColor colorOf(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QString qtext(std::string_view s) { return QString::fromStdString(platform::cp1252ToUtf8(s)); }

constexpr char kMagic[] = "ZXPAGE 1\n";

// A folder of its own for each preview below the working folder.
std::filesystem::path newPageFolder() {
    // The process id, the clock and this counter together keep folder names apart, even for two
    // previews made in the same clock tick. An empty path reports failure; the constructor turns
    // it into a device that is not open.
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path folder = std::filesystem::current_path() / "preview" /
                                   (std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-" +
                                    std::to_string(counter++));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return ec ? std::filesystem::path() : folder;
}

}  // namespace

void savePageFile(const std::filesystem::path& file, const PageFile& page) {
    QByteArray bytes(kMagic);
    bytes += QByteArray::number(page.width) + ' ' + QByteArray::number(page.height) + ' ' +
             QByteArray::number(page.dpi) + ' ' + QByteArray::number(page.orientation) + '\n';
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // QPicture::save() is not const, so a copy is saved; the picture data is shared, which keeps
    // the copy cheap.
    QPicture copy = page.picture;
    copy.save(&buffer);
    bytes += buffer.data();
    // The rename comes last, so a reader never finds a half-written page under the final name. The
    // temporary file sits in the same folder because a rename cannot cross file systems.
    const std::filesystem::path temp = file.string() + ".tmp";
    QFile out(QString::fromStdString(temp.string()));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        throw DeviceError("No se pudo escribir la página " + file.string(), errno);
    out.close();
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    if (ec) throw DeviceError("No se pudo escribir la página " + file.string(), ec.value());
}

std::optional<PageFile> loadPageFile(const std::filesystem::path& file) {
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = in.readAll();
    if (!bytes.startsWith(kMagic)) return std::nullopt;
    // sizeof counts the closing zero of kMagic, so one is taken off: 10 - 1 = 9, the first byte of
    // the size line. A portrait A4 page has "2480 3507 300 1" there.
    const qsizetype lineStart = static_cast<qsizetype>(sizeof(kMagic) - 1);
    const qsizetype lineEnd = bytes.indexOf('\n', lineStart);
    if (lineEnd < 0) return std::nullopt;
    const QList<QByteArray> fields = bytes.mid(lineStart, lineEnd - lineStart).split(' ');
    if (fields.size() != 4) return std::nullopt;
    PageFile page;
    bool ok[4];
    page.width = fields[0].toInt(&ok[0]);
    page.height = fields[1].toInt(&ok[1]);
    page.dpi = fields[2].toInt(&ok[2]);
    page.orientation = fields[3].toInt(&ok[3]);
    for (bool b : ok)
        if (!b) return std::nullopt;
    // renderPage() builds an image from these sizes, so zero or negative ones are rejected here.
    // The orientation is only required to be a number.
    if (page.width <= 0 || page.height <= 0 || page.dpi <= 0) return std::nullopt;
    QByteArray data = bytes.mid(lineEnd + 1);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    if (!page.picture.load(&buffer)) return std::nullopt;
    return page;
}

PrintingState& printingState(xbase::Vm& vm) { return vm.extension<PrintingState>(); }

PageDevice::PageDevice(Mode mode, std::string document, std::string printToFile) : mode_(mode) {
    setDocument(std::move(document));
    if (mode_ == Mode::Metafile) {
        folder_ = newPageFolder();
        // A folder that could not be made leaves the device closed, and the first startPage() then
        // throws.
        open_ = !folder_.empty();
        return;
    }
    outputFile_ = QString::fromStdString(printToFile);
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setResolution(kDpi);
    if (!outputFile_.isEmpty()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(outputFile_);
        printerName_ = "PDF";
        open_ = true;
    } else if (auto p = common::defaultPrinter()) {
        printerName_ = p->name;
        printer_->setPrinterName(qtext(p->name));
        open_ = printer_->isValid();
        // A paper size that matches no known code leaves paperCode_ at its default, 9.
        if (auto paper = common::paperBySize(p->paperWidthMm, p->paperHeightMm)) paperCode_ = paper->code;
    }
}

PageDevice::~PageDevice() {
    // end() can throw, and an exception leaving a destructor would terminate the program. Callers
    // that need to know whether the job finished must call end() themselves.
    try {
        end();
    } catch (...) {
    }
    // Pages no preview window took are not left behind.
    std::error_code ec;
    for (const auto& f : pages_) std::filesystem::remove(f, ec);
    // The folder goes only when it is empty. After releasePages() the files still lie in it and
    // belong to the preview window, which removes them later.
    if (!folder_.empty() && std::filesystem::is_empty(folder_, ec)) std::filesystem::remove(folder_, ec);
}

bool PageDevice::isOpen() const { return open_; }

double PageDevice::paperWidthMm() const {
    auto p = common::paperByCode(paperCode_);
    return p ? p->widthMm : 210;
}
double PageDevice::paperHeightMm() const {
    auto p = common::paperByCode(paperCode_);
    return p ? p->heightMm : 297;
}

// Landscape swaps the two paper sides, and the fraction of a pixel is dropped. A4 portrait gives
// 210 / 25.4 * 300 = 2480 across and 3507 down; landscape gives 3507 by 2480.
int PageDevice::horzRes() const {
    const double mm = landscape_ ? paperHeightMm() : paperWidthMm();
    return static_cast<int>(mm / 25.4 * kDpi);
}
int PageDevice::vertRes() const {
    const double mm = landscape_ ? paperWidthMm() : paperHeightMm();
    return static_cast<int>(mm / 25.4 * kDpi);
}

bool PageDevice::setPaper(int code) {
    if (!common::paperByCode(code)) return false;
    paperCode_ = code;
    return true;
}

bool PageDevice::setup() {
    // The dialog is a widget and needs a QApplication, not just a core application. A preview
    // device has no printer_ and also answers false.
    if (!printer_ || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QPrintDialog dialog(printer_.get());
    if (dialog.exec() != QDialog::Accepted) return false;
    printerName_ = kit::fromQString(printer_->printerName());
    copies_ = printer_->copyCount();
    landscape_ = printer_->pageLayout().orientation() == QPageLayout::Landscape;
    const QSizeF mm = printer_->pageLayout().pageSize().size(QPageSize::Millimeter);
    if (auto paper = common::paperBySize(mm.width(), mm.height())) paperCode_ = paper->code;
    return true;
}

QPainter& PageDevice::painter() {
    // Drawing after endPage() therefore opens a new page by itself, and drawing after end() throws
    // from startPage().
    if (!painter_ || !inPage_) startPage();
    return *painter_;
}

// The printer job starts with its first page; a job or page the printer
// refuses is the report's error, never a silent blank.
void PageDevice::startPage() {
    if (ended_) throw DeviceError("El documento de impresión ya terminó", 0);
    if (inPage_) endPage();
    if (!open_) throw DeviceError("No hay impresora disponible para " + document(), 0);
    const QPageLayout::Orientation orient = landscape_ ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (mode_ == Mode::Metafile) {
        current_ = QPicture();
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(&current_)) throw DeviceError("No se pudo iniciar la página de " + document(), 0);
        // Noted at the start of the page, for endPage() to write into the page file.
        pageOrientation_ = orientation();
        inPage_ = true;
        return;
    }
    const QPageSize size(QSizeF(paperWidthMm(), paperHeightMm()), QPageSize::Millimeter);
    if (!jobStarted_) {
        printer_->setDocName(qtext(document()));
        printer_->setCopyCount(copies_);
        // Full page puts the origin at the corner of the paper instead of the printable area, so
        // coordinates match horzRes() and vertRes(). Document name and copy count are set before
        // begin() because they belong to the whole job.
        printer_->setFullPage(true);
        printer_->setPageLayout(QPageLayout(size, orient, QMarginsF()));
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(printer_.get()))
            throw DeviceError("No se pudo iniciar la impresión de " + document() + " en " + printerName_, 0);
        jobStarted_ = true;
    } else {
        // The layout must be set before newPage() for the new sheet to take a changed paper or
        // orientation.
        printer_->setPageLayout(QPageLayout(size, orient, QMarginsF()));
        if (!printer_->newPage()) throw DeviceError("No se pudo empezar una página de " + document(), 0);
    }
    // Device pixels at our resolution, whatever the printer's own.
    const double scale = static_cast<double>(printer_->resolution()) / kDpi;
    // One painter serves the whole job, so without the reset the scale would multiply from page to
    // page. A printer at 600 dpi gets a scale of 2.
    painter_->resetTransform();
    painter_->scale(scale, scale);
    inPage_ = true;
}

void PageDevice::endPage() {
    if (!inPage_) return;
    // Cleared before the page is saved, so if savePageFile() throws, a later end() does not try
    // the same page again. On a printer this flag is all that changes: the sheet is advanced by
    // the next startPage(), which avoids a blank sheet at the end.
    inPage_ = false;
    if (mode_ == Mode::Metafile) {
        // The painter must finish before current_ is copied, because the recording is complete
        // only then.
        painter_->end();
        painter_.reset();
        PageFile page{horzRes(), vertRes(), kDpi, pageOrientation_, current_};
        char name[32];
        std::snprintf(name, sizeof name, "page%05zu.zxp", pages_.size() + 1);
        const std::filesystem::path file = folder_ / name;
        savePageFile(file, page);
        pages_.push_back(file);
    }
}

void PageDevice::end() {
    if (ended_) return;
    // Set first, so a second call, including the one from the destructor, does nothing even when
    // this one throws.
    ended_ = true;
    if (inPage_) endPage();
    if (painter_ && painter_->isActive() && !painter_->end())
        throw DeviceError("No se pudo terminar la impresión de " + document(), 0);
    painter_.reset();
}

void PageDevice::playPage(const PageFile& page) {
    landscape_ = page.orientation == 2;
    startPage();
    // A picture plays in its own logical resolution; the page's pixels are
    // the printer's pixels here.
    painter_->save();
    // Playing a picture makes Qt scale it by the device's logical dpi over the picture's; this
    // factor is the inverse and cancels it. With a picture at 96 and a printer at 300 it is 96 /
    // 300 = 0.32.
    painter_->scale(static_cast<double>(page.picture.logicalDpiX()) / painter_->device()->logicalDpiX(),
                    static_cast<double>(page.picture.logicalDpiY()) / painter_->device()->logicalDpiY());
    painter_->drawPicture(0, 0, page.picture);
    painter_->restore();
    endPage();
}

void PageDevice::say(const SayRequest& r) {
    QPainter& p = painter();
    const DeviceFont font = r.font ? *r.font : DeviceFont{"Arial", 0, -40};
    const QFont qf = kit::toQFont(font);
    p.setFont(qf);
    const QString text = qtext(r.text);
    const QFontMetrics fm(qf);
    const int textW = fm.horizontalAdvance(text);
    // A negative width means the field is as wide as the text, and padding then moves nothing.
    // With column 100, field 300 and text 120 wide, Right starts at 100 + 300 - 120 = 280 and
    // Center at 100 + 180 / 2 = 190.
    const int field = r.width >= 0 ? r.width : textW;
    int x = r.col;
    if (r.pad == DevicePad::Right) x = r.col + field - textW;
    else if (r.pad == DevicePad::Center) x = r.col + (field - textW) / 2;
    // Mode 2 paints white behind the text itself, not across the whole field.
    if (r.bkMode == 2) p.fillRect(QRect(x, r.row, textW, fm.height()), Qt::white);
    p.setPen(colorOf(r.color));
    // row is the top of the text, but drawText() takes the baseline, so the ascent is added.
    p.drawText(QPoint(x, r.row + fm.ascent()), text);
}

void PageDevice::line(int top, int left, int bottom, int right, const DevicePen& pen) {
    QPainter& p = painter();
    p.setPen(QPen(colorOf(pen.color), pen.width));
    p.drawLine(left, top, right, bottom);
}

void PageDevice::box(int top, int left, int bottom, int right, const DevicePen& pen) {
    QPainter& p = painter();
    p.setPen(QPen(colorOf(pen.color), pen.width));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));
}

void PageDevice::sayBitmap(int row, int col, std::string_view file, int width, int height) {
    // Taken before the image is read, so a page is started even when the file cannot be loaded and
    // nothing is drawn.
    QPainter& p = painter();
    const QImage image(QString::fromStdString(platform::resolvePath(std::string(file)).string()));
    if (image.isNull()) return;
    // A size of zero or less falls back to the image's own pixels, counted at 300 per inch: an
    // image 600 pixels wide covers two inches.
    const int w = width > 0 ? width : image.width();
    const int h = height > 0 ? height : image.height();
    p.drawImage(QRect(col, row, w, h), image);
}

void PageDevice::fillRect(int top, int left, int bottom, int right, std::uint32_t color) {
    // Both corners are inside the filled area: left 0 and right 9 fill 10 pixels.
    painter().fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), colorOf(color));
}

int PageDevice::textWidth(std::string_view text, const DeviceFont& font) {
    // Measures with the same font conversion and metrics as say(), so a width computed by the
    // caller agrees with the text drawn.
    return QFontMetrics(kit::toQFont(font)).horizontalAdvance(qtext(text));
}

int PageDevice::textHeight(std::string_view, const DeviceFont& font) {
    return QFontMetrics(kit::toQFont(font)).height();
}

}  // namespace zx::output
