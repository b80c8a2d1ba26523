/*
 * Loads form layouts, applies them to live windows and writes changed windows back. loadLayoutFile
 * parses a file into rows, caches them and leaves a copy in the setting aPutControls; autoId
 * numbers the controls; putControls then finds each control's row by class and id. saveLayout
 * walks the same tree of windows and folder pages to produce the lines, then empties the cache.
 * The steps share the settings aPutControls, aFonts and aId, so their order matters: loading
 * resets all three, and ids must be given before rows are applied.
 */
#include "forms/layout_runtime.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include <QComboBox>
#include <QFontMetrics>
#include <QVariant>

#include "common/component_package.h"
#include "common/hooks_runner.h"
#include "common/messages_boxes.h"
#include "common/standard_files.h"
#include "kit/date_format.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::forms {

using namespace platform::literals;
using xbase::Value;
namespace win = kit::slot::win;
namespace fs = std::filesystem;

namespace {

// The least open height of a combo box when the setting nComboHeight holds no positive number.
constexpr int kDefaultComboHeight = 140;
constexpr const char* kChangedProperty = "zxDesignChanged";

std::string upper(std::string_view s) { return platform::cp1252Upper(s); }

// Spelling differences in letter case and slash direction fall together: "forms/a.edt" and
// "FORMS\A.EDT" share one key. The path is not resolved, so a relative and a full path to one file
// have separate keys.
std::string fileKey(std::string_view file) {
    std::string k = upper(file);
    std::replace(k.begin(), k.end(), '/', '\\');
    return k;
}

// The name part of a path text.
std::string baseName(std::string_view file) {
    const std::size_t cut = file.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? file : file.substr(cut + 1));
}

// Counts fields from 1 and answers NIL for a short row or a value that is not a row, so callers
// need no bounds checks. The result is a reference into the row and must not outlive it.
const Value& rowField(const Value& row, std::size_t n) {
    static const Value nil;
    if (!row.isArray() || n < 1 || n > row.array().size()) return nil;
    return row.array().at(n);
}

int rowInt(const Value& row, std::size_t n) {
    const Value& v = rowField(row, n);
    if (v.isNumber()) return static_cast<int>(std::lround(v.num()));
    if (v.isText()) {
        // Text goes through LayoutLine::number so that it is read by the same rules as a field of
        // the file.
        LayoutLine l;
        l.fields.emplace_back(v.text());
        return static_cast<int>(l.number(1));
    }
    return 0;
}

// Accepts a real logical as well as the file's ".t.", since scripts can change the rows in
// aPutControls.
bool rowOwn(const Value& row) {
    const Value& v = rowField(row, 12);
    if (v.isLogical()) return v.logical();
    return v.isText() && platform::cp1252EqualsNoCase(v.text(), ".t.");
}

std::string rowText(const Value& row, std::size_t n) {
    const Value& v = rowField(row, n);
    if (v.isText()) return std::string(v.text());
    if (v.isNumber()) return numberText(v.num());
    return {};
}

// The settings' configurable background colour, when there is one.
std::optional<double> gris2(xbase::Vm& vm) {
    const Value v = kit::ZxSettings(vm).get("nGris2");
    if (v.isNumber()) return v.num();
    return std::nullopt;
}

bool isKind(const kit::Window& w, std::string_view cls) { return kit::isKindOf(w, cls); }

// A class with COMBO in its name counts even when it does not descend from TCOMBOBOX.
bool isCombo(const kit::Window& w) { return isKind(w, "TCOMBOBOX") || layoutClassName(w).find("COMBO") != std::string::npos; }

// Text of a member value as a layout writes it.
std::string valueText(xbase::Vm& vm, const Value& v) {
    // Numbers and dates are turned into text here because an id, colour or caption member may hold
    // any type; other types give an empty field, which loads again as NIL in the numeric columns.
    if (v.isText()) return std::string(v.text());
    if (v.isNumber()) return numberText(v.num());
    if (v.isLogical()) return v.logical() ? ".t." : ".f.";
    if (v.isDate()) return kit::DateFormat::of(vm.settings()).format(v.julian());
    return {};
}

// The key of a control in the layout: class and id.
std::string lineKey(std::string_view cls, long long id) { return std::string(cls) + '\x01' + std::to_string(id); }

}  // namespace

// ---- cache ------------------------------------------------------------------------

const LayoutCache::Entry* LayoutCache::find(std::string_view file) const {
    // The result points into the cache, so it must not be kept across a clear.
    auto it = entries_.find(fileKey(file));
    return it == entries_.end() ? nullptr : &it->second;
}

void LayoutCache::put(std::string_view file, Entry entry) { entries_[fileKey(file)] = std::move(entry); }

LayoutCache& layoutCache(xbase::Vm& vm) { return vm.extension<LayoutCache>(); }

Value layoutArray(const std::vector<LayoutLine>& lines) {
    auto out = xbase::Array::make();
    for (const LayoutLine& line : lines) {
        auto row = xbase::Array::make();
        // FONT and FILERTF lines stay text throughout; their second field is a description or a
        // file name, not an id.
        const bool plain = line.isFont() || line.isHelp();
        for (std::size_t i = 0; i < line.fields.size(); ++i) {
            // An empty field (a value the window did not have) stays NIL.
            if (!plain && i >= 1 && i <= 9)
                row->push(line.fields[i].empty() ? Value() : Value(static_cast<double>(line.number(i + 1))));
            else row->push(Value(line.fields[i]));
        }
        out->push(Value(row));
    }
    return Value(out);
}

// Copies the rows as well as the outer array. Sharing the rows would let a change made through the
// copy reach the original.
Value copyLayoutArray(const Value& lines) {
    auto out = xbase::Array::make();
    if (lines.isArray())
        for (const Value& row : lines.array().items()) out->push(row.isArray() ? Value(row.array().copy()) : row);
    return Value(out);
}

// ---- reading ----------------------------------------------------------------------

namespace {

// The file on disk comes first, and the standard files are asked only when it does not exist and
// lZxStd is on. A file that exists but cannot be read gives nothing and does not fall back.
std::optional<std::string> layoutSource(xbase::Vm& vm, std::string_view file) {
    const fs::path path = platform::resolvePath(file);
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        try {
            return platform::readFile(path);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (kit::ZxSettings(vm).logical("lZxStd", false)) {
        common::StandardFileOptions options;
        options.message = false;
        std::string text = common::standardFileText(vm, file, options);
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

void publishHelp(xbase::Vm& vm, const std::string& help, const Value& form) {
    kit::ZxSettings(vm).set("cHelpRtf", Value(help));
    if (form.isObject()) kit::writeMember(vm, form, "cFileRtf", Value(help));
}

}  // namespace

Value loadLayoutFile(xbase::Vm& vm, std::string_view file, const Value& form) {
    kit::ZxSettings zx(vm);
    // Reset before the file is looked for, so a failed load leaves empty lists and not those of
    // the previous form.
    zx.set("aFonts", Value::newArray());
    zx.set("aPutControls", Value::newArray());
    zx.set("aId", Value::newArray());
    LayoutCache& cache = layoutCache(vm);
    if (const LayoutCache::Entry* hit = cache.find(file)) {
        // putControls writes colours into the rows of this setting, so it gets its own copy and
        // the cached rows keep the values of the file.
        zx.set("aPutControls", copyLayoutArray(hit->lines));
        publishHelp(vm, hit->helpFile, form);
        return hit->lines;
    }
    const auto text = layoutSource(vm, file);
    // Failures are not cached, so a file that appears later is found by the next load.
    if (!text) return Value::newArray();
    const std::vector<LayoutLine> lines = parseLayout(*text);
    std::string help;
    for (const LayoutLine& l : lines)
        if (l.isHelp()) help = std::string(l.field(2));
    if (!help.empty()) publishHelp(vm, help, form);
    Value array = layoutArray(lines);
    cache.put(file, {array, help});
    zx.set("aPutControls", copyLayoutArray(array));
    return array;
}

// ---- fonts ------------------------------------------------------------------------

Value fontObject(xbase::Vm& vm, std::string_view description) {
    // Gives NIL for a description that cannot be read; putControls relies on this to keep later
    // font numbers in place.
    const auto desc = parseFontDescription(description);
    if (!desc) return {};
    const Value font = vm.call("TFONT");
    // The arguments follow the order of the description text: from-user is always false and the
    // escapement also serves as orientation.
    return vm.send(font, "New",
                   {Value(desc->face), Value(desc->width), Value(desc->height), Value(false), Value(desc->bold),
                    Value(desc->escapement), Value(desc->escapement), Value(desc->weight), Value(desc->italic),
                    Value(desc->underline), Value(desc->strikeOut)});
}

// Empty text means "no font" to the callers, who give it the number 0. It also comes back for
// objects that are not a TFONT and when that class is not registered.
std::string fontText(xbase::Vm& vm, const Value& font) {
    if (!font.isObject()) return {};
    const xbase::Class* tfont = vm.registry().findClass("TFONT");
    if (tfont == nullptr || !font.object().cls().isKindOf(tfont)) return {};
    const Value text = vm.send(font, "cParamText", {});
    return text.isText() ? std::string(text.text()) : std::string();
}

// ---- the pieces of windows the layout reads and writes -------------------------------

namespace {
// The slot of lClrPaneZx in dialogs and controls; -1 for other windows.
int ownColorSlot(const kit::Window& w) {
    return isKind(w, "TDIALOG") ? kit::slot::dlg::lClrPaneZx : isKind(w, "TCONTROL") ? kit::slot::ctl::lClrPaneZx : -1;
}
}  // namespace

// Dialogs and controls are read by slot number; other windows go through the member's name.
bool ownColor(const kit::Window& w) {
    const int s = ownColorSlot(w);
    if (s >= 0) return w.member(s).logical();
    return kit::readMember(w.vm(), w.self(), "lClrPaneZx").logical();
}

void setOwnColor(kit::Window& w, bool on) {
    const int s = ownColorSlot(w);
    if (s >= 0) w.member(s) = Value(on);
    else kit::writeMember(w.vm(), w.self(), "lClrPaneZx", Value(on));
}

// This name is half of the key that joins a control to its row, so saving, numbering and applying
// must all take it from here. Case and trailing blanks would otherwise break the match.
std::string layoutClassName(const kit::Window& w) {
    std::string name = upper(w.object().cls().name());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// Keeps the order of aDialogs, which autoId uses to number the pages. Entries without a window
// behind them are left out, and other windows than folders give an empty list.
std::vector<kit::Window*> folderPages(const kit::Window& w) {
    std::vector<kit::Window*> out;
    if (!isKind(w, "TFOLDER")) return out;
    const Value& list = w.member(kit::slot::fld::aDialogs);
    if (list.isArray())
        for (const Value& v : list.array().items())
            if (kit::Window* p = kit::peerOf(v)) out.push_back(p);
    return out;
}

namespace {
constexpr const char* kDropProperty = "zxDropHeight";
// Both conversions between open height and visible items must use this same estimate.
int itemHeight(const QComboBox& combo) { return QFontMetrics(combo.font()).height() + 2; }
}  // namespace

int comboDropHeight(const kit::Window& w) {
    auto* combo = qobject_cast<QComboBox*>(w.widget());
    if (combo == nullptr) return w.height();
    const QVariant kept = w.property(kDropProperty);
    // The height that was set is preferred because the item count loses the remainder. With a
    // closed height of 24 and items of 18, 140 gives 6 items, which would come back as 24 + 108 =
    // 132, and the box would shrink with each save.
    if (kept.isValid()) return kept.toInt();
    return combo->height() + combo->maxVisibleItems() * itemHeight(*combo);
}

void setComboDropHeight(kit::Window& w, int height) {
    auto* combo = qobject_cast<QComboBox*>(w.widget());
    if (combo == nullptr) return;
    w.setProperty(kDropProperty, height);
    // Uses the closed height of the moment, so the control must be moved to its place first. At
    // least one item stays visible.
    combo->setMaxVisibleItems(std::max(1, (height - combo->height()) / itemHeight(*combo)));
}

bool designChanged(const kit::Window& window) { return window.property(kChangedProperty).toBool(); }

void setDesignChanged(kit::Window& window, bool changed) {
    window.setProperty(kChangedProperty, changed);
    // The window's cargo {changed, -, -} for the scripts that read it.
    Value& cargo = window.member(win::Cargo);
    // A cargo is made only where there is none, and updated only when it has this three-part shape
    // with a logical in front. Anything else belongs to the script and is left alone.
    if (cargo.isNil()) cargo = Value(xbase::Array::of({Value(changed), Value(), Value()}));
    else if (cargo.isArray() && cargo.array().size() == 3 && cargo.array().at(1).isLogical())
        cargo.array().at(1) = Value(changed);
}

// ---- applying ---------------------------------------------------------------------

namespace {

// What one putControls call hands down through folders and their pages. form is a reference, and
// byKey points at rows inside the aPutControls array, so that array must neither grow nor be
// replaced while controls are being placed.
struct ApplyContext {
    xbase::Vm& vm;
    const Value& form;
    std::unordered_map<std::string, const Value*> byKey;
    std::vector<Value> fonts;
    bool labels = false;
    int comboHeight = kDefaultComboHeight;
    std::optional<double> gris;
};

void applyColors(kit::Window& w, const Value& text, const Value& pane) {
    // A colour that is NIL, as an empty field loads, leaves the window's present colour.
    if (text.isNumber()) w.member(win::nClrText) = text;
    if (pane.isNumber()) w.member(win::nClrPane) = pane;
    w.applyColors();
}

// Goes from the controls to the rows: a control without a matching row keeps its place and look,
// and a row without a control has no effect.
void applyToControls(ApplyContext& ctx, kit::Window& window) {
    for (kit::Window* c : window.controls()) {
        if (c->destroyed()) continue;
        const std::string cls = layoutClassName(*c);
        const Value& cargo = c->member(win::Cargo);
        // These buttons are left out whether they are known by their class or by the text in their
        // cargo.
        if (cls == "TXBUTTON" || (cargo.isText() && upper(cargo.text()) == "TXBUTTON")) continue;
        const Value& idValue = c->member(win::nId);
        const long long id = idValue.isNumber() ? idValue.int64() : 0;
        // Id 0 means that the control was never numbered, so it cannot be matched.
        if (id == 0) continue;
        auto it = ctx.byKey.find(lineKey(cls, id));
        if (it == ctx.byKey.end()) continue;
        const Value& row = *it->second;

        const int fontNo = rowInt(row, 9);
        // Numbers count from 1, hence the -1. With 0, a number beyond the list or a description
        // that could not be read, the control keeps the font it has.
        if (fontNo > 0 && static_cast<std::size_t>(fontNo) <= ctx.fonts.size() && ctx.fonts[fontNo - 1].isObject())
            c->member(win::oFont) = ctx.fonts[fontNo - 1];
        Value pane = rowField(row, 7);
        // The mark is set even when no background colour is configured; the row's own colour is
        // then used.
        if (rowOwn(row)) {
            setOwnColor(*c, true);
            if (ctx.gris) pane = Value(*ctx.gris);
        }
        if (isCombo(*c)) {
            // The height of a combo box is its height with the list open.
            c->move(rowInt(row, 3), rowInt(row, 4), rowInt(row, 5), c->height());
            // The configured height is a minimum: with 140, a row saying 60 opens to 140 and a row
            // saying 200 to 200. The move above keeps the closed height, on which this calculation
            // depends.
            setComboDropHeight(*c, std::max(rowInt(row, 6), ctx.comboHeight));
        } else {
            c->move(rowInt(row, 3), rowInt(row, 4), rowInt(row, 5), rowInt(row, 6));
        }
        // TSBUTTON controls are placed and get their font, but keep their colours.
        if (cls != "TSBUTTON") applyColors(*c, rowField(row, 8), pane);
        // Texts of labels come from the layout only when lLabel is on; otherwise those set by the
        // script remain.
        if (ctx.labels && cls.find("TSAY") != std::string::npos) c->send("SetText", {Value(rowText(row, 11))});
        c->applyFont();
        for (kit::Window* page : folderPages(*c)) {
            // Pages have no rows of their own, so they take the colours the folder has just been
            // given. Their controls are found in the same byKey.
            applyColors(*page, c->member(win::nClrText), c->member(win::nClrPane));
            applyToControls(ctx, *page);
        }
    }
}

// Rebuilds a file line from a script row so that a damaged one can be shown in the trace as it
// would be written.
LayoutLine lineOf(const Value& row) {
    LayoutLine line;
    if (row.isArray())
        for (std::size_t n = 1; n <= row.array().size(); ++n) line.fields.push_back(rowText(row, n));
    return line;
}

// Notes a layout problem: kept for the program and, while the execution
// trace is on, appended to its file (oZx:cFileToScr).
void traceLayout(xbase::Vm& vm, const std::string& text) {
    auto& traces = layoutCache(vm).traces();
    // At most 200 notes are kept; the oldest makes room for the new one.
    if (traces.size() >= 200) traces.erase(traces.begin());
    traces.push_back(text);
    kit::ZxSettings zx(vm);
    const std::string file = zx.text("cFileToScr");
    if (!zx.logical("lTracer", false) || file.empty()) return;
    platform::appendPrivateFile(platform::resolvePath(file), text + "\r\n");
}

}  // namespace

// Applies the rows in aPutControls to the window. The first row is the window's own, and the
// others are matched to its controls by class and id, so autoId must have run before.
void putControls(xbase::Vm& vm, kit::Window& window, bool fonts, bool resize, const Value& form) {
    kit::ZxSettings zx(vm);
    Value lines = zx.get("aPutControls");
    if (!lines.isArray()) return;
    const auto gris = gris2(vm);
    // Replaces the background in each row marked as taking the configured colour. Rows with fewer
    // than 12 fields have no such mark and are passed over.
    if (gris)
        for (Value& row : lines.array().items())
            if (row.isArray() && row.array().size() > 11 && rowOwn(row)) row.array().at(7) = Value(*gris);

    ApplyContext ctx{vm, form, {}, {}, false, kDefaultComboHeight, gris};
    if (fonts) {
        auto list = xbase::Array::make();
        // A font's number is its place among the FONT lines, so an unreadable description still
        // takes up a place as NIL. Skipping it would give every later number the wrong font.
        for (const Value& row : lines.array().items())
            if (rowText(row, 1) == "FONT") list->push(fontObject(vm, rowText(row, 2)));
        if (list->empty()) list->push(Value());
        ctx.fonts = list->items();
        zx.set("aFonts", Value(list));
    } else {
        // Without fonts, the list left by an earlier call is used again.
        const Value list = zx.get("aFonts");
        if (list.isArray()) ctx.fonts = list.array().items();
    }
    if (lines.array().empty()) return;
    const Value& first = lines.array().at(1);
    if (rowOwn(first) && gris) {
        window.member(win::nClrPane) = Value(*gris);
        setOwnColor(window, true);
        window.applyColors();
    }
    // Only a form that is not an MDI child passes on its size, and a window that is one is never
    // handled here.
    if (resize && form.isObject() && !kit::isKindOf(window, "TMDICHILD")) {
        const xbase::Class* mdi = vm.registry().findClass("TMDICHILD");
        const bool mdiForm = mdi != nullptr && form.object().cls().isKindOf(mdi);
        if (!mdiForm) {
            // The message bar follows the window's colours unless the form has its lMdiBar set.
            if (!kit::readMember(vm, form, "lMdiBar").logical())
                if (kit::Window* bar = kit::peerOf(window.member(win::oMsgBar)))
                    applyColors(*bar, window.member(win::nClrText), window.member(win::nClrPane));
            if (!kit::isKindOf(window, "TBAR"))
                if (kit::Window* parent = window.parent(); parent != nullptr && parent->widget() != nullptr) {
                    const int w = rowInt(first, 5), h = rowInt(first, 6);
                    // The parent keeps its position and takes width and height from the first row;
                    // a zero or negative size changes nothing.
                    if (w > 0 && h > 0) {
                        const QRect g = parent->widget()->geometry();
                        parent->move(g.top(), g.left(), w, h);
                    }
                }
        }
    }
    // Without a form object the call ends with fonts and window colours done and no control
    // placed.
    if (!form.isObject()) return;
    ctx.labels = zx.logical("lLabel", false);
    const Value ch = zx.get("nComboHeight");
    if (ch.isNumber() && ch.num() > 0) ctx.comboHeight = static_cast<int>(ch.num());
    // Starts at 2 because row 1 describes the window itself.
    for (std::size_t i = 2; i <= lines.array().size(); ++i) {
        const Value& row = lines.array().at(i);
        if (!row.isArray()) continue;
        // A damaged line (too few fields) places nothing; the rest applies.
        if (row.array().size() < 10) {
            const std::string head = rowText(row, 1);
            // FONT and FILERTF rows are short by nature, so they are skipped without a note.
            if (head != "FONT" && head != "FILERTF")
                traceLayout(vm, std::string("Línea "_w) + std::to_string(i) + " del plano incompleta: " + layoutLineText(lineOf(row)));
            continue;
        }
        // When two rows have the same class and id, the first one is kept.
        ctx.byKey.emplace(lineKey(upper(rowText(row, 1)), rowInt(row, 2)), &row);
    }
    applyToControls(ctx, window);
}

// Runs the whole sequence for one dialog and returns the width and height of the first row,
// leaving the resizing to the caller. Nothing comes back when the value is no window or the file
// gives no rows.
std::optional<LaidOutSize> layOutDialog(xbase::Vm& vm, const Value& dialog, std::string_view file) {
    kit::Window* window = kit::windowFromValue(vm, dialog);
    if (window == nullptr) return std::nullopt;
    const Value lines = loadLayoutFile(vm, file, Value());
    if (!lines.isArray() || lines.array().empty()) return std::nullopt;
    kit::ZxSettings(vm).set("aId", Value::newArray());
    // The ids must exist before putControls looks for them; base 0 and no suffix number the top
    // level.
    autoId(vm, *window, 0, "", false);
    // The dialog is passed as its own form, because putControls places no controls without one.
    putControls(vm, *window, true, false, dialog);
    const Value& first = lines.array().at(1);
    return LaidOutSize{rowInt(first, 5), rowInt(first, 6)};
}

// ---- numbering ----------------------------------------------------------------------

void autoId(xbase::Vm& vm, kit::Window& window, int base, std::string_view suffix, bool ownColorFlag) {
    // Numbers controls per class in steps of 5 in the order of window.controls(): the first TGET
    // gets 5, the second 10, and the first TSAY 5 again. The counters live in aId and go on from
    // call to call, so it must be emptied before a window is numbered afresh. Changing the
    // creation order of controls of one class changes which row each one finds.
    kit::ZxSettings zx(vm);
    Value ids = zx.get("aId");
    if (!ids.isArray()) {
        ids = Value::newArray();
        zx.set("aId", ids);
    }
    auto& counters = ids.array();
    for (kit::Window* c : window.controls()) {
        if (c->destroyed()) continue;
        const std::string cls = layoutClassName(*c);
        const std::string key = cls + std::string(suffix);
        Value* counter = nullptr;
        for (Value& pair : counters.items())
            if (pair.isArray() && pair.array().size() >= 2 && pair.array().at(1).isText() &&
                pair.array().at(1).text() == key)
                counter = &pair.array().at(2);
        if (counter == nullptr) {
            counters.push(Value(xbase::Array::of({Value(key), Value(0)})));
            // Fetched again after the push, which may move the entries. The pointer is not used
            // after the recursion below, which can push more.
            counter = &counters.items().back().array().at(2);
        }
        const long long next = (counter->isNumber() ? counter->int64() : 0) + 5;
        *counter = Value(next);
        const Value& initial = c->member(win::nId);
        // Ids from 10000 to 10100 were chosen by the program and stay. The counter has still
        // advanced, so the controls that follow get the same ids either way.
        const bool keep = initial.isNumber() && initial.num() >= 10000 && initial.num() <= 10100;
        if (!keep) c->member(win::nId) = Value(next + base);
        // Classes with GET in their name are not marked and keep their own background.
        if (ownColorFlag && cls.find("GET") == std::string::npos) setOwnColor(*c, true);
        int n = 0;
        for (kit::Window* page : folderPages(*c)) {
            ++n;
            // Each page counts under its own suffix and base: on page 2 the first TGET counts
            // under "TGET2" and gets 5 + 200 = 205.
            autoId(vm, *page, n * 100, std::to_string(n), ownColorFlag);
        }
    }
}

// ---- saving -------------------------------------------------------------------------

namespace {

// Collects the fonts met while lines are built, so that equal fonts share a number and the FONT
// lines can be written in the same order.
struct SaveContext {
    xbase::Vm& vm;
    std::vector<std::string> fonts;  // descriptions, in the order of their numbers

    int fontNumber(const Value& font) {
        const std::string text = fontText(vm, font);
        if (text.empty()) return 0;
        // Fonts are compared by description: if the window and two labels use the same font, all
        // three get 1 and the next different font gets 2.
        auto it = std::find(fonts.begin(), fonts.end(), text);
        if (it != fonts.end()) return static_cast<int>(it - fonts.begin()) + 1;
        fonts.push_back(text);
        return static_cast<int>(fonts.size());
    }
};

QRect geometryOf(const kit::Window& w) {
    if (QWidget* widget = w.widget())
        return widget->isWindow() ? QRect(widget->pos(), widget->size()) : widget->geometry();
    const auto n = [&](int s) { return static_cast<int>(w.member(s).num()); };
    // Right and bottom are the last pixels inside, hence the +1: left 10 and right 109 make a
    // width of 100.
    return QRect(n(win::nLeft), n(win::nTop), n(win::nRight) - n(win::nLeft) + 1, n(win::nBottom) - n(win::nTop) + 1);
}

std::string captionOf(const kit::Window& w, const std::string& cls) {
    const bool captioned = cls.find("TSAY") != std::string::npos || cls.find("GROUP") != std::string::npos ||
                           cls.find("BUTTON") != std::string::npos || cls.find("BTN") != std::string::npos ||
                           isKind(w, "TGROUP") || isKind(w, "TBUTTON") || isKind(w, "TBTNBMP");
    // Other controls get an empty caption field, so what an edit field holds does not end up in
    // the layout.
    if (!captioned) return {};
    return valueText(w.vm(), w.member(win::cCaption));
}

// Place and size come from w, but colours, font and own-colour mark from look. The two differ only
// for a window inside an MDI child, where the frame has the place and the inner window the look.
LayoutLine lineFor(SaveContext& ctx, const kit::Window& w, const std::string& cls, const std::string& id,
                   const std::string& caption, const kit::Window& look) {
    QRect g = geometryOf(w);
    // The file holds the open height of a combo box, which is what applyToControls expects to
    // read.
    if (isCombo(w)) g.setHeight(comboDropHeight(w));
    LayoutLine line;
    // The order is that of the file's fields, which the readers address by number: 7 background, 8
    // text colour, 9 font, 11 caption, 12 own colour.
    line.fields = {cls,
                   id,
                   std::to_string(g.top()),
                   std::to_string(g.left()),
                   std::to_string(g.width()),
                   std::to_string(g.height()),
                   valueText(ctx.vm, look.member(win::nClrPane)),
                   valueText(ctx.vm, look.member(win::nClrText)),
                   std::to_string(ctx.fontNumber(look.member(win::oFont))),
                   "1",
                   caption,
                   ownColor(look) ? ".t." : ".f."};
    return line;
}

void controlLines(SaveContext& ctx, const kit::Window& window, std::vector<LayoutLine>& out) {
    for (kit::Window* c : window.controls()) {
        if (c->destroyed()) continue;
        const std::string cls = layoutClassName(*c);
        out.push_back(lineFor(ctx, *c, cls, valueText(ctx.vm, c->member(win::nId)), captionOf(*c, cls), *c));
        // The controls of a folder's pages come straight after the folder. The pages themselves
        // get no line.
        for (kit::Window* page : folderPages(*c)) controlLines(ctx, *page, out);
    }
}

}  // namespace

bool saveLayout(xbase::Vm& vm, kit::Window* window, bool topLevel, std::string_view file, bool mdi,
                std::string_view table, bool force, const Value& form) {
    // Outside design mode there is nothing to save, and that counts as success.
    if (!kit::readMember(vm, form, "lDesign").logical()) return true;
    if (kit::readMember(vm, form, "lMdiBar").logical())
        if (kit::Window* bar = kit::peerOf(kit::readMember(vm, form, "oBar"))) {
            // The bar takes the window's place and is marked as changed, so the test for changes
            // further down does not stop it.
            window = bar;
            setDesignChanged(*bar, true);
        }
    if (window == nullptr) return false;
    if (!topLevel) return true;  // pages are written with their folder
    kit::ZxSettings zx(vm);
    zx.set("aFonts", Value::newArray());
    zx.set("aId", Value::newArray());
    // Without force, an unchanged window is not written; the user is told and the call still
    // succeeds.
    if (!force && !designChanged(*window)) {
        kit::prompter().info("Cambios no fueron Realizados", "Debe Activar el Modo Diseño"_w);
        return true;
    }
    SaveContext ctx{vm, {}};
    std::vector<LayoutLine> lines;
    const kit::Window* frame = window;
    // For an MDI form the place, size and caption are those of the surrounding child window when
    // there is one.
    if (mdi)
        if (kit::Window* parent = window->parent(); parent != nullptr && kit::isKindOf(*parent, "TMDICHILD")) frame = parent;
    // The window's line comes first because putControls takes row 1 as the window. It also makes
    // the window's font number 1 when it has one.
    LayoutLine first = lineFor(ctx, *frame, layoutClassName(*frame), "1", valueText(vm, frame->member(win::cCaption)),
                               *window);
    lines.push_back(std::move(first));
    controlLines(ctx, *window, lines);
    // Must follow controlLines: the list of fonts is complete only after every control has asked
    // for its number.
    for (const std::string& f : ctx.fonts) lines.push_back(LayoutLine{{"FONT", f}});
    const Value help = kit::readMember(vm, form, "cFileRtf");
    if (help.isText() && !help.text().empty()) lines.push_back(LayoutLine{{"FILERTF", std::string(help.text())}});
    auto fontList = xbase::Array::make();
    for (const std::string& f : ctx.fonts) fontList->push(Value(f));
    // Leaves the descriptions in the setting in number order, so a later lookup by number agrees
    // with the file just written.
    zx.set("aFonts", Value(fontList));

    const std::string text = layoutText(lines);
    try {
        platform::writeFileAtomic(platform::resolvePath(file), text);
    } catch (const std::exception& e) {
        kit::prompter().stop(std::string("No se pudo grabar ") + std::string(file) + ": " + e.what(), "Precaución"_w);
        // Returns before the hook, the cache and the changed mark are touched, so the design still
        // counts as changed and can be saved again.
        return false;
    }
    common::runScriptHook(vm, "FILEACT",
                          {Value(file), Value("Formulario " + baseName(file) + " Tabla " + std::string(table)),
                           Value(table)});
    // Cached rows may still hold the old layout; emptying the cache makes the next load read the
    // new file.
    layoutCache(vm).clear();
    setDesignChanged(*window, false);
    kit::writeMember(vm, form, "lSavedDsn", Value(true));
    return true;
}

}  // namespace zx::forms
