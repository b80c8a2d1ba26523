/*
 * Installs the busy-pointer callback that ResultBuffer calls around a wait, then passes one
 * registry through the register function of each group of script functions.
 */
#include "table/table_library.h"

#include <QApplication>

#include "table/insert_into.h"
#include "table/result_buffer.h"
#include "table/link_integrity.h"
#include "table/one_row_support.h"
#include "table/sql_functions.h"
#include "table/table_classes.h"
#include "table/transaction_functions.h"

namespace zx::table {

void registerTableLibrary(xbase::Registry& reg) {
    // A wait for rows still coming shows the busy pointer.
    ResultBuffer::setWaitShown([](bool on) {
        // The cast gives null when no application object exists or when it is not a QApplication,
        // as in a console program; the pointer is then left alone.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
        // Qt stacks override cursors, so every call with true needs one with false after it.
        if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    });
    registerTtable(reg);
    registerMySqlTable(reg);
    registerSqlFunctions(reg);
    registerRddArray(reg);
    registerTransactionFunctions(reg);
    registerLiteralFunctions(reg);
    registerOneRowReads(reg);
    registerRowWrites(reg);
    registerKeyFunctions(reg);
    registerConditionFunctions(reg);
    registerTableCopyFunctions(reg);
    registerLinkFunctions(reg);
    registerIntRefChecker(reg);
    registerInsertInto(reg);
    registerCopyToDbf(reg);
}

}  // namespace zx::table
