// The record form ZXEDIT: one table's data-entry window built from a layout
// file, its script hooks, its button bar and keys, and the shared progress
// window made of one such form.
//
// The class is an xBase class so that scripts keep their own members on
// it (any assignment creates the member) and the messages it does not
// define go to the script function of that name. C++ reads and writes the
// members it relies on by slot (FormSlots).
//
// Module-wide state lives in the VM (RecordForms): the open-forms list
// (GETAZXEDIT), the list of every form made, the form counter, the shape
// of the windows (MDI or dialog, set by the latest New) and the parent of
// dialog-style forms.
//
// The modes, the save, the field grids and the list window are other
// classes' and other areas' work: the form reaches them by their names
// (RecordForms::call and friends) and says "no disponible" when a name is
// not there.
#pragma once

#include <map>
#include <string>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
class Object;
class ClassBuilder;
}  // namespace zx::xbase

namespace zx::forms {

// Slots of the members C++ relies on (the class declares many more).
struct FormSlots {
    int lAutomatic, lSalir, lChange, lAutoInclude, lCancel, lDlg, lDesign, lDialog, lEdit, lFirst, lMdi, lActivated,
        lMsgError, lIsDef, lEscClose, lMsgBar, lWnd, lPaste, lClose, lSqlBegin, lAutoClose, lMdiBar, lPrint, lFileEdt,
        lVScroll, lHScroll, aScrollSize, lInc, lCon, lMod, lEli, lEof, lBof, aVars, aSetKey, aSayGroup, aCopyEdit,
        aButtons, aControls, aBrwFocus, aOpcButtons, aEditButtons, aZxEdit, aTableLink, aMsgItem, cFile, cTitle,
        cVarPublic, cFileEdit, cScript, cTable, cTopic, cFileChm, cFileBmp, cFileRtf, cFileRtfOld, cSingular, cOnClose,
        cBtnList, cScope, cVarName, nMode, nBtnWidth, nBtnHeight, nBarHeight, nClrPane, nOption, oDlg, oWnd, oScript,
        oTable, oToolMsg, oBody, oTmr, oFocus, oControl, oBrush, oZxLbx, oSayRecord, oAdjustWnd, oBar, nNumLbx,
        nNumEdit, nRecno, nRecCount, bEnd, bValid, bSet, bInit, bLostFocus, bGotFocus, bResized, nRadio, cText,
        nRecord, nData, lStop, lStop_, lReset, oMeter, oBtnStop, cSql, cSqlIni, cWhere, lFind;
};
const FormSlots& formSlots();

// The module-wide state of the record forms of one program.
class RecordForms {
public:
    explicit RecordForms(xbase::Vm& vm);
    ~RecordForms();

    xbase::Value openList;  // {{number, variable name, form} ...}
    xbase::Value allForms;  // every form made, until CLEARZXEDIT
    int counter = 0;
    bool mdiMode = true;
    xbase::Value dialogParent;

    // A button's action or when text compiled once per text.
    xbase::Value compiled(std::string_view text);
    std::size_t compiledCount() const { return blocks_.size(); }

private:
    xbase::Vm& vm_;
    std::map<std::string, xbase::Value, std::less<>> blocks_;
};
RecordForms& recordForms(xbase::Vm& vm);

// A window of its own opened over the program's forms: whatever shape it
// takes, the program's forms get back their MDI mode and dialog parent
// when it ends.
class FormShapeKeeper {
public:
    explicit FormShapeKeeper(RecordForms& forms) : forms_(forms), mdi_(forms.mdiMode), parent_(forms.dialogParent) {}
    ~FormShapeKeeper() {
        forms_.mdiMode = mdi_;
        forms_.dialogParent = parent_;
    }
    FormShapeKeeper(const FormShapeKeeper&) = delete;
    FormShapeKeeper& operator=(const FormShapeKeeper&) = delete;

private:
    RecordForms& forms_;
    bool mdi_;
    xbase::Value parent_;
};

// Registers ZXEDIT, its module functions, the progress window's functions
// and SETBOTBAR.
void registerRecordForm(xbase::Registry& reg);

// ---- shared between the form's files ---------------------------------------

// A text value's bytes ("" for anything else); a number as an int.
std::string textOf(const xbase::Value& v);
int numberOf(const xbase::Value& v, int otherwise);
// Blanks trimmed at both ends.
std::string trimmed(std::string_view s);
// Trimmed and upper case.
std::string upperTrim(std::string_view s);
// A member of an object by name (readData / assignMember).
xbase::Value get(xbase::Vm& vm, const xbase::Value& self, std::string_view name);
void put(xbase::Vm& vm, const xbase::Value& self, std::string_view name, const xbase::Value& v);
// object:message(args) when the object answers it; NIL otherwise.
xbase::Value quiet(xbase::Vm& vm, const xbase::Value& object, std::string_view message,
                   std::vector<xbase::Value> args = {});

bool isForm(const xbase::Value& v);
xbase::Value& member(const xbase::Value& form, int slot);
// A function of another area or class when it is registered; else the
// user is told "no disponible" and the answer is NIL (`ok` false).
xbase::Value callIfThere(xbase::Vm& vm, std::string_view function, std::initializer_list<xbase::Value> args,
                         bool* ok = nullptr);
// form:message(args) when the form answers it (its own method or a later
// class's); else "no disponible" and NIL.
xbase::Value sendIfThere(xbase::Vm& vm, const xbase::Value& form, std::string_view message,
                         std::initializer_list<xbase::Value> args = {}, bool* ok = nullptr);
void notAvailable(xbase::Vm& vm, std::string_view what);
// A new object of a kit class by its New.
xbase::Value newKit(xbase::Vm& vm, std::string_view cls, std::initializer_list<xbase::Value> args);
// The form published under its variable name (and oZx:oForm).
void publishForm(xbase::Vm& vm, const xbase::Value& form);
// A public (or private) variable's value; NIL when there is none.
xbase::Value variable(xbase::Vm& vm, std::string_view name);
void setPublic(xbase::Vm& vm, std::string_view name, const xbase::Value& v);
// Whether the form's script program has the function (no message when not).
bool scriptDefines(xbase::Vm& vm, const xbase::Value& form, std::string_view function);
// The hook runner of the form (RunScr): false vetoes.
bool runHook(xbase::Vm& vm, const xbase::Value& form, const xbase::Value& hook);
// Shows a box with the script engine's reports, else MENSAJEERR.
void report(xbase::Vm& vm, std::string_view title, std::string_view text);

// Windows (record_form_window.cpp).
xbase::Value createWindow(xbase::Vm& vm, const xbase::Value& form, int top, int left, int height, int width);
void activateForm(xbase::Vm& vm, const xbase::Value& form, const xbase::Value& init, const xbase::Value& valid);
bool closeForm(xbase::Vm& vm, const xbase::Value& form);
bool endForm(xbase::Vm& vm, const xbase::Value& form);
void addWindowMethods(xbase::ClassBuilder& b);
// A TScrWnd over the window for a virtual area {vmin, vmax, hmin, hmax}
// (aScrollSize); NIL when the area is not given or the window is gone.
xbase::Value attachScroller(xbase::Vm& vm, const xbase::Value& window, const xbase::Value& size);
void registerWindowFunctions(xbase::Registry& reg);

// The bar, keys and utilities (form_button_bar.cpp, form_tools.cpp).
xbase::Value runButton(xbase::Vm& vm, const xbase::Value& form, int row, bool action);
bool runKey(xbase::Vm& vm, const xbase::Value& form, int key);
// The form's keys bound to its own windows: F10 and Esc pressed in the
// form's window or any control in it reach RunKey, whatever has the focus.
void bindFormKeys(xbase::Vm& vm, const xbase::Value& form);
void putBar(xbase::Vm& vm, const xbase::Value& form);
void checkButtons(xbase::Vm& vm, const xbase::Value& form);
// The table's rights (include, consult, modify, delete, print) on the bar's
// rows: enable blocks, and no key for a right the user lacks.
void applyTableRights(xbase::Vm& vm, const xbase::Value& form);
void messageBarOn(xbase::Vm& vm, const xbase::Value& form);
void addBarMethods(xbase::ClassBuilder& b);
void registerBarFunctions(xbase::Registry& reg);
void addToolMethods(xbase::ClassBuilder& b);
void registerToolFunctions(xbase::Registry& reg);

// The memo editor ZXMEMOEDIT, its bar SETBAR, COLOR_OPTIONS (memo_editor.cpp).
void registerMemoEditor(xbase::Registry& reg);

// The progress window (progress_window.cpp).
void addProgressMethods(xbase::ClassBuilder& b);
void registerProgressFunctions(xbase::Registry& reg);

}  // namespace zx::forms
