// ZXEDIT: members, creation, form values, the hook runner, the handler of
// unknown messages, linked forms and the module functions over the list of
// open forms.
#include "forms/record_form.h"
#include "forms/record_form_data.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/hooks_runner.h"
#include "common/macro_variables.h"
#include "common/messages_boxes.h"
#include "common/messages_translation.h"
#include "common/trace_files.h"
#include "common/value_list.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/call_stack.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::forms {

using namespace platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// Slot index of each ZXEDIT member that the code reaches through member(). registerRecordForm
// fills it, so nothing may call member() before the class is registered. It is one table for the
// whole process, while each VM registers its own class: every registration must therefore give a
// member the same index.
FormSlots gSlots{};

constexpr std::string_view kCrLf = "\r\n";

// Makes a new array on each call, so two members set through it do not share one.
Value emptyArray(std::size_t n = 0) { return Value(Array::make(n)); }

// The data members in declaration order, with the values every object
// starts with.
struct MemberInit {
    // Name under which scripts and readData/assignMember reach the member.
    const char* name;
    Value init;
    // Field of FormSlots that receives the member's index, or nullptr when this code reaches the
    // member only by name.
    int FormSlots::* slot;
};

// registerRecordForm walks this table once. A member to be used through member() needs both a
// field in FormSlots and its pointer in the third column; with nullptr there the field would not
// be filled in. Many members start as NIL here and get their working value only in New, so an
// object that has not been through New has, for example, no nNumEdit and no aVars array.
std::vector<MemberInit> memberTable() {
    using S = FormSlots;
    const Value nil;
    return {
        {"lAutomatic", Value(false), &S::lAutomatic},
        {"lSalir", nil, &S::lSalir},
        {"lChange", nil, &S::lChange},
        {"lMultiple", nil, nullptr},
        {"lAutoInclude", nil, &S::lAutoInclude},
        {"lCancel", nil, &S::lCancel},
        {"lDlg", nil, &S::lDlg},
        {"lDesign", nil, &S::lDesign},
        {"lDialog", Value(false), &S::lDialog},
        {"lEdit", nil, &S::lEdit},
        {"lFirst", Value(false), &S::lFirst},
        {"lSaveHead", nil, nullptr},
        {"lMdi", nil, &S::lMdi},
        {"lActivated", nil, &S::lActivated},
        {"lFound", nil, nullptr},
        {"lMsgError", nil, &S::lMsgError},
        {"lErrorSave", nil, nullptr},
        {"lIsDef", nil, &S::lIsDef},
        {"lEscClose", nil, &S::lEscClose},
        {"lMsgBar", Value(false), &S::lMsgBar},
        {"lWnd", Value(true), &S::lWnd},
        {"lPaste", Value(true), &S::lPaste},
        {"lSetDef", Value(true), nullptr},
        {"lSavedDsn", Value(false), nullptr},
        {"lBrwCopy", Value(false), nullptr},
        {"lClose", Value(false), &S::lClose},
        {"lSqlBegin", Value(true), &S::lSqlBegin},
        {"lCreaRegIntRef", Value(true), nullptr},
        {"lAutoClose", Value(false), &S::lAutoClose},
        {"lIntRef", Value(true), nullptr},
        {"lMdiBar", Value(false), &S::lMdiBar},
        {"lPrint", Value(true), &S::lPrint},
        {"lFileEdt", Value(false), &S::lFileEdt},
        {"lVScroll", Value(false), &S::lVScroll},
        {"lHScroll", Value(false), &S::lHScroll},
        {"aScrollSize", emptyArray(), &S::aScrollSize},
        {"lInc", Value(true), &S::lInc},
        {"lCon", Value(true), &S::lCon},
        {"lMod", Value(true), &S::lMod},
        {"lEli", Value(true), &S::lEli},
        {"lLock", Value(false), nullptr},
        {"lEof", Value(false), &S::lEof},
        {"lBof", Value(false), &S::lBof},
        {"aDataKey", emptyArray(), nullptr},
        {"aVars", nil, &S::aVars},
        {"aIncremental", nil, nullptr},
        {"aSetKey", emptyArray(), &S::aSetKey},
        {"aSayGroup", emptyArray(250), &S::aSayGroup},
        {"aBtnActive", nil, nullptr},
        {"aRecord", nil, nullptr},
        {"aCopyEdit", nil, &S::aCopyEdit},
        {"aScrollGets", nil, nullptr},
        {"aButtons", nil, &S::aButtons},
        {"aFind", nil, nullptr},
        {"aControls", nil, &S::aControls},
        {"aLevel", nil, nullptr},
        {"aFieldsTable", nil, nullptr},
        {"aBrwFocus", emptyArray(), &S::aBrwFocus},
        {"aTablesH", emptyArray(), nullptr},
        {"aValid", nil, nullptr},
        {"aWhen", nil, nullptr},
        {"aItems", nil, nullptr},
        {"aOpcButtons", nil, &S::aOpcButtons},
        {"aEditButtons", nil, &S::aEditButtons},
        {"aZxEdit", nil, &S::aZxEdit},
        {"aTableLink", nil, &S::aTableLink},
        {"aMemo", nil, nullptr},
        {"aRepeatget", nil, nullptr},
        {"aDataTable", nil, nullptr},
        {"aMsgItem", emptyArray(), &S::aMsgItem},
        {"cName", Value(""), nullptr},
        {"cFile", nil, &S::cFile},
        {"cTitle", nil, &S::cTitle},
        {"cVarPublic", nil, &S::cVarPublic},
        {"cFileEdit", nil, &S::cFileEdit},
        {"cScript", nil, &S::cScript},
        {"cTable", nil, &S::cTable},
        {"cCancel", nil, nullptr},
        {"cPreSave", nil, nullptr},
        {"cSave", nil, nullptr},
        {"cView", nil, nullptr},
        {"cLoad", nil, nullptr},
        {"cAfterLoad", Value("AFTERLOAD"), nullptr},
        {"cWhere", Value(""), &S::cWhere},
        {"cListWhere", nil, nullptr},
        {"cDataKey", nil, nullptr},
        {"cPrint", nil, nullptr},
        {"cDelete", nil, nullptr},
        {"cList", nil, nullptr},
        {"cFind", nil, nullptr},
        {"cListTitle", nil, nullptr},
        {"cSqlIni", nil, &S::cSqlIni},
        {"cSingular", nil, &S::cSingular},
        {"cFileChm", nil, &S::cFileChm},
        {"cTopic", nil, &S::cTopic},
        {"cFileBmp", nil, &S::cFileBmp},
        {"cFindNoEnter", nil, nullptr},
        {"cScope", Value(""), &S::cScope},
        {"cScopeF", Value(""), nullptr},
        {"cIdFrm", Value(""), nullptr},
        {"cFieldFile", Value(""), nullptr},
        {"cFileRtf", Value(""), &S::cFileRtf},
        {"cFileRtfOld", nil, &S::cFileRtfOld},
        {"cNombre", Value(""), nullptr},
        {"cOrderBy", nil, nullptr},
        {"cPrimary", nil, nullptr},
        {"cDesde", nil, nullptr},
        {"cHasta", nil, nullptr},
        {"cActual", nil, nullptr},
        {"cFieldAud", Value(""), nullptr},
        {"cMsgBar", Value(""), nullptr},
        {"cVarName", Value(""), &S::cVarName},
        {"cTextGroup", Value(""), nullptr},
        {"cKeyAudita", Value(""), nullptr},
        {"cFieldRef", Value(""), nullptr},
        {"cOnClose", Value("ONCLOSE"), &S::cOnClose},
        {"cBtnList", Value("xbrowse.bmp"), &S::cBtnList},
        {"cScrFind", Value("DOCFIND"), nullptr},
        {"cScopeFind", nil, nullptr},
        {"cSqlFin", nil, nullptr},
        {"cSql", nil, &S::cSql},
        {"nMode", nil, &S::nMode},
        {"nMaxButtons", nil, nullptr},
        {"nPos", Value(0), nullptr},
        {"nOpction", nil, nullptr},
        {"nOption", Value(0), &S::nOption},
        {"nOrder", Value(1), nullptr},
        {"nClrPane", nil, &S::nClrPane},
        {"nFileMain", Value(0), nullptr},
        {"nBtnWidth", Value(40), &S::nBtnWidth},
        {"nBtnHeight", Value(40), &S::nBtnHeight},
        {"nBarHeight", Value(45), &S::nBarHeight},
        {"nClrPane1", Value(0), nullptr},
        {"nClrPane2", Value(0), nullptr},
        {"oDlg", nil, &S::oDlg},
        {"oWnd", nil, &S::oWnd},
        {"oScript", nil, &S::oScript},
        {"oScroll", nil, nullptr},
        {"oWhere", nil, nullptr},
        {"oBrw", nil, nullptr},
        {"oTable", nil, &S::oTable},
        {"oToolMsg", nil, &S::oToolMsg},
        {"oBody", nil, &S::oBody},
        {"oTmr", nil, &S::oTmr},
        {"oCtrDoc", nil, nullptr},
        {"oIntRef", nil, nullptr},
        {"oEditMemo", nil, nullptr},
        {"oEditScr", nil, nullptr},
        {"oFocus", nil, &S::oFocus},
        {"oControl", nil, &S::oControl},
        {"oBrush", nil, &S::oBrush},
        {"oFrmLnk", nil, nullptr},
        {"oDb", nil, nullptr},
        {"oZxLbx", nil, &S::oZxLbx},
        {"oSayRecord", nil, &S::oSayRecord},
        {"oAdjustWnd", nil, &S::oAdjustWnd},
        {"oBar", nil, &S::oBar},
        {"nNumLbx", nil, &S::nNumLbx},
        {"nNumEdit", nil, &S::nNumEdit},
        {"nRecno", Value(0), &S::nRecno},
        {"nRecnoOld", Value(0), nullptr},
        {"nRecCount", Value(0), &S::nRecCount},
        {"bEnd", nil, &S::bEnd},
        {"bValid", nil, &S::bValid},
        {"bSet", nil, &S::bSet},
        {"bInit", nil, &S::bInit},
        {"bKeyF10", nil, nullptr},
        {"bPostRun", nil, nullptr},
        {"bResized", nil, &S::bResized},
        {"bLostFocus", nil, &S::bLostFocus},
        {"bGotFocus", nil, &S::bGotFocus},
        {"nRadio", Value(1), &S::nRadio},
        {"cText", Value(""), &S::cText},
        {"nRecord", Value(0), &S::nRecord},
        {"nData", Value(0), &S::nData},
        {"lStop", Value(false), &S::lStop},
        {"lStop_", Value(false), &S::lStop_},
        {"lReset", Value(false), &S::lReset},
        {"oMeter", nil, &S::oMeter},
        {"oBtnStop", nil, &S::oBtnStop},
        {"uValue1", nil, nullptr},
        {"uValue2", nil, nullptr},
        {"uValue3", nil, nullptr},
        {"uValue4", nil, nullptr},
        {"uValue5", nil, nullptr},
        {"cPostSave", nil, nullptr},
        {"aBtnMnu", nil, nullptr},
        {"lFind", nil, &S::lFind},
    };
}

// Default for block members such as bResized and bPostRun, so that they hold a real block from New
// on.
Value doNothingBlock() {
    return Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(); }, "{|| NIL}"));
}
// Default for bEnd, bSet and bInit. CLOSEALLEDIT also puts it in place of a form's bValid before
// closing the form.
Value alwaysTrue() {
    return Value(xbase::Block::native([](xbase::Vm&, std::span<const Value>) { return Value(true); }, "{|| .T.}"));
}

// May return null when the VM has no script binding, so callers test it, or rely on hasFunction
// having answered true.
common::ScriptBinding* engine(xbase::Vm& vm) { return common::scriptBinding(vm); }

// Returns an empty string when there is no script object or its cProgram is not text, so the
// result can be joined to a message without a check.
std::string programName(xbase::Vm& vm, const Value& script) {
    if (!script.isObject()) return {};
    const Value name = xbase::readData(vm, script, "cProgram");
    return name.isText() ? trimmed(name.text()) : std::string();
}

std::string stackText(xbase::Vm& vm) { return common::callStackText(vm, 1, 20); }

// The form's script program: bound, else loaded by its name.
Value scriptOf(xbase::Vm& vm, const Value& form) {
    // A reference to the form's own slot: what is loaded below is stored in the form, and the next
    // call finds it without loading again.
    Value& script = member(form, gSlots.oScript);
    if (!script.isObject()) {
        // Needs a script engine and a text in cScript. If the load gives no object, the slot still
        // holds none and the next call tries again.
        if (common::ScriptBinding* e = engine(vm); e != nullptr && member(form, gSlots.cScript).isText())
            script = e->loadedProgram(vm, member(form, gSlots.cScript).text());
    }
    return script;
}

// True implies that the engine exists and that script is an object. formOnError and runHook depend
// on this when they use the engine afterwards without testing it.
bool hasFunction(xbase::Vm& vm, const Value& script, std::string_view function) {
    common::ScriptBinding* e = engine(vm);
    return e != nullptr && script.isObject() && e->hasFunction(script, function);
}

// COMPILA(program, .T.): the program compiled again and bound to the form.
Value recompile(xbase::Vm& vm, const Value& form) {
    common::ScriptBinding* e = engine(vm);
    const std::string program = textOf(member(form, gSlots.cScript));
    // With no engine or no program name there is nothing to compile, and the caller gets whatever
    // script the form already has.
    if (e == nullptr || program.empty()) return member(form, gSlots.oScript);
    Value script = e->recompile(vm, program);
    // A compilation that yields no object leaves the earlier program bound. The returned script
    // can therefore be the old one, and callers have to ask hasFunction again.
    if (script.isObject()) member(form, gSlots.oScript) = script;
    return member(form, gSlots.oScript);
}

// Does nothing without a script object or where SETSCRIPT is not registered, so callers need not
// check either.
void makeScriptCurrent(xbase::Vm& vm, const Value& script) {
    if (script.isObject() && vm.registry().has("SETSCRIPT")) vm.call("SETSCRIPT", {script});
}

// ---- creation -----------------------------------------------------------------

void formNew(Args& a) {
    // Arguments: 1 title, 2 file, 3 variable name, 4 create the window now, 5 dialog, 6 parent, 7
    // value for lAutomatic. DIALOG and ZXDIALOGO pass true for both 4 and 5.
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    RecordForms& forms = recordForms(vm);
    kit::ZxSettings zx(vm);
    // Set before GETZXLBX, GETFROMVAR and SetScript are called below, so the settings already
    // point to this form while those run.
    zx.set("oForm", self);
    // Keeps the name as the caller wrote it, only trimmed. cVarPublic, set near the end, holds the
    // upper-case form with a default.
    if (a.isText(3)) member(self, gSlots.cVarName) = Value(trimmed(a.text(3)));

    // The list window that is opening the form.
    member(self, gSlots.nNumLbx) = zx.get("nNumLbx");
    // The list is looked up only when GETZXLBX is registered and the settings hold a number;
    // otherwise oZxLbx stays as it was and has no say in the dialog choice below.
    if (vm.registry().has("GETZXLBX") && zx.get("nNumLbx").isNumber()) {
        const Value lbx = vm.call("GETZXLBX", {zx.get("nNumLbx")});
        if (lbx.isObject()) member(self, gSlots.oZxLbx) = lbx;
    }
    // A logical fifth argument decides. Without one, the list window's lDialog is taken, and with
    // no list either the form is not a dialog.
    bool dialog = a.logical(5, false);
    if (!a.isLogical(5) && member(self, gSlots.oZxLbx).isObject()) {
        const Value d = xbase::sendQuietly(vm, member(self, gSlots.oZxLbx), "lDialog");
        dialog = d.logical();
    }

    std::string title = a.isText(1) ? std::string(a.text(1)) : std::string("ZxEdit Class");
    std::string file = a.isText(2) ? trimmed(a.text(2)) : std::string();
    // Only a bare file name gets the forms folder in front. With cPathEdt "C:\app\", "client.edt"
    // becomes "C:\app\client.edt", while "sub\client.edt" stays as it is. No separator is
    // inserted, so cPathEdt has to end with one. An empty name stays empty.
    if (!file.empty() && file.find('\\') == std::string::npos && file.find(':') == std::string::npos &&
        file.find('/') == std::string::npos)
        file = zx.text("cPathEdt") + file;
    // A name made only of spaces counts as missing, so the public variable set below has a usable
    // name.
    const std::string name = a.isText(3) && !trimmed(a.text(3)).empty() ? trimmed(a.text(3)) : "oZxEdit";
    const bool create = a.logical(4, false);

    zx.set("lBotar", Value(true));
    // Created only when missing: an aLevel already in the settings is kept when another form
    // opens.
    if (zx.get("aLevel").isNil()) zx.set("aLevel", emptyArray());
    // Kept per VM and not per form, so the form created last decides it.
    forms.mdiMode = !dialog;
    // Lets GETFROMVAR rewrite the title. This has to come before cTitle is stored below; a result
    // that is not text leaves the title unchanged.
    if (vm.registry().has("GETFROMVAR")) {
        const Value expanded = vm.call("GETFROMVAR", {Value(title)});
        if (expanded.isText()) title = std::string(expanded.text());
    }
    // Becomes this form's nNumEdit further down. KillEdit recognises a form by that number, so it
    // must not repeat among the forms of one VM.
    ++forms.counter;
    forms.dialogParent = a[6];

    common::valueList(a.vm()).put("lRunBtn", Value(false));
    // oFocus and aId are shared settings, not members; they are cleared so that the new form does
    // not start with what an earlier form left there.
    zx.set("oFocus", Value());
    zx.set("aId", emptyArray());
    const FormSlots& s = gSlots;
    // From here the members get their working values. They are set again even where the class
    // already gives the same value, so a second New on one object also starts from these defaults.
    // Members without a field in FormSlots go through assignMember by name.
    member(self, s.lAutomatic) = Value(a.logical(7, false));
    member(self, s.lChange) = Value(false);
    xbase::assignMember(vm, self, "lMultiple", Value(false));
    member(self, s.lAutoInclude) = Value(true);
    member(self, s.lCancel) = Value(false);
    member(self, s.lDlg) = Value(true);
    member(self, s.lDesign) = Value(false);
    member(self, s.lDialog) = Value(dialog);
    member(self, s.lEdit) = Value(true);
    member(self, s.lMdi) = Value(false);
    member(self, s.lActivated) = Value(false);
    xbase::assignMember(vm, self, "lFound", Value(false));
    member(self, s.lMsgError) = Value(true);
    // Taken over from the settings at this moment, with false when nothing is set there; a later
    // change of the setting does not reach the form.
    xbase::assignMember(vm, self, "lErrorSave", zx.get("lErrorSave", Value(false)));
    member(self, s.lIsDef) = Value(false);
    member(self, s.lEscClose) = Value(true);
    member(self, s.aVars) = emptyArray();
    xbase::assignMember(vm, self, "aIncremental", emptyArray());
    xbase::assignMember(vm, self, "aBtnActive", emptyArray(10));
    xbase::assignMember(vm, self, "aScrollGets", emptyArray());
    member(self, s.aButtons) = emptyArray();
    member(self, s.aOpcButtons) = emptyArray();
    member(self, s.aEditButtons) = emptyArray();
    member(self, s.aZxEdit) = emptyArray();
    member(self, s.aTableLink) = emptyArray();
    xbase::assignMember(vm, self, "aMemo", emptyArray());
    xbase::assignMember(vm, self, "aRepeatget", emptyArray());
    // The hook members hold names of script functions. An empty text means no hook, which runHook
    // answers with true; the names given here are looked up in the form's script when the hook
    // runs.
    xbase::assignMember(vm, self, "cCancel", Value(""));
    xbase::assignMember(vm, self, "cPreSave", Value(""));
    xbase::assignMember(vm, self, "cPostSave", Value(""));
    xbase::assignMember(vm, self, "cPrint", Value("PRINT"));
    xbase::assignMember(vm, self, "cDelete", Value("DELETE"));
    xbase::assignMember(vm, self, "cFind", Value("FRMFIND"));
    xbase::assignMember(vm, self, "cFindNoEnter", Value(""));
    xbase::assignMember(vm, self, "aBtnMnu", emptyArray());
    member(self, s.nMode) = Value(0);
    xbase::assignMember(vm, self, "nMaxButtons", Value(10));
    member(self, s.bEnd) = alwaysTrue();
    member(self, s.bSet) = alwaysTrue();
    member(self, s.bInit) = alwaysTrue();
    xbase::assignMember(vm, self, "bPostRun", doNothingBlock());
    member(self, s.bResized) = doNothingBlock();
    // Remembers the help file that was in the settings when the form was created.
    member(self, s.cFileRtfOld) = zx.get("cHelpRtf", Value(""));
    member(self, s.cTitle) = Value(title);
    zx.set("lLbxDialog", Value(dialog));
    // Both members start with the same completed path.
    member(self, s.cFileEdit) = Value(file);
    member(self, s.cFile) = Value(file);
    {
        // The help topic is the file name without folder and extension: "C:\app\client.edt" gives
        // "client". The folder is cut first so that a dot in a folder name is not taken for the
        // extension: "C:\v1.2\client" also gives "client". Only the last dot counts, so "a.b.edt"
        // gives "a.b".
        std::string topic = file;
        if (const auto cut = topic.find_last_of("\\/:"); cut != std::string::npos) topic.erase(0, cut + 1);
        if (const auto dot = topic.rfind('.'); dot != std::string::npos) topic.erase(dot);
        member(self, s.cTopic) = Value(topic);
    }

    // F10 saves through the form's keys.
    const Value f10(xbase::Block::native(
        [self](xbase::Vm& vm, std::span<const Value>) { return Value(runKey(vm, self, 121)); },
        "{|| oZxEdit:RunKey(121)}"));
    // Each item of aSetKey is a pair of key code and block. New does not empty the array first but
    // adds to the one the object has.
    member(self, s.aSetKey).array().push(Value(Array::of({Value(121), f10})));

    // Comes after the defaults, so that the window is built from a form whose members are all set.
    // The form is not yet in openList or allForms at this point.
    if (create) createWindow(vm, self, 5, 5, 400, 600);

    // Sent without a program name, so the form is bound to the script that is running now. It goes
    // as a message, so a derived class can supply its own SetScript.
    vm.send(self, "SetScript");

    // Stored in upper case because KillEdit aside, the lookups by name, such as ISEDTIDRUN,
    // compare upper-case text.
    const std::string upper = upperTrim(name);
    member(self, s.cVarPublic) = Value(upper);
    // oFrm refers to the form created last, whatever its own variable name is.
    setPublic(vm, "oFrm", self);
    member(self, s.nNumEdit) = Value(forms.counter);
    // An entry is {number, variable name, form}. ISEDTIDRUN and CLOSEALLEDIT read positions 2 and
    // 3 and skip entries with fewer than three items, so this order must stay.
    forms.openList.array().push(Value(Array::of({Value(forms.counter), Value(upper), self})));
    // A second list with another life: CLEARZXEDIT takes dead forms out of this one, while
    // CLOSEALLEDIT empties openList.
    forms.allForms.array().push(self);
    // A form with the same name as an earlier one takes over the variable. CLEARZXEDIT allows for
    // this before it releases a variable.
    setPublic(vm, upper, self);
    // The body of an earlier form must not show through the new one; RESTOREEDIT puts a form's own
    // oBody back.
    setPublic(vm, "oBody", Value());
    a.ret(self);
}

// SetScript(program): the program of that name; without one, the script
// running now.
void formSetScript(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    common::ScriptBinding* e = engine(vm);
    if (a.isText(1) && !a.text(1).empty()) {
        // The name is stored before the load and stays even if the load gives nothing, so that
        // scriptOf can try again later.
        member(self, gSlots.cScript) = Value(upperTrim(a.text(1)));
        member(self, gSlots.oScript) = e ? e->loadedProgram(vm, a.text(1)) : Value();
        return a.ret(member(self, gSlots.oScript));
    }
    // Two sources in rising order of priority: the script of oRunLine first, then the program the
    // engine reports as current, which replaces it. If neither gives an object, oScript keeps its
    // value.
    const Value line = kit::ZxSettings(vm).get("oRunLine");
    if (line.isObject()) member(self, gSlots.oScript) = xbase::readData(vm, line, "oScript");
    const Value current = e ? e->currentProgram(vm) : Value();
    if (current.isObject()) member(self, gSlots.oScript) = current;
    // The program name comes from SCRPROGRAM and, if that is empty, from the script's own
    // cProgram. Without either, cScript is left alone. recompile needs this name, since it
    // compiles by name and not from the script object.
    const Value program = common::valueList(a.vm()).get("SCRPROGRAM");
    if (program.isText() && !program.text().empty())
        member(self, gSlots.cScript) = Value(upperTrim(program.text()));
    else if (const std::string n = programName(vm, member(self, gSlots.oScript)); !n.empty())
        member(self, gSlots.cScript) = Value(upperTrim(n));
    a.ret(member(self, gSlots.oScript));
}

// ---- form values -----------------------------------------------------------------

void formAdd(Args& a) {
    // Stores the value and nothing more: unlike Set it does not run bSet, refresh a control or
    // tell the grids.
    a.ret(xbase::assignMember(a.vm(), a.self(), trimmed(a.text(1)), a[2]));
}

void formGet(Args& a) {
    const Value v = xbase::readData(a.vm(), a.self(), trimmed(a.text(1)));
    a.ret(v);
}

// Set(name, value, refresh) stores the value, then tells those who depend on it in this order: the
// bSet block, the control if asked for, and the grids in aScrollGets. It returns the value, not
// what bSet gave.
void formSet(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const std::string name = trimmed(a.text(1));
    // Without a name there is no member to set, and bSet and the grids are not called either.
    if (name.empty()) return a.ret(Value());
    const Value value = a[2];
    xbase::assignMember(vm, self, name, value);
    // Runs after the assignment, so the block already finds the new value in the form. Its result
    // is ignored and cannot stop the change.
    if (const Value& b = member(self, gSlots.bSet); b.isBlock()) vm.eval(b, {Value(name), value});
    // The control of a value is the member named "O" plus the value's name: for "cCity" it is
    // "OcCity". The refresh is off unless the third argument is true.
    if (a.logical(3, false)) {
        const Value control = xbase::readData(vm, self, "O" + name);
        if (control.isObject()) xbase::sendQuietly(vm, control, "Refresh");
    }
    // Every grid object is told of the change, whatever the name.
    const Value grids = xbase::readData(vm, self, "aScrollGets");
    if (grids.isArray())
        for (const Value& g : grids.array().items())
            if (g.isObject()) xbase::sendQuietly(vm, g, "SetFromForm", std::vector<Value>{Value(name), value});
    a.ret(value);
}

// VarPut(name, value, store) writes the value straight into the control as well. Storing is on by
// default; with .F. only the control changes and the member keeps its value. It runs neither bSet
// nor the grids.
void formVarPut(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const std::string name = trimmed(a.text(1));
    if (a.logical(3, true)) xbase::assignMember(vm, self, name, a[2]);
    const Value control = xbase::readData(vm, self, "O" + name);
    // A value without a control is still stored above; just the display step is left out.
    if (control.isObject()) {
        xbase::sendQuietly(vm, control, "cText", std::vector<Value>{a[2]});
        xbase::sendQuietly(vm, control, "Refresh");
    }
    a.ret(a[2]);
}

// Returns the 1-based position of a name in aVars, or 0 when it is not there. Each call first
// reports, with the call stack, that the method is withdrawn, and then still answers.
void formGetPos(Args& a) {
    xbase::Vm& vm = a.vm();
    report(vm, "", std::string("Método GetPos(), Derogado"_w) + std::string(kCrLf) + stackText(vm));
    const Value& vars = member(a.self(), gSlots.aVars);
    const std::string name = upperTrim(a.text(1));
    if (vars.isArray()) {
        std::size_t n = 0;
        for (const Value& v : vars.array().items()) {
            // Counted before the row is examined, so rows that are not usable still take a
            // position and the result stays a true index into aVars.
            ++n;
            if (v.isArray() && v.array().size() >= 1 && v.array().at(1).isText() &&
                upperTrim(v.array().at(1).text()) == name)
                return a.ret(Value(static_cast<long long>(n)));
        }
    }
    a.ret(Value(0));
}

// A script run with the form (and the arguments): NewFilter, MOVETO ...
template <const char* Script>
void runWithForm(Args& a) {
    // The script receives the form as its first argument, followed by the method's own arguments
    // in their order.
    std::vector<Value> args{a.self()};
    for (int n = 1; n <= a.count(); ++n) args.push_back(a[n]);
    a.ret(common::runScriptHook(a.vm(), Script, args).value);
}
// Named arrays are needed because a string literal cannot be a template argument. Each name gives
// its own instance of runWithForm, which the class table can hold as a plain function pointer.
constexpr char kNewFilter[] = "BRWNEWFILTER";
constexpr char kMoveTo[] = "FRMMOVE";
constexpr char kInspect[] = "INSPECT";
constexpr char kViewDef[] = "VIEWDEF";
constexpr char kSetDefault[] = "FRMSETDEFAULT";

// Gathers all arguments, however many, into one entry of aBtnMnu and returns that entry.
void formBtnSetMnu(Args& a) {
    Value entry = Value(Array::make());
    for (int n = 1; n <= a.count(); ++n) entry.array().push(a[n]);
    Value menus = xbase::readData(a.vm(), a.self(), "aBtnMnu");
    // New sets the array, but the member starts as NIL. The push below reaches the member because
    // the Value stored in the form and the local one refer to the same array.
    if (!menus.isArray()) {
        menus = emptyArray();
        xbase::assignMember(a.vm(), a.self(), "aBtnMnu", menus);
    }
    menus.array().push(entry);
    a.ret(entry);
}

// Turns both scroll directions on together and the message bar off, and keeps the four sizes in
// the order they were passed.
void formSetScroll(Args& a) {
    const Value self = a.self();
    member(self, gSlots.lVScroll) = Value(true);
    member(self, gSlots.lHScroll) = Value(true);
    member(self, gSlots.lMsgBar) = Value(false);
    member(self, gSlots.aScrollSize) = Value(Array::of({a[1], a[2], a[3], a[4]}));
    a.ret(Value());
}

// ---- the hook runner ------------------------------------------------------------

// RunScript(name, u1, u2): a function of the form's script with the form.
void formRunScript(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    std::string name = upperTrim(a.text(1));
    // Accepts a name written as a call: "calc()" is "CALC()" after upperTrim, and its six
    // characters are cut to "CALC". A bare "()" is left alone, since cutting it would leave no
    // name.
    if (name.size() > 2 && name.ends_with("()")) name.resize(name.size() - 2);
    // Cleared before the function runs, so a value found in nOption afterwards comes from this run
    // or later.
    member(self, gSlots.nOption) = Value(0);
    // Publishes the form first, so that the script's global names refer to this form and not to
    // the one used last.
    vm.send(self, "Prepare");
    const Value script = scriptOf(vm, self);
    // Unlike runHook, this path does not compile the program again. A missing function is
    // reported, and the answer is still true, so a caller that reads the result as permission goes
    // on.
    if (!hasFunction(vm, script, name)) {
        report(vm, "", std::string("Función : "_w) + name + " No Existe ");
        return a.ret(Value(true));
    }
    common::ScriptBinding* e = engine(vm);
    // The function gets three arguments in every case: the form and the two values, even when the
    // caller gave fewer.
    std::vector<Value> args{self, a[2], a[3]};
    // The form's oDb is the server only while the function runs. The second call sets NIL and not
    // the server that was there before, so code after a RunScript cannot count on an earlier one.
    if (vm.registry().has("SETDBSERVER")) vm.call("SETDBSERVER", {xbase::readData(vm, self, "oDb")});
    auto run = e->runFunction(vm, script, name, args, member(self, gSlots.lMsgError).logical());
    if (vm.registry().has("SETDBSERVER")) vm.call("SETDBSERVER", {Value()});
    // Reported whatever lMsgError says; that member is only handed to the engine. Compare
    // formOnError, which drops the error text when it is off.
    if (!run.error.empty()) report(vm, programName(vm, script) + "FUNCTION " + name, run.error);
    a.ret(run.result);
}

// Gives runHook's answer: anything but a logical .F. or a missing function is true.
void formRunScr(Args& a) { a.ret(Value(runHook(a.vm(), a.self(), a[1]))); }

// Three outcomes: an empty hook lets the close go on with true, a hook whose function the script
// lacks answers false without a message, and otherwise the function's own result is returned.
void formOnClose(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const std::string hook = textOf(member(self, gSlots.cOnClose));
    if (trimmed(hook).empty()) return a.ret(Value(true));
    const Value script = scriptOf(vm, self);
    // The name is compared as stored, without removing a trailing "()", so cOnClose has to hold
    // the bare name even though RunScript would accept both.
    if (!hasFunction(vm, script, upperTrim(hook))) return a.ret(Value(false));
    a.ret(vm.send(self, "RunScript", {Value(hook)}));
}

// Returns the form itself, so that calls can be chained.
void formPrepare(Args& a) {
    xbase::Vm& vm = a.vm();
    publishForm(vm, a.self());
    a.ret(a.self());
}

// ---- methods of later parts of the form ----------------------------------------

// Methods the modes, the save and the field grids add to the class; a
// message of theirs reaching the handler of unknown messages while the
// script lacks the function too says that it is not available.
bool isLaterMethod(std::string_view upper) {
    // The comparison is exact, so a new name must be entered in upper case, as the messages arrive
    // here after upperTrim.
    static const std::vector<std::string_view> names = {
        "LOAD", "SAVE", "SETTABLE", "CREATEVARS", "CANCEL", "FIND", "CANCELFIND", "LIST", "RECCOUNT", "RUNPRINT",
        "PASTE", "SETDEFAULT", "DELRECORD", "SCROLLGET", "GETWHERE", "GETVALUE", "INCREMENTAL", "VALUNIQUE",
        "GETWHEREMAX", "REPEATGET", "UPDATEFROMTABLE", "LEVEL", "SETLEVEL", "CHKINTREF", "ISSAVEHEAD", "SETMEMO",
        "EDITMEMO", "APEDITMEMO", "SETBMP", "SETADJUNTOS", "LOCKTABLE", "UNLOCKTABLE"};
    return std::find(names.begin(), names.end(), upper) != names.end();
}

// A message the form does not define.
void formOnError(Args& a) {
    // A leading underscore means an assignment. Any other message is looked for as a function in
    // the form's script, then in that script compiled again, then in the running program. Argument
    // 1 is the message name and the sender's own arguments start at 2.
    xbase::Vm& vm = a.vm();
    const Value self = a.self();
    const std::string message = upperTrim(a.text(1));
    // "_CCITY" with the value "Rome" sets CCITY to "Rome". The length test keeps a lone "_" from
    // becoming an assignment to an empty name.
    if (message.size() > 1 && message.front() == '_') {
        Value value = a[2];
        xbase::assignMember(vm, self, std::string_view(message).substr(1), value);
        return a.ret(value);
    }
    // While lIsDef is set, unknown messages give NIL without a search or a report. The test comes
    // after the assignments, so those still work.
    if (member(self, gSlots.lIsDef).logical()) return a.ret(Value());
    publishForm(vm, self);
    Value script = scriptOf(vm, self);
    // The loaded program may be older than its source, so it is compiled again before the function
    // is taken for missing. A call whose function is found at once does not pay for this.
    if (!hasFunction(vm, script, message)) script = recompile(vm, self);
    if (!hasFunction(vm, script, message)) {
        script = recompile(vm, self);
        // The last resort is the program running now. It serves this one message and is not bound
        // to the form.
        if (common::ScriptBinding* e = engine(vm); e != nullptr && !hasFunction(vm, script, message)) {
            const Value current = e->currentProgram(vm);
            if (hasFunction(vm, current, message)) script = current;
        }
    }
    const std::string program = textOf(member(self, gSlots.cScript));
    // With no program at all, the cause decides the message: a name from the list above is
    // reported as not available, any other as a program that needs compiling, with the call stack.
    if (!script.isObject() && isLaterMethod(message)) {
        notAvailable(vm, message);
        return a.ret(Value());
    }
    if (!script.isObject()) {
        report(vm, "Funcion no existe: ",
               "REQUIERE COMPILAR " + program + std::string(kCrLf) + "Funcion " + message + std::string(kCrLf) +
                   stackText(vm));
        return a.ret(Value());
    }
    // Makes this form the current one before its function runs: public variables, oBody, script,
    // help topic and keys. It is called without asking the registry because registerRecordForm
    // adds it together with the class.
    vm.call("RESTOREEDIT", {member(self, gSlots.nNumEdit), self});
    // Here a script exists but does not have the function, which is a different report from the
    // one for a missing script.
    if (!hasFunction(vm, script, message)) {
        if (isLaterMethod(message)) {
            notAvailable(vm, message);
            return a.ret(Value());
        }
        report(vm, std::string("Programa no está en ejecución"_w) + program, message);
        return a.ret(Value());
    }
    // The form comes first, then the sender's arguments. raw() counts from 0, so argument n is
    // raw()[n - 1]: with a count of 3 the function gets the form, raw()[1] and raw()[2]. Arguments
    // after the twelfth are left out, which allows eleven of the sender's.
    std::vector<Value> args{self};
    for (int n = 2; n <= a.count() && n <= 12; ++n) args.push_back(a.raw()[static_cast<std::size_t>(n - 1)]);
    const bool showErrors = member(self, gSlots.lMsgError).logical();
    // The engine cannot be null here, because hasFunction has just answered true.
    auto run = engine(vm)->runFunction(vm, script, message, args, showErrors);
    // Published again because the function may have opened or published another form, and the
    // caller goes on with this one.
    publishForm(vm, self);
    // With lMsgError off the error text is dropped, and the sender just gets the result.
    if (!run.error.empty() && showErrors)
        report(vm, "Programa" + program + std::string(kCrLf) + "Function: " + message, run.error);
    a.ret(run.result);
}

// ---- linked forms ----------------------------------------------------------------

void formLinkEdit(Args& a) {
    // Anything that is not a form is ignored. A form linked twice is in the list twice; KillEdit
    // removes both.
    if (isForm(a[1])) member(a.self(), gSlots.aZxEdit).array().push(a[1]);
    a.ret(Value());
}

// Only unlinks the form and does not close it.
void formKillEdit(Args& a) {
    Value& linked = member(a.self(), gSlots.aZxEdit);
    if (!linked.isArray()) return a.ret(Value());
    // Without a form as argument the number is NIL, and the pass below then just clears out
    // entries that are no longer forms.
    const Value number = isForm(a[1]) ? member(a[1], gSlots.nNumEdit) : Value();
    auto& items = linked.array().items();
    // Edits the array in place. Forms are matched by nNumEdit; an entry without a number does not
    // match and stays.
    std::erase_if(items, [&](const Value& f) {
        return !isForm(f) || (number.isNumber() && member(f, gSlots.nNumEdit).isNumber() &&
                              member(f, gSlots.nNumEdit).num() == number.num());
    });
    a.ret(Value());
}

void formCloseAllEdit(Args& a) {
    xbase::Vm& vm = a.vm();
    Value& linked = member(a.self(), gSlots.aZxEdit);
    if (!linked.isArray()) return a.ret(Value());
    // The forms are copied and the member is emptied before anything is closed, since closing a
    // form can run code that links or unlinks forms, and changing the list during the loop would
    // invalidate it.
    const std::vector<Value> forms = linked.array().items();
    linked = emptyArray();
    for (const Value& f : forms)
        if (isForm(f) && member(f, gSlots.nNumEdit).isNumber() && !member(f, gSlots.lSalir).logical())
            closeForm(vm, f);
    a.ret(Value());
}

// ---- module functions -------------------------------------------------------------

// ISEDTIDRUN(cIdFrm, cVarName, @aForms)
void fnIsEdtIdRun(Args& a) {
    // Finds an open form by id and variable name and restores its window. The loop goes on after a
    // match because the third argument is to receive every open form.
    xbase::Vm& vm = a.vm();
    const RecordForms& forms = recordForms(vm);
    const std::string id = upperTrim(a.text(1));
    const std::string name = upperTrim(a.text(2));
    bool found = false;
    Value list = emptyArray();
    for (const Value& entry : forms.openList.array().items()) {
        if (!entry.isArray() || entry.array().size() < 3 || !isForm(entry.array().at(3))) continue;
        const Value& form = entry.array().at(3);
        // cIdFrm starts as an empty text, so an empty id matches forms that were given none,
        // provided the name fits too.
        const std::string formId = upperTrim(textOf(xbase::readData(vm, form, "cIdFrm")));
        const std::string varName = textOf(entry.array().at(2));
        list.array().push(Value(Array::of({Value(varName), Value(formId)})));
        // Both id and name must agree, and only the first such form is restored, even if a later
        // one matches as well.
        if (!found && upperTrim(varName) == name && formId == id) {
            found = true;
            // The window is preferred and the dialog is used when there is none. A form with
            // neither still counts as found.
            const Value wnd = member(form, gSlots.oWnd).isObject() ? member(form, gSlots.oWnd) : member(form, gSlots.oDlg);
            if (wnd.isObject()) xbase::sendQuietly(vm, wnd, "Restore");
        }
    }
    // The pairs {variable name, id} go back only if the caller passed the argument by reference.
    if (a.isRef(3)) a.setRef(3, list);
    a.ret(Value(found));
}

// A window object can outlast its window, so the test is a non-zero hWnd in either oDlg or oWnd.
// It asks the objects and not the system, and it needs a current VM.
bool hasLiveWindow(const Value& form) {
    const Value& dlg = member(form, gSlots.oDlg);
    const Value& wnd = member(form, gSlots.oWnd);
    auto live = [](const Value& w) {
        if (!w.isObject()) return false;
        const Value h = xbase::readData(*xbase::Vm::current(), w, "hWnd");
        return h.isNumber() && h.num() != 0;
    };
    return live(dlg) || live(wnd);
}

// CLEARZXEDIT: forms whose window is gone leave the list of all forms.
void fnClearZxEdit(Args& a) {
    // Returns how many forms were dropped. openList is not touched.
    xbase::Vm& vm = a.vm();
    RecordForms& forms = recordForms(vm);
    std::vector<Value> keep, gone;
    for (const Value& f : forms.allForms.array().items()) {
        if (!isForm(f)) continue;
        // Three cases: a form without any window object has not been shown yet and stays, one with
        // a live window stays, and one whose window objects have no handle goes. Entries that are
        // not forms disappear without being counted.
        const bool windowObject = member(f, gSlots.oDlg).isObject() || member(f, gSlots.oWnd).isObject();
        if (windowObject && !hasLiveWindow(f)) gone.push_back(f);
        else keep.push_back(f);
    }
    forms.allForms = Value(Array::of(keep));
    for (const Value& f : gone) {
        const std::string name = textOf(member(f, gSlots.cVarPublic));
        // The public variable may by now belong to another form of the same name, so it is not
        // released while a remaining form uses that name.
        const bool used = std::any_of(keep.begin(), keep.end(), [&](const Value& k) {
            return textOf(member(k, gSlots.cVarPublic)) == name;
        });
        if (!used && !name.empty()) {
            const Value current = variable(vm, name);
            // Compares the object itself and not just the name: if the program has since stored
            // something else in the variable, that value is kept.
            if (current.isObject() && &current.object() == &f.object()) vm.memvars().release(*vm.symbol(name));
        }
    }
    // Forms still waiting for their window get their public variables back. publishForm also sets
    // oForm, so after this loop oForm is the last such form, if there is one.
    for (const Value& f : keep)
        if (!member(f, gSlots.oDlg).isObject() && !member(f, gSlots.oWnd).isObject()) publishForm(vm, f);
    a.ret(Value(static_cast<long long>(gone.size())));
}

// CLOSEALLEDIT: every open form closed; the list emptied.
void fnCloseAllEdit(Args& a) {
    xbase::Vm& vm = a.vm();
    RecordForms& forms = recordForms(vm);
    // Works on a copy because closing a form can change openList while the loop runs.
    const std::vector<Value> open = forms.openList.array().items();
    for (const Value& entry : open) {
        if (!entry.isArray() || entry.array().size() < 3) continue;
        const Value form = entry.array().at(3);
        if (!isForm(form)) continue;
        // Replaces the form's own check before the close, so that the block found in bValid
        // answers true.
        member(form, gSlots.bValid) = alwaysTrue();
        closeForm(vm, form);
    }
    // Emptied as a whole, whatever single closes have removed already. allForms keeps its entries
    // until CLEARZXEDIT runs.
    forms.openList = emptyArray();
    a.ret(Value());
}

// RESTOREEDIT(nNumEdit, oForm)
void fnRestoreEdit(Args& a) {
    xbase::Vm& vm = a.vm();
    // Only the form is read; the number passed first has no effect. Something that is not a form
    // gives NIL and changes nothing.
    const Value form = a[2];
    if (!isForm(form)) return a.ret(Value());
    publishForm(vm, form);
    // A form without a body leaves the public oBody as it was.
    if (isForm(form) && member(form, gSlots.oBody).isObject()) setPublic(vm, "oBody", member(form, gSlots.oBody));
    makeScriptCurrent(vm, member(form, gSlots.oScript));
    kit::ZxSettings zx(vm);
    // Help opened from now on finds the topic and help file of this form.
    zx.set("cTopic", member(form, gSlots.cTopic));
    zx.set("cFileChm", member(form, gSlots.cFileChm));
    // F10 (and Esc) belong to the form's own windows: a key pressed in any
    // of its controls reaches the form, one pressed elsewhere does not.
    bindFormKeys(vm, form);
    a.ret(Value());
}

// DIALOG(title, file, variable name, parent)
void fnDialog(Args& a) {
    xbase::Vm& vm = a.vm();
    // The two true values ask New for a window at once and for a dialog. The fourth argument here,
    // the parent, is the sixth of New.
    const Value form = vm.send(vm.call("ZXEDIT"), "New", {a[1], a[2], a[3], Value(true), Value(true), a[4]});
    vm.send(form, "SetScript");
    const Value dlg = member(form, gSlots.oDlg);
    // The defaults apply only if New has left a dialog object and SETWNDDEFAULT is registered.
    if (dlg.isObject() && vm.registry().has("SETWNDDEFAULT")) vm.call("SETWNDDEFAULT", {dlg});
    a.ret(form);
}

// ZXDIALOGO(title, file, variable name)
void fnZxDialogo(Args& a) {
    // Creates the dialog but does not activate it. The form waits in oDlgRun for ZXDIALOGORUN, and
    // there is one such place: a second ZXDIALOGO before the run replaces the first form there.
    xbase::Vm& vm = a.vm();
    const Value title = a.isText(1) ? a[1] : Value("Dialogo");
    const Value name = a.isText(3) ? a[3] : Value("oFrm");
    const Value form = vm.send(vm.call("ZXEDIT"), "New", {title, a[2], name, Value(true), Value(true)});
    kit::ZxSettings(vm).set("oDlgRun", form);
    a.ret(form);
}

// ZXDIALOGORUN(init): activates oZx:oDlgRun.
void fnZxDialogoRun(Args& a) {
    // Returns NIL without doing anything when no form is waiting.
    xbase::Vm& vm = a.vm();
    const Value form = kit::ZxSettings(vm).get("oDlgRun");
    if (!isForm(form)) return a.ret(Value());
    Value init = a[1];
    if (init.isText()) {
        std::string text(init.text());
        // A text without a colon is taken as a message to the form: with the variable OFRM,
        // "Load()" becomes "OFRM:Load()" and is compiled as "{|| OFRM:Load()}". A colon anywhere,
        // also in ":=" or inside an argument, leaves the text as written. An init that is already
        // a block, or NIL, goes to Activate unchanged.
        if (text.find(':') == std::string::npos) text = textOf(member(form, gSlots.cVarPublic)) + ":" + text;
        init = vm.compileBlock("{|| " + text + "}");
    }
    a.ret(vm.send(form, "Activate", {init}));
}

}  // namespace

// ---- shared helpers ---------------------------------------------------------------

const FormSlots& formSlots() { return gSlots; }

// NIL and other types give an empty string, so callers cannot tell them from an empty text.
std::string textOf(const Value& v) { return v.isText() ? std::string(v.text()) : std::string(); }
// Drops the decimals, so 3.9 gives 3; anything that is not a number gives the caller's fallback.
int numberOf(const Value& v, int otherwise) { return v.isNumber() ? static_cast<int>(v.num()) : otherwise; }

// The form in which names are compared. It removes spaces and tabs at both ends, while trimmed
// removes only spaces.
std::string upperTrim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    std::string out(s);
    // Upper case by code page 1252, so accented letters are converted too. The cast to unsigned
    // char keeps bytes above 127 from becoming negative numbers.
    for (char& c : out) c = static_cast<char>(platform::cp1252Upper(static_cast<unsigned char>(c)));
    return out;
}

Value get(xbase::Vm& vm, const Value& self, std::string_view name) { return xbase::readData(vm, self, name); }
void put(xbase::Vm& vm, const Value& self, std::string_view name, const Value& v) {
    xbase::assignMember(vm, self, name, v);
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// Sending to a member that is still NIL gives NIL, so callers can use optional objects without
// testing them.
Value quiet(xbase::Vm& vm, const Value& object, std::string_view message, std::vector<Value> args) {
    if (!object.isObject()) return Value();
    return xbase::sendQuietly(vm, object, message, args);
}

// Both lists must hold arrays from the start, because the code above calls array() on them without
// a check.
RecordForms::RecordForms(xbase::Vm& vm) : openList(emptyArray()), allForms(emptyArray()), vm_(vm) {}
RecordForms::~RecordForms() = default;

// Compiles a text once and then returns the stored block. BLOQUECOD has the first chance, and the
// plain compiler follows if it is not registered or returns no block. The key is the exact text,
// so one more space makes a separate entry.
Value RecordForms::compiled(std::string_view text) {
    if (auto it = blocks_.find(text); it != blocks_.end()) return it->second;
    Value block;
    if (vm_.registry().has("BLOQUECOD")) block = vm_.call("BLOQUECOD", {Value(text)});
    if (!block.isBlock()) block = vm_.compileBlock("{|| " + std::string(text) + "}");
    blocks_.emplace(std::string(text), block);
    return block;
}

// The counter, the lists and the compiled blocks belong to the VM, so forms of one VM do not
// appear in another's lists.
RecordForms& recordForms(xbase::Vm& vm) { return vm.extension<RecordForms>(); }

// A ZXEDIT of any program (each VM has its class), or of a class derived from it.
bool isForm(const Value& v) {
    if (!v.isObject()) return false;
    for (const xbase::Class* c = &v.object().cls(); c != nullptr; c = c->parent())
        if (upperTrim(c->name()) == "ZXEDIT") return true;
    return false;
}

// Direct access to a slot, without assignMember. The form must be an object with the ZXEDIT
// layout, which is not tested here: use isForm first for a value from outside. The reference
// points into the object and lasts no longer than it does. The const_cast lets a const Value,
// which is only a handle, change its object.
Value& member(const Value& form, int slot) { return const_cast<xbase::Object&>(form.object()).slot(slot); }

void notAvailable(xbase::Vm& vm, std::string_view what) {
    common::showMensajeErr(vm, std::string(what) + " no disponible");
}

// A missing function is reported to the user and gives NIL. Since a function may also return NIL,
// ok tells the two apart.
Value callIfThere(xbase::Vm& vm, std::string_view function, std::initializer_list<Value> args, bool* ok) {
    const bool there = vm.registry().has(function);
    if (ok) *ok = there;
    if (!there) {
        notAvailable(vm, function);
        return Value();
    }
    return vm.call(function, args);
}

Value sendIfThere(xbase::Vm& vm, const Value& form, std::string_view message, std::initializer_list<Value> args,
                  bool* ok) {
    // Asks the class and not the object: a message without a method would otherwise end in
    // formOnError and be looked for in the script. A function that only the script defines
    // therefore counts as missing here.
    const bool there = form.isObject() && xbase::hasMethod(form.object().cls(), message);
    if (ok) *ok = there;
    if (!there) {
        notAvailable(vm, message);
        return Value();
    }
    return vm.send(form, message, args);
}

// The class function gives the bare object and New fills it; the result is whatever New returns.
Value newKit(xbase::Vm& vm, std::string_view cls, std::initializer_list<Value> args) {
    return vm.send(vm.call(cls), "New", args);
}

// NIL stands both for a variable that does not exist and for one that holds NIL.
Value variable(xbase::Vm& vm, std::string_view name) {
    xbase::Symbol* s = vm.findSymbol(upperTrim(name));
    if (s == nullptr || !vm.memvars().exists(*s)) return Value();
    return vm.memvars().get(*s);
}

void setPublic(xbase::Vm& vm, std::string_view name, const Value& v) { common::publico(vm, name, v); }

// Makes the form current in three places: its public variable, oForm in the settings, and
// common::mover. A form without a variable name gets only oForm. Values that are not forms are
// ignored, so callers may pass anything.
void publishForm(xbase::Vm& vm, const Value& form) {
    if (!isForm(form)) return;
    const std::string name = textOf(member(form, gSlots.cVarPublic));
    if (!name.empty()) setPublic(vm, name, form);
    kit::ZxSettings(vm).set("oForm", form);
    if (!name.empty()) common::mover(vm, form, Value(name));
}

void report(xbase::Vm& vm, std::string_view title, std::string_view text) {
    // The two outlets take their arguments in opposite order: the engine wants title and text, the
    // message box text and title.
    if (common::ScriptBinding* e = engine(vm)) return e->report(title, text);
    common::showMensajeErr(vm, text, title);
}

// Only answers a question and reports nothing. It compiles again only when the form has no script
// at all, not when the function is missing, so a no can come from a program older than its source.
bool scriptDefines(xbase::Vm& vm, const Value& form, std::string_view function) {
    const std::string name = upperTrim(function);
    if (!isForm(form) || name.empty()) return false;
    Value script = scriptOf(vm, form);
    if (!script.isObject()) script = recompile(vm, form);
    return hasFunction(vm, script, name);
}

bool runHook(xbase::Vm& vm, const Value& form, const Value& hook) {
    // The answer is true unless something speaks against it: a value that is no form, an empty
    // hook, a NIL hook and a result that is not logical all count as true. False comes from a hook
    // that says .F. or a function that cannot be found.
    if (!isForm(form)) return true;
    // The hook sees the form and its cursor as private variables.
    xbase::CallFrame frame(vm, "ZXEDIT:RUNSCR", true);
    // The privates belong to the frame opened above and end with it, so a nested hook on another
    // form does not overwrite these names for the outer one.
    vm.memvars().declarePrivate(*vm.symbol("OTABLE"), member(form, gSlots.oTable));
    vm.memvars().declarePrivate(*vm.symbol("OZXEDIT"), form);
    Value result;
    if (hook.isBlock()) {
        result = vm.eval(hook, {form});
    } else if (hook.isText() && !trimmed(hook.text()).empty()) {
        // The name is used as stored, without removing a trailing "()" as RunScript does.
        const std::string name = upperTrim(hook.text());
        Value script = scriptOf(vm, form);
        // Tries a fresh compilation before the function is reported as missing, as formOnError
        // does.
        if (!hasFunction(vm, script, name)) script = recompile(vm, form);
        makeScriptCurrent(vm, script);
        if (!script.isObject()) {
            report(vm, "", "FUNCTION " + name + " no existe en " + textOf(member(form, gSlots.cScript)));
            return false;
        }
        if (!hasFunction(vm, script, name)) {
            report(vm, "", "FUNCTION " + name + " no existe en " + programName(vm, script));
            return false;
        }
        // Set only after the function is known to exist, so the two failing returns above leave
        // SCRRUNFUNCTION untouched.
        common::valueList(vm).put("SCRRUNFUNCTION", Value(name));
        std::vector<Value> args{form};
        auto run = engine(vm)->runFunction(vm, script, name, args, member(form, gSlots.lMsgError).logical());
        // Consumed, as the script runner does: the next program runs its own first function.
        common::valueList(vm).put("SCRRUNFUNCTION", Value());
        // Reporting an error does not by itself make the answer false: that depends on the result
        // below.
        if (!run.error.empty()) report(vm, programName(vm, script) + " FUNCTION " + name, run.error);
        result = run.result;
    } else {
        return true;
    }
    return result.isLogical() ? result.logical() : true;
}

// Builds the class in the order data, methods, then the groups of the other parts, and adds the
// module functions. Members must be declared before any form is created, since the slot numbers
// come from here.
void registerRecordForm(xbase::Registry& reg) {
    xbase::ClassBuilder b = reg.defineClass("ZXEDIT");
    const std::vector<MemberInit> table = memberTable();
    for (const MemberInit& m : table) {
        // b.data writes the member's index here, and the next line copies it into the field named
        // by the table, which is what connects member() with the class.
        int index = -1;
        b.data(m.name, m.init, &index);
        if (m.slot != nullptr) gSlots.*(m.slot) = index;
    }
    b.method("New", &formNew)
        .method("NOTIFY", [](Args& a) { a.ret(Value()); })
        .method("COMMAND", [](Args& a) { a.ret(Value(true)); })
        .method("Add", &formAdd)
        .method("Del", [](Args& a) { a.ret(Value()); })
        .method("Get", &formGet)
        .method("Set", &formSet)
        .method("VarPut", &formVarPut)
        .method("GetPos", &formGetPos)
        .method("Release", [](Args& a) {
            // Replaces the array instead of emptying it, so a script that still holds the old one
            // keeps its contents.
            member(a.self(), gSlots.aVars) = emptyArray();
            a.ret(Value());
        })
        .method("NewFilter", &runWithForm<kNewFilter>)
        .method("MOVETO", &runWithForm<kMoveTo>)
        .method("Inspect", &runWithForm<kInspect>)
        .method("ViewDef", &runWithForm<kViewDef>)
        .method("SetDefValue", &runWithForm<kSetDefault>)
        .method("BtnSetMnu", &formBtnSetMnu)
        .method("SetScroll", &formSetScroll)
        .method("SetEdit", [](Args& a) { a.ret(Value(true)); })
        .method("Delete", [](Args& a) {
            // The hook is read at call time, so a script can change cDelete later. New sets it to
            // "DELETE"; before New it is NIL and the answer is true.
            a.ret(Value(runHook(a.vm(), a.self(), xbase::readData(a.vm(), a.self(), "cDelete"))));
        })
        .method("RunScript", &formRunScript)
        .method("RunScr", &formRunScr)
        .method("SetScript", &formSetScript)
        .method("ONCLOSE", &formOnClose)
        .method("Prepare", &formPrepare)
        .method("LinkEdit", &formLinkEdit)
        .method("KillEdit", &formKillEdit)
        .method("CloseAllEdit", &formCloseAllEdit)
        .onError(&formOnError);
    // Messages that these groups define no longer reach formOnError, so a script function of the
    // same name is not called for them.
    addWindowMethods(b);
    addBarMethods(b);
    addToolMethods(b);
    addProgressMethods(b);
    addModeMethods(b);
    addSaveMethods(b);

    // Hands out the list itself for reading its {number, name, form} entries. CLOSEALLEDIT puts a
    // new array in its place, so fetch it again after that.
    reg.add("GETAZXEDIT", [](Args& a) { a.ret(recordForms(a.vm()).openList); });
    reg.add("ISEDTIDRUN", &fnIsEdtIdRun);
    reg.add("CLEARZXEDIT", &fnClearZxEdit);
    reg.add("CLOSEALLEDIT", &fnCloseAllEdit);
    reg.add("RESTOREEDIT", &fnRestoreEdit);
    reg.add("DIALOG", &fnDialog);
    reg.add("ZXDIALOGO", &fnZxDialogo);
    reg.add("ZXDIALOGORUN", &fnZxDialogoRun);
    registerWindowFunctions(reg);
    registerBarFunctions(reg);
    registerToolFunctions(reg);
    registerProgressFunctions(reg);
    registerMemoFunctions(reg);
    registerMemoEditor(reg);
}

}  // namespace zx::forms
