/*
 * Lays out and prints a columnar report with groups, totals and pages on a ReportDevice. Control
 * runs through create, activate, stabilize, play and end: create picks the device and scales fonts
 * and pens, stabilize measures everything into slots that the drawing code reads, and play loops
 * over the records. Settings and positions live in the slots of the script's report object, while
 * scaled fonts, pens, the resource library and the busy flags live in a State handle in its
 * pEngine slot. Script blocks run at fixed points and may call back into the engine while it
 * prints.
 */
#include "output/report/report_engine.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QApplication>
#include <QPointer>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "common/convert_value.h"
#include "common/format_picture.h"
#include "kit/event_guard.h"
#include "kit/font_desc.h"
#include "kit/graphic_objects.h"
#include "kit/prompter.h"
#include "kit/resource_module.h"
#include "output/report/report_slots.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/memvars.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::output {

using namespace platform::literals;
using xbase::Array;
using xbase::Object;
using xbase::Value;
namespace rs = slot::rpt;
namespace cs = slot::col;
namespace gs = slot::grp;
namespace ls = slot::line;

// ---- per-report state the members do not hold ---------------------------

struct ReportEngine::State : xbase::Handle {
    // Already scaled to device units by create and emptied by releaseAll. Element 0 is font 1 for
    // scripts. Entries of the script's list that give no font description are left out, so later
    // fonts move up.
    std::vector<DeviceFont> fonts;
    std::vector<DevicePen> pens;
    // A copy of the first pen. It draws the horizontal rules and is what penOf gives for a number
    // outside the list.
    DevicePen horzPen;
    std::shared_ptr<kit::ResourceModule> library;
    // The module that was current before activate. moduleActive records that it was replaced, so
    // that it is put back once only.
    std::shared_ptr<kit::ResourceModule> previousModule;
    bool moduleActive = false;
    // Tells end() whether a page can be open at all: a report that never reached play must not
    // print totals and a footer.
    bool played = false;
    // One flag per kind of hook, set while its block runs, so a block that calls the method which
    // fired it does not start itself again without end. bEndPage, bPostPage and bPostEnd share
    // page; bEndGroup and bPostGroup share group.
    struct {
        bool startPage = false, page = false, startLine = false, endLine = false, startGroup = false,
             group = false, init = false, end = false, record = false, change = false;
    } busy;
    // Turns null by itself when the dialog is destroyed, so startPage can test it before writing
    // the page number.
    QPointer<QLabel> pageLabel;
    std::string_view typeName() const noexcept override { return "REPORTSTATE"; }
};

namespace {

Value g_playing;

// Element 0 serves single rules and element 1 double ones. The groups of three are indexed by the
// rule's position, which totalLine keeps within 0 to 2.
const RuleChars kRuleChars[2] = {
    {'\xC4', {'\xC1', '\xC2', '\xC5'}, {'\xC0', '\xDA', '\xC3'}, {'\xD9', '\xBF', '\xB4'}},
    {'\xCD', {'\xCF', '\xD1', '\xD8'}, {'\xD4', '\xD5', '\xC6'}, {'\xBE', '\xB8', '\xB5'}},
};

// Rounds down after adding a tiny amount, so 2.9999999999 left by decimal arithmetic counts as 3,
// while 2.7 gives 2 and -0.5 gives -1. A value that is not a number gives `otherwise`.
int toInt(const Value& v, int otherwise = 0) {
    return v.isNumber() ? static_cast<int>(std::floor(v.num() + 1e-9)) : otherwise;
}
// Nil and values of other types count as false, so a slot nobody has set reads as switched off.
bool isTrue(const Value& v) { return v.isLogical() && v.logical(); }
Value num(long long n) { return Value::integer(n); }

std::size_t lengthOf(const Value& v) { return v.isArray() ? v.array().size() : 0; }
// Looks up by position from 1 and never fails: a position outside the array, or a value that is no
// array, gives a shared nil. Callers rely on this for parallel lists of unequal length, such as
// pictures beside data lines.
const Value& itemOf(const Value& v, std::size_t pos) {
    static const Value nil;
    return v.isArray() && pos >= 1 && pos <= v.array().size() ? v.array().at(pos) : nil;
}

// The device's pen or font sizes scaled from points to device units.
int scaled(int points, int pixelsPerInch) {
    // There are 72 points to an inch: 10 points at 300 per inch are 3000 / 72 = 41 units. The sign
    // survives, so a font height of -10 becomes -41. The product is taken in 64 bits so it cannot
    // overflow.
    return static_cast<int>(static_cast<long long>(points) * pixelsPerInch / 72);
}

// Takes a plain number as the width, or an object whose members are found by name because its
// class is not fixed. When nWidth and nSize are both numbers nSize wins, being read last. Anything
// else gives the default pen. The width is still in points; create scales it.
DevicePen penOfObject(const Value& pen) {
    DevicePen out;
    if (pen.isNumber()) out.width = toInt(pen, 1);
    if (!pen.isObject()) return out;
    const xbase::Class& cls = pen.object().cls();
    for (std::string_view name : {"nWidth", "nSize"}) {
        const int i = cls.slotIndex(name);
        if (i >= 0 && pen.object().slot(i).isNumber()) out.width = toInt(pen.object().slot(i), 1);
    }
    const int c = cls.slotIndex("nColor");
    if (c >= 0 && pen.object().slot(c).isNumber()) out.color = static_cast<std::uint32_t>(pen.object().slot(c).int64());
    return out;
}

// The objects of a list of columns, groups...
std::vector<Value> objectsOf(const Value& list) {
    // Copies the entries, so a loop over the result is not disturbed by a script block that edits
    // the array meanwhile. Positions match those in the array as long as it holds objects only.
    std::vector<Value> out;
    if (!list.isArray()) return out;
    for (const Value& v : list.array().items()) if (v.isObject()) out.push_back(v);
    return out;
}

// The tallest title or data height of the columns that have line `line`.
int tallestAt(const std::vector<Value>& columns, int listSlot, int heightSlot, int line) {
    int tallest = 0;
    for (const Value& c : columns)
        if (line <= static_cast<int>(lengthOf(c.object().slot(listSlot))))
            tallest = std::max(tallest, toInt(c.object().slot(heightSlot)));
    return tallest;
}

}  // namespace

// Every kind other than the double rule gets the single set.
const RuleChars& ruleChars(int kind) { return kRuleChars[kind == kDoubleRule ? 1 : 0]; }

// The codes count from 1 (left, right, centre) as the pad slots of lines and columns do; deviceSay
// takes the same order from 0, hence the `- 1` at its callers.
int alignmentOf(std::string_view word, int otherwise) {
    const std::string w = platform::asciiUpper(platform::trimBoth(word));
    if (w == "LEFT") return 1;
    if (w == "RIGHT") return 2;
    if (w == "CENTER" || w == "CENTERED") return 3;
    return otherwise;
}

Value playingReport() { return g_playing; }

// Null comes back for a value without a pDevice member and for one whose handle is of another
// kind, which callers treat as having no device. The handle keeps ownership, so the pointer is
// good only while it lives.
ReportDevice* deviceOf(const Value& deviceObject) {
    if (!deviceObject.isObject()) return nullptr;
    const int i = deviceObject.object().cls().slotIndex("pDevice");
    if (i < 0) return nullptr;
    const Value& h = deviceObject.object().slot(i);
    if (!h.isPointer()) return nullptr;
    auto* dh = dynamic_cast<DeviceHandle*>(&h.handle());
    return dh ? dh->device() : nullptr;
}

// Ownership moves into the handle, which replaces what pDevice held. For a class without that
// member the device is destroyed on return.
void attachDevice(Object& o, std::unique_ptr<ReportDevice> device) {
    const int p = o.cls().slotIndex("pDevice");
    if (p < 0) return;
    o.slot(p) = Value(xbase::Rc<xbase::Handle>(new DeviceHandle(std::move(device))));
}

// ---- the view ------------------------------------------------------------

ReportEngine::ReportEngine(xbase::Vm& vm, const Value& report) : vm_(vm), self_(report), obj_(&report.object()) {}

// Makes the State on first use and keeps it in the report object, so engine views made for
// separate messages share the same fonts, pens and flags. Anything else found in the slot is
// replaced.
ReportEngine::State& ReportEngine::state() const {
    Value& h = obj_->slot(rs::pEngine);
    if (!h.isPointer() || !dynamic_cast<State*>(&h.handle())) h = Value(xbase::Rc<xbase::Handle>(new State()));
    return static_cast<State&>(h.handle());
}

ReportDevice* ReportEngine::device() const { return deviceOf(obj_->slot(rs::oDevice)); }
bool ReportEngine::isTextDevice() const {
    ReportDevice* d = device();
    return d && d->isTextPage();
}

int ReportEngine::fontCount() const { return static_cast<int>(state().fonts.size()); }
// Takes numbers from 1. A number out of range falls back to the first font and an empty list to a
// fixed one, so there is always a font to refer to. A reference into the list ends when releaseAll
// clears it.
const DeviceFont& ReportEngine::font(int index) const {
    static const DeviceFont none{"Arial", 0, -10};
    const State& st = state();
    if (st.fonts.empty()) return none;
    if (index < 1 || index > static_cast<int>(st.fonts.size())) index = 1;
    return st.fonts[static_cast<std::size_t>(index - 1)];
}
// A block is evaluated at each call, so a column can choose its font by the record being printed.
// A result outside the list counts as font 1.
int ReportEngine::fontIndex(const Value& block) const {
    int n = 1;
    if (block.isBlock()) n = toInt(vm_.eval(block, {}), 1);
    else if (block.isNumber()) n = toInt(block, 1);
    return n < 1 || n > fontCount() ? 1 : n;
}

// Falls back to the horizontal rule pen rather than to the first entry, also after releaseAll has
// emptied the list.
const DevicePen& ReportEngine::penOf(int index) const {
    const State& st = state();
    if (index >= 1 && index <= static_cast<int>(st.pens.size())) return st.pens[static_cast<std::size_t>(index - 1)];
    return st.horzPen;
}

int ReportEngine::stdLine() const { return toInt(obj_->slot(rs::nStdLineHeight)); }

// Runs the block held in a slot and gives its result, or nil when there is no block or it is
// already running under this flag. The block is copied to a local first, so a script that assigns
// the slot meanwhile does not replace the one being run.
Value ReportEngine::hook(int slotIndex, bool& busy, const Value& arg) {
    const Value block = obj_->slot(slotIndex);
    if (!block.isBlock() || busy) return {};
    busy = true;
    // Clears the flag on an exception too; otherwise this hook would stay silent for as long as
    // the state lives.
    struct Clear {
        bool& b;
        ~Clear() { b = false; }
    } clear{busy};
    return vm_.eval(block, {arg});
}

// Without a block the report runs to the end of the work area. A result that is not logical counts
// as false and so ends the report.
bool ReportEngine::whileHolds() {
    const Value& b = obj_->slot(rs::bWhile);
    if (!b.isBlock()) return !isTrue(vm_.call("EOF"));
    return isTrue(vm_.eval(b, {}));
}
// Unlike whileHolds, a result that is not logical lets the record through; only an explicit false
// drops it.
bool ReportEngine::forHolds() {
    const Value& b = obj_->slot(rs::bFor);
    if (!b.isBlock()) return true;
    const Value v = vm_.eval(b, {});
    return !v.isLogical() || v.logical();
}

// Outside browse mode the separator asked for is used as given. In browse mode each cell gets the
// report's cChar instead, or the byte 1 when none is set.
std::string ReportEngine::separatorFor(std::string_view given) const {
    if (!isTrue(obj_->slot(rs::lBrowse))) return std::string(given);
    const std::string_view c = obj_->slot(rs::cChar).text();
    return c.empty() ? std::string(1, '\x01') : std::string(c);
}

void ReportEngine::deviceSay(int row, int col, std::string_view text, int fontIdx, int width, int pad, int bkMode,
                             std::string_view sep, TextKind kind) {
    // All text the engine writes passes through here. fontIdx counts from 1 while the request
    // counts from 0, and pad is 0 left, 1 right, 2 centre. The colour is the aClrText entry with
    // the font's number, or 0 when there is none.
    ReportDevice* d = device();
    if (!d) return;
    SayRequest r;
    r.row = row;
    r.col = col;
    r.text = text;
    r.fontIndex = fontIdx - 1;
    r.font = &font(fontIdx);
    r.width = width;
    const Value& colors = obj_->slot(rs::aClrText);
    const Value& color = itemOf(colors, static_cast<std::size_t>(fontIdx));
    r.color = color.isNumber() ? static_cast<std::uint32_t>(color.int64()) : 0;
    r.bkMode = bkMode;
    r.pad = pad == 1 ? DevicePad::Right : pad == 2 ? DevicePad::Center : DevicePad::Left;
    // Browse export separators follow the cells, not the rules and grid.
    const std::string s = kind == TextKind::Data ? separatorFor(sep) : std::string(sep);
    // The request holds only a view, so the string has to live until say returns.
    r.sep = s;
    r.kind = kind;
    d->say(r);
}

// Converts inches, or centimetres for unit 2, and drops the fraction: 5 cm at 300 per inch is
// 590.55, so 590 units. At a resolution of one unit per inch the number is simply a count of
// characters or lines.
int ReportEngine::pix(double value, int unit, bool across) const {
    const double inches = unit == 2 ? value / 2.54 : value;
    const int perInch = toInt(obj_->slot(across ? rs::nLogPixX : rs::nLogPixY), 1);
    return static_cast<int>(perInch * inches);
}

// ---- construction --------------------------------------------------------

Value ReportEngine::create(xbase::Vm& vm, const Value& report, std::span<const Value> args) {
    // Reads arguments by position from 1, with nil for those not passed. deref is needed because a
    // script may pass a variable by reference.
    auto arg = [&](std::size_t n) -> const Value& {
        static const Value nil;
        return n >= 1 && n <= args.size() ? args[n - 1].deref() : nil;
    };
    ReportEngine e(vm, report);
    Object& o = e.object();
    State& st = e.state();

    // The default preview, evaluated by activate once the pages are made. A script can put its own
    // block in the slot between New and Activate.
    o.slot(rs::bPreview) = vm.compileBlock("{|oDevice| KILLPREVIEW(), RPREVIEW(oDevice)}");
    // The settings object is optional, so the variable is read only when it exists and is sent the
    // message only when it holds an object.
    const Value settings = vm.memvars().exists(*vm.symbol("oZx")) ? vm.memvars().get(*vm.symbol("oZx")) : Value();
    if (settings.isObject()) vm.send(settings, "_cSep", {Value("")});

    o.slot(rs::lSummary) = Value(isTrue(arg(6)));
    if (arg(7).isText()) o.slot(rs::cRptFile) = arg(7);
    if (arg(8).isText()) o.slot(rs::cResName) = arg(8);
    bool printer = isTrue(arg(9));
    bool screen = isTrue(arg(10));
    const std::string file = arg(11).isText() ? std::string(platform::trimBoth(arg(11).text())) : std::string();
    o.slot(rs::cFile) = Value(file);
    std::string name = arg(13).isText() ? std::string(arg(13).text()) : std::string();

    // The device: given, the printer, the preview, or a text file.
    Value device = arg(12);
    // Without the printer class there is no object, the device comes out null below, and New
    // answers nil.
    auto printerObject = [&](bool meta) -> Value {
        if (!vm.registry().findClass("TPrinter")) return {};
        const Value p = vm.call("TPRINTER");
        return vm.send(p, "New", {Value(name), Value(false), Value(meta)});
    };
    // The first choice that applies wins: a device passed in, the printer, the screen, a file
    // name, and the printer again when nothing was asked for. For a device passed in, both flags
    // follow from the device itself and the caller's are ignored.
    if (device.isObject()) {
        ReportDevice* d = deviceOf(device);
        screen = d && d->isMetafile();
        printer = !screen;
    } else if (printer) {
        device = printerObject(false);
    } else if (screen) {
        device = printerObject(true);
    } else if (!file.empty()) {
        const Value f = vm.call("TRFILE");
        device = vm.send(f, "New", {Value(file)});
        printer = false;
    } else {
        device = printerObject(false);
        printer = true;
    }
    o.slot(rs::oDevice) = device;
    o.slot(rs::lPrinter) = Value(printer);
    o.slot(rs::lScreen) = Value(screen);
    ReportDevice* d = deviceOf(device);
    // The name given wins, then the name the device's document already has, then a fixed text.
    if (name.empty()) name = d && !d->document().empty() ? d->document() : std::string("Printing report");
    o.slot(rs::cName) = Value(name);
    // A device that did not open is still told to end. Nil tells the script there is no report,
    // and lCreated is not set.
    if (!d || !d->isOpen()) {
        if (d) d->end();
        return {};
    }
    if (d->document().empty()) d->setDocument(name);
    o.slot(rs::lCreated) = Value(true);

    // Page size and resolution are copied into slots, and the layout works from these copies.
    // Whoever turns the page later has to refresh width and height, as activate does.
    o.slot(rs::nWidth) = num(d->horzRes());
    o.slot(rs::nHeight) = num(d->vertRes());
    const int px = d->logPixelX();
    const int py = d->logPixelY();
    o.slot(rs::nLogPixX) = num(px);
    o.slot(rs::nLogPixY) = num(py);

    // Fonts and pens re-made for the device.
    std::vector<DeviceFont> fonts;
    Value fontList = arg(4);
    if (fontList.isArray())
        for (const Value& f : fontList.array().items())
            if (auto shape = kit::fontDescOfObject(f)) fonts.push_back(*shape);
    // At least one font must exist, because number 1 is what font and fontIndex fall back to.
    if (fonts.empty()) fonts.push_back(DeviceFont{"ARIAL", 0, -10});
    if (!fontList.isArray()) fontList = Value(Array::make());
    // The slot keeps the script's own array with its sizes in points; only the copies in the state
    // are scaled.
    o.slot(rs::aFont) = fontList;
    for (DeviceFont& f : fonts) {
        f.width = scaled(f.width, py);
        f.height = scaled(f.height, py);
    }
    st.fonts = std::move(fonts);
    std::vector<DevicePen> pens;
    if (arg(5).isArray())
        for (const Value& p : arg(5).array().items()) pens.push_back(penOfObject(p));
    // The list must not be empty, since its first pen becomes the horizontal rule pen below.
    if (pens.empty()) pens.push_back(DevicePen{1, 0});
    o.slot(rs::aPen) = arg(5).isArray() ? arg(5) : Value(Array::make());
    // Below 72 units per inch a pen of one point scales to 0, a width that ruleGraphic and
    // separator raise to 1 when they work out distances.
    for (DevicePen& p : pens) p.width = scaled(p.width, px);
    st.pens = std::move(pens);
    st.horzPen = st.pens.front();
    // One colour for each usable font, all starting at 0. SetTxtColor can only replace entries
    // within this length.
    auto colors = Array::make(st.fonts.size());
    for (Value& c : colors->items()) c = num(0);
    o.slot(rs::aClrText) = Value(colors);

    // All four margins start at 0.2 inch: 60 units at 300 per inch, and 0 on a text page with one
    // unit per inch.
    o.slot(rs::nLeftMargin) = num(static_cast<int>(px * 0.2));
    o.slot(rs::nRightMargin) = num(static_cast<int>(px * 0.2));
    o.slot(rs::nTopMargin) = num(static_cast<int>(py * 0.2));
    o.slot(rs::nDnMargin) = num(static_cast<int>(py * 0.2));

    // Title, header and footer.
    auto lineOf = [&](const Value& blocks, const Value& word, int defaultPad) {
        // The word argument overrides the default alignment, which is centred for the title and
        // left for header and footer. Each line is given the report itself, a link back that
        // releaseAll has to break.
        const int pad = word.isText() ? alignmentOf(word.text(), defaultPad) : defaultPad;
        const Value l = vm.call("TRLINE");
        return vm.send(l, "New", {blocks.isArray() ? blocks : Value(Array::make()), report, num(pad)});
    };
    o.slot(rs::oTitle) = lineOf(arg(1), arg(14), 3);
    o.slot(rs::oHeader) = lineOf(arg(2), arg(15), 1);
    o.slot(rs::oFooter) = lineOf(arg(3), arg(16), 1);
    return report;
}

// ---- running ---------------------------------------------------------------

void ReportEngine::activate(std::span<const Value> blocks) {
    // When the guard refuses, the method returns before anything in the report has been changed.
    kit::OperationGuard guard("Informe"_w);
    if (!guard) return;
    State& st = state();
    Object& o = *obj_;

    // The resource library is current while the report runs.
    st.previousModule = kit::currentResourceModule();
    o.slot(rs::hOldRes) = num(st.previousModule ? st.previousModule->handle() : 0);
    st.library = kit::ResourceModule::load("glimra32.dll");
    if (!st.library) {
        kit::prompter().stop("Glimra32.dll not found", "Error");
        return;
    }
    kit::setCurrentResourceModule(st.library);
    st.moduleActive = true;
    // Covers every way out until the report has run. If layout or a script block throws, the
    // former module becomes current again; moduleActive keeps this from being done twice when
    // releaseAll has already seen to it.
    struct RestoreOnError {
        ReportEngine& e;
        bool armed = true;
        ~RestoreOnError() {
            if (!armed) return;
            State& s = e.state();
            if (s.moduleActive) {
                kit::setCurrentResourceModule(s.previousModule);
                s.moduleActive = false;
            }
        }
    } restore{*this};

    // This order is the order of Activate's arguments, so an entry must not be moved: the third
    // argument, for example, lands in bInit.
    static constexpr int kBlockSlots[] = {rs::bFor,      rs::bWhile,     rs::bInit,      rs::bEnd,     rs::bStartPage,
                                          rs::bEndPage,  rs::bStartGroup, rs::bEndGroup, rs::bStartLine, rs::bEndLine,
                                          rs::bChange,   rs::bPostEnd,   rs::bPostPage,  rs::bPostGroup};
    // A block the script stored in the object before Activate wins over the argument, and
    // arguments that are not blocks are passed over.
    for (std::size_t i = 0; i < std::size(kBlockSlots); ++i)
        if (o.slot(kBlockSlots[i]).isNil() && i < blocks.size() && blocks[i].deref().isBlock())
            o.slot(kBlockSlots[i]) = blocks[i].deref();
    if (o.slot(rs::bFor).isNil()) o.slot(rs::bFor) = vm_.compileBlock("{|| .T.}");
    if (o.slot(rs::bWhile).isNil()) o.slot(rs::bWhile) = vm_.compileBlock("{|| !EOF()}");

    // Groups take their first value from the current record while the layout is made. Records the
    // filter drops are therefore skipped beforehand, or the first group would start with the value
    // of a record that is never printed.
    if (lengthOf(o.slot(rs::aGroups)) > 0)
        while (whileHolds() && !forHolds()) {
            kit::processPendingEvents();
            skip(1);
        }

    if (!isTrue(o.slot(rs::lCreated))) return end();
    stabilize();
    // A layout too wide for a portrait page comes back unstable with lIsNarrow set. The page is
    // then turned, its new size copied, and the layout made again. lIsNarrow stays set, so the
    // second pass cannot ask for another turn.
    if (isTrue(o.slot(rs::lIsNarrow)) && !isTrue(o.slot(rs::lStable))) {
        if (ReportDevice* d = device()) {
            d->setLandscape();
            o.slot(rs::nWidth) = num(d->horzRes());
            o.slot(rs::nHeight) = num(d->vertRes());
        }
        stabilize();
    }
    // Still unstable means there were no columns, no device, or a no to the question about a
    // report that is too wide. end() then releases everything and prints nothing.
    if (!isTrue(o.slot(rs::lStable))) return end();

    runProgress();
    restore.armed = false;
    // Comes after the record loop because end() leaves a screen device open, and the preview block
    // takes its pages from it.
    if (isTrue(o.slot(rs::lScreen)) && o.slot(rs::bPreview).isBlock()) vm_.eval(o.slot(rs::bPreview), {o.slot(rs::oDevice)});
}

// The progress dialog of the resource library around the record loop; the
// loop alone when there is no window system.
void ReportEngine::runProgress() {
    State& st = state();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const bool preview = isTrue(obj_->slot(rs::lScreen));
    std::optional<kit::ResourceDialog> description =
        st.library ? st.library->dialog(preview ? "PREVIEW_PROC" : "PRINT_PROC") : std::nullopt;
    // Without a window system or the dialog's template the report still runs, only without a page
    // number and a cancel button.
    if (!app || !description) return play();

    std::unique_ptr<QDialog> dialog = kit::buildResourceDialog(*description, st.library.get());
    dialog->setWindowTitle(QString::fromStdString(platform::cp1252ToUtf8(obj_->slot(rs::cName).text())));
    st.pageLabel = dialog->findChild<QLabel*>("id101");
    if (auto* cancel = dialog->findChild<QPushButton*>("id2")) {
        cancel->setEnabled(!isTrue(obj_->slot(rs::lNoCancel)));
        // The handler holds its own copy of the report value. Cancelling sets lBreak, which play
        // looks at between records, so the current record is finished and the page closed before
        // the report stops.
        Value report = self_;
        QDialog* raw = dialog.get();
        QObject::connect(cancel, &QPushButton::clicked, raw, [report, raw]() {
            report.object().slot(rs::lBreak) = Value(true);
            raw->reject();
        });
    }
    std::exception_ptr failure;
    QDialog* raw = dialog.get();
    // exec() blocks, so play is started by a timer that fires once the dialog's event loop runs.
    // Exceptions must not travel through Qt's event loop: one is stored here and thrown again
    // after exec() has returned. Capturing `failure` by reference works because this method
    // outlives the loop.
    QTimer::singleShot(0, raw, [this, raw, &failure]() {
        try {
            play();
        } catch (...) {
            failure = std::current_exception();
        }
        // Closes the dialog whether play succeeded or failed; without it exec() would not return.
        raw->done(QDialog::Accepted);
    });
    {
        kit::ModalLoopScope modal;
        dialog->exec();
    }
    st.pageLabel = nullptr;
    if (failure) std::rethrow_exception(failure);
}

void ReportEngine::init() { hook(rs::bInit, state().busy.init, self_); }

// Counts each move, also over records the filter drops. bChange runs before the move, so its block
// still sees the old record. A bSkip block takes the place of DBSKIP, for data that does not come
// from a work area.
void ReportEngine::skip(int n) {
    Object& o = *obj_;
    o.slot(rs::nCounter) = num(toInt(o.slot(rs::nCounter)) + 1);
    hook(rs::bChange, state().busy.change, self_);
    if (o.slot(rs::bSkip).isBlock()) vm_.eval(o.slot(rs::bSkip), {num(n)});
    else vm_.call("DBSKIP", {num(n)});
}

// Prints the whole report: first page, opening of the groups, record loop, closing of the groups,
// end. The layout has to be made beforehand. Groups and columns are listed once here, so one that
// a block adds during the run takes no part in this loop.
void ReportEngine::play() {
    Object& o = *obj_;
    State& st = state();
    st.played = true;
    // Publishes the report under a fixed variable name, through which script blocks can reach it
    // while it prints.
    vm_.memvars().declarePublic(*vm_.symbol("oReport"), self_).value = self_;
    g_playing = self_;
    // Empties g_playing on every way out, exceptions included, so playingReport answers nil once
    // the run is over.
    struct ClearPlaying {
        ~ClearPlaying() { g_playing = Value(); }
    } clearPlaying;

    const std::vector<Value> groups = objectsOf(o.slot(rs::aGroups));
    const std::vector<Value> columns = objectsOf(o.slot(rs::aColumns));
    try {
        // The first page is opened before bInit runs, so that block finds the column titles
        // already written and the row below them.
        startPage();
        init();
        for (const Value& g : groups) vm_.send(g, "Reset");
        // Groups open from the first to the last and close in the opposite order, so inner groups
        // are nested within outer ones.
        for (std::size_t i = 0; i < groups.size(); ++i) startGroup(static_cast<int>(i + 1));

        const bool summary = isTrue(o.slot(rs::lSummary));
        const int maxData = std::max(toInt(o.slot(rs::nMaxData)), 1);
        while (!isTrue(o.slot(rs::lBreak)) && whileHolds()) {
            // Lets a click on the cancel button and repaints through, which is why lBreak is
            // tested again right after it.
            kit::processPendingEvents();
            if (isTrue(o.slot(rs::lBreak))) break;
            if (!forHolds()) {
                skip(1);
                continue;
            }
            // Counts the record for each group; the closing loop at the end uses this to tell
            // groups that have something to close.
            for (const Value& g : groups) {
                Object& go = g.object();
                go.slot(gs::nCounter) = num(toInt(go.slot(gs::nCounter)) + 1);
            }
            hook(rs::bStartRecord, st.busy.record, self_);
            for (int line = 1; line <= maxData; ++line) {
                o.slot(rs::nDataLine) = num(line);
                const int height = toInt(itemOf(o.slot(rs::aDataHeight), static_cast<std::size_t>(line)));
                // A separator belongs above a record, not between its lines, and is left out for
                // the first row below the titles. A summary prints no record lines at all and so
                // never opens one.
                if (!summary)
                    startLine(height, line == 1 && isTrue(o.slot(rs::lSeparator)) && !isTrue(o.slot(rs::lFirstRow)));
                // Read only after startLine, which may have turned the page or written a separator
                // and so moved the row.
                const int row = toInt(o.slot(rs::nRow));
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    Object& co = columns[c].object();
                    Value raw;
                    const bool wantsRaw = isTrue(co.slot(cs::lTotal));
                    if (!summary) {
                        if (line <= static_cast<int>(lengthOf(co.slot(cs::aData)))) {
                            // Set before the data block runs, so the block can ask which line it
                            // is working for.
                            co.slot(cs::nCurLine) = num(line);
                            // The unformatted value comes back along with the text, so the data
                            // block runs once per line and not a second time for the total.
                            const std::string text = columnDataText(co, line, &raw);
                            deviceSay(row, toInt(co.slot(cs::nCalCol)), text, fontIndex(co.slot(cs::bDataFont)),
                                      toInt(co.slot(cs::nWidth)), toInt(co.slot(cs::nPad), 1) - 1, 1, "");
                            if (isTrue(co.slot(cs::lUnderline)))
                                columnUnderline(columns[c], isTrue(co.slot(cs::lTextUnd)),
                                                isTrue(co.slot(cs::lDobleUnd)), line,
                                                row + toInt(co.slot(cs::nDataHeight)));
                        }
                    } else if (wantsRaw && line <= static_cast<int>(lengthOf(co.slot(cs::aData)))) {
                        // A summary prints no data, but the block still has to run for columns
                        // that are totalled.
                        raw = vm_.eval(co.slot(cs::aData).array().at(static_cast<std::size_t>(line)), {});
                    }
                    if (!wantsRaw || !raw.isNumber()) continue;
                    // Lets a column decide per record whether a value counts: when the block does
                    // not give true, the value is still printed but not added.
                    if (isTrue(co.slot(cs::lTotalExpr)) && co.slot(cs::bTotalExpr).isBlock() &&
                        !isTrue(vm_.eval(co.slot(cs::bTotalExpr), {})))
                        continue;
                    const double v = raw.num();
                    // The column's sum is not cleared when a page ends. With 100 on the first page
                    // and 50 on the second, the page totals read 100 and 150, and the last one is
                    // the grand total.
                    co.slot(cs::nTotal) = Value(co.slot(cs::nTotal).num() + v);
                    for (const Value& g : groups) {
                        Value& totals = g.object().slot(gs::aTotal);
                        // Group totals are kept by column position, counted from 1 and sized in
                        // groupStabilize; a column beyond that size is not summed.
                        if (totals.isArray() && c + 1 <= totals.array().size()) {
                            Value& t = totals.array().at(c + 1);
                            t = Value(t.num() + v);
                        }
                    }
                }
                if (!summary) endLine(height);
            }
            // The move comes before the group checks, because a group is known to be finished only
            // when the next record is current.
            skip(1);
            if (!groups.empty()) {
                while (whileHolds() && !forHolds()) skip(1);
                // Closes from the last group to the first, so an inner footer is printed before
                // the footer of the group around it.
                for (std::size_t i = groups.size(); i-- > 0;)
                    if (isTrue(vm_.send(groups[i], "Check"))) endGroup(static_cast<int>(i + 1));
                // endGroup only leaves a flag. Opening in a second loop puts the outer headers
                // before the inner ones, after all the footers are done.
                for (std::size_t i = 0; i < groups.size(); ++i)
                    if (isTrue(groups[i].object().slot(gs::lNeedStart))) startGroup(static_cast<int>(i + 1));
            }
        }
        for (std::size_t i = groups.size(); i-- > 0;) {
            // A group with no record counted gets no footer.
            if (toInt(groups[i].object().slot(gs::nCounter)) <= 0) continue;
            if (isTrue(o.slot(rs::lBrowse)))
                o.slot(rs::cSep) = Value(std::string(o.slot(rs::cChar).text()) + "(" + std::to_string(i + 1) + ")" +
                                         std::string(o.slot(rs::cChar).text()));
            endGroup(static_cast<int>(i + 1));
        }
    } catch (const DeviceError&) {
        // The output cannot be written: the report ends here, unfinished.
        o.slot(rs::lBreak) = Value(true);
        // Both flags are set before the release, so the report reads as broken off and finished.
        // The error then goes on to the caller instead of passing for a normal end.
        o.slot(rs::lFinish) = Value(true);
        releaseAll(true);
        throw;
    }
    end();
}

void ReportEngine::end() {
    Object& o = *obj_;
    State& st = state();
    // Must be set before endPage, which would otherwise open a further page, and which also uses
    // it to choose the grand total.
    o.slot(rs::lFinish) = Value(true);
    // Nothing was printed in these cases, so there is no page to close and no bEnd block to run.
    if (!isTrue(o.slot(rs::lCreated)) || !isTrue(o.slot(rs::lStable)) || !st.played) {
        releaseAll(true);
        return;
    }
    bool endDevice = true;
    try {
        // A cancelled report skips bEnd, but its last page is still closed with totals and footer.
        if (!isTrue(o.slot(rs::lBreak))) hook(rs::bEnd, st.busy.end, self_);
        endPage();
        // A preview device stays open, since its pages are shown after this.
        endDevice = !isTrue(o.slot(rs::lScreen));
    } catch (...) {
        // When closing the page fails, the device is not asked to end; the first error is the one
        // that reaches the caller.
        releaseAll(false);
        throw;
    }
    releaseAll(endDevice);
}

// Restores the resource module, ends the device when asked, lets go of the
// fonts and pens, and breaks the links the parts keep to the report.
void ReportEngine::releaseAll(bool endDevice) {
    State& st = state();
    if (st.moduleActive) {
        kit::setCurrentResourceModule(st.previousModule);
        st.moduleActive = false;
    }
    st.previousModule.reset();
    st.library.reset();
    // From here on font() answers with its fixed fallback and penOf() with the horizontal pen,
    // which is kept.
    st.fonts.clear();
    st.pens.clear();
    obj_->slot(rs::oShdBrush) = Value();
    // The lines, columns and groups point back at the report: let go of
    // those links so the whole report is freed once nobody holds it.
    auto unlink = [](const Value& part, int slot) {
        if (part.isObject()) part.object().slot(slot) = Value();
    };
    unlink(obj_->slot(rs::oTitle), ls::oReport);
    unlink(obj_->slot(rs::oHeader), ls::oReport);
    unlink(obj_->slot(rs::oFooter), ls::oReport);
    if (const Value& columns = obj_->slot(rs::aColumns); columns.isArray())
        for (const Value& part : columns.array().items()) unlink(part, cs::oReport);
    if (const Value& groups = obj_->slot(rs::aGroups); groups.isArray())
        for (const Value& part : groups.array().items()) unlink(part, gs::oReport);
    // Last: a device that cannot finish its output throws.
    if (endDevice)
        if (ReportDevice* d = device()) d->end();
}

// ---- layout --------------------------------------------------------------

void ReportEngine::stabilize() {
    // Works in two passes: first everything is measured, then it is placed, because the centred
    // margin depends on the total width. lStable is false until the last lines, so each early
    // return leaves the report marked as not ready. Widths come from running the data blocks, so a
    // valid record should be current.
    Object& o = *obj_;
    ReportDevice* d = device();
    const std::vector<Value> columns = objectsOf(o.slot(rs::aColumns));
    const std::vector<Value> groups = objectsOf(o.slot(rs::aGroups));
    o.slot(rs::lStable) = Value(false);
    if (columns.empty() || !d) {
        o.slot(rs::lCreated) = Value(false);
        return;
    }
    const std::string pattern(o.slot(rs::cCharPattern).text().empty() ? std::string_view("B")
                                                                        : o.slot(rs::cCharPattern).text().substr(0, 1));
    const DeviceFont& stdFont = font(fontIndex(o.slot(rs::bStdFont)));
    // A separator width chosen by the script is kept; only 0 is replaced, by the width of one
    // pattern character.
    if (toInt(o.slot(rs::nSeparator)) == 0) o.slot(rs::nSeparator) = num(d->textWidth(pattern, stdFont));
    o.slot(rs::nStdLineHeight) = num(d->textHeight(pattern, stdFont));
    const int sep = toInt(o.slot(rs::nSeparator));

    int maxTitle = 0, maxData = 0;
    for (const Value& c : columns) {
        maxTitle = std::max(maxTitle, static_cast<int>(lengthOf(c.object().slot(cs::aTitle))));
        maxData = std::max(maxData, static_cast<int>(lengthOf(c.object().slot(cs::aData))));
    }
    o.slot(rs::nMaxTitle) = num(maxTitle);
    o.slot(rs::nMaxData) = num(maxData);
    const Value empty = vm_.compileBlock("{|| ''}");
    // Makes a full table of columns by lines. A column with fewer lines, or with an entry that is
    // no block, gets a block giving empty text, so each cell can be evaluated without a test.
    auto grid = [&](int field, int lines) {
        auto outer = Array::make(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            auto inner = Array::make(static_cast<std::size_t>(lines));
            for (int l = 1; l <= lines; ++l) {
                const Value& b = itemOf(columns[i].object().slot(field), static_cast<std::size_t>(l));
                inner->at(static_cast<std::size_t>(l)) = b.isBlock() ? b : empty;
            }
            outer->at(i + 1) = Value(inner);
        }
        return Value(outer);
    };
    o.slot(rs::aText) = grid(cs::aTitle, maxTitle);
    o.slot(rs::aData) = grid(cs::aData, maxData);

    o.slot(rs::lGroup) = Value(!groups.empty());
    // A trial placement at 0, 0: only the sizes are wanted here, because the widest line may set
    // the report's width. The real positions follow once the margin is known.
    for (int s : {rs::oHeader, rs::oFooter, rs::oTitle})
        if (o.slot(s).isObject()) lineStabilize(o.slot(s), 0, 0);
    for (std::size_t i = 0; i < groups.size(); ++i) groupStabilize(groups[i], static_cast<int>(i + 1));
    for (std::size_t i = 0; i < columns.size(); ++i) columnStabilize(columns[i], static_cast<int>(i + 1));

    // The report has a flag as soon as one column has it, which lets grid, shadow and groupTotal
    // return at once when no column needs them.
    bool total = false, shaded = false, gridded = false;
    for (const Value& c : columns) {
        total = total || isTrue(c.object().slot(cs::lTotal));
        shaded = shaded || isTrue(c.object().slot(cs::lShadow));
        gridded = gridded || isTrue(c.object().slot(cs::lGrid));
    }
    o.slot(rs::lTotal) = Value(total);
    o.slot(rs::lShadow) = Value(shaded);
    o.slot(rs::lGrid) = Value(gridded);

    // Column widths plus one separator between neighbours: widths 10, 20 and 30 with a separator
    // of 2 make 64. A wider header, footer or title line raises the result.
    int width = 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
        width += toInt(columns[i].object().slot(cs::nWidth)) + (i > 0 ? sep : 0);
    for (int s : {rs::oHeader, rs::oFooter, rs::oTitle})
        if (o.slot(s).isObject()) width = std::max(width, toInt(o.slot(s).object().slot(ls::nWidth)));
    o.slot(rs::nRptWidth) = num(width);

    if (d->isTextPage()) {
        d->setWidth(width + 10 * sep);
        o.slot(rs::nWidth) = num(d->horzRes());
    } else if (width > toInt(o.slot(rs::nWidth))) {
        // Only a portrait page can be turned, and only once. Returning here leaves lStable false,
        // the sign for activate to turn the page and lay out again.
        if (isTrue(o.slot(rs::lAutoLand)) && !isTrue(o.slot(rs::lIsNarrow)) && d->orientation() == 1) {
            o.slot(rs::lIsNarrow) = Value(true);
            return;
        }
        // A no leaves the report unstable, so it is not printed. A yes goes on with the width cut
        // to the page.
        if (!kit::prompter().yesNo(kit::resourceString(5), kit::resourceString(6))) return;
    }

    const int pageWidth = toInt(o.slot(rs::nWidth));
    width = std::min(width, pageWidth);
    o.slot(rs::nRptWidth) = num(width);
    const int left = toInt(o.slot(rs::nLeftMargin));
    const int right = toInt(o.slot(rs::nRightMargin));
    // Centres the report between the margins: on a page of 2400 with margins of 60, a width of
    // 1000 leaves (2400 - 120 - 1000) / 2 = 640, so it starts at 700. Without spare room the
    // difference is raised to 0 and it starts at the left margin.
    const int marginCol = std::max((pageWidth - left - right - width) / 2, 0) + left;
    o.slot(rs::nMargin) = num(marginCol);

    auto cols = Array::make(columns.size());
    int pos = marginCol;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Object& c = columns[i].object();
        // A column with nCol above 0 stays at that position and the next ones carry on from there.
        // Otherwise they follow one another: from 700, with width 200 and separator 20, the next
        // column starts at 920.
        const int fixed = toInt(c.slot(cs::nCol));
        const int at = fixed > 0 ? fixed : pos;
        c.slot(cs::nCalCol) = num(at);
        cols->at(i + 1) = num(at);
        pos = at + toInt(c.slot(cs::nWidth)) + sep;
    }
    o.slot(rs::aCols) = Value(cols);

    auto lineHeight = [&](int s) { return o.slot(s).isObject() ? toInt(o.slot(s).object().slot(ls::nHeight)) : 0; };
    const int top = toInt(o.slot(rs::nTopMargin));
    const int bottom = toInt(o.slot(rs::nDnMargin));
    const int pageHeight = toInt(o.slot(rs::nHeight));
    // The final placement. Heights are known from the first pass, so the title goes right below
    // the header and the footer is set up from the bottom of the page.
    if (o.slot(rs::oHeader).isObject()) lineStabilize(o.slot(rs::oHeader), top, marginCol);
    if (o.slot(rs::oTitle).isObject()) lineStabilize(o.slot(rs::oTitle), top + lineHeight(rs::oHeader), marginCol);
    if (o.slot(rs::oFooter).isObject())
        lineStabilize(o.slot(rs::oFooter), pageHeight - bottom - lineHeight(rs::oFooter), marginCol);

    o.slot(rs::nTitleRow) = num(top + lineHeight(rs::oHeader) + lineHeight(rs::oTitle));
    int tallestData = 0;
    for (const Value& c : columns) tallestData = std::max(tallestData, toInt(c.object().slot(cs::nDataHeight)));
    // The limit for body lines. Footer and margin come off first, then room for the totals, the
    // closing rule or the box around the totals. A page of 3000 with a footer of 100 and a margin
    // of 60 gives 2840; totals with a standard line of 50 and data 50 high leave 2740.
    int bottomRow = pageHeight - lineHeight(rs::oFooter) - bottom;
    if (total) bottomRow -= stdLine() + tallestData;
    // Ten pen widths is the height of the band ruleGraphic uses for one rule.
    if (!total && isTrue(o.slot(rs::lSeparator))) bottomRow -= 10 * state().horzPen.width;
    if (total && isTrue(o.slot(rs::lBoxOnTotal))) bottomRow -= stdLine();
    o.slot(rs::nBottomRow) = num(bottomRow);

    // Adds up the tallest title of each line, since all columns share the same title rows.
    int titleHeight = 0;
    for (int l = 1; l <= maxTitle; ++l) titleHeight += tallestAt(columns, cs::aTitle, cs::nTitleHeight, l);
    o.slot(rs::nTitleHeight) = num(titleHeight);
    auto heights = Array::make(static_cast<std::size_t>(maxData));
    for (int l = 1; l <= maxData; ++l)
        heights->at(static_cast<std::size_t>(l)) = num(tallestAt(columns, cs::aData, cs::nDataHeight, l));
    o.slot(rs::aDataHeight) = Value(heights);
    o.slot(rs::nFirstdrow) = num(toInt(o.slot(rs::nTitleRow)) + titleHeight);
    o.slot(rs::nLastdrow) = num(bottomRow);
    // Set last, when all positions are in place.
    o.slot(rs::lStable) = Value(true);
    o.slot(rs::lFinish) = Value(false);
}

// ---- pages and lines -----------------------------------------------------

void ReportEngine::startPage() {
    // Opens a page and writes header, title and column titles. The device page has to be open
    // before anything is said on it, the bStartPage block included.
    Object& o = *obj_;
    State& st = state();
    if (ReportDevice* d = device()) d->startPage();
    o.slot(rs::nPage) = num(toInt(o.slot(rs::nPage)) + 1);
    if (st.pageLabel) st.pageLabel->setText(QString::number(toInt(o.slot(rs::nPage))));
    // The bStartPage block sees row 0; colTitle then puts the row where the layout wants the
    // titles.
    o.slot(rs::nRow) = num(0);
    hook(rs::bStartPage, st.busy.startPage, self_);
    if (o.slot(rs::oHeader).isObject()) lineSay(o.slot(rs::oHeader), 0);
    if (o.slot(rs::oTitle).isObject()) lineSay(o.slot(rs::oTitle), 0);
    colTitle();
    o.slot(rs::lFirstRow) = Value(true);
}

void ReportEngine::endPage() {
    Object& o = *obj_;
    State& st = state();
    // A page block may itself print past the bottom and come back here. The nested call then skips
    // blocks, totals and footer and only turns the page; without the test it would go round again.
    if (!st.busy.page) {
        hook(rs::bEndPage, st.busy.page, self_);
        pageTotal();
        if (o.slot(rs::oFooter).isObject()) lineSay(o.slot(rs::oFooter), 0);
        hook(rs::bPostPage, st.busy.page, self_);
        // Runs on the last page only, after its footer, and not for a cancelled report.
        if (isTrue(o.slot(rs::lFinish)) && !isTrue(o.slot(rs::lBreak))) hook(rs::bPostEnd, st.busy.page, self_);
    }
    if (ReportDevice* d = device()) d->endPage();
    // Body lines need an open page, so the next one starts at once unless the report is finishing.
    if (!isTrue(o.slot(rs::lFinish))) startPage();
}

bool ReportEngine::needNewPage() const {
    // Reaching the limit counts as full: with a bottom row of 2740 and a standard line of 50, row
    // 2690 needs a new page and row 2689 does not.
    return toInt(obj_->slot(rs::nRow)) + stdLine() >= toInt(obj_->slot(rs::nBottomRow));
}

void ReportEngine::startLine(int height, bool withSeparator) {
    // A height of 0 means there is nothing to print, so neither page, grid nor block is touched.
    if (height == 0) return;
    Object& o = *obj_;
    // The page is turned before the line begins, so a line is not split over two pages. After a
    // turn the separator is left out, as the titles stand right above.
    if (toInt(o.slot(rs::nRow)) + height >= toInt(o.slot(rs::nBottomRow))) endPage();
    else if (withSeparator) separator(0, toInt(o.slot(rs::nRow)));
    // Shading goes first because it fills the area; grid and text are drawn over it.
    shadow(height);
    grid(height, toInt(o.slot(rs::nRow)), std::string(1, kGridChar));
    hook(rs::bStartLine, state().busy.startLine, self_);
}

void ReportEngine::endLine(int height) {
    Object& o = *obj_;
    // The block runs while nRow is still on this line, before the move down.
    hook(rs::bEndLine, state().busy.endLine, self_);
    o.slot(rs::nRow) = num(toInt(o.slot(rs::nRow)) + height);
    o.slot(rs::lFirstRow) = Value(false);
    // Looks ahead by a standard line only; a taller line is checked by its own startLine.
    if (needNewPage()) endPage();
}

void ReportEngine::newLine(int height) {
    if (height <= 0) height = stdLine();
    // A blank line at the top of the body is dropped, so a page does not begin with a gap.
    if (isTrue(obj_->slot(rs::lFirstRow))) return;
    startLine(height, false);
    endLine(height);
}

void ReportEngine::backLine(int lines) {
    // Moves up by standard lines, whatever the real height of the lines passed. It is not held at
    // the top of the page, so the caller has to know how far it may go.
    obj_->slot(rs::nRow) = num(toInt(obj_->slot(rs::nRow)) - lines * stdLine());
}

// For group 2 and the character `;` this gives `;(2);` at the start and `;2;%` at the end. It is
// used in browse mode, where the header puts it before its text and the footer after.
static std::string groupMarker(Object& o, int n, bool start) {
    const std::string c(o.slot(rs::cChar).text());
    return start ? c + "(" + std::to_string(n) + ")" + c : c + std::to_string(n) + c + "%";
}

void ReportEngine::startGroup(int n) {
    Object& o = *obj_;
    const Value g = itemOf(o.slot(rs::aGroups), static_cast<std::size_t>(n));
    if (!g.isObject()) return;
    Object& go = g.object();
    if (isTrue(o.slot(rs::lBrowse))) o.slot(rs::cSep) = Value(groupMarker(o, n, true));
    go.slot(gs::lNeedStart) = Value(false);
    // A group closed by the last record is flagged to start again; this test keeps a header
    // without records from being printed.
    if (!whileHolds()) return;
    hook(rs::bStartGroup, state().busy.startGroup, g);
    if (isTrue(go.slot(gs::lHeader))) {
        const int h = toInt(go.slot(gs::nHeaderHeight));
        startLine(h, false);
        // The row is read after startLine, because that call may have moved to a new page.
        groupHeader(g, toInt(o.slot(rs::nRow)));
        endLine(h);
    }
}

void ReportEngine::endGroup(int n) {
    Object& o = *obj_;
    State& st = state();
    const Value g = itemOf(o.slot(rs::aGroups), static_cast<std::size_t>(n));
    if (!g.isObject()) return;
    Object& go = g.object();
    if (isTrue(o.slot(rs::lBrowse))) o.slot(rs::cSep) = Value(groupMarker(o, n, false));
    hook(rs::bEndGroup, st.busy.group, g);
    const int footer = toInt(go.slot(gs::nFooterHeight));
    if (!isTrue(o.slot(rs::lSummary)) && isTrue(o.slot(rs::lTotal))) {
        // Asks for twice the footer's height so that the rule and the footer below it stay on the
        // same page. startLine only reserves room; it is totalLine that moves the row.
        startLine(2 * footer, false);
        totalLine(toInt(o.slot(rs::nGroupLine)), kRuleBottom);
    }
    if (isTrue(go.slot(gs::lFooter))) {
        startLine(footer, false);
        groupFooter(g, toInt(o.slot(rs::nRow)));
        endLine(footer);
    }
    hook(rs::bPostGroup, st.busy.group, g);
    // Ejects only when another record is to come, or the report would end with a page of titles
    // alone. On the first row the page is already fresh.
    if (!isTrue(o.slot(rs::lFirstRow)) && isTrue(go.slot(gs::lEject)) && whileHolds() && forHolds()) endPage();
    vm_.send(g, "Reset");
    // play opens the group again once all finished groups have been closed.
    go.slot(gs::lNeedStart) = Value(true);
}

void ReportEngine::colTitle() {
    Object& o = *obj_;
    const std::vector<Value> columns = objectsOf(o.slot(rs::aColumns));
    // Goes to the title row worked out by the layout, whatever the row was before.
    o.slot(rs::nRow) = o.slot(rs::nTitleRow);
    totalLine(toInt(o.slot(rs::nTitleUpLine)), kRuleTop);
    const int maxTitle = toInt(o.slot(rs::nMaxTitle));
    for (int l = 1; l <= maxTitle; ++l) {
        const int tallest = tallestAt(columns, cs::aTitle, cs::nTitleHeight, l);
        // Without a rule above them the titles get no vertical lines either.
        if (toInt(o.slot(rs::nTitleUpLine)) != 0) grid(tallest, toInt(o.slot(rs::nRow)), std::string(1, kGridChar));
        for (const Value& c : columns) columnSayTitle(c, toInt(o.slot(rs::nRow)), l);
        o.slot(rs::nRow) = num(toInt(o.slot(rs::nRow)) + tallest);
    }
    totalLine(toInt(o.slot(rs::nTitleDnLine)), kRuleMiddle);
    o.slot(rs::lFirstRow) = Value(true);
}

void ReportEngine::pageTotal() {
    Object& o = *obj_;
    const bool last = isTrue(o.slot(rs::lFinish));
    const int kind = toInt(o.slot(rs::nTotalLine));
    // No totals are wanted, or page totals are switched off and this is not the last page: then
    // only a closing rule is drawn, and that only for reports with separators or joined rules. The
    // last page prints its total even when page totals are off.
    if (!isTrue(o.slot(rs::lTotal)) || (!isTrue(o.slot(rs::lPageTotal)) && !last)) {
        if (isTrue(o.slot(rs::lSeparator)) || isTrue(o.slot(rs::lJoin))) totalLine(kind, kRuleBottom);
        return;
    }
    const bool boxed = isTrue(o.slot(rs::lBoxOnTotal));
    // With a boxed total and a grid the cells go on below this rule, so it gets the middle
    // characters, and the bottom ones are left for the rule under the totals.
    totalLine(kind, boxed && isTrue(o.slot(rs::lGrid)) ? kRuleMiddle : kRuleBottom);
    const std::vector<Value> columns = objectsOf(o.slot(rs::aColumns));
    const int row = toInt(o.slot(rs::nRow));
    const std::string_view label = o.slot(last ? rs::cGrandTotal : rs::cPageTotal).text();
    if (!label.empty() && !columns.empty()) {
        const int fontIdx = fontIndex(o.slot(rs::bStdFont));
        // A width of -1 means the text's own length, so the label is not cut to the first column.
        deviceSay(row, toInt(columns.front().object().slot(cs::nCalCol)), label, fontIdx, -1, 0, 1, "");
    }
    for (const Value& c : columns) columnSayTotal(c, row);
    o.slot(rs::nRow) = num(row + stdLine());
    if (boxed) totalLine(kind, kRuleBottom);
}

void ReportEngine::totalLine(int kind, int position) {
    // Other kinds, such as 0, draw nothing and leave the row where it is, which is how a rule is
    // switched off.
    if (kind != kSingleRule && kind != kDoubleRule) return;
    // The position indexes tables of three characters, and scripts can pass any number.
    position = std::clamp(position, 0, 2);
    if (isTextDevice()) ruleTextLine(kind, position);
    else ruleGraphic(kind, position);
}

// One text row of box characters over the columns, with corners or
// junctions at the edges of gridded columns and between columns.
void ReportEngine::ruleTextLine(int kind, int position) {
    Object& o = *obj_;
    const std::vector<Value> columns = objectsOf(o.slot(rs::aColumns));
    if (columns.empty()) return;
    const RuleChars& rc = ruleChars(kind);
    const int sep = std::max(toInt(o.slot(rs::nSeparator)), 1);
    const bool anyGrid = isTrue(o.slot(rs::lGrid));
    // The rule starts one separator to the left of the first column, to leave room for the corner.
    const int start = toInt(columns.front().object().slot(cs::nCalCol)) - sep;
    std::string text;
    // Writes by page column, turning it into an offset in the text. The text grows with blanks as
    // needed, and anything left of the start is dropped.
    auto put = [&](int col, char c, int count) {
        const int at = col - start;
        if (at < 0) return;
        if (static_cast<int>(text.size()) < at + count) text.resize(static_cast<std::size_t>(at + count), ' ');
        for (int i = 0; i < count; ++i) text[static_cast<std::size_t>(at + i)] = c;
    };
    // For columns at 5 (width 4) and 10 (width 3) with separator 1, the text starts at 4 and reads
    // corner, four rule characters, junction, three rule characters, corner: ten characters in
    // all.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Object& c = columns[i].object();
        const int at = toInt(c.slot(cs::nCalCol));
        const int w = toInt(c.slot(cs::nWidth));
        const bool gridded = isTrue(c.slot(cs::lGrid));
        if (i == 0) put(at - sep, gridded ? rc.left[position] : rc.rule, sep);
        put(at, rc.rule, w);
        const bool lastCol = i + 1 == columns.size();
        if (lastCol) put(at + w, gridded ? rc.right[position] : rc.rule, sep);
        else {
            const int next = toInt(columns[i + 1].object().slot(cs::nCalCol));
            // The gap to the next column is filled whole, with junctions as soon as any column of
            // the report has a grid. Columns that touch or overlap leave a gap of 0.
            put(at + w, anyGrid ? rc.junction[position] : rc.rule, std::max(next - at - w, 0));
        }
    }
    const int row = toInt(o.slot(rs::nRow));
    // DeviceChars keeps the box characters from being converted as data and from getting a browse
    // separator.
    deviceSay(row, start, text, 1, static_cast<int>(text.size()), 0, 1, "", TextKind::DeviceChars);
    o.slot(rs::nRow) = num(row + 1);
}

void ReportEngine::ruleGraphic(int kind, int position) {
    Object& o = *obj_;
    ReportDevice* d = device();
    const std::vector<Value> columns = objectsOf(o.slot(rs::aColumns));
    if (!d || columns.empty()) return;
    const DevicePen& pen = state().horzPen;
    // A rule takes a band of ten pen widths. With a pen of 3 the band is 30: a single rule runs at
    // 15, a double one at 12 and 18.
    const int band = 10 * std::max(pen.width, 1);
    const int row = toInt(o.slot(rs::nRow));
    // A top rule is drawn on the row itself, so its band begins half above: for row 100 and a band
    // of 30 the top is 85, the line is at 100, and the next row is 115.
    const int top = position == kRuleTop ? row - band / 2 : row;
    const int sep = toInt(o.slot(rs::nSeparator));
    const bool join = isTrue(o.slot(rs::lJoin));
    for (const Value& cv : columns) {
        Object& c = cv.object();
        int left = toInt(c.slot(cs::nCalCol));
        int right = left + toInt(c.slot(cs::nWidth));
        // Half a separator more on both sides makes the rules of neighbouring columns meet, giving
        // one unbroken line.
        if (join) {
            left -= sep / 2;
            right += sep / 2;
        }
        if (kind == kSingleRule) d->line(top + band / 2, left, top + band / 2, right, pen);
        else {
            d->line(top + band * 4 / 10, left, top + band * 4 / 10, right, pen);
            d->line(top + band * 6 / 10, left, top + band * 6 / 10, right, pen);
        }
    }
    // Carries the vertical lines through the band, so that cells above and below stay connected.
    grid(band, top, std::string(1, kGridChar));
    o.slot(rs::nRow) = num(top + band);
}

void ReportEngine::separator(int pen, int row) {
    Object& o = *obj_;
    ReportDevice* d = device();
    const std::vector<Value> columns = objectsOf(o.slot(rs::aColumns));
    if (!d || columns.empty()) return;
    // On a text page the separator is a row of box characters of its own, one junction between
    // columns, and the row moves down by one.
    if (d->isTextPage()) {
        std::string text(1, '\xC3');
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) text += '\xC5';
            text.append(static_cast<std::size_t>(std::max(toInt(columns[i].object().slot(cs::nWidth)), 0)), '\xC4');
        }
        text += '\xB4';
        shadow(1);
        deviceSay(row, toInt(o.slot(rs::nMargin)) - toInt(o.slot(rs::nSeparator)), text, 1,
                  static_cast<int>(text.size()), 0, 1, "", TextKind::DeviceChars);
        o.slot(rs::nRow) = num(row + 1);
        return;
    }
    const DevicePen& p = penOf(pen);
    // Forced, so columns with lSeparator off are drawn too. Each line uses the column's own pen;
    // the pen passed in only sets the distance below, 12 units for a width of 3.
    for (const Value& c : columns) columnSeparator(c, row, true);
    o.slot(rs::nRow) = num(row + 4 * std::max(p.width, 1));
}

void ReportEngine::grid(int height, int row, std::string_view gridChar) {
    Object& o = *obj_;
    if (!isTrue(o.slot(rs::lGrid))) return;
    ReportDevice* d = device();
    if (!d) return;
    const std::vector<Value> columns = objectsOf(o.slot(rs::aColumns));
    const int sep = toInt(o.slot(rs::nSeparator));
    for (const Value& cv : columns) {
        Object& c = cv.object();
        if (!isTrue(c.slot(cs::lGrid))) continue;
        const int at = toInt(c.slot(cs::nCalCol));
        const int w = toInt(c.slot(cs::nWidth));
        // A text page gets a bar one row high on both sides of the column, whatever height was
        // asked for.
        if (d->isTextPage()) {
            const std::string bar = std::string(static_cast<std::size_t>(std::max(sep, 1)),
                                                gridChar.empty() ? kGridChar : gridChar.front());
            deviceSay(row, at - std::max(sep, 1), bar, 1, static_cast<int>(bar.size()), 0, 1, "", TextKind::DeviceChars);
            deviceSay(row, at + w, bar, 1, static_cast<int>(bar.size()), 0, 1, "", TextKind::DeviceChars);
        } else {
            const DevicePen& pen = penOf(toInt(c.slot(cs::nPen), 1));
            // The lines stand half a separator outside the column, so neighbours share one: a
            // column at 700, 200 wide, with separator 20 has lines at 690 and 910, and the next
            // column at 920 has its left line at 910 too.
            d->line(row, at - sep / 2, row + height, at - sep / 2, pen);
            d->line(row, at + w + sep / 2, row + height, at + w + sep / 2, pen);
        }
    }
}

void ReportEngine::shadow(int height) {
    Object& o = *obj_;
    if (!isTrue(o.slot(rs::lShadow))) return;
    ReportDevice* d = device();
    if (!d) return;
    const int row = toInt(o.slot(rs::nRow));
    const std::uint32_t color = static_cast<std::uint32_t>(toInt(o.slot(rs::nClrShadow), 12632256));
    for (const Value& cv : objectsOf(o.slot(rs::aColumns))) {
        Object& c = cv.object();
        if (!isTrue(c.slot(cs::lShadow))) continue;
        int left = toInt(c.slot(cs::nCalCol));
        int right = left + toInt(c.slot(cs::nWidth));
        // With a grid the fill is widened by two pen widths on each side, toward the vertical
        // lines.
        if (isTrue(c.slot(cs::lGrid))) {
            const int pw = penOf(toInt(c.slot(cs::nPen), 1)).width;
            left -= 2 * pw;
            right += 2 * pw;
        }
        d->fillRect(row, left, row + height, right, color);
    }
}

// ---- drawing for scripts -------------------------------------------------

void ReportEngine::margin(double value, int side, int unit) {
    const double inches = unit == 2 ? value / 2.54 : value;
    // Sides are 1 left, 2 right, 4 top and 5 bottom; any other number changes nothing. Left and
    // right use the horizontal resolution, top and bottom the vertical one.
    const bool across = side == 1 || side == 2;
    const int perInch = toInt(obj_->slot(across ? rs::nLogPixX : rs::nLogPixY), 1);
    const int pixels = static_cast<int>(perInch * inches);
    int s = -1;
    switch (side) {
        case 1: s = rs::nLeftMargin; break;
        case 2: s = rs::nRightMargin; break;
        case 4: s = rs::nTopMargin; break;
        case 5: s = rs::nDnMargin; break;
        default: return;
    }
    obj_->slot(s) = num(pixels);
    // Column positions and the bottom limit are derived from the margins, so the layout has to be
    // made again.
    obj_->slot(rs::lStable) = Value(false);
}

void ReportEngine::say(int column, const Value& text, int fontIdx, int pad, int row) {
    const std::vector<Value> columns = objectsOf(obj_->slot(rs::aColumns));
    if (columns.empty()) return;
    // Column, font and alignment that are out of range each fall back to 1 instead of failing.
    // Here pad counts from 1: left, right, centre.
    if (column < 1 || column > static_cast<int>(columns.size())) column = 1;
    if (fontIdx < 1 || fontIdx > fontCount()) fontIdx = 1;
    if (pad < 1 || pad > 3) pad = 1;
    Object& c = columns[static_cast<std::size_t>(column - 1)].object();
    deviceSay(row, toInt(c.slot(cs::nCalCol)), common::displayText(vm_, text), fontIdx, toInt(c.slot(cs::nWidth)),
              pad - 1, 1, "");
}

void ReportEngine::sayBitmap(double row, double col, std::string_view file, double width, double height, int unit) {
    ReportDevice* d = device();
    // A report with a file name set prints no pictures, whatever its device.
    if (!d || !obj_->slot(rs::cFile).text().empty()) return;
    d->sayBitmap(pix(row, unit, false), pix(col, unit, true), file, pix(width, unit, true), pix(height, unit, false));
}

void ReportEngine::box(double top, double left, double bottom, double right, int pen, int unit) {
    ReportDevice* d = device();
    if (!d) return;
    const DevicePen& p = penOf(pen);
    d->box(pix(top, unit, false), pix(left, unit, true), pix(bottom, unit, false), pix(right, unit, true), p);
}

void ReportEngine::line(double top, double left, double bottom, double right, int pen, int unit) {
    ReportDevice* d = device();
    if (!d) return;
    const DevicePen& p = penOf(pen);
    d->line(pix(top, unit, false), pix(left, unit, true), pix(bottom, unit, false), pix(right, unit, true), p);
}

// ---- columns -------------------------------------------------------------

std::string ReportEngine::columnDataText(Object& c, int line, Value* raw) {
    // A line without a block gives nil, which is then formatted like any other value.
    const Value& data = itemOf(c.slot(cs::aData), static_cast<std::size_t>(line));
    Value v = data.isBlock() ? vm_.eval(data, {}) : Value();
    const Value& picture = itemOf(c.slot(cs::aPicture), static_cast<std::size_t>(line));
    const Value shown = picture.isText() && !picture.text().empty()
                            ? common::formatSpanish(vm_, v, picture)
                            : common::formatSpanish(vm_, v, Value(""));
    // Handed over only after formatting, which still needs the value.
    if (raw) *raw = std::move(v);
    return shown.isText() ? std::string(shown.text()) : common::displayText(vm_, shown);
}

void ReportEngine::columnStabilize(const Value& column, int order) {
    Object& c = column.object();
    ReportDevice* d = device();
    if (!d) return;
    const std::string pattern(obj_->slot(rs::cCharPattern).text().empty() ? std::string_view("B")
                                                                          : obj_->slot(rs::cCharPattern).text().substr(0, 1));
    const DeviceFont& dataFont = font(fontIndex(c.slot(cs::bDataFont)));
    const DeviceFont& titleFont = font(fontIndex(c.slot(cs::bTitleFont)));
    c.slot(cs::nDataHeight) = num(d->textHeight(pattern, dataFont));
    c.slot(cs::nTitleHeight) = num(d->textHeight(pattern, titleFont));
    // A size counts characters and wins over measuring: size 12 makes the column as wide as twelve
    // pattern characters in the data font.
    const int size = toInt(c.slot(cs::nSize));
    if (size > 0) {
        c.slot(cs::nWidth) = num(d->textWidth(std::string(static_cast<std::size_t>(size), pattern[0]), dataFont));
        return;
    }
    // Otherwise the widest data line or title decides. Texts are measured by length, as that many
    // pattern characters: `Total` counts as `BBBBB`. Only the current record is looked at, so a
    // longer text in a later one does not widen the column.
    int width = 0;
    const int lines = static_cast<int>(lengthOf(c.slot(cs::aData)));
    for (int l = 1; l <= lines; ++l) {
        const std::string text = columnDataText(c, l);
        width = std::max(width, d->textWidth(std::string(text.size(), pattern[0]), dataFont));
    }
    const int titles = static_cast<int>(lengthOf(c.slot(cs::aTitle)));
    for (int l = 1; l <= titles; ++l) {
        const Value& b = itemOf(c.slot(cs::aTitle), static_cast<std::size_t>(l));
        const std::string text = b.isBlock() ? common::displayText(vm_, vm_.eval(b, {})) : std::string();
        width = std::max(width, d->textWidth(std::string(text.size(), pattern[0]), titleFont));
    }
    c.slot(cs::nWidth) = num(width);
    c.slot(cs::nOrder) = num(order);
}

void ReportEngine::columnSayTitle(const Value& column, int row, int line) {
    Object& c = column.object();
    const Value& b = itemOf(c.slot(cs::aTitle), static_cast<std::size_t>(line));
    if (!b.isBlock()) return;
    const std::string text = common::displayText(vm_, vm_.eval(b, {}));
    deviceSay(row, toInt(c.slot(cs::nCalCol)), text, fontIndex(c.slot(cs::bTitleFont)), toInt(c.slot(cs::nWidth)),
              toInt(c.slot(cs::nPad), 1) - 1, 1, "");
}

void ReportEngine::columnSayData(const Value& column, int row, int line) {
    Object& c = column.object();
    // Prints one cell on request, with its underline, much as the record loop does, but without
    // adding to any total. A line the column does not have is ignored.
    if (line < 1 || line > static_cast<int>(lengthOf(c.slot(cs::aData)))) return;
    c.slot(cs::nCurLine) = num(line);
    const std::string text = columnDataText(c, line);
    deviceSay(row, toInt(c.slot(cs::nCalCol)), text, fontIndex(c.slot(cs::bDataFont)), toInt(c.slot(cs::nWidth)),
              toInt(c.slot(cs::nPad), 1) - 1, 1, "");
    if (isTrue(c.slot(cs::lUnderline)))
        columnUnderline(column, isTrue(c.slot(cs::lTextUnd)), isTrue(c.slot(cs::lDobleUnd)), line,
                        row + toInt(c.slot(cs::nDataHeight)));
}

void ReportEngine::columnSayTotal(const Value& column, int row) {
    Object& c = column.object();
    // Columns that are not totalled leave their place in the total row empty.
    if (!isTrue(c.slot(cs::lTotal))) return;
    const Value shown = common::formatSpanish(vm_, c.slot(cs::nTotal), c.slot(cs::cTotalPict));
    const std::string text = shown.isText() ? std::string(shown.text()) : common::displayText(vm_, shown);
    deviceSay(row, toInt(c.slot(cs::nCalCol)), text, fontIndex(c.slot(cs::bTotalFont)), toInt(c.slot(cs::nWidth)),
              toInt(c.slot(cs::nPad), 1) - 1, 1, "");
}

void ReportEngine::columnUnderline(const Value& column, bool textOnly, bool twice, int line, int row) {
    Object& c = column.object();
    ReportDevice* d = device();
    if (!d) return;
    const int sep = toInt(obj_->slot(rs::nSeparator));
    int left = toInt(c.slot(cs::nCalCol));
    int width = toInt(c.slot(cs::nWidth));
    if (!textOnly && isTrue(c.slot(cs::lGrid))) {
        left += sep / 2;
        width += sep / 2;
    } else if (textOnly) {
        // Underlines the text only: its trimmed width is measured and placed by the column's
        // alignment, because the device does the padding itself. In a column 200 wide, a text of
        // 80 starts 120 in when right aligned and 60 in when centred. The data block is evaluated
        // again for this.
        const std::string text(platform::trimBoth(columnDataText(c, line)));
        const int tw = d->textWidth(text, font(fontIndex(c.slot(cs::bDataFont))));
        const int pad = toInt(c.slot(cs::nPad), 1);
        if (pad == 2) left = left + width - tw;
        else if (pad == 3) left = left + (width - tw) / 2;
        width = tw;
    }
    const DevicePen& pen = penOf(toInt(c.slot(cs::nPen), 1));
    // Two lines, one pen width above and one below the row.
    if (twice) {
        d->line(row - pen.width, left, row - pen.width, left + width, pen);
        d->line(row + pen.width, left, row + pen.width, left + width, pen);
    } else {
        d->line(row, left, row, left + width, pen);
    }
}

void ReportEngine::columnSeparator(const Value& column, int row, bool force) {
    Object& c = column.object();
    // `force` draws the line even for a column that has its own separator switched off.
    if (!isTrue(c.slot(cs::lSeparator)) && !force) return;
    ReportDevice* d = device();
    if (!d) return;
    const int sep = toInt(obj_->slot(rs::nSeparator));
    int left = toInt(c.slot(cs::nCalCol));
    int right = left + toInt(c.slot(cs::nWidth));
    // With a grid the line reaches the vertical lines, half a separator outside the column on each
    // side.
    if (isTrue(c.slot(cs::lGrid))) {
        left -= sep / 2;
        right += sep / 2;
    }
    const DevicePen& pen = penOf(toInt(c.slot(cs::nPen), 1));
    d->line(row, left, row, right, pen);
}

// ---- groups --------------------------------------------------------------

void ReportEngine::groupStabilize(const Value& group, int order) {
    Object& g = group.object();
    ReportDevice* d = device();
    // One total for each entry in the column list, set to 0 because the record loop adds to the
    // number already there.
    auto totals = Array::make(lengthOf(obj_->slot(rs::aColumns)));
    for (Value& t : totals->items()) t = num(0);
    g.slot(gs::aTotal) = Value(totals);
    const Value value = g.slot(gs::bGroup).isBlock() ? vm_.eval(g.slot(gs::bGroup), {}) : Value("");
    const std::string text = common::displayText(vm_, value);
    // Old and current value start equal, both from the current record, so no change of group is
    // pending when the report begins.
    g.slot(gs::cOldValue) = Value(text);
    g.slot(gs::cValue) = Value(text);
    g.slot(gs::nOrder) = num(order);
    // Runs a header or footer block once to learn its height. Empty text gives height 0 and
    // switches the flag off, so a block that is empty for the record current now is not printed
    // for later groups either.
    auto measure = [&](int blockSlot, int fontSlot, int heightSlot, int flagSlot) {
        const Value& b = g.slot(blockSlot);
        const std::string t = b.isBlock() ? common::displayText(vm_, vm_.eval(b, {})) : std::string();
        if (t.empty() || !d) {
            g.slot(heightSlot) = num(0);
            g.slot(flagSlot) = Value(false);
            return;
        }
        g.slot(heightSlot) = num(d->textHeight(t, font(fontIndex(g.slot(fontSlot)))));
        g.slot(flagSlot) = Value(true);
    };
    measure(gs::bHeader, gs::bHeadFont, gs::nHeaderHeight, gs::lHeader);
    measure(gs::bFooter, gs::bFootFont, gs::nFooterHeight, gs::lFooter);
}

bool ReportEngine::groupHeader(const Value& group, int row) {
    Object& g = group.object();
    if (!isTrue(g.slot(gs::lHeader))) return false;
    const std::string text = std::string(obj_->slot(rs::cSep).text()) +
                             common::displayText(vm_, vm_.eval(g.slot(gs::bHeader), {}));
    // Starts at the report's margin with its own width and, unlike other text, on an opaque
    // background.
    deviceSay(row, toInt(obj_->slot(rs::nMargin)), text, fontIndex(g.slot(gs::bHeadFont)), -1, 0, 2, "");
    if (!isTrue(g.slot(gs::lFooter)) && isTrue(obj_->slot(rs::lSummary))) groupTotal(group, row);
    return true;
}

bool ReportEngine::groupFooter(const Value& group, int row) {
    Object& g = group.object();
    // Without a footer text the totals can still be printed on the given row, except in a summary.
    // The return value tells whether a footer was written.
    if (!isTrue(g.slot(gs::lFooter))) {
        if (!isTrue(obj_->slot(rs::lSummary))) groupTotal(group, row);
        return false;
    }
    // The marker in cSep follows the text here, while groupHeader puts it in front.
    const std::string text = common::displayText(vm_, vm_.eval(g.slot(gs::bFooter), {})) +
                             std::string(obj_->slot(rs::cSep).text());
    deviceSay(row, toInt(obj_->slot(rs::nMargin)), text, fontIndex(g.slot(gs::bFootFont)), -1, 0, 1, "");
    groupTotal(group, row);
    return true;
}

void ReportEngine::groupTotal(const Value& group, int row) {
    if (!isTrue(obj_->slot(rs::lTotal))) return;
    ReportDevice* d = device();
    if (!d) return;
    Object& g = group.object();
    const std::vector<Value> columns = objectsOf(obj_->slot(rs::aColumns));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Object& c = columns[i].object();
        if (!isTrue(c.slot(cs::lTotal))) continue;
        // The position matches the one the record loop adds to. A missing total is shown as 0.
        const Value& total = itemOf(g.slot(gs::aTotal), i + 1);
        const Value shown = common::formatSpanish(vm_, total.isNumber() ? total : num(0), c.slot(cs::cTotalPict));
        const std::string text = shown.isText() ? std::string(shown.text()) : common::displayText(vm_, shown);
        const int fontIdx = fontIndex(c.slot(cs::bTotalFont));
        const int tw = d->textWidth(text, font(fontIdx));
        const int at = toInt(c.slot(cs::nCalCol));
        const int width = toInt(c.slot(cs::nWidth));
        const int pad = toInt(c.slot(cs::nPad), 1);
        // The alignment is worked out here because the text is passed with its own width and not
        // the column's. For a column at 700, 200 wide, a text of 80 starts at 820 when right
        // aligned and at 760 when centred.
        const int col = pad == 2 ? at + width - tw : pad == 3 ? at + (width - tw) / 2 : at;
        if (d->isTextPage())
            deviceSay(row, col, text, fontIdx, static_cast<int>(text.size()), 1, 1, obj_->slot(rs::cChar).text());
        else
            deviceSay(row, col, text, fontIdx, tw, 0, 1, "");
    }
}

// ---- lines ---------------------------------------------------------------

void ReportEngine::lineStabilize(const Value& lineObject, int row, int col) {
    Object& l = lineObject.object();
    ReportDevice* d = device();
    const std::size_t count = lengthOf(l.slot(ls::aLine));
    auto rows = Array::make(count);
    auto widths = Array::make(count);
    l.slot(ls::nCol) = num(col);
    // The first text decides for the whole block of lines: when it is empty the block gets no
    // height, and lineSay prints none of it.
    const std::string first =
        count > 0 && l.slot(ls::aLine).array().at(1).isBlock()
            ? common::displayText(vm_, vm_.eval(l.slot(ls::aLine).array().at(1), {}))
            : std::string();
    int width = 0, height = 0;
    if (!first.empty() && d) {
        for (std::size_t i = 1; i <= count; ++i) {
            const Value& b = l.slot(ls::aLine).array().at(i);
            const std::string text = b.isBlock() ? common::displayText(vm_, vm_.eval(b, {})) : std::string();
            const DeviceFont& f = font(fontIndex(itemOf(l.slot(ls::aFont), i)));
            // Each row is the start plus the heights above it: from row 60 with heights 50 and 40,
            // the rows are 60 and 110 and the block is 90 high.
            rows->at(i) = num(row + height);
            const int w = d->textWidth(text, f);
            widths->at(i) = num(w);
            width = std::max(width, w);
            // An empty line after the first keeps the height of a letter, so it stays as a blank
            // line between others.
            height += d->textHeight(text.empty() ? std::string("B") : text, f);
        }
    } else {
        // An empty block still gets lists of the right length, so lookups by line number find an
        // entry.
        for (std::size_t i = 1; i <= count; ++i) {
            rows->at(i) = num(row);
            widths->at(i) = num(0);
        }
    }
    l.slot(ls::aRow) = Value(rows);
    l.slot(ls::aWidth) = Value(widths);
    l.slot(ls::nWidth) = num(width);
    l.slot(ls::nHeight) = num(height);
}

void ReportEngine::lineSay(const Value& lineObject, int offset) {
    Object& l = lineObject.object();
    ReportDevice* d = device();
    const std::size_t count = lengthOf(l.slot(ls::aLine));
    if (!d || count == 0 || toInt(l.slot(ls::nHeight)) == 0) return;
    const int marginCol = toInt(obj_->slot(rs::nMargin));
    const int reportWidth = toInt(obj_->slot(rs::nRptWidth));
    for (std::size_t i = 1; i <= count; ++i) {
        const Value& b = l.slot(ls::aLine).array().at(i);
        // The blocks run again on each page, so a page number in them is up to date. The rows stay
        // as they were measured in the layout.
        const std::string text = b.isBlock() ? common::displayText(vm_, vm_.eval(b, {})) : std::string();
        // An empty first text drops the whole block for this page only, even if it had a height
        // when measured.
        if (i == 1 && text.empty()) return;
        const int fontIdx = fontIndex(itemOf(l.slot(ls::aFont), i));
        const int w = d->textWidth(text, font(fontIdx));
        const int pad = toInt(itemOf(l.slot(ls::aPad), i), 1);
        // Aligned within the report's width, not the page's: with margin 700 and width 1000, a
        // text of 200 starts at 1500 when right aligned and at 1100 when centred. Left aligned
        // text uses the column given to lineStabilize.
        const int col = pad == 2 ? marginCol + reportWidth - w
                        : pad == 3 ? marginCol + reportWidth / 2 - w / 2
                                   : toInt(l.slot(ls::nCol));
        deviceSay(toInt(itemOf(l.slot(ls::aRow), i)) + offset, col, text, fontIdx, w, 0, 1, "");
    }
}

}  // namespace zx::output
