/*
 * Shows recorded pages on screen, one or two at a time, and prints a chosen range of them. Each
 * change of page or view goes through refresh(), which updates the label and the actions and has
 * the page widget lay itself out again; that widget asks renderPage() for images read from the
 * page files. The window owns those files and deletes them with their folder when it is destroyed.
 * Printing replays the same files on a new PageDevice, so the output does not depend on the zoom.
 */
#include "output/printing/preview_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>

#include <system_error>

#include "kit/prompter.h"
#include "kit/qt_text.h"
#include "kit/resource_module.h"
#include "output/printing/printing_state.h"
#include "platform/codec.h"

namespace zx::output {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(platform::cp1252ToUtf8(s)); }

// The screen shows the page at this fraction of its printed pixels.
constexpr double kFitScale = 0.25;
// At this scale an A4 page is 396 wide, so two pages with three gaps of 12 take 828 pixels, within
// the 900 the window opens with.
constexpr double kTwoPagesScale = 0.16;  // two A4 pages side by side
// Factors 1 to 4 give scales 0.25 to 1.0. Factor 1 is as large as the unzoomed page, and factor 4
// shows one screen pixel for each page pixel.
constexpr double kZoomStep = 0.25;  // one zoom factor
constexpr int kMaxZoomFactor = 4;

}  // namespace

// Pages count from 1 and both ends are included. With 10 pages, 3 to 3 fits, while 5 to 3 and 8 to
// 11 do not; with no pages nothing fits.
bool pageRangeFits(int from, int to, int count) { return from >= 1 && from <= count && to >= from && to <= count; }

// The page (or the two pages) as drawn in the window.
class PreviewPages : public QWidget {
public:
    explicit PreviewPages(PreviewWindow& window) : window_(window) {}
    void relayout() {
        const double scale = window_.zoomed()     ? kZoomStep * window_.zoomFactor()
                             : window_.twoPages() ? kTwoPagesScale
                                                  : kFitScale;
        QSize size;
        // On the last page there is no right-hand neighbour, so two-page view shows a single page.
        const int shown = window_.twoPages() && window_.page() < window_.pageCount() ? 2 : 1;
        for (int i = 0; i < shown; ++i) {
            const QImage img = window_.renderPage(window_.page() + i, scale);
            images_[i] = img;
            // Each page brings the gap on its left, and setFixedSize() adds the last one on the
            // right: a single page 620 wide gives 620 + 12 + 12 = 644.
            size.setWidth(size.width() + img.width() + kGap);
            size.setHeight(std::max(size.height(), img.height() + 2 * kGap));
        }
        // Drops the second image of an earlier two-page view, which paintEvent() would otherwise
        // still draw.
        if (shown == 1) images_[1] = QImage();
        setFixedSize(size.width() + kGap, size.height());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        int x = kGap;
        for (const QImage& img : images_) {
            // A page file that could not be read leaves a null image and is passed over.
            if (img.isNull()) continue;
            p.drawImage(x, kGap, img);
            p.setPen(Qt::black);
            // The frame lies one pixel outside the image, so it covers nothing of the page.
            p.drawRect(x - 1, kGap - 1, img.width() + 1, img.height() + 1);
            x += img.width() + kGap;
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) window_.setZoom(!window_.zoomed());
    }

private:
    static constexpr int kGap = 12;
    PreviewWindow& window_;
    QImage images_[2];
};

PreviewWindow::PreviewWindow(std::shared_ptr<kit::ResourceModule> library, std::vector<std::filesystem::path> pages,
                             std::filesystem::path folder, QString title, xbase::Vm& program)
    : library_(std::move(library)), program_(&program), pages_(std::move(pages)), folder_(std::move(folder)) {
    // The window deletes itself on closing, so it must be created with new, and pointers to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    // The library may be null; the window then works without texts and icons.
    auto text = [this](int id) { return library_ ? qtext(library_->string(id)) : QString(); };
    struct Item {
        int id;
        const char* bitmap;
        std::function<void()> run;
    };
    const std::vector<Item> pageItems = {
        {7, "TOP", [this] { first(); }},         {8, "PREVIOUS", [this] { previous(); }},
        {9, "NEXT", [this] { next(); }},         {10, "BOTTOM", [this] { last(); }},
        {11, "ZOOM", [this] { setZoom(true); }}, {12, "UNZOOM", [this] { setZoom(false); }},
        {13, "TWO_PAGES", [this] { setTwoPages(true); }}, {14, "ONE_PAGE", [this] { setTwoPages(false); }},
    };
    auto makeAction = [&](const Item& item) {
        auto* act = new QAction(text(item.id), this);
        if (library_) {
            const QPixmap pix = library_->bitmap(item.bitmap);
            if (!pix.isNull()) act->setIcon(QIcon(pix));
        }
        // The help text of an action lies 14 above its name: 7 has 21, and 16 has 30.
        act->setToolTip(text(item.id + 14));
        act->setStatusTip(text(item.id + 14));
        connect(act, &QAction::triggered, this, item.run);
        // Kept by id so that refresh() and action() can find the action again.
        actions_.emplace_back(item.id, act);
        return act;
    };
    QMenu* file = menuBar()->addMenu(text(17));
    QMenu* pageMenu = menuBar()->addMenu(text(18));
    QToolBar* bar = addToolBar(QString());
    bar->setMovable(false);
    bar->setIconSize(QSize(26, 26));
    for (const Item& item : pageItems) {
        QAction* act = makeAction(item);
        pageMenu->addAction(act);
        bar->addAction(act);
    }
    QAction* print = makeAction({15, "PRINTER", [this] { printFromDialog(); }});
    QAction* leave = makeAction({16, "EXIT", [this] { close(); }});
    file->addAction(print);
    file->addSeparator();
    file->addAction(leave);
    bar->addSeparator();
    // The zoom factor with its label; the library has no texts for the
    // label (31) and the factor's message (32), which read empty.
    zoomLabel_ = new QLabel(text(31), this);
    zoomBox_ = new QSpinBox(this);
    zoomBox_->setRange(1, kMaxZoomFactor);
    zoomBox_->setValue(zoomFactor_);
    zoomBox_->setStatusTip(text(32));
    zoomBox_->setToolTip(text(32));
    connect(zoomBox_, &QSpinBox::valueChanged, this, [this](int f) { setZoomFactor(f); });
    bar->addWidget(zoomLabel_);
    bar->addWidget(zoomBox_);
    bar->addSeparator();
    bar->addAction(print);
    bar->addAction(leave);

    view_ = new PreviewPages(*this);
    if (library_)
        if (auto cursor = library_->cursor("LUPA")) view_->setCursor(*cursor);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(view_);
    setCentralWidget(scroll_);
    statusBar()->showMessage(text(3));
    pageLabel_ = new QLabel(this);
    statusBar()->addPermanentWidget(pageLabel_);
    resize(900, 1000);
    // Must come last, because refresh() uses the page label, the actions and the view made above.
    refresh();
}

PreviewWindow::~PreviewWindow() {
    std::error_code ec;
    for (const auto& f : pages_) std::filesystem::remove(f, ec);
    // Removes the folder only if it is empty by now; the error code keeps a failure from throwing
    // out of the destructor.
    if (!folder_.empty()) std::filesystem::remove(folder_, ec);
}

QAction* PreviewWindow::action(int stringId) const {
    for (const auto& [id, act] : actions_)
        if (id == stringId) return act;
    return nullptr;
}

QString PreviewWindow::pageLabelText() const { return pageLabel_->text(); }

void PreviewWindow::goTo(int n) {
    // Without pages the clamp would run from 1 to 0, and std::clamp is undefined when the upper
    // bound is below the lower.
    if (pages_.empty()) return;
    page_ = std::clamp(n, 1, pageCount());
    refresh();
}

void PreviewWindow::setTwoPages(bool two) {
    twoPages_ = two;
    // Zoom and two-page view exclude each other. Turning one on turns the other off, but turning
    // it off does not bring the other back.
    if (two) zoomed_ = false;
    refresh();
}

void PreviewWindow::setZoom(bool zoom) {
    zoomed_ = zoom;
    if (zoom) twoPages_ = false;
    refresh();
}

void PreviewWindow::setZoomFactor(int factor) {
    zoomFactor_ = std::clamp(factor, 1, kMaxZoomFactor);
    {
        // Setting the box would emit valueChanged, which calls this method again; the blocker
        // stops that second pass and its extra redraw.
        const QSignalBlocker quiet(zoomBox_);
        zoomBox_->setValue(zoomFactor_);
    }
    setZoom(true);
}

QString PreviewWindow::zoomFactorLabelText() const { return zoomLabel_->text(); }
QString PreviewWindow::zoomFactorMessage() const { return zoomBox_->statusTip(); }

void PreviewWindow::refresh() {
    const QString prefix = library_ ? qtext(library_->string(19)) : QString();
    pageLabel_->setText(prefix + QString::number(page_) + " / " + QString::number(pageCount()));
    auto enable = [this](int id, bool on) {
        if (QAction* a = action(id)) a->setEnabled(on);
    };
    enable(7, page_ > 1);
    enable(8, page_ > 1);
    enable(9, page_ < pageCount());
    enable(10, page_ < pageCount());
    enable(11, !zoomed_);
    enable(12, zoomed_);
    enable(13, !twoPages_ && pageCount() > 1);
    enable(14, twoPages_);
    view_->relayout();
}

QImage PreviewWindow::renderPage(int n, double scale) const {
    // An empty image stands for a page out of range or unreadable, and relayout() and paintEvent()
    // accept it.
    if (n < 1 || n > pageCount()) return {};
    const auto page = loadPageFile(pages_[static_cast<std::size_t>(n - 1)]);
    if (!page) return {};
    // At least one pixel each way, since a QImage with a zero side is null and cannot be painted
    // on.
    QImage img(std::max(1, static_cast<int>(page->width * scale)), std::max(1, static_cast<int>(page->height * scale)),
               QImage::Format_RGB32);
    // A new QImage has undefined contents, and the picture holds only what the report drew, so the
    // paper has to be painted first.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.drawPicture(0, 0, page->picture);
    return img;
}

bool PreviewWindow::printPages(int from, int to) {
    if (!pageRangeFits(from, to, pageCount())) return false;
    try {
        // program_ is null once the program's printing state is gone; the empty file name then
        // selects the default printer.
        PageDevice printer(PageDevice::Mode::Printer, kit::fromQString(windowTitle()),
                           program_ ? printingState(*program_).printToFile : std::string());
        if (!printer.isOpen()) throw DeviceError("No hay impresora disponible", 0);
        for (int n = from; n <= to; ++n) {
            auto page = loadPageFile(pages_[static_cast<std::size_t>(n - 1)]);
            // Leaving the loop this way destroys the device, whose destructor ends the job with
            // the pages played so far.
            if (!page) throw DeviceError("No se pudo leer la página " + std::to_string(n), 0);
            printer.playPage(*page);
        }
        // Called here and not left to the destructor, which swallows the error, so that a failed
        // job is reported.
        printer.end();
    } catch (const DeviceError& e) {
        kit::prompter().stop(e.what(), "Imprimir");
        return false;
    }
    return true;
}

// Builds the dialog from the library's "PRINT" resource and finds its controls by object name. The
// result is null when the library, the resource or one of the seven controls is missing, and
// printFromDialog() then does nothing.
std::unique_ptr<QDialog> PreviewWindow::makePrintDialog() {
    std::optional<kit::ResourceDialog> d = library_ ? library_->dialog("PRINT") : std::nullopt;
    if (!d) return nullptr;
    std::unique_ptr<QDialog> dialog = kit::buildResourceDialog(*d, library_.get());
    auto* all = dialog->findChild<QRadioButton*>("id103");
    auto* current = dialog->findChild<QRadioButton*>("id104");
    auto* range = dialog->findChild<QRadioButton*>("id105");
    auto* from = dialog->findChild<QLineEdit*>("id106");
    auto* to = dialog->findChild<QLineEdit*>("id107");
    auto* ok = dialog->findChild<QPushButton*>("id101");
    auto* cancel = dialog->findChild<QPushButton*>("id102");
    if (!all || !current || !range || !from || !to || !ok || !cancel) return nullptr;
    for (QLineEdit* e : {from, to}) {
        e->setMaxLength(5);
        e->setEnabled(false);
    }
    from->setText("1");
    to->setText(QString::number(pageCount()));
    all->setChecked(true);
    connect(range, &QRadioButton::toggled, dialog.get(), [from, to](bool on) {
        from->setEnabled(on);
        to->setEnabled(on);
    });
    QDialog* raw = dialog.get();
    connect(cancel, &QPushButton::clicked, raw, &QDialog::reject);
    connect(ok, &QPushButton::clicked, raw, [=, this] {
        int a = 1, b = pageCount();
        if (current->isChecked()) a = b = page_;
        if (range->isChecked()) {
            // toInt() gives 0 for empty or non-numeric text, which fails the range check like a
            // page number that is too low.
            a = from->text().toInt();
            b = to->text().toInt();
            if (!pageRangeFits(a, b, pageCount())) {
                QApplication::beep();
                (a < 1 || a > pageCount() ? from : to)->setFocus();
                return;
            }
        }
        // The chosen range travels as dynamic properties of the dialog, which printFromDialog()
        // reads after it is accepted.
        raw->setProperty("zxFrom", a);
        raw->setProperty("zxTo", b);
        raw->accept();
    });
    return dialog;
}

void PreviewWindow::printFromDialog() {
    std::unique_ptr<QDialog> dialog = makePrintDialog();
    if (!dialog || dialog->exec() != QDialog::Accepted) return;
    printPages(dialog->property("zxFrom").toInt(), dialog->property("zxTo").toInt());
}

// Returns the window held in the printing state and creates none. The cast is unchecked, so
// preview must hold nothing but a PreviewWindow.
PreviewWindow* openPreview(xbase::Vm& vm) { return static_cast<PreviewWindow*>(printingState(vm).preview.data()); }

PrintingState::~PrintingState() {
    // The window can outlive the state, so its pointer to the program is cleared here;
    // printPages() tests it before use.
    if (auto* w = static_cast<PreviewWindow*>(preview.data())) w->program_ = nullptr;
}

}  // namespace zx::output
