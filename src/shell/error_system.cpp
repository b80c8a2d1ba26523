/*
 * Turns a run-time error of the VM into a recovery, a break or the end of the program. The
 * installed error block calls errorDialog, which first tries the silent answers (zero, retry,
 * default), then stores the message in the settings object and shows a stop box. With lBotar set
 * it goes on to strictMode, which has strictReport build a text section by section, writes it to
 * trace files and acts on the user's choice. The variables source, the open-forms source and the
 * dialog are kept per VM and may be replaced. A return value goes back to the failing operation,
 * while a BreakSignal abandons it.
 */
#include "shell/error_system.h"

#include <QThread>

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/messages_text.h"
#include "common/timer_registry_switch.h"
#include "common/trace_files.h"
#include "kit/prompter.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "shell/exit_sequence.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/object.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/rdd/work_area_driver.h"
#include "xbase/rdd/work_areas.h"
#include "xbase/registry.h"
#include "xbase/symbol.h"
#include "xbase/vm.h"
#include "platform/text_helpers.h"

namespace zx::shell {

using namespace platform::literals;
using common::kCrLf;
using xbase::Value;

namespace {

constexpr std::size_t kStackFirst = 0;   // the handler itself takes no level
constexpr std::size_t kStackEnd = 72;    // as many levels as the report shows
constexpr std::size_t kGetProceEnd = 74;
// Caps the variables section twice: it bounds the walk over the VM's frames and cuts a longer list
// from a replaced source.
constexpr std::size_t kVariableLevels = 78;
// Inclusive bound: work areas are numbered from 1, so the scan runs from 1 to 255.
constexpr int kMaxWorkAreas = 255;
// A fixed text, so that not even the length of a masked value shows.
constexpr std::string_view kMask = "*****";

// Set during static initialisation, close to process start. The steady clock keeps the reported
// running time right when the system time is changed.
const auto kStart = std::chrono::steady_clock::now();

// An empty function in any of these fields selects the built-in behaviour: the VM's own frames, no
// form lookup, or the prompter's dialog.
struct ErrorSystemState {
    VariablesSource variables;
    OpenFormsSource openForms;
    StrictDialog dialog;
};

ErrorSystemState& state(xbase::Vm& vm) { return vm.extension<ErrorSystemState>(); }

// The underline is as long as the title in bytes, so a title with multi-byte characters would get
// too long a line.
void section(std::string& out, std::string_view title) {
    out += title;
    out += kCrLf;
    out += std::string(title.size(), '=');
    out += kCrLf;
}

void line(std::string& out, std::string_view text) {
    out += text;
    out += kCrLf;
}

// A value that fits none of the tests gives "?", so the report line keeps its columns.
std::string typeLetter(const Value& v) {
    if (v.isText()) return "C";
    if (v.isNumber()) return "N";
    if (v.isLogical()) return "L";
    if (v.isDate()) return "D";
    if (v.isArray()) return "A";
    if (v.isObject()) return "O";
    if (v.isBlock()) return "B";
    if (v.isNil()) return "U";
    return "?";
}

// Commas go in from the right, so the positions still to come do not shift: 1234567 has 7 digits,
// i = 4 gives "1234,567" and i = 1 gives "1,234,567". Up to three digits the loop does not run.
std::string thousands(std::uintmax_t n) {
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// localtime_r fills the caller's own structure instead of the static buffer that localtime shares
// between threads.
std::tm localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// The stack lines of the box and the dialog: " " + name + "(" + line + ")".
std::vector<std::string> stackLines(xbase::Vm& vm, std::string_view prefix) {
    std::vector<std::string> out;
    for (std::size_t level = kStackFirst; level < kStackEnd; ++level) {
        const xbase::CallEntry* e = vm.callStack().at(level);
        // A null entry marks the end of the stack, whereas an unnamed level is skipped and the
        // walk goes on. The result can therefore hold fewer lines than there are levels.
        if (!e) break;
        if (e->name.empty()) continue;
        out.push_back(std::string(prefix) + std::string(e->name) + "(" + std::to_string(e->line) + ")");
    }
    return out;
}

// Puts line breaks between the lines and none after the last, so callers add their own before the
// next text.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty()) out += kCrLf;
        out += l;
    }
    return out;
}

// Keeps the first model and the first speed found, since /proc/cpuinfo repeats them for each
// processor. A file that cannot be read gives an empty text.
std::string cpuName() {
    std::ifstream in("/proc/cpuinfo");
    std::string l;
    std::string model;
    std::string mhz;
    while (std::getline(in, l)) {
        const auto colon = l.find(':');
        if (colon == std::string::npos) continue;
        // Cuts the blanks and tabs that pad the key before the colon: "model name\t" becomes
        // "model name".
        const std::string key = l.substr(0, l.find_last_not_of(" \t", colon - 1) + 1);
        std::string value = l.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (key == "model name" && model.empty()) model = value;
        // The speed loses its decimals: "2400.123" is shown as 2400.
        if (key == "cpu MHz" && mhz.empty()) mhz = value.substr(0, value.find('.'));
    }
    return model + (mhz.empty() ? "" : " " + mhz + " Mhz");
}

void applicationSection(std::string& out, xbase::Vm& vm, const Value& error) {
    section(out, "Application");
    // The error_code overloads keep a failed file query from throwing inside the report. file_size
    // can set the code too and then returns a huge number, which is why the code is tested again
    // when the size is written.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::uintmax_t size = ec ? 0 : std::filesystem::file_size(exe, ec);
    line(out, exe.string() + " (32 bits)" + "  " + thousands(ec ? 0 : size) + " bytes");
    // The total is split by division and remainder: 3725 seconds give 3725/3600 = 1 hour, 62 % 60
    // = 2 minutes and 3725 % 60 = 5 seconds.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - kStart).count();
    line(out, "   Time from start: " + std::to_string(seconds / 3600) + " hours " + std::to_string(seconds / 60 % 60) +
                  " mins " + std::to_string(seconds % 60) + " secs ");
    // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and + 1900 below.
    const std::tm now = localNow();
    line(out, "   Error occurred at: " + twoDigits(now.tm_mday) + "/" + twoDigits(now.tm_mon + 1) + "/" +
                  std::to_string(now.tm_year + 1900) + ", " + twoDigits(now.tm_hour) + ":" + twoDigits(now.tm_min) +
                  ":" + twoDigits(now.tm_sec));
    line(out, "   Error description: " + errorMessage(error));
    line(out, "DaRurav: " + kit::ZxSettings(vm).text("cDaRuravLine"));
    const Value args = xbase::ErrorView(error).args();
    if (args.isArray()) {
        line(out, "   Args:");
        // Script arrays are indexed from 1 up to and including their size.
        for (std::size_t i = 1; i <= args.array().size(); ++i) {
            const Value a(args.array().at(i));
            line(out, "     [" + std::to_string(i) + "] = " + typeLetter(a) + "   " + cGetInfo(vm, a));
        }
    }
    out += kCrLf;
}

void stackSection(std::string& out, xbase::Vm& vm) {
    section(out, "Stack Calls");
    for (const auto& l : stackLines(vm, "   Llamada desde ")) line(out, l);
    out += kCrLf;
}

void systemSection(std::string& out, xbase::Vm& vm) {
    section(out, "System");
    line(out, "   CPU type: " + cpuName());
    // sysconf answers -1 for a value it cannot tell. The test on pages below also keeps the
    // percentage from dividing by zero.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long available = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // The page size is brought to kilobytes first, which keeps the product small: 4194304 pages of
    // 4096 bytes give 4194304 * 4 / 1024 = 16384 megs.
    line(out, "   Hardware memory: " + std::to_string(pages * (pageSize / 1024) / 1024) + " megs");
    if (pages > 0) line(out, "   Free System resources: " + std::to_string(available * 100 / pages) + " %");
#ifdef __VERSION__
    line(out, std::string("   Compiler version: ") + __VERSION__);
#endif
    utsname u{};
    if (uname(&u) == 0) line(out, std::string("   Operating system: ") + u.sysname + " " + u.release + " " + u.version);
    (void)vm;
    out += kCrLf;
}

void variablesSection(std::string& out, xbase::Vm& vm) {
    section(out, "Variables in use");
    std::vector<ReportLevel> levels;
    if (const auto& source = state(vm).variables) levels = source(vm);
    // The VM's frames are read when no source is set and also when the source answers an empty
    // list.
    if (levels.empty())
        for (std::size_t level = 0; level < kVariableLevels; ++level) {
            const xbase::CallEntry* e = vm.callStack().at(level);
            if (!e) break;
            if (e->name.empty()) continue;
            ReportLevel shown{std::string(e->name), {}};
            for (const xbase::FrameVariable& v : xbase::frameVariables(vm, level))
                shown.variables.push_back(ReportVariable{v.parameter, std::string(v.name), *v.value});
            levels.push_back(std::move(shown));
        }
    if (levels.size() > kVariableLevels) levels.resize(kVariableLevels);
    for (const ReportLevel& level : levels) {
        line(out, "   " + level.procedure);
        int params = 0;
        int locals = 0;
        for (const ReportVariable& v : level.variables) {
            // Parameters and locals are numbered apart: a parameter, a local and another parameter
            // come out as Param 1, Local 1, Param 2.
            const int n = v.parameter ? ++params : ++locals;
            // The name decides before the value is turned into text, so a masked value does not
            // reach cGetInfo.
            const std::string shown = isSecretName(v.name) ? std::string(kMask) : cGetInfo(vm, v.value);
            line(out, std::string(v.parameter ? "     Param " : "     Local ") + std::to_string(n) + ":    " +
                          typeLetter(v.value) + "    " + shown);
        }
    }
    out += kCrLf;
}

void databasesSection(std::string& out, xbase::Vm& vm) {
    section(out, "Linked RDDs");
    line(out, "   DBFCDX");
    out += kCrLf;
    section(out, "DataBases in use");
    auto* tables = vm.findExtension<xbase::TableRuntime>();
    // Without a table runtime there are no areas to list; the section keeps its title and closing
    // blank line.
    if (!tables) return void(out += kCrLf);
    auto& areas = tables->areas();
    for (int area = 1; area <= kMaxWorkAreas; ++area) {
        // Unused numbers are passed over, so the list shows the real area numbers with gaps, and
        // "=>" marks the current one.
        if (!areas.used(area)) continue;
        xbase::rdd::WorkAreaDriver* d = areas.driver(area);
        std::string text = std::string(area == areas.current() ? "=> " : "   ") + std::to_string(area) + ": " +
                           areas.alias(area) + "  RddName: " + areas.driverName(area);
        // An area without a driver still gets its line, just without record position and limits.
        if (d)
            text += "  RecNo: " + std::to_string(d->recNo()) + "  RecCount: " + std::to_string(d->recCount()) +
                    "  BOF: " + (d->bof() ? ".T." : ".F.") + "  EOF: " + (d->eof() ? ".T." : ".F.");
        line(out, text);
    }
    out += kCrLf;
}

void classesSection(std::string& out, xbase::Vm& vm) {
    section(out, "Classes in use:");
    std::size_t n = 0;
    // The counter advances for classes that have a symbol, so skipped ones leave no gap in the
    // numbering.
    for (const xbase::Class* c : vm.registry().classes())
        if (c && c->symbol()) line(out, "   " + std::to_string(++n) + " " + c->symbol()->name);
    out += kCrLf;
    section(out, "Memory Analysis");
    std::ifstream status("/proc/self/status");
    std::string l;
    // VmRSS is the memory resident now and VmHWM its peak; the kernel's lines are copied as they
    // are, units included.
    while (std::getline(status, l))
        if (l.rfind("VmRSS:", 0) == 0 || l.rfind("VmHWM:", 0) == 0) line(out, "   " + l);
}

void writeStrictTraces(xbase::Vm& vm, const std::string& report) {
    const std::tm now = localNow();
    // Year first and zero-padded, so the file names sort by time; the stamp goes down to the
    // minute.
    const std::string stamp = std::to_string(now.tm_year + 1900) + twoDigits(now.tm_mon + 1) +
                              twoDigits(now.tm_mday) + "_" + twoDigits(now.tm_hour) + twoDigits(now.tm_min);
    common::writeNewTraceNamed("TEMP\\FILE" + stamp, ".TXT",
                               kit::ZxSettings(vm).text("cDaRuravLine") + std::string(kCrLf) + report);
}

// A loop level above 0 means that this thread is inside a running Qt event loop. strictMode
// accepts a retry under that condition alone.
bool eventLoopRunning() { return QThread::currentThread() && QThread::currentThread()->loopLevel() > 0; }

// The dialog of the strict mode through the kit's prompter: the buttons
// shown are the items to choose from; no choice is Quit.
StrictChoice promptedStrictDialog(xbase::Vm&, const StrictDialogRequest& r) {
    std::vector<std::string> items;
    // Runs parallel to items: both lists must be extended together, because the picked index is
    // looked up here.
    std::vector<StrictChoice> choices;
    if (r.canRetry) {
        items.emplace_back("&Retry");
        choices.push_back(StrictChoice::Retry);
    }
    items.emplace_back("&Quit");
    choices.push_back(StrictChoice::Quit);
    if (r.canDefault) {
        items.emplace_back("&Default");
        choices.push_back(StrictChoice::Default);
    }
    // Quit comes right after Retry when that is offered and is otherwise the first item.
    const int quitIndex = r.canRetry ? 1 : 0;
    const auto picked = kit::prompter().choose("DaRurav ", items, quitIndex,
                                               r.description + std::string(kCrLf) + "See Error.log file");
    // An index outside the list counts as Quit too, so the lookup below stays in range.
    if (!picked || *picked < 0 || static_cast<std::size_t>(*picked) >= choices.size()) return StrictChoice::Quit;
    return choices[static_cast<std::size_t>(*picked)];
}

// Undefined variable: the open record form whose public variable it is.
Value formOfVariable(xbase::Vm& vm, std::string_view variable) {
    const auto& source = state(vm).openForms;
    if (!source) return Value();
    const Value forms = source(vm);
    if (!forms.isArray()) return Value();
    // Both names are compared in ASCII upper case, since script variable names ignore case. The
    // first matching form wins.
    const std::string wanted = platform::asciiUpper(variable);
    for (std::size_t i = 1; i <= forms.array().size(); ++i) {
        const Value entry(forms.array().at(i));
        // The name is element 2 and the form element 3; a shorter entry is skipped.
        if (!entry.isArray() || entry.array().size() < 3) continue;
        const Value name(entry.array().at(2));
        if (name.isText() && platform::asciiUpper(name.text()) == wanted) return Value(entry.array().at(3));
    }
    return Value();
}

// Folders that exist already are no error, and one that cannot be made is ignored so that the
// handling of the original error goes on.
void makeErrorFolders() {
    for (const char* folder : {"ERRORLOG", "ERRORLOG_UP"}) {
        std::error_code ec;
        std::filesystem::create_directories(platform::resolvePath(folder), ec);
    }
}

// An error while the strict report is built: shown, logged, and the end.
void failedReport(xbase::Vm& vm, const Value& error, const std::string& partial) {
    const xbase::CallEntry* e = vm.callStack().at(0);
    const std::string stack = joined(stackLines(vm, " "));
    kit::prompter().stop(errorMessage(error) + " from Errorsys, line:" + std::to_string(e ? e->line : 0) +
                             std::string(kCrLf) + stack,
                         "Error");
    writeStrictTraces(vm, stack + std::string(kCrLf) + partial);
    common::writeTrace("Error.log", stack + std::string(kCrLf) + partial);
    quitProgram(vm, 1);
    // quitProgram can return to its caller, so the break is what keeps the failed operation from
    // continuing.
    throw xbase::BreakSignal(Value());
}

Value strictMode(xbase::Vm& vm, const Value& error, const Value& defaultWindow, const std::string& message,
                 const std::string& scriptLine) {
    std::string report;
    {
        // While the report is built and written, errors go to failedReport instead of starting
        // errorDialog again. The block refers to the local report text, so its scope has to close
        // before that text ends.
        const Value guard(xbase::Block::native(
            [&report](xbase::Vm& v, std::span<const Value> args) -> Value {
                failedReport(v, args.empty() ? Value() : args[0], report);
                return Value();
            },
            "{|e| ErrorSysReport(e)}"));
        xbase::ErrorBlockScope scope(vm, guard);
        report = strictReport(vm, error);
        try {
            common::writeTrace("temp\\Error.log", report);
            writeStrictTraces(vm, report);
        } catch (...) {
            // A report that cannot be written does not stop the dialog.
        }
    }
    const xbase::ErrorView view(error);
    StrictDialogRequest request{message + std::string(kCrLf) + scriptLine, stackLines(vm, "   Llamada desde "),
                                view.canRetry(), view.canDefault()};
    // A dialog set through setStrictDialog takes precedence over the prompter.
    const StrictDialog& custom = state(vm).dialog;
    const StrictChoice choice = custom ? custom(vm, request) : promptedStrictDialog(vm, request);
    // A retry outside a running event loop is handled like Quit.
    if (choice == StrictChoice::Quit || (choice == StrictChoice::Retry && !eventLoopRunning())) {
        // quitProgram skips releasing the windows when a quit action is set, so they are destroyed
        // here first.
        releaseKitResources(vm);
        quitProgram(vm, 1);
        throw xbase::BreakSignal(Value());
    }
    kit::setDefaultWindow(vm, defaultWindow);
    // True makes the VM retry the operation, false makes it take its default.
    return Value(choice == StrictChoice::Retry);
}

}  // namespace

std::string errorMessage(const Value& error) { return xbase::ErrorView(error).headline("Warning "); }

std::string cGetInfo(xbase::Vm& vm, const Value& value) {
    if (value.isText()) return "\"" + std::string(value.text()) + "\"";
    if (value.isObject()) return "Class: " + value.object().cls().symbol()->name;
    if (value.isArray()) return "Len: " + std::to_string(value.array().size());
    return common::valueText(vm, value);
}

// Matches anywhere in the name and in any ASCII case: "cPassword" is masked, and so is "nCompass".
// Too much is hidden rather than too little.
bool isSecretName(std::string_view name) {
    const std::string u = platform::asciiUpper(name);
    return u.find("CLAVE") != std::string::npos || u.find("PASS") != std::string::npos;
}

void setVariablesSource(xbase::Vm& vm, VariablesSource source) { state(vm).variables = std::move(source); }
void setOpenFormsSource(xbase::Vm& vm, OpenFormsSource source) { state(vm).openForms = std::move(source); }
void setStrictDialog(xbase::Vm& vm, StrictDialog dialog) { state(vm).dialog = std::move(dialog); }

// The order of the calls is the order of the sections; the error itself goes to the first one, the
// others describe the state of the process and the VM.
std::string strictReport(xbase::Vm& vm, const Value& error) {
    std::string out;
    applicationSection(out, vm, error);
    stackSection(out, vm);
    systemSection(out, vm);
    variablesSection(out, vm);
    databasesSection(out, vm);
    classesSection(out, vm);
    return out;
}

// The order of the checks matters: silent recoveries come first, then the test for a nested error,
// then the settings that suppress the box. Nil may be passed as the error when the block was
// called without arguments.
Value errorDialog(xbase::Vm& vm, const Value& error) {
    const kit::ZxSettings settings(vm);
    const bool hasSettings = settings.exists();
    const std::string revision = std::string("Revisión: "_w) + (hasSettings ? settings.text("cExeRev") : std::string());
    const std::string scriptLine =
        hasSettings ? settings.text("cDaRuravLine") + std::string(kCrLf) : std::string();
    // Remembered before any box opens and put back before the handler breaks or returns from the
    // strict dialog.
    const Value defaultWindow = kit::defaultWindow(vm);
    makeErrorFolders();

    const xbase::ErrorView view(error);
    // Answered before the trace is written, so a zero division leaves no ERRORSYS file.
    if (view.genCode() == xbase::gen::ZeroDiv) return Value(0);

    const std::string getProce = common::callStackText(vm, 0, kGetProceEnd);
    common::writeNewTrace("TEMP\\ERRORSYS", xbase::secondsSinceMidnight(), ".TXT",
                          settings.text("cDaRuravLine") + std::string(kCrLf) + getProce);

    const std::string message = errorMessage(error);
    const std::string system = settings.text("cZxSys", "DiRav32");
    const std::string title = " Error " + system + " " + revision;
    // Stands before the recoveries below, so an error with TREPORT in its call stack is shown even
    // if it is then retried, defaulted or broken off quietly.
    if (platform::asciiUpper(getProce).find("TREPORT") != std::string::npos)
        kit::prompter().stop(getProce + std::string(kCrLf) + scriptLine + message, title);

    if (view.genCode() == xbase::gen::NoVar) {
        const Value form = formOfVariable(vm, view.operation());
        if (!form.isNil()) {
            // The missing name becomes a public variable holding the form, so the retried
            // operation finds it. Without a matching form the error goes on to the checks below.
            vm.memvars().declarePublic(*vm.symbol(view.operation()), form);
            return Value(true);
        }
    }
    // The system codes 32 (sharing violation) and 5 (access denied) mean that the file is held or
    // barred. An open failure with another code, such as 2 for a missing file, is reported as an
    // ordinary error.
    const bool sharing = view.genCode() == xbase::gen::Open && (view.osCode() == 32 || view.osCode() == 5);
    if ((sharing || view.genCode() == xbase::gen::AppendLock) && view.canDefault()) {
        // The operation takes its default and the script learns of the failure from NETERR.
        if (auto* tables = vm.findExtension<xbase::TableRuntime>()) tables->setNetErr(true);
        return Value(false);
    }

    // The handler's own run counts as depth 1, so 2 or more means an error inside error handling.
    // A further box could fail the same way, so the program ends.
    if (vm.errorHandlerDepth() > 1) {
        releaseKitResources(vm);
        quitProgram(vm, 1);
        throw xbase::BreakSignal(Value());
    }
    // Returns before the message fields are set and before any stop box below.
    if (settings.logical("lCgi", false)) return Value(false);

    // Stores the same fallback that the title used, so later readers of cZxSys find a name.
    if (hasSettings && settings.get("cZxSys").isNil()) settings.set("cZxSys", Value("DiRav32"));
    const std::string lines = joined(stackLines(vm, " "));
    // The message fields are filled before the breaks below, so that the recovering code can read
    // them.
    settings.set("cMsgError", Value(message));
    settings.set("cMsgError2", Value(lines + std::string(kCrLf) + message));
    settings.set("cMsgGetProce", Value(getProce));

    if (settings.logical("lCallar", false)) throw xbase::BreakSignal(Value());

    // Lives until the function ends, so the timer jobs stay held through the strict dialog as well
    // as the stop box.
    common::TimerSuspension held;
    kit::prompter().stop(lines + std::string(kCrLf) + scriptLine + std::string(kCrLf) + message, title);
    // The normal mode ends here: the operation is abandoned and control goes to the enclosing
    // recover sequence.
    if (!settings.logical("lBotar", false)) {
        kit::setDefaultWindow(vm, defaultWindow);
        throw xbase::BreakSignal(Value());
    }
    return strictMode(vm, error, defaultWindow, message, scriptLine);
}

Value installErrorSystem(xbase::Vm& vm) {
    // The lambda keeps no state and takes the VM from the call; a call without arguments is
    // handled as a Nil error.
    return vm.setErrorBlock(Value(xbase::Block::native(
        [](xbase::Vm& v, std::span<const Value> args) { return errorDialog(v, args.empty() ? Value() : args[0]); },
        "{|e| ErrorDialog(e)}")));
}

void registerErrorFunctions(xbase::Registry& reg) {
    reg.add("ERRORSYS", [](xbase::Args& a) { a.ret(installErrorSystem(a.vm())); });
    // Does nothing and answers Nil, so scripts that call it keep running.
    reg.add("ERRORLINK", [](xbase::Args& a) { a.ret(Value()); });
    reg.add("ERRORDIALOG", [](xbase::Args& a) { a.ret(errorDialog(a.vm(), a[1])); });
    // Gives scripts a BREAK without a value, the same signal the handler uses to abandon an
    // operation.
    reg.add("DOBREAK", [](xbase::Args&) { throw xbase::BreakSignal(Value()); });
    reg.add("ERRORMESSAGE", [](xbase::Args& a) { a.ret(Value(errorMessage(a[1]))); });
    reg.add("CGETINFO", [](xbase::Args& a) { a.ret(Value(cGetInfo(a.vm(), a[1]))); });
    // Answers .F. whatever the arguments, the same answer errorDialog gives when lCgi is set.
    reg.add("ERRORCGI", [](xbase::Args& a) { a.ret(Value(false)); });
}

}  // namespace zx::shell
