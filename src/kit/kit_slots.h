// Where the kit classes keep their data members. C++ reads and writes an
// object's members by slot index; scripts see the same values by name.
//
// A class's slots follow its parent's, so a slot index holds for every
// subclass (the program's own classes and script classes derive from the
// kit's). Each table below lists the names in slot order; the class
// declarations check the order when they are registered.
#pragma once

#include <array>
#include <string_view>

namespace zx::kit::slot {

// TWindow, and through it every window and control.
namespace win {
enum : int {
    hWnd,         // the window's handle in the registry; 0 while it has no window
    oWnd,         // the parent (owner) window
    cCaption,     // title or caption
    nTop, nLeft, nBottom, nRight,  // pixels, in the parent's client area (screen for top-level windows)
    nStyle,       // Windows style bits
    nClrText, nClrPane,            // Windows colour numbers
    oFont, oBrush, oCursor, oIcon, oMenu, oPopup,
    Cargo,
    bInit, bValid, bWhen,
    bKeyDown, bKeyChar,
    bLClicked, bLButtonUp, bRClicked, bRButtonUp, bLDblClick, bMMoved,
    bGotFocus, bLostFocus, bPainted, bResized, bMoved, bDropFiles,
    OnKeyDown,
    aControls,    // the child controls, in creation (tab) order
    oCtlFocus,    // the control that had the focus last
    hCtlFocus,
    nLastKey,     // the last key a control of this window was asked about (1002: a click)
    nResult,
    lFocused, lVisible, lActive, lValidating,
    cToolTip, cMsg, nHelpId, hDrop, lDesign, nId,
    oBar,         // the button bar docked on the window
    oMsgBar,      // the message bar at its foot
    oVScroll, oHScroll,  // the window's own scroll bars (TScrollBar), when it has them
    oSysMenu,     // the items added to its system menu (a TMenu)
    bMouseWheel,  // {|nKeys, nDelta, nCol, nRow| ...}
    Count
};
inline constexpr std::array<std::string_view, Count> names = {
    "hWnd", "oWnd", "cCaption", "nTop", "nLeft", "nBottom", "nRight", "nStyle", "nClrText", "nClrPane",
    "oFont", "oBrush", "oCursor", "oIcon", "oMenu", "oPopup", "Cargo", "bInit", "bValid", "bWhen",
    "bKeyDown", "bKeyChar", "bLClicked", "bLButtonUp", "bRClicked", "bRButtonUp", "bLDblClick", "bMMoved",
    "bGotFocus", "bLostFocus", "bPainted", "bResized", "bMoved", "bDropFiles", "OnKeyDown", "aControls",
    "oCtlFocus", "hCtlFocus", "nLastKey", "nResult", "lFocused", "lVisible", "lActive", "lValidating",
    "cToolTip", "cMsg", "nHelpId", "hDrop", "lDesign", "nId", "oBar", "oMsgBar", "oVScroll", "oHScroll",
    "oSysMenu", "bMouseWheel"};
}  // namespace win

// TDialog.
namespace dlg {
enum : int {
    lModal = win::Count, lCentered, cResName, lHelpIcon,
    lClrPaneZx,  // the pane colour was given by the program (kept by the form designer)
    Count
};
inline constexpr std::array<std::string_view, int{Count} - int{win::Count}> names = {"lModal", "lCentered", "cResName",
                                                                          "lHelpIcon", "lClrPaneZx"};
}  // namespace dlg

// TControl, and through it every control.
namespace ctl {
enum : int {
    bChange = win::Count, bAction, lDrag, lUpdate, lCancel,
    oToolMsg,    // the message tool window ShowMsg shows under the control, until ended
    lClrPaneZx,  // the pane colour was given by the program (kept by the form designer)
    Count
};
inline constexpr std::array<std::string_view, int{Count} - int{win::Count}> names = {
    "bChange", "bAction", "lDrag", "lUpdate", "lCancel", "oToolMsg", "lClrPaneZx"};
}  // namespace ctl

// TSay.
namespace say {
enum : int { bGet = ctl::Count, cPicture, l3D, lWantClick, lBorder, nAlign, Count };
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {"bGet", "cPicture", "l3D", "lWantClick",
                                                                          "lBorder", "nAlign"};
}  // namespace say

// TGet.
namespace get {
enum : int {
    oGet = ctl::Count, bSetGet, cPicture, lReadOnly, lPassword, bPostKey, nPos, cVarName,
    lSpinner, bUp, bDown, bMin, bMax, nAlign,
    nClrDef,  // the field's own pane colour, kept while the focus colours show
    Count
};
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {
    "oGet", "bSetGet", "cPicture", "lReadOnly", "lPassword", "bPostKey", "nPos", "cVarName",
    "lSpinner", "bUp", "bDown", "bMin", "bMax", "nAlign", "nClrDef"};
}  // namespace get

// TBmpGet: an edit field with a lookup button (its action is bAction).
namespace bget {
enum : int { cResName = get::Count, cBmpFile, bBmpAction, oBmp, oBmpCursor, Count };
inline constexpr std::array<std::string_view, int{Count} - int{get::Count}> names = {"cResName", "cBmpFile", "bBmpAction",
                                                                          "oBmp", "oBmpCursor"};
}  // namespace bget

// TSayRef: a label that opens its reference when clicked.
namespace sref {
enum : int { cHRef = say::Count, lMailTo, Count };
inline constexpr std::array<std::string_view, int{Count} - int{say::Count}> names = {"cHRef", "lMailTo"};
}  // namespace sref

// TMultiGet.
namespace memo {
enum : int { bSetGet = ctl::Count, lReadOnly, cVarName, nPos, Count };
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {"bSetGet", "lReadOnly", "cVarName",
                                                                          "nPos"};
}  // namespace memo

// TButton.
namespace btn {
enum : int { lDefault = ctl::Count, lProcessing, Count };
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {"lDefault", "lProcessing"};
}  // namespace btn

// TBtnBmp.
namespace bbm {
enum : int {
    cBmpFile1 = ctl::Count, cBmpFile2, cResName1, cResName2, lAdjust, lBorder, lPressed,
    cBmpFile3, cResName3,  // the disabled look
    lBarBtn,               // a button of a button bar
    lGroup,                // a bar button that starts a group (a gap before it)
    Count
};
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {
    "cBmpFile1", "cBmpFile2", "cResName1", "cResName2", "lAdjust", "lBorder", "lPressed",
    "cBmpFile3", "cResName3", "lBarBtn",   "lGroup"};
}  // namespace bbm

// TCheckBox.
namespace chk {
enum : int { bSetGet = ctl::Count, cVarName, Count };
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {"bSetGet", "cVarName"};
}  // namespace chk

// TRadMenu.
namespace rad {
enum : int { bSetGet = ctl::Count, aItems, nOption, Count };
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {"bSetGet", "aItems", "nOption"};
}  // namespace rad

// TComboBox and TListBox share the list members.
namespace lst {
enum : int { bSetGet = ctl::Count, aItems, nAt, cVarName, lMulti, lSort, oGet, Count };
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {"bSetGet", "aItems", "nAt",  "cVarName",
                                                                          "lMulti",  "lSort",  "oGet"};
}  // namespace lst

// TComboBox: the second valid, run only when the list is left by Enter,
// Tab, Down or Up.
namespace cbx {
enum : int { bValidDos = lst::Count, Count };
inline constexpr std::array<std::string_view, int{Count} - int{lst::Count}> names = {"bValidDos"};
}  // namespace cbx

// TMeter.
namespace mtr {
enum : int { bSetGet = ctl::Count, nTotal, nClrBar, nClrBText, cPrompt, lPercentage, Count };
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {"bSetGet", "nTotal",  "nClrBar",
                                                                          "nClrBText", "cPrompt", "lPercentage"};
}  // namespace mtr

// TFolder.
namespace fld {
enum : int { aPrompts = ctl::Count, aDialogs, nOption, Count };
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {"aPrompts", "aDialogs", "nOption"};
}  // namespace fld

// TBitmap and TIcon.
namespace bmp {
enum : int { cResName = ctl::Count, cBmpFile, lStretch, lScroll, lTransparent, Count };
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {"cResName", "cBmpFile", "lStretch",
                                                                          "lScroll", "lTransparent"};
}  // namespace bmp

// TFont.
namespace font {
enum : int {
    cFaceName, nWidth, nHeight, lBold, lItalic, lUnderline, lStrikeOut, nEscapement, nOrientation, nWeight,
    nCharSet, hFont, nCount, Count
};
inline constexpr std::array<std::string_view, Count> names = {
    "cFaceName", "nWidth", "nHeight", "lBold", "lItalic", "lUnderline", "lStrikeOut", "nEscapement",
    "nOrientation", "nWeight", "nCharSet", "hFont", "nCount"};
}  // namespace font

// TBrush.
namespace brush {
enum : int { nRGBColor, cStyle, cBmpFile, cResName, hBrush, nCount, Count };
inline constexpr std::array<std::string_view, Count> names = {"nRGBColor", "cStyle", "cBmpFile",
                                                             "cResName",  "hBrush", "nCount"};
}  // namespace brush

// TCursor.
namespace cursor {
enum : int { cResName, hCursor, Count };
inline constexpr std::array<std::string_view, Count> names = {"cResName", "hCursor"};
}  // namespace cursor

// TMdiFrame: the main window of a multiple-document program.
namespace frm {
enum : int { oWndClient = win::Count, nMenuInfo, cWallpaper, lVScroll, lHScroll, Count };
inline constexpr std::array<std::string_view, int{Count} - int{win::Count}> names = {
    "oWndClient", "nMenuInfo", "cWallpaper", "lVScroll", "lHScroll"};
}  // namespace frm

// TMdiClient: the frame's client area, which holds the MDI children.
namespace mdc {
enum : int { aWnd = win::Count, Count };
inline constexpr std::array<std::string_view, int{Count} - int{win::Count}> names = {"aWnd"};
}  // namespace mdc

// TBar: a button bar.
namespace bar {
enum : int { nBtnWidth = ctl::Count, nBtnHeight, l3D, cMode, Count };
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {"nBtnWidth", "nBtnHeight",
                                                                                       "l3D", "cMode"};
}  // namespace bar

// TMsgBar: a message bar (a child window at the foot of its window).
namespace msg {
enum : int { cMsgDef = win::Count, lCentered, lInset, lClock, lDate, lKbd, aItem, oClock, oDate, oKeyNum, oKeyCaps,
             oKeyIns, Count };
inline constexpr std::array<std::string_view, int{Count} - int{win::Count}> names = {
    "cMsgDef", "lCentered", "lInset", "lClock", "lDate", "lKbd", "aItem", "oClock", "oDate", "oKeyNum",
    "oKeyCaps", "oKeyIns"};
}  // namespace msg

// TMsgItem: an item of a message bar.
namespace mitem {
enum : int { oMsgBar, cMsg, nWidth, bAction, cToolTip, nClrText, nClrPane, oFont, lActive, Cargo, Count };
inline constexpr std::array<std::string_view, Count> names = {"oMsgBar",  "cMsg",     "nWidth", "bAction", "cToolTip",
                                                             "nClrText", "nClrPane", "oFont",  "lActive", "Cargo"};
}  // namespace mitem

// TMenu: a menu bar, a pop-up or the items of a system menu.
namespace menu {
enum : int {
    aItems, oWnd, lPopup, lSysMenu, nHeight, l3D,
    nClrText, nClrPane, nClrSelText, nClrSelPane,                  // the bar
    nClrItemText, nClrItemPane, nClrItemSelText, nClrItemSelPane,  // the pop-ups
    nClrBoxText, Cargo, Count
};
inline constexpr std::array<std::string_view, Count> names = {
    "aItems",       "oWnd",         "lPopup",          "lSysMenu",        "nHeight",     "l3D",
    "nClrText",     "nClrPane",     "nClrSelText",     "nClrSelPane",     "nClrItemText", "nClrItemPane",
    "nClrItemSelText", "nClrItemSelPane", "nClrBoxText", "Cargo"};
}  // namespace menu

// TMenuItem: an item of a menu; oMenu is the pop-up it opens.
namespace mitm {
enum : int { cPrompt, cMsg, bAction, bWhen, lChecked, lActive, lSeparator, oMenu, nId, cBmpFile, cResName, nHelpId,
             Cargo, Count };
inline constexpr std::array<std::string_view, Count> names = {"cPrompt",  "cMsg",     "bAction",  "bWhen",   "lChecked",
                                                             "lActive",  "lSeparator", "oMenu", "nId",     "cBmpFile",
                                                             "cResName", "nHelpId",  "Cargo"};
}  // namespace mitm

// TScrollBar: a window's own scroll bar.
namespace sbar {
enum : int { oWnd, lVertical, nMin, nMax, nPgStep, bGoUp, bGoDown, bGoTop, bGoBottom, bPageUp, bPageDown, bPos,
             bTrack, Cargo, Count };
inline constexpr std::array<std::string_view, Count> names = {
    "oWnd", "lVertical", "nMin", "nMax", "nPgStep", "bGoUp", "bGoDown", "bGoTop", "bGoBottom", "bPageUp",
    "bPageDown", "bPos", "bTrack", "Cargo"};
}  // namespace sbar

// TScrWnd: scrolls a window's client area by its scroll bars and wheel.
namespace scr {
enum : int { oWnd, nVPos, nHPos, Cargo, Count };
inline constexpr std::array<std::string_view, Count> names = {"oWnd", "nVPos", "nHPos", "Cargo"};
}  // namespace scr

// TXBrowse: the data grid.
namespace brw {
enum : int {
    bGoTop = ctl::Count, bGoBottom, bSkip, bBof, bEof, bKeyNo, bKeyCount, bBookMark, bSeek, bPastEof,
    bClrHeader, bClrFooter, bClrStd, bClrSel, bClrSelFocus,
    nRowSel, nColSel, nArrayAt, nLen, nFreeze, nHeaderLines, nFooterLines, nDataLines, nMarqueeStyle,
    nRowDividerStyle, nColDividerStyle, lColDividerComplete, lHeader, lFooter, lHScroll, lVScroll,
    lRecordSelector, lFastEdit, lEditMode, nLastEditCol, cSeek, cAlias, aArrayData,
    aCols, oScript, lMsgError, oLbx, oToolTip, oTmr, aData, aFilter, aFilterIni, lSetFilter, bSelect,
    bPreSave, bPostSave, lDownAuto, aLine, Col1, Col2, Col3, Col4, Col5, Col6, Col7, Col8,
    nEditCol, nEditAt, nEditSel, nColSubTotal,
    nRowHeight,   // pixels of one data row (0: from the font and nDataLines)
    nColOffset,   // the first scrolled (not frozen) visible column shown, from 1
    lSortable,    // an array grid whose header clicks sort it
    nSortCol,     // the column (creation order) the rows are sorted by; 0 none
    lSortDesc,    // that sort is descending
    Count
};
inline constexpr std::array<std::string_view, int{Count} - int{ctl::Count}> names = {
    "bGoTop", "bGoBottom", "bSkip", "bBof", "bEof", "bKeyNo", "bKeyCount", "bBookMark", "bSeek", "bPastEof",
    "bClrHeader", "bClrFooter", "bClrStd", "bClrSel", "bClrSelFocus",
    "nRowSel", "nColSel", "nArrayAt", "nLen", "nFreeze", "nHeaderLines", "nFooterLines", "nDataLines",
    "nMarqueeStyle", "nRowDividerStyle", "nColDividerStyle", "lColDividerComplete", "lHeader", "lFooter",
    "lHScroll", "lVScroll", "lRecordSelector", "lFastEdit", "lEditMode", "nLastEditCol", "cSeek", "cAlias",
    "aArrayData", "aCols", "oScript", "lMsgError", "oLbx", "oToolTip", "oTmr", "aData", "aFilter", "aFilterIni",
    "lSetFilter", "bSelect", "bPreSave", "bPostSave", "lDownAuto", "aLine", "Col1", "Col2", "Col3", "Col4",
    "Col5", "Col6", "Col7", "Col8", "nEditCol", "nEditAt", "nEditSel", "nColSubTotal", "nRowHeight",
    "nColOffset", "lSortable", "nSortCol", "lSortDesc"};
}  // namespace brw

// TXBrwColumn: a column of the data grid.
namespace col {
enum : int {
    oBrw, cHeader, cFooter, cToolTip, bStrData, bBmpData, aBitmaps, bEditValue, bEditValid, bOnPostEdit,
    bEditBlock, bInitGet, bPostGet, bWhenGetValue, nKey, bKeyAction, aEditListTxt, aEditListBound,
    cEditPicture, cType, nLen, cField, cFunction, cValid, cWhen, cAction, cTotal, cSayPicture, cOrder,
    nColArray, nPos, nCreationOrder, nWidth, nWidthL, oEditGet, oEditLbx, oBtnList, oBtnElip, oFontGet,
    lBmpGet, lSelectAll, lEraseBox, lEditBorder, lWidth, lButton, lOnPostEdit, lColor, lAutoList, lCustom,
    lAvg, lTotal, lHide, Cargo, oFrm,
    nEditType,       // 0 not editable, 1 get, 2 list, 3 lookup block, 4 get + list, 5 get + lookup
    nDataStrAlign,   // 0 left, 1 right, 2 centre (AL_LEFT, AL_RIGHT, AL_CENTER)
    nHeadStrAlign, nFootStrAlign,
    bClrStd,         // {text, pane} of this column's cells (the grid's when nil)
    bClrEdit,        // {text, pane} of the editor
    bClrHeader, bClrFooter,  // {text, pane} of this column's header and footer
    bFooter,         // the footer's value, when a block
    bLClickHeader,   // a click on the header: {|nRow, nCol, nFlags, oCol|}
    nRefusals,       // the editor's valid refusals since the last key typed in it
    oDataFont,       // the font of this column's cells (the grid's when nil)
    Count
};
inline constexpr std::array<std::string_view, Count> names = {
    "oBrw", "cHeader", "cFooter", "cToolTip", "bStrData", "bBmpData", "aBitmaps", "bEditValue", "bEditValid",
    "bOnPostEdit", "bEditBlock", "bInitGet", "bPostGet", "bWhenGetValue", "nKey", "bKeyAction", "aEditListTxt",
    "aEditListBound", "cEditPicture", "cType", "nLen", "cField", "cFunction", "cValid", "cWhen", "cAction",
    "cTotal", "cSayPicture", "cOrder", "nColArray", "nPos", "nCreationOrder", "nWidth", "nWidthL", "oEditGet",
    "oEditLbx", "oBtnList", "oBtnElip", "oFontGet", "lBmpGet", "lSelectAll", "lEraseBox", "lEditBorder",
    "lWidth", "lButton", "lOnPostEdit", "lColor", "lAutoList", "lCustom", "lAvg", "lTotal", "lHide", "Cargo",
    "oFrm", "nEditType", "nDataStrAlign", "nHeadStrAlign", "nFootStrAlign", "bClrStd", "bClrEdit", "bClrHeader", "bClrFooter", "bFooter",
    "bLClickHeader", "nRefusals", "oDataFont"};
}  // namespace col

// TTimer.
namespace timer {
enum : int { nInterval, bAction, lActive, oWnd, Cargo, nId, lRunning, Count };
inline constexpr std::array<std::string_view, Count> names = {"nInterval", "bAction", "lActive", "oWnd",
                                                             "Cargo",     "nId",     "lRunning"};
}  // namespace timer

}  // namespace zx::kit::slot
