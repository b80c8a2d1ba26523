// TComboBox and TListBox: a value chosen from a list of items (aItems).
// The variable holds the chosen item's text, or its number when it is a
// number (a multiple-choice list box: the numbers of the chosen items).
// nAt is the number of the chosen item (0: none). A choice by the user
// assigns the variable and runs bChange (with the control, and for a
// combo box the new value), then the window's when clauses.
#include <algorithm>

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include "kit/control.h"
#include "kit/control_messages.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/qt_text.h"
#include "kit/safe_callback.h"
#include "kit/virtual_key.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace win = slot::win;
namespace lst = slot::lst;

namespace cbx = slot::cbx;

namespace {

// Keeps three things in step for a control: the variable behind the bSetGet block, the item number
// in nAt and the row selected in the Qt widget. In a single choice, refresh goes from variable to
// nAt to widget, while a user's pick goes through userChose and choose and ends in the Change
// message. The New functions fill the object's slots first and create the C++ control afterwards,
// because its constructor reads them. Item numbers start at 1 with 0 for none; Qt rows start at 0
// with -1 for none, hence the +1 and -1 wherever the two meet.
constexpr unsigned kComboDropDown = 2;  // CBS_DROPDOWN: an edit field above the list

// Common to both: the items, the choice and the variable.
class ListControl : public Control {
public:
    using Control::Control;

    // Builds the texts from aItems anew at each call, and gives an empty list when aItems holds no
    // array, so callers can loop without a test.
    std::vector<std::string> itemTexts() const {
        std::vector<std::string> out;
        const Value& items = member(lst::aItems);
        if (items.isArray())
            for (const Value& v : items.array().items()) out.push_back(displayText(*vm_, v));
        return out;
    }

    // The text of item n (from 1); "" when there is no such item.
    std::string itemText(int n) const {
        const Value& items = member(lst::aItems);
        // The array's at() takes the number as it stands, counting from 1, whereas the vector
        // behind items() counts from 0.
        if (!items.isArray() || n < 1 || n > static_cast<int>(items.array().size())) return {};
        return displayText(*vm_, items.array().at(static_cast<std::size_t>(n)));
    }

    int count() const {
        const Value& items = member(lst::aItems);
        return items.isArray() ? static_cast<int>(items.array().size()) : 0;
    }

    int at() const {
        const Value& v = member(lst::nAt);
        // Anything but a number in nAt counts as no choice. The number is not compared with the
        // list here, so code that shortens the list has to clamp it.
        return v.isNumber() ? static_cast<int>(v.int64()) : 0;
    }

    // The item number a value names: the number itself, or the first item
    // with that text (blanks at the end do not count); 0 when none.
    int itemOf(const Value& value) const {
        const Value& v = value.deref();
        // A number is clamped rather than refused: with 5 items, 9 gives 5 and -2 gives 0.
        if (v.isNumber()) return std::clamp(static_cast<int>(v.int64()), 0, count());
        if (!v.isText()) return 0;
        // Both sides are trimmed, so "Red  " finds "Red". Upper and lower case differ, and with
        // duplicate texts the lowest number wins.
        const std::string_view wanted = platform::trimRight(v.text());
        for (int i = 1, n = count(); i <= n; ++i)
            if (platform::trimRight(itemText(i)) == wanted) return i;
        return 0;
    }

    // Chooses item n: nAt, the widget, and the variable (as text or number,
    // as it held before).
    void choose(int n, bool assign) {
        n = std::clamp(n, 0, count());
        // nAt must be stored before showChoice, which reads it back to pick the row.
        member(lst::nAt) = Value(n);
        showChoice();
        if (!assign) return;
        const Value old = blockGet(lst::bSetGet);
        // The type the variable holds now decides what it gets. With items "Red" and "Green" and n
        // = 2, a variable holding 1 becomes 2 and one holding "Red" becomes "Green". With n = 0 a
        // numeric variable becomes 0, but a text variable keeps its text.
        if (old.isNumber()) {
            blockPut(lst::bSetGet, Value(n));
        } else if (n > 0) {
            blockPut(lst::bSetGet, Value(itemText(n)));
        }
    }

    // Takes the variable as the truth and does not write to it. The order matters: rebuilding
    // empties the widget and loses its selection, so the number is worked out and shown
    // afterwards. A value that matches no item leaves nAt at 0.
    void refresh() override {
        rebuild();
        member(lst::nAt) = Value(itemOf(blockGet(lst::bSetGet)));
        showChoice();
    }

    // Fills the widget from aItems. An implementation must keep the widget's own signals from
    // passing as a choice by the user, and so must showChoice.
    virtual void rebuild() = 0;
    virtual void showChoice() = 0;

    // The user chose an item.
    void userChose(int n) {
        if (destroyed_) return;
        // Holds the script object while its blocks run, since one of them may end the control.
        const Value keep = self();
        if (!actionAllowed()) {
            // The widget has already moved to the new row, so the old one is put back from nAt,
            // which has not changed yet.
            showChoice();
            return;
        }
        // The variable is assigned before Change is sent, so the change block finds the new value
        // in it.
        choose(n, true);
        send("Change", {});
    }

protected:
    bool nativeKeys() const override { return true; }
};

class ComboControl : public ListControl {
public:
    ComboControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget) : ListControl(vm, self) {
        combo_ = new QComboBox(parentWidget);
        combo_->setFocusPolicy(Qt::StrongFocus);
        const Value& st = member(win::nStyle);
        // The low two bits of the style tell the kinds apart: 2 gives an edit field, while 3, the
        // default set in comboNew, gives a plain list.
        if (st.isNumber() && (static_cast<unsigned>(st.int64()) & 3u) == kComboDropDown) {
            // This creates the line edit. Before it lineEdit() is null, so the lines that use it
            // must follow.
            combo_->setEditable(true);
            // Otherwise Enter would add the typed text to the widget as an item that aItems does
            // not have, and row numbers would no longer agree with the array.
            combo_->setInsertPolicy(QComboBox::NoInsert);
            watch(combo_->lineEdit());
            // textEdited comes from typing and not from text set by code, so setEditText in
            // showChoice does not lead back here. What is typed goes into the variable as it is,
            // without a Change message.
            QObject::connect(combo_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
                if (destroyed_) return;
                const Value keep = this->self();
                runGuarded("TComboBox", [&] { blockPut(lst::bSetGet, Value(fromQString(text))); });
            });
        }
        // activated reports a pick by the user, even of the item already chosen, and stays silent
        // when code sets the index.
        QObject::connect(combo_, qOverload<int>(&QComboBox::activated), this,
                         [this](int index) { userChose(index + 1); });
        // Inside the constructor the virtual calls made by refresh reach this class's rebuild and
        // showChoice, which need combo_ to be set already.
        refresh();
    }

    QComboBox* combo() const { return combo_; }

    void rebuild() override {
        if (!combo_) return;
        // Clearing and filling change the current index, as Qt makes the first item added to an
        // empty combo box current. Blocking keeps those steps silent.
        const QSignalBlocker block(combo_);
        combo_->clear();
        for (const std::string& item : itemTexts()) combo_->addItem(toQString(item));
    }

    void showChoice() override {
        if (!combo_) return;
        const QSignalBlocker block(combo_);
        combo_->setCurrentIndex(at() - 1);
        // Index -1 empties the edit field, so a text that is not among the items is put back from
        // the variable.
        if (combo_->isEditable() && at() == 0) {
            const Value v = blockGet(lst::bSetGet);
            if (v.isText()) combo_->setEditText(toQString(v.text()));
        }
    }

    // The second valid: only when the list is left by Enter, Tab, Down or
    // Up; the value-list entry "nLastKey" holds the key meanwhile.
    bool lValid() override {
        Window* p = parent();
        const int last = p != nullptr ? p->lastKey() : 0;
        const Value second = member(cbx::bValidDos);
        const bool navigation = last == vk::kReturn || last == vk::kTab || last == vk::kDown || last == vk::kUp;
        // Leaving in another way, such as by a mouse click, skips this block and goes straight to
        // bValid.
        if (navigation && second.isBlock()) {
            const Value keep = self();
            setValueListEntry(*vm_, "nLastKey", Value(last));
            const Value r = vm_->eval(second, {self()});
            setValueListEntry(*vm_, "nLastKey", Value(0));
            // Just a logical false refuses; nil or a value of another type counts as agreement.
            // Both blocks must agree when both are run.
            if (r.isLogical() && !r.logical()) return false;
            // The block may have ended the control, and then there is nothing left to hold the
            // user in.
            if (destroyed_) return true;
        }
        const Value valid = member(win::bValid);
        if (!valid.isBlock()) return true;
        const Value r = vm_->eval(valid, {member(lst::oGet)});
        return !(r.isLogical() && !r.logical());
    }

    // VarPut of a text: the first item beginning with it is chosen, and the
    // text goes into the variable.
    void putText(const Value& value) {
        const Value& v = value.deref();
        const std::string wanted(v.text());
        int found = 0;
        // Compares beginnings, case included: with "Apple", "Green" and "Grey", the text "Gre"
        // finds item 2. An empty text matches item 1, and a text longer than an item does not
        // match it.
        for (int i = 1, n = count(); i <= n && found == 0; ++i)
            if (itemText(i).compare(0, wanted.size(), wanted) == 0) found = i;
        // Without assigning, because the next line stores the text as given: the variable gets
        // "Gre", not "Green". When nothing matches, nAt keeps its number.
        if (found > 0) choose(found, false);
        blockPut(lst::bSetGet, v);
    }

    // Enter moves on to the next control.
    Value keyDown(int key, int flags) override {
        // While the list is open, Enter goes to the base class instead, so it can act on the list.
        if (key == vk::kReturn && !(combo_ && combo_->view() && combo_->view()->isVisible())) {
            Window* p = parent();
            if (p != nullptr) {
                // Recorded before the focus moves, because lValid reads the last key from this
                // same window.
                p->setLastKey(key);
                p->goToControl(this, true);
            }
            return Value(0);
        }
        return Control::keyDown(key, flags);
    }

protected:
    DialogKey dialogKeyOf(int virtualKey) const override {
        // Enter is left to keyDown above; other keys get the base class's answer.
        return virtualKey == vk::kReturn ? DialogKey::None : Control::dialogKeyOf(virtualKey);
    }

private:
    // Becomes null when Qt deletes the widget, for instance along with its parent, which is why
    // the methods test it before use.
    QPointer<QComboBox> combo_;
};

class ListBoxControl : public ListControl {
public:
    ListBoxControl(xbase::Vm& vm, const Value& self, QWidget* parentWidget) : ListControl(vm, self) {
        list_ = new QListWidget(parentWidget);
        list_->setFocusPolicy(Qt::StrongFocus);
        // multi() reads lMulti from the object, so New must have set that slot before this
        // constructor runs.
        list_->setSelectionMode(multi() ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
        watch(list_->viewport());
        // Unlike the combo box's activated, this signal also fires when code changes the
        // selection; showing_ tells the two apart.
        QObject::connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
            if (destroyed_ || showing_) return;
            if (multi()) userChoseMany();
            else userChose(list_->currentRow() + 1);
        });
        refresh();
    }

    QListWidget* list() const { return list_; }
    bool multi() const { return member(lst::lMulti).isLogical() && member(lst::lMulti).logical(); }

    void rebuild() override {
        if (!list_) return;
        // Emptying the list drops its selection. Without the flag that would count as a user's
        // choice and overwrite the variable.
        showing_ = true;
        list_->clear();
        for (const std::string& item : itemTexts()) list_->addItem(toQString(item));
        showing_ = false;
    }

    void refresh() override {
        // With several choices the variable holds an array, which itemOf cannot turn into one
        // number, so nAt is left alone here.
        if (!multi()) return ListControl::refresh();
        rebuild();
        showChoice();
    }

    void showChoice() override {
        if (!list_) return;
        showing_ = true;
        if (multi()) {
            const Value v = blockGet(lst::bSetGet);
            // The old selection goes first, since setSelected below adds to it. An array {1, 3}
            // selects rows 0 and 2; for a number without an item, item() gives null and it is
            // passed over.
            list_->clearSelection();
            if (v.isArray())
                for (const Value& n : v.array().items())
                    if (n.isNumber())
                        if (QListWidgetItem* item = list_->item(static_cast<int>(n.int64()) - 1)) item->setSelected(true);
        } else {
            list_->setCurrentRow(at() - 1);
        }
        showing_ = false;
    }

private:
    void userChoseMany() {
        const Value keep = self();
        // A new array is made for each change, with the numbers in ascending order whatever the
        // order of the clicks.
        auto chosen = xbase::Array::make();
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->isSelected()) chosen->push(Value(i + 1));
        // This is the row that has the focus, which may be one the user has just deselected.
        member(lst::nAt) = Value(list_->currentRow() + 1);
        blockPut(lst::bSetGet, Value(chosen));
        send("Change", {});
    }

    QPointer<QListWidget> list_;
    bool showing_ = false;
};

// Can be null when the object has no such control behind it, so callers test the result.
ListControl* listOf(Args& a) { return peerAs<ListControl>(a); }

// TComboBox():New(nRow, nCol, bSetGet, aItems, nWidth, nHeight, oWnd,
//   nHelpId, bChange, bValid, nClrFore, nClrBack, lPixel, oFont, cMsg,
//   lUpdate, bWhen, lDesign, acBitmaps, bDrawItem, nStyle, cPict, bEChange,
//   cVarName). nHeight is the height with the list open.
void comboNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[7]);
    if (parent == nullptr) return;
    // Without a block from the program, a block holding its own value stands in, so reading and
    // assigning work the same way.
    o.slot(lst::bSetGet) = a.isBlock(3) ? a[3] : holderBlock(Value(""));
    o.slot(lst::aItems) = a.isArray(4) ? a[4] : Value::newArray();
    o.slot(win::nHelpId) = Value(argInt(a, 8));
    o.slot(slot::ctl::bChange) = argBlock(a, 9);
    o.slot(win::bValid) = argBlock(a, 10);
    o.slot(win::nClrText) = argColor(a, 11, Value(0));
    o.slot(win::nClrPane) = argColor(a, 12, Value(16777215));
    o.slot(win::oFont) = a.isObject(14) ? a[14] : parent->member(win::oFont);
    o.slot(win::cMsg) = a.isText(15) ? a[15] : Value("");
    o.slot(slot::ctl::lUpdate) = Value(a.logical(16));
    o.slot(win::bWhen) = argBlock(a, 17);
    o.slot(win::lDesign) = Value(a.logical(18));
    o.slot(lst::cVarName) = a.isText(24) ? a[24] : Value("");
    o.slot(lst::nAt) = Value(0);

    Placement p{a.num(1), a.num(2), argInt(a, 5), argInt(a, 6), a.logical(13), kControlUnits};
    // A width or height left out is recorded as at least 1; the width actually used is worked out
    // from the items further down.
    setControlMembers(o, *parent, p, std::max(1, p.width), std::max(1, p.height));
    o.slot(win::nStyle) = Value(static_cast<double>(style::kChild | style::kVisible | style::kTabStop |
                                                    (a.isNumber(21) ? static_cast<unsigned>(a.integer(21)) : 3u)));
    // Comes after the slots are filled: the constructor reads nStyle, aItems and bSetGet, and sets
    // nAt from them.
    auto* c = new ComboControl(a.vm(), a.self(), parent->clientWidget());
    const QFontMetrics metrics(c->effectiveFont());
    // Used when no width is given: at least 60 pixels, otherwise the longest text plus 32, so a
    // text 100 pixels wide gives 132.
    int widest = 60;
    for (const std::string& item : c->itemTexts())
        widest = std::max(widest, metrics.horizontalAdvance(toQString(item)) + 32);
    const int width = p.width > 0 ? p.width : widest;
    const int closed = metrics.height() + 8;
    // Turns the height with the list open into a number of rows. With a font height of 16 the
    // closed box takes 24, so a height of 120 leaves 96, and 96 / 18 gives 5 rows.
    if (p.height > closed) c->combo()->setMaxVisibleItems(std::max(1, (p.height - closed) / (metrics.height() + 2)));
    c->place(c->combo(), p.top(), p.left(), width, closed);
    a.ret(a.self());
}

// ReDefine(nId, bSetGet, aItems, oWnd, nHelpId, bValid, bChange, nClrText,
//   nClrBack, cMsg, lUpdate, bWhen)
void comboReDefine(Args& a) {
    // In each pair the first number is the position in New counted from 0, the second the position
    // in ReDefine counted from 1. So {6, 4} sends ReDefine's fourth argument, oWnd, to New's
    // seventh. The last list counts like the first numbers: 12 is lPixel. A change to either
    // parameter list must be carried over here.
    reDefineThroughNew(a, 24, {{2, 2}, {3, 3}, {6, 4}, {7, 5}, {8, 7}, {9, 6}, {10, 8}, {11, 9}, {14, 10}, {15, 11}, {16, 12}},
                       {12});
}

// TListBox():New(nRow, nCol, bSetGet, aItems, nWidth, nHeight, bChange,
//   oWnd, bValid, nClrFore, nClrBack, lPixel, lDesign, bLDblClicked, oFont,
//   cMsg, lUpdate, bWhen, aBitmaps, bDrawItem, lMulti, lSort, cVarName)
void listNew(Args& a) {
    xbase::Object& o = a.object();
    Window* parent = controlParent(a, a[8]);
    if (parent == nullptr) return;
    o.slot(lst::lMulti) = Value(a.logical(21));
    o.slot(lst::lSort) = Value(a.logical(22));
    // A multiple choice starts from an empty array, because showChoice looks for item numbers in
    // an array.
    o.slot(lst::bSetGet) = a.isBlock(3) ? a[3] : holderBlock(a.logical(21) ? Value::newArray() : Value(""));
    Value items = a.isArray(4) ? a[4] : Value::newArray();
    if (a.logical(22) && items.isArray()) {
        // Each item's text is made once, then the items go in its order.
        auto& v = items.array().items();
        std::vector<std::pair<std::string, Value>> keyed;
        keyed.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            // The item is copied and the size read again at each turn, because code run by
            // displayText may change the array.
            const Value item = v[i];  // an object's text may run code of the program
            keyed.emplace_back(displayText(a.vm(), item), item);
        }
        // Items with equal texts keep their order. The comparison goes by bytes, so "Zoe" comes
        // before "adam".
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        v.clear();
        for (auto& k : keyed) v.push_back(std::move(k.second));
    }
    // Stored after sorting, so item numbers refer to the sorted order.
    o.slot(lst::aItems) = items;
    o.slot(slot::ctl::bChange) = argBlock(a, 7);
    o.slot(win::bValid) = argBlock(a, 9);
    o.slot(win::nClrText) = argColor(a, 10, Value(0));
    o.slot(win::nClrPane) = argColor(a, 11, Value(16777215));
    o.slot(win::lDesign) = Value(a.logical(13));
    o.slot(win::bLDblClick) = argBlock(a, 14);
    o.slot(win::oFont) = a.isObject(15) ? a[15] : parent->member(win::oFont);
    o.slot(win::cMsg) = a.isText(16) ? a[16] : Value("");
    o.slot(slot::ctl::lUpdate) = Value(a.logical(17));
    o.slot(win::bWhen) = argBlock(a, 18);
    o.slot(lst::cVarName) = a.isText(23) ? a[23] : Value("");
    o.slot(lst::nAt) = Value(0);

    Placement p{a.num(1), a.num(2), argInt(a, 5, 80), argInt(a, 6, 60), a.logical(12), kControlUnits};
    setControlMembers(o, *parent, p, p.width, p.height);
    auto* l = new ListBoxControl(a.vm(), a.self(), parent->clientWidget());
    l->place(l->list(), p.top(), p.left(), p.width, p.height);
    a.ret(a.self());
}

// ReDefine(nId, bSetGet, aItems, bChange, oWnd, nHelpId, bValid, nClrFore,
//   nClrBack, bLDblClicked, cMsg, lUpdate, bWhen)
void listReDefine(Args& a) {
    // The pairs count as in comboReDefine: {6, 4} carries bChange from fourth place to New's
    // seventh, and 11 is New's lPixel.
    reDefineThroughNew(a, 23, {{2, 2}, {3, 3}, {6, 4}, {7, 5}, {8, 7}, {9, 8}, {10, 9}, {13, 10}, {15, 11}, {16, 12}, {17, 13}},
                       {11});
}

// The messages both answer.
void declareListMethods(xbase::ClassBuilder& b) {
    // Shared path of the messages that alter the items: makes sure there is an array, applies the
    // change, then brings the widget up to date. It also works before a control exists, changing
    // just the array.
    auto edit = [](Args& a, auto&& change) {
        Value& items = a.object().slot(lst::aItems);
        if (!items.isArray()) items = Value::newArray();
        change(items.array().items());
        if (ListControl* l = listOf(a)) {
            l->rebuild();
            // Follows rebuild, which lost the selection. The number is kept but held within the
            // list: with 5 items and nAt 5, deleting one leaves nAt 4. The variable is not
            // assigned.
            l->choose(std::min(l->at(), l->count()), false);
        }
    };
    b.method("Refresh", [](Args& a) {
         if (ListControl* l = listOf(a)) l->refresh();
     })
        .method("Select", [](Args& a) {
            // Assigns the variable as a user's choice would, but sends no Change message; the same
            // holds for Set.
            if (ListControl* l = listOf(a)) l->choose(argInt(a, 1), true);
        })
        .method("Set", [](Args& a) {
            if (ListControl* l = listOf(a)) l->choose(l->itemOf(a[1]), true);
        })
        .method("VarGet", [](Args& a) {
            const Value block = a.object().slot(lst::bSetGet);
            if (block.isBlock()) a.ret(a.vm().eval(block, {}));
        })
        .method("VarPut", [](Args& a) {
            const Value block = a.object().slot(lst::bSetGet);
            if (block.isBlock()) a.vm().eval(block, {a[1]});
            // Works out nAt again from the variable, so a value that names no item leaves nothing
            // chosen.
            if (ListControl* l = listOf(a)) l->refresh();
        })
        .method("GetSelText", [](Args& a) {
            ListControl* l = listOf(a);
            if (l == nullptr || l->at() < 1) return a.ret(Value(""));
            a.ret(Value(l->itemText(l->at())));
        })
        .method("Len", [](Args& a) {
            const Value& items = a.object().slot(lst::aItems);
            a.ret(Value(items.isArray() ? static_cast<int>(items.array().size()) : 0));
        })
        .method("Add", [edit](Args& a) {
            edit(a, [&](std::vector<Value>& v) {
                const int at = argInt(a, 2, 0);
                // A position outside the list, or none at all, appends the item.
                if (at >= 1 && at <= static_cast<int>(v.size())) v.insert(v.begin() + (at - 1), a[1]);
                else v.push_back(a[1]);
            });
        })
        .method("Insert", [edit](Args& a) {
            edit(a, [&](std::vector<Value>& v) {
                // Here the position is clamped and defaults to the front: in a list of 3, position
                // 9 becomes 4, which is the end.
                const int at = std::clamp(argInt(a, 2, 1), 1, static_cast<int>(v.size()) + 1);
                v.insert(v.begin() + (at - 1), a[1]);
            });
        })
        .method("Modify", [edit](Args& a) {
            edit(a, [&](std::vector<Value>& v) {
                const int at = argInt(a, 2, 0);
                // A position outside the list changes nothing, and Del follows the same rule.
                if (at >= 1 && at <= static_cast<int>(v.size())) v[static_cast<std::size_t>(at - 1)] = a[1];
            });
        })
        .method("Del", [edit](Args& a) {
            edit(a, [&](std::vector<Value>& v) {
                const int at = argInt(a, 1, 0);
                if (at >= 1 && at <= static_cast<int>(v.size())) v.erase(v.begin() + (at - 1));
            });
        })
        .method("Reset", [edit](Args& a) { edit(a, [](std::vector<Value>& v) { v.clear(); }); })
        .method("SetItems", [](Args& a) {
            // Uses refresh instead of the shared edit path, so the choice is looked up in the new
            // items by the variable's value, not kept by number.
            a.object().slot(lst::aItems) = a.isArray(1) ? a[1] : Value::newArray();
            if (ListControl* l = listOf(a)) l->refresh();
        });
}

}  // namespace

void defineListClasses(xbase::Registry& reg) {
    auto combo = reg.defineClass("TComboBox", "TControl");
    // The members start at the slot after those of the control class, so the order of the names
    // must agree with the slot constants used above.
    declareMembers(combo, slot::ctl::Count, lst::names,
                   {{lst::nAt, Value(0)}, {lst::lMulti, Value(false)}, {lst::lSort, Value(false)}});
    combo.method("New", &comboNew).method("ReDefine", &comboReDefine);
    declareListMethods(combo);
    combo.method("Change", [](Args& a) {
        ListControl* l = listOf(a);
        if (l == nullptr) return;
        const Value block = a.object().slot(lst::bSetGet);
        // The variable is read again here, so the block receives the value as it stands after the
        // assignment.
        l->changed({a.self(), block.isBlock() ? a.vm().eval(block, {}) : Value()});
    });
    declareMembers(combo, lst::Count, cbx::names);
    combo.method("lValid", [](Args& a) {
        auto* c = peerAs<ComboControl>(a);
        // Naming the class skips virtual dispatch and runs this very method. Without a control the
        // answer is true, so nothing holds the focus back.
        a.ret(Value(c == nullptr || c->ComboControl::lValid()));
    });
    // Registered after the shared methods so that it replaces their VarPut. A text is matched by
    // its beginning; other values are assigned and then looked up by refresh.
    combo.method("VarPut", [](Args& a) {
        auto* c = peerAs<ComboControl>(a);
        if (c != nullptr && a[1].deref().isText()) return c->putText(a[1]);
        const Value block = a.object().slot(lst::bSetGet);
        if (block.isBlock()) a.vm().eval(block, {a[1]});
        if (c != nullptr) c->refresh();
    });
    combo.method("KeyDown", [](Args& a) {
        if (auto* c = peerAs<ComboControl>(a)) a.ret(c->ComboControl::keyDown(argInt(a, 1), argInt(a, 2)));
    });

    auto list = reg.defineClass("TListBox", "TControl");
    declareMembers(list, slot::ctl::Count, lst::names,
                   {{lst::nAt, Value(0)}, {lst::lMulti, Value(false)}, {lst::lSort, Value(false)}});
    list.method("New", &listNew).method("ReDefine", &listReDefine);
    declareListMethods(list);
    list.method("Change", [](Args& a) {
        // The list box passes just the control; a block that needs the value reads the variable,
        // assigned by then.
        if (ListControl* l = listOf(a)) l->changed({a.self()});
    });
}

}  // namespace zx::kit
