// The printing area's own state, in one place: where printer devices print
// instead of the printer, and the preview window that is open.
#pragma once

#include <QPointer>

#include <string>

class QWidget;

namespace zx::output {

struct PrintingState {
    std::string printToFile;          // a PDF file for printer devices; empty: the printer
    QPointer<QWidget> preview;        // the open preview window, if any
};

PrintingState& printingState();

}  // namespace zx::output
