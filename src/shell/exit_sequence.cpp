#include "shell/exit_sequence.h"

#include <QApplication>
#include <QCursor>

#include <string>

#include "common/hooks_runner.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/connection_rows.h"
#include "db/data_dictionary.h"
#include "db/dictionary_support.h"
#include "kit/prompter.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/text_helpers.h"
#include "table/table_library.h"
#include "table/user_temp_files.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/rdd/work_areas.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::shell {

using namespace platform::literals;
using xbase::Value;

namespace {

struct ExitState {
    QuitAction quit;
    bool requested = false;
    int code = 0;
};

// Sends a closing message to every object of a list (or to one element of
// each entry when the entries are lists), then empties the list.
void closeListed(xbase::Vm& vm, std::string_view member, std::size_t element, std::string_view message) {
    const kit::ZxSettings settings(vm);
    const Value list = settings.get(member);
    if (list.isArray()) {
        for (std::size_t i = 1; i <= list.array().size(); ++i) {
            Value item(list.array().at(i));
            if (item.isArray()) item = item.array().size() >= element ? Value(item.array().at(element)) : Value();
            if (item.isObject()) xbase::sendQuietly(vm, item, message);
        }
    }
    if (settings.exists()) settings.set(member, Value::newArray(0));
}

// A blocking wait cursor while the exit closes everything.
class WaitCursor {
public:
    WaitCursor() : shown_(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (shown_) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() {
        if (shown_) QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown_;
};

void markUserInactive(xbase::Vm& vm) {
    // A start refused before anything was opened has no user to mark: the
    // dictionary is not read from databases nobody connected to.
    const db::ConnectionRegistry* registry = db::ConnectionRegistry::of(vm);
    const bool nothingOpen = (registry == nullptr || registry->openCount() == 0) &&
                             !kit::ZxSettings(vm).get("oMySqlCon").isObject();
    if (nothingOpen && !db::DataDictionary::of(vm).isLoaded()) return;
    db::DataDictionary& dictionary = db::DataDictionary::of(vm);
    const auto entry = dictionary.find("ZXUSUARIOS");
    if (!entry) return;
    const Value connection = db::dict::connectionFor(vm, dictionary.dataSource(entry->name, false, false));
    db::ConnectionProtocol* protocol = db::protocolOf(connection);
    if (!protocol || !protocol->hasTable(vm, connection, entry->storedName())) return;
    const std::string user(platform::trimBlanks(kit::ZxSettings(vm).text("cUsuario")));
    const std::string where = " WHERE OPE_NUMERO=" + db::sqlLiteral(vm, connection, user);
    const auto found =
        db::selectRows(vm, connection, "SELECT OPE_NUMERO,OPE_ACTIVO FROM " + entry->storedName() + where);
    if (!found || found->rows.empty()) return;
    bool active = false;
    for (std::size_t i = 0; i < found->rows.size(); ++i) {
        const Value flag = found->cell(i, "OPE_ACTIVO");
        active = active || !((flag.isLogical() && !flag.logical()) || (flag.isNumber() && flag.num() == 0));
    }
    if (!active) return;  // already marked: nothing to write
    protocol->execute(vm, connection, "UPDATE " + entry->storedName() + " SET OPE_ACTIVO=0" + where, "", Value());
}

void releaseRichTextLibrary(xbase::Vm& vm) {
    const kit::ZxSettings settings(vm);
    if (!settings.exists()) return;
    const Value handle = settings.get("hDLLRtf");
    if (handle.isNil() || (handle.isNumber() && handle.int64() == 0)) return;
    // The editors' library is part of the program here: forgetting the
    // handle is all there is to free.
    settings.set("hDLLRtf", Value::integer(0));
}

}  // namespace

QuitAction setQuitAction(xbase::Vm& vm, QuitAction action) {
    QuitAction previous = std::move(vm.extension<ExitState>().quit);
    vm.extension<ExitState>().quit = std::move(action);
    return previous;
}

void quitProgram(xbase::Vm& vm, int code) {
    ExitState& st = vm.extension<ExitState>();
    if (!st.requested) {
        st.requested = true;
        st.code = code;
    }
    if (st.quit) return st.quit(code);
    // Every window ends, and with it every loop that waits on one (the
    // frame's, a modal dialog's): the handlers return, and the start, seeing
    // the request, goes no further and ends the program.
    releaseKitResources(vm);
}

bool exitRequested(xbase::Vm& vm) {
    const ExitState* st = vm.findExtension<ExitState>();
    return st != nullptr && st->requested;
}

int requestedExitCode(xbase::Vm& vm) {
    const ExitState* st = vm.findExtension<ExitState>();
    return st != nullptr ? st->code : 0;
}

void releaseKitResources(xbase::Vm& vm) noexcept {
    try {
        kit::destroyAllWindows(vm);
    } catch (...) {
        // Leaving anyway: what could not be released goes with the process.
    }
}

bool chkMdi(xbase::Vm& vm) {
    releaseRichTextLibrary(vm);
    markUserInactive(vm);
    return true;
}

bool frameCloseCheck(xbase::Vm& vm) {
    if (!common::hookVerdict(common::runScriptHook(vm, "ZXFIN", {Value(false)}))) return false;
    return chkMdi(vm);
}

bool salir(xbase::Vm& vm, bool confirm) {
    const kit::ZxSettings settings(vm);
    if (settings.exists() && settings.get("aFilesStd").isNil()) settings.set("aFilesStd", Value::newArray(0));
    if (confirm && !kit::prompter().noYes(std::string("Desea salir de "_w) + settings.text("cZxSys"), "Salir del Sistema"))
        return false;
    {
        WaitCursor wait;
        chkMdi(vm);
        db::ConnectionRegistry* connections = db::ConnectionRegistry::of(vm);
        if (connections && connections->openCount() > 0) common::runScriptHook(vm, "ZXPCLOGCREA", {Value(2)});
        table::closeAllTables(vm);
        db::closeAllConnections(vm);
        closeListed(vm, "aMySql", 2, "Close");
        closeListed(vm, "aFilesStd", 3, "End");
        if (kit::Window* frame = kit::mainWindow(vm)) {
            const Value self = frame->self();
            vm.send(self, "_bValid", {Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) {
                        return Value(true);
                    }, "{|| .T.}"))});
            vm.send(self, "End");
        }
    }
    quitProgram(vm, 0);
    return true;
}

void zxExit(xbase::Vm& vm) noexcept {
    try {
        // The windows first: they end their own cursors on live connections.
        releaseKitResources(vm);
        table::closeAllTables(vm);
        db::closeAllConnections(vm);
        if (auto* tables = vm.findExtension<xbase::TableRuntime>()) {
            tables->areas().closeAll();
            tables->areas().select(1);
        }
        const kit::ZxSettings settings(vm);
        const Value server = settings.get("oMySqlCon");
        if (server.isObject()) {
            xbase::sendQuietly(vm, server, "Close");
            settings.set("oMySqlCon", Value());
        }
        if (settings.exists()) {
            closeListed(vm, "aMySqlBD", 3, "Close");
            closeListed(vm, "aMySql", 2, "Close");
        }
        table::removeRunMessageFiles(vm);
    } catch (...) {
        // The process is ending: what cannot be closed goes with it.
    }
}

void registerExitFunctions(xbase::Registry& reg) {
    reg.add("CHKMDI", [](xbase::Args& a) { a.ret(Value(chkMdi(a.vm()))); });
    reg.add("CLOSEALLWINDOWS", [](xbase::Args& a) { a.ret(Value(true)); });
    reg.add("SALIR", [](xbase::Args& a) { a.ret(Value(salir(a.vm(), a.logical(2, false)))); });
    reg.add("ZXEXIT", [](xbase::Args& a) {
        zxExit(a.vm());
        a.ret(Value());
    });
}

}  // namespace zx::shell
