// The printing area's own state of one running program, in one place: where
// printer devices print instead of the printer, and the preview window that
// is open.
#pragma once

#include <QPointer>

#include <string>

class QWidget;

namespace zx::xbase {
class Vm;
}

namespace zx::output {

struct PrintingState {
    std::string printToFile;          // a PDF file for printer devices; empty: the printer
    QPointer<QWidget> preview;        // the open preview window, if any

    PrintingState() = default;
    // The program ends: a preview window still open prints on the printer.
    ~PrintingState();
    PrintingState(const PrintingState&) = delete;
    PrintingState& operator=(const PrintingState&) = delete;
};

// The program's state (made on first use).
PrintingState& printingState(xbase::Vm& vm);

}  // namespace zx::output
