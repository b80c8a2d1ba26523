// Where the report classes keep their members. C++ reads and writes them by
// slot index; scripts (and the hooks a report runs) see the same values by
// name. Each list is in slot order; the class declarations check it.
#pragma once

#include <array>
#include <string_view>

// Used as X in a slot list, this makes each entry an enumerator followed by a comma, so a slot's
// index is its place in the list: in rpt, oDevice is 0 and oTitle is 1. Putting a name in the
// middle renumbers every slot after it.
#define ZX_SLOT_ENUM(name) name,
// Stringizes the entry, so the script name has the same spelling and case as the C++ enumerator.
#define ZX_SLOT_NAME(name) #name,

namespace zx::output::slot {

// TReport. pEngine holds the running report's device fonts, pens and the
// guards of its hooks.
#define ZX_TREPORT_SLOTS(X)                                                                                     \
    X(oDevice) X(oTitle) X(oHeader) X(oFooter) X(oRptWnd) X(oShdBrush) X(oPenHorz)                             \
    X(aGroups) X(aColumns) X(aFont) X(aCols) X(aText) X(aData) X(aPen) X(aDataHeight) X(aClrText)             \
    X(bFor) X(bWhile) X(bInit) X(bEnd) X(bStartLine) X(bEndLine) X(bStartPage) X(bEndPage) X(bStartGroup)    \
    X(bEndGroup) X(bSkip) X(bStdFont) X(bPreview) X(bChange) X(bPostEnd) X(bPostPage) X(bPostGroup)           \
    X(bStartRecord)                                                                                           \
    X(cRptFile) X(cResName) X(cFile) X(cName) X(cPageTotal) X(cGrandTotal) X(cCharPattern)                    \
    X(nWidth) X(nHeight) X(nMargin) X(nRow) X(nPage) X(nMaxTitle) X(nMaxData) X(nSeparator) X(nLeftMargin)    \
    X(nRightMargin) X(nTopMargin) X(nDnMargin) X(nTitleRow) X(nBottomRow) X(nStdLineHeight) X(nRptWidth)      \
    X(nLogPixX) X(nLogPixY) X(nFirstdrow) X(nLastdrow) X(nTitleHeight) X(nCounter) X(nTotalLine)              \
    X(nGroupLine) X(nTitleUpLine) X(nTitleDnLine) X(nClrShadow) X(nDataLine)                                  \
    X(hOldRes)                                                                                                \
    X(lSummary) X(lTotal) X(lFinish) X(lStable) X(lGroup) X(lPrinter) X(lScreen) X(lFirstRow) X(lCreated)     \
    X(lBreak) X(lShadow) X(lGrid) X(lJoin) X(lSeparator) X(lAutoLand) X(lIsNarrow) X(lBoxOnTotal)             \
    X(lNoCancel) X(lPageTotal)                                                                                \
    X(Cargo) X(cSep) X(cChar) X(lBrowse) X(pEngine)

namespace rpt {
// Count comes after the last entry and so equals the number of slots. The enum is unscoped, so
// rpt::nRow converts to int without a cast; the namespace around it is needed because the lists
// share names such as nWidth and Cargo.
enum : int { ZX_TREPORT_SLOTS(ZX_SLOT_ENUM) Count };
// Sized by Count and expanded from the same list, so names[i] is the script name of slot i.
inline constexpr std::array<std::string_view, Count> names = {ZX_TREPORT_SLOTS(ZX_SLOT_NAME)};
}  // namespace rpt

// Names shared with the report list have their own index here: aData is 1 in col but 12 in rpt, so
// an index must come from the namespace of the object it is used on.
#define ZX_TRCOLUMN_SLOTS(X)                                                                                    \
    X(oReport) X(aData) X(aTitle) X(aPicture) X(bDataFont) X(bTitleFont) X(bTotalFont) X(bTotalExpr) X(bColor) \
    X(cTotalPict) X(nWidth) X(nDataHeight) X(nTitleHeight) X(nTotal) X(nCol) X(nSize) X(nPad) X(nPen)         \
    X(nOrder) X(nCalCol) X(nCurLine) X(lTotal) X(lShadow) X(lGrid) X(lTotalExpr) X(lUnderline) X(lDobleUnd)   \
    X(lTextUnd) X(lSeparator) X(Cargo)

namespace col {
enum : int { ZX_TRCOLUMN_SLOTS(ZX_SLOT_ENUM) Count };
inline constexpr std::array<std::string_view, Count> names = {ZX_TRCOLUMN_SLOTS(ZX_SLOT_NAME)};
}  // namespace col

// Each line of a list but the last must end in a backslash. A // comment inside the list would
// take in the lines joined after it, so notes on single slots belong above the macro.
#define ZX_TRGROUP_SLOTS(X)                                                                                     \
    X(oReport) X(aTotal) X(bGroup) X(bHeader) X(bFooter) X(bHeadFont) X(bFootFont) X(cValue) X(cOldValue)      \
    X(nCounter) X(nHeaderHeight) X(nFooterHeight) X(nOrder) X(lEject) X(lNeedStart) X(lHeader) X(lFooter)      \
    X(Cargo)

namespace grp {
enum : int { ZX_TRGROUP_SLOTS(ZX_SLOT_ENUM) Count };
inline constexpr std::array<std::string_view, Count> names = {ZX_TRGROUP_SLOTS(ZX_SLOT_NAME)};
}  // namespace grp

// Slot 0 is oReport here, as it is in the column and group lists.
#define ZX_TRLINE_SLOTS(X) \
    X(oReport) X(aLine) X(aFont) X(aRow) X(aWidth) X(aPad) X(nCol) X(nHeight) X(nWidth) X(Cargo)

namespace line {
enum : int { ZX_TRLINE_SLOTS(ZX_SLOT_ENUM) Count };
inline constexpr std::array<std::string_view, Count> names = {ZX_TRLINE_SLOTS(ZX_SLOT_NAME)};
}  // namespace line

// TRFile: the text page device object.
#define ZX_TRFILE_SLOTS(X) \
    X(hDC) X(aRows) X(cDocument) X(cPrnComp) X(nHeight) X(nWidth) X(lPrint) X(nHorzRes) X(nVertRes) \
    X(nLogPixelX) X(nLogPixelY) X(lMeta) X(hDCOut) X(pDevice)

namespace trf {
// pDevice is the last entry, at index 13, so Count is 14.
enum : int { ZX_TRFILE_SLOTS(ZX_SLOT_ENUM) Count };
inline constexpr std::array<std::string_view, Count> names = {ZX_TRFILE_SLOTS(ZX_SLOT_NAME)};
}  // namespace trf

}  // namespace zx::output::slot
