// The print-preview window: the recorded pages of a report with the
// resource library's menu, bar, zoom cursor, page label and page-range
// print dialog.
#pragma once

#include <QMainWindow>

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "output/printing/page_device.h"

class QLabel;
class QDialog;
class QAction;
class QScrollArea;
class QSpinBox;

namespace zx::kit {
class ResourceModule;
}

namespace zx::xbase {
class Vm;
}

namespace zx::output {

class PreviewPages;

// A page range the "PRINT" dialog accepts: from 1 to the count, the end from
// the start to the count.
bool pageRangeFits(int from, int to, int count);

class PreviewWindow : public QMainWindow {
public:
    // Takes the pages (their files are removed when the window goes).
    // Prints for `program` (where its printing state says).
    PreviewWindow(std::shared_ptr<kit::ResourceModule> library, std::vector<std::filesystem::path> pages,
                  std::filesystem::path folder, QString title, xbase::Vm& program);
    ~PreviewWindow() override;

    int page() const { return page_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    bool twoPages() const { return twoPages_; }
    bool zoomed() const { return zoomed_; }
    QString pageLabelText() const;
    // The zoom factor (1 to 4, a quarter of the printed size each) and the
    // label the bar shows beside it.
    int zoomFactor() const { return zoomFactor_; }
    QString zoomFactorLabelText() const;
    QString zoomFactorMessage() const;

    void first() { goTo(1); }
    void previous() { goTo(page_ - 1); }
    void next() { goTo(page_ + 1); }
    void last() { goTo(pageCount()); }
    void setTwoPages(bool two);
    void setZoom(bool zoom);
    // Takes a factor (clamped) and shows the page zoomed by it.
    void setZoomFactor(int factor);
    // Prints pages from..to (1-based) on the printer device; false with the
    // error shown when the printer refuses.
    bool printPages(int from, int to);
    // The "PRINT" dialog, built and wired; exec() then prints its choice.
    std::unique_ptr<QDialog> makePrintDialog();
    void printFromDialog();

    // One page drawn at a scale (for the view and for tests).
    QImage renderPage(int n, double scale) const;
    QAction* action(int stringId) const;

private:
    void goTo(int n);
    void refresh();

    friend struct PrintingState;

    std::shared_ptr<kit::ResourceModule> library_;
    xbase::Vm* program_;  // null once the program has ended
    std::vector<std::filesystem::path> pages_;
    std::filesystem::path folder_;
    int page_ = 1;
    bool twoPages_ = false;
    bool zoomed_ = false;
    int zoomFactor_ = 2;
    QLabel* pageLabel_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QSpinBox* zoomBox_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PreviewPages* view_ = nullptr;
    std::vector<std::pair<int, QAction*>> actions_;
};

// The program's open preview window, if any.
PreviewWindow* openPreview(xbase::Vm& vm);

}  // namespace zx::output
