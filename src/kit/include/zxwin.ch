/*
   zxwin.ch - the window-kit commands of Zentrix scripts.

   #include "zxwin.ch" gives a script the usual command syntax for windows,
   dialogs, controls, fonts, brushes and timers. Each command becomes a call
   of a kit class's constructor (TDialog():New(...), TGet():New(...) ...)
   or of one of its methods; the arguments keep the constructors' order.

   Rows and columns of controls are text units unless PIXEL is given; SIZE
   is always in pixels. A control without OF goes into the default window
   (the dialog or window created last). Windows with a frame of their own
   (DEFINE WINDOW, MDI, MDICHILD) carry a menu, a button bar and a message
   bar; controls placed OF a button bar stand on the bar.
*/

#ifndef _ZXWIN_CH
#define _ZXWIN_CH

/* ---- Constants ---------------------------------------------------------- */

#define IDOK                1
#define IDCANCEL            2

#define VK_BACK             8
#define VK_TAB              9
#define VK_RETURN          13
#define VK_SHIFT           16
#define VK_CONTROL         17
#define VK_ESCAPE          27
#define VK_SPACE           32
#define VK_PRIOR           33
#define VK_NEXT            34
#define VK_END             35
#define VK_HOME            36
#define VK_LEFT            37
#define VK_UP              38
#define VK_RIGHT           39
#define VK_DOWN            40
#define VK_INSERT          45
#define VK_DELETE          46
#define VK_F1             112
#define VK_F2             113
#define VK_F3             114
#define VK_F4             115
#define VK_F5             116
#define VK_F6             117
#define VK_F7             118
#define VK_F8             119
#define VK_F9             120
#define VK_F10            121
#define VK_F11            122
#define VK_F12            123

#define CLR_BLACK           0
#define CLR_BLUE      8388608
#define CLR_GREEN       32768
#define CLR_CYAN      8421376
#define CLR_RED           128
#define CLR_MAGENTA   8388736
#define CLR_BROWN       32896
#define CLR_HGRAY    12632256
#define CLR_LIGHTGRAY CLR_HGRAY
#define CLR_GRAY      8421504
#define CLR_HBLUE    16711680
#define CLR_HGREEN      65280
#define CLR_HCYAN    16776960
#define CLR_HRED          255
#define CLR_HMAGENTA 16711935
#define CLR_YELLOW      65535
#define CLR_WHITE    16777215

#define WS_CHILD       1073741824
#define WS_VISIBLE      268435456
#define WS_CAPTION       12582912
#define WS_BORDER         8388608
#define WS_SYSMENU         524288
#define WS_THICKFRAME      262144
#define WS_POPUP       2147483648
#define DS_MODALFRAME         128
#define DS_SYSMODAL             2

/* A code block that reads a variable, or assigns it when given a value. */
#xtranslate bSETGET(<uVar>) => { | u | IIF( u == NIL, <uVar>, <uVar> := u ) }

#command KEYBOARD <cText> => __Keyboard( <cText> )

/* ---- Fonts, brushes, cursors, icons, timers --------------------------------- */

#xcommand DEFINE FONT <oFont> ;
             [ NAME <cName> ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ <from: FROM USER> ] ;
             [ <bold: BOLD> ] ;
             [ <italic: ITALIC> ] ;
             [ <underline: UNDERLINE> ] ;
             [ <strike: STRIKEOUT> ] ;
             [ WEIGHT <nWeight> ] ;
             [ NESCAPEMENT <nEsc> ] ;
             [ CHARSET <nCharSet> ] ;
       => <oFont> := TFont():New( <cName>, <nWidth>, <nHeight>, <.from.>, <.bold.>, <nEsc>, , <nWeight>, ;
                                  <.italic.>, <.underline.>, <.strike.>, <nCharSet> )

#xcommand DEFINE BRUSH [ <oBrush> ] ;
             [ STYLE <cStyle> ] ;
             [ COLOR <nRGBColor> ] ;
             [ <file: FILE, FILENAME, DISK> <cBmpFile> ] ;
             [ <res: RESOURCE, NAME, RESNAME> <cBmpRes> ] ;
       => [ <oBrush> := ] TBrush():New( [ Upper( <(cStyle)> ) ], <nRGBColor>, <cBmpFile>, <cBmpRes> )

#xcommand DEFINE CURSOR <oCursor> ;
             [ <res: RESOURCE, NAME, RESNAME> <cResName> ] ;
             [ <predef: ARROW, ICON, SIZENS, SIZEWE, SIZENWSE, SIZENESW, IBEAM, CROSS, SIZE, UPARROW, WAIT, HAND> ] ;
       => <oCursor> := TCursor():New( <cResName>, [ Upper( <(predef)> ) ] )

#xcommand DEFINE ICON <oIcon> ;
             [ <res: NAME, RESOURCE, RESNAME> <cResName> ] ;
             [ <file: FILE, FILENAME, DISK> <cIcoFile> ] ;
       => <oIcon> := TIcon():New( , , <cResName>, <cIcoFile> )

#xcommand DEFINE TIMER [ <oTimer> ] ;
             [ INTERVAL <nInterval> ] ;
             [ ACTION <uAction,...> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
       => [ <oTimer> := ] TTimer():New( <nInterval>, [\{|| <uAction> \}], <oWnd> )

#xcommand ACTIVATE TIMER <oTimer> => <oTimer>:Activate()

/* ---- Dialogs and windows -------------------------------------------------- */

#xcommand DEFINE DIALOG <oDlg> ;
             [ <resource: NAME, RESNAME, RESOURCE> <cResName> ] ;
             [ TITLE <cTitle> ] ;
             [ FROM <nTop>, <nLeft> TO <nBottom>, <nRight> ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ <lPixel: PIXEL> ] ;
             [ STYLE <nStyle> ] ;
             [ <color: COLOR, COLORS> <nClrText> [, <nClrBack> ] ] ;
             [ BRUSH <oBrush> ] ;
             [ <of: WINDOW, DIALOG, OF> <oWnd> ] ;
             [ ICON <oIco> ] ;
             [ FONT <oFont> ] ;
             [ <help: HELP, HELPID> <nHelpId> ] ;
       => <oDlg> := TDialog():New( <nTop>, <nLeft>, <nBottom>, <nRight>, <cTitle>, <cResName>, , .F., ;
                                   <nStyle>, <nClrText>, <nClrBack>, <oBrush>, <oWnd>, <.lPixel.>, ;
                                   <oIco>, <oFont>, <nHelpId>, <nWidth>, <nHeight> )

#xcommand ACTIVATE DIALOG <oDlg> ;
             [ <center: CENTER, CENTERED> ] ;
             [ <NonModal: NOWAIT, NOMODAL> ] ;
             [ WHEN <uWhen> ] ;
             [ VALID <uValid> ] ;
             [ ON [ LEFT ] CLICK <uClick> ] ;
             [ ON INIT <uInit> ] ;
             [ ON MOVE <uMoved> ] ;
             [ ON PAINT <uPaint> ] ;
             [ ON RIGHT CLICK <uRClicked> ] ;
             [ ON RESIZE <uResize> ] ;
       => <oDlg>:Activate( [ \{|nRow, nCol, nFlags| <uClick> \} ], [ \{|nRow, nCol| <uMoved> \} ], ;
                           [ \{|| <uPaint> \} ], <.center.>, [ \{|Self| <uValid> \} ], !<.NonModal.>, ;
                           [ \{|Self| <uInit> \} ], [ \{|nRow, nCol, nFlags| <uRClicked> \} ], ;
                           [ \{|Self| <uWhen> \} ], [ \{|nSizeType, nWidth, nHeight| <uResize> \} ] )

#xcommand DEFINE WINDOW <oWnd> ;
             [ FROM <nTop>, <nLeft> TO <nBottom>, <nRight> ] ;
             [ <lPixel: PIXEL> ] ;
             [ TITLE <cTitle> ] ;
             [ STYLE <nStyle> ] ;
             [ MENU <oMenu> ] ;
             [ BRUSH <oBrush> ] ;
             [ ICON <oIcon> ] ;
             [ <of: OF, WINDOW> <oParent> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ CURSOR <oCursor> ] ;
       => <oWnd> := TWindow():New( <nTop>, <nLeft>, <nBottom>, <nRight>, <cTitle>, <nStyle>, <oMenu>, ;
                                   <oBrush>, <oIcon>, <oParent>, , , <nClrFore>, <nClrBack>, <oCursor>, ;
                                   , , , , , <.lPixel.> )

#xcommand ACTIVATE WINDOW <oWnd> ;
             [ <show: ICONIZED, NORMAL, MAXIMIZED> ] ;
             [ ON [ LEFT ] CLICK <uLClick> ] ;
             [ ON RIGHT CLICK <uRClick> ] ;
             [ ON MOVE <uMove> ] ;
             [ ON RESIZE <uResize> ] ;
             [ ON PAINT <uPaint> ] ;
             [ ON KEYDOWN <uKeyDown> ] ;
             [ ON INIT <uInit> ] ;
             [ VALID <uValid> ] ;
             [ ON DROPFILES <uDropFiles> ] ;
       => <oWnd>:Activate( [ Upper( <(show)> ) ], [ \{|nRow, nCol, nFlags| <uLClick> \} ], ;
                           [ \{|nRow, nCol, nFlags| <uRClick> \} ], [ \{|nRow, nCol| <uMove> \} ], ;
                           [ \{|nSizeType, nWidth, nHeight| <uResize> \} ], [ \{|| <uPaint> \} ], ;
                           [ \{|nKey, nFlags| <uKeyDown> \} ], [ \{|Self| <uInit> \} ], , , , , , , , , ;
                           [ \{|Self| <uValid> \} ], [ \{|nRow, nCol, aFiles| <uDropFiles> \} ] )

/* ---- Labels and edit fields ------------------------------------------------ */

#xcommand @ <nRow>, <nCol> SAY [ <oSay> <label: PROMPT, VAR> ] <cText> ;
             [ PICTURE <cPict> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ FONT <oFont> ] ;
             [ <lCenter: CENTERED, CENTER> ] ;
             [ <lRight: RIGHT> ] ;
             [ <lBorder: BORDER> ] ;
             [ <lPixel: PIXEL, PIXELS> ] ;
             [ <color: COLOR, COLORS> <nClrText> [, <nClrBack> ] ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ <design: DESIGN> ] ;
             [ <update: UPDATE> ] ;
             [ <lShaded: SHADED, SHADOW> ] ;
             [ <lBox: BOX> ] ;
             [ <lRaised: RAISED> ] ;
       => [ <oSay> := ] TSay():New( <nRow>, <nCol>, <{cText}>, [ <oWnd> ], [ <cPict> ], <oFont>, ;
                                    <.lCenter.>, <.lRight.>, <.lBorder.>, <.lPixel.>, <nClrText>, <nClrBack>, ;
                                    <nWidth>, <nHeight>, <.design.>, <.update.>, <.lShaded.>, <.lBox.>, <.lRaised.> )

#xcommand @ <nRow>, <nCol> GET [ <oGet> VAR ] <uVar> ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ PICTURE <cPict> ] ;
             [ VALID <ValidFunc> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ FONT <oFont> ] ;
             [ <design: DESIGN> ] ;
             [ CURSOR <oCursor> ] ;
             [ <pixel: PIXEL> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
             [ <lCenter: CENTER, CENTERED> ] ;
             [ <lRight: RIGHT> ] ;
             [ ON CHANGE <uChange> ] ;
             [ <readonly: READONLY, NO MODIFY> ] ;
             [ <pass: PASSWORD> ] ;
             [ <lNoBorder: NO BORDER, NOBORDER> ] ;
             [ <help: HELPID, HELP ID> <nHelpId> ] ;
       => [ <oGet> := ] TGet():New( <nRow>, <nCol>, bSETGET(<uVar>), [ <oWnd> ], <nWidth>, <nHeight>, ;
                                    <cPict>, <{ValidFunc}>, <nClrFore>, <nClrBack>, <oFont>, <.design.>, ;
                                    <oCursor>, <.pixel.>, <cMsg>, <.update.>, <{uWhen}>, <.lCenter.>, <.lRight.>, ;
                                    [ \{|nKey, nFlags, Self| <uChange> \} ], <.readonly.>, <.pass.>, <.lNoBorder.>, ;
                                    <nHelpId>, , , , , , <(uVar)> )

#xcommand @ <nRow>, <nCol> GET [ <oGet> VAR ] <uVar> <memo: MEMO, TEXT, MULTILINE> ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ FONT <oFont> ] ;
             [ <hscroll: HSCROLL> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ <pixel: PIXEL> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
             [ <lCenter: CENTER, CENTERED> ] ;
             [ <lRight: RIGHT> ] ;
             [ <readonly: READONLY, NO MODIFY> ] ;
             [ VALID <uValid> ] ;
             [ ON CHANGE <uChange> ] ;
             [ <design: DESIGN> ] ;
             [ <lNoBorder: NO BORDER, NOBORDER> ] ;
             [ <lNoVScroll: NO VSCROLL> ] ;
       => [ <oGet> := ] TMultiGet():New( <nRow>, <nCol>, bSETGET(<uVar>), [ <oWnd> ], <nWidth>, <nHeight>, ;
                                         <oFont>, <.hscroll.>, <nClrFore>, <nClrBack>, , <.pixel.>, <cMsg>, ;
                                         <.update.>, <{uWhen}>, <.lCenter.>, <.lRight.>, <.readonly.>, ;
                                         <{uValid}>, [ \{|nKey, nFlags, Self| <uChange> \} ], <.design.>, ;
                                         <.lNoBorder.>, <.lNoVScroll.>, <(uVar)> )

/* ---- Buttons ---------------------------------------------------------------- */

#xcommand @ <nRow>, <nCol> BUTTON [ <oBtn> PROMPT ] <cCaption> ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ ACTION <uAction,...> ] ;
             [ <default: DEFAULT> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <help: HELP, HELPID, HELP ID> <nHelpId> ] ;
             [ FONT <oFont> ] ;
             [ <pixel: PIXEL> ] ;
             [ <design: DESIGN> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
             [ VALID <uValid> ] ;
             [ <lCancel: CANCEL> ] ;
       => [ <oBtn> := ] TButton():New( <nRow>, <nCol>, <cCaption>, [ <oWnd> ], [ \{|| <uAction> \} ], ;
                                       <nWidth>, <nHeight>, <nHelpId>, <oFont>, <.default.>, <.pixel.>, ;
                                       <.design.>, <cMsg>, <.update.>, <{uWhen}>, <{uValid}>, <.lCancel.> )

#xcommand @ <nRow>, <nCol> BTNBMP [ <oBtn> ] ;
             [ <res: RESOURCE, RESNAME, NAME> <cRes1> [, <cRes2> ] ] ;
             [ <file: FILE, FILENAME, DISK> <cBmpFile1> [, <cBmpFile2> ] ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ ACTION <uAction,...> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ MESSAGE <cMsg> ] ;
             [ WHEN <uWhen> ] ;
             [ <adjust: ADJUST> ] ;
             [ <update: UPDATE> ] ;
             [ PROMPT <cPrompt> ] ;
             [ FONT <oFont> ] ;
             [ <lNoBorder: NOBORDER> ] ;
       => [ <oBtn> := ] TBtnBmp():New( <nRow>, <nCol>, <nWidth>, <nHeight>, <cRes1>, <cRes2>, <cBmpFile1>, ;
                                       <cBmpFile2>, [ \{|| <uAction> \} ], [ <oWnd> ], <cMsg>, <{uWhen}>, ;
                                       <.adjust.>, <.update.>, <cPrompt>, <oFont>, , , !<.lNoBorder.> )

/* ---- Choices ---------------------------------------------------------------- */

#xcommand @ <nRow>, <nCol> CHECKBOX [ <oCbx> VAR ] <lVar> ;
             [ PROMPT <cCaption> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ <help: HELPID, HELP ID> <nHelpId> ] ;
             [ FONT <oFont> ] ;
             [ <change: ON CLICK, ON CHANGE> <uClick> ] ;
             [ VALID <ValidFunc> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ <design: DESIGN> ] ;
             [ <pixel: PIXEL> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <WhenFunc> ] ;
       => [ <oCbx> := ] TCheckBox():New( <nRow>, <nCol>, <cCaption>, bSETGET(<lVar>), [ <oWnd> ], ;
                                         <nWidth>, <nHeight>, <nHelpId>, [ \{|lValue, Self| <uClick> \} ], ;
                                         <oFont>, <{ValidFunc}>, <nClrFore>, <nClrBack>, <.design.>, <.pixel.>, ;
                                         <cMsg>, <.update.>, <{WhenFunc}>, <(lVar)> )

#xcommand @ <nRow>, <nCol> RADIO [ <oRadMenu> VAR ] <nVar> ;
             [ <prm: PROMPT, ITEMS> <cItems,...> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <help: HELPID, HELP ID> <nHelpId,...> ] ;
             [ <change: ON CLICK, ON CHANGE> <uChange> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ VALID <uValid> ] ;
             [ <design: DESIGN> ] ;
             [ <lPixel: PIXEL> ] ;
       => [ <oRadMenu> := ] TRadMenu():New( <nRow>, <nCol>, \{<cItems>\}, bSETGET(<nVar>), [ <oWnd> ], ;
                                            [ \{<nHelpId>\} ], <nClrFore>, <nClrBack>, <cMsg>, <.update.>, ;
                                            [ \{|nOption, Self| <uChange> \} ], <nWidth>, <nHeight>, <{uValid}>, ;
                                            <.design.>, , <.lPixel.>, <{uWhen}> )

#xcommand @ <nRow>, <nCol> COMBOBOX [ <oCbx> VAR ] <cVar> ;
             [ <items: ITEMS, PROMPTS> <aItems> ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <help: HELPID, HELP ID> <nHelpId> ] ;
             [ ON CHANGE <uChange> ] ;
             [ VALID <uValid> ] ;
             [ <color: COLOR, COLORS> <nClrText> [, <nClrBack> ] ] ;
             [ <pixel: PIXEL> ] ;
             [ FONT <oFont> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
             [ <design: DESIGN> ] ;
             [ STYLE <nStyle> ] ;
             [ PICTURE <cPicture> ] ;
       => [ <oCbx> := ] TComboBox():New( <nRow>, <nCol>, bSETGET(<cVar>), <aItems>, <nWidth>, <nHeight>, ;
                                         [ <oWnd> ], <nHelpId>, [ \{|Self, uValue| <uChange> \} ], <{uValid}>, ;
                                         <nClrText>, <nClrBack>, <.pixel.>, <oFont>, <cMsg>, <.update.>, ;
                                         <{uWhen}>, <.design.>, , , <nStyle>, <cPicture>, , <(cVar)> )

#xcommand @ <nRow>, <nCol> LISTBOX [ <oLbx> VAR ] <cnVar> ;
             [ <items: ITEMS, PROMPTS> <aList> ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ ON CHANGE <uChange> ] ;
             [ ON [ LEFT ] DBLCLICK <uLDblClick> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ VALID <uValid> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ <pixel: PIXEL> ] ;
             [ <design: DESIGN> ] ;
             [ FONT <oFont> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
             [ <multi: MULTI, MULTIPLE, MULTISEL> ] ;
             [ <sort: SORT> ] ;
       => [ <oLbx> := ] TListBox():New( <nRow>, <nCol>, bSETGET(<cnVar>), <aList>, <nWidth>, <nHeight>, ;
                                        [ \{|Self| <uChange> \} ], [ <oWnd> ], <{uValid}>, <nClrFore>, <nClrBack>, ;
                                        <.pixel.>, <.design.>, [ \{|nRow, nCol, nFlags| <uLDblClick> \} ], ;
                                        <oFont>, <cMsg>, <.update.>, <{uWhen}>, , , <.multi.>, <.sort.>, <(cnVar)> )

/* ---- Progress, frames, pages and pictures ---------------------------------- */

#xcommand @ <nRow>, <nCol> METER [ <oMeter> VAR ] <nActual> ;
             [ TOTAL <nTotal> ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <update: UPDATE> ] ;
             [ <lPixel: PIXEL> ] ;
             [ FONT <oFont> ] ;
             [ PROMPT <cPrompt> ] ;
             [ <lNoPercentage: NOPERCENTAGE> ] ;
             [ <color: COLOR, COLORS> <nClrPane>, <nClrText> ] ;
             [ BARCOLOR <nClrBar>, <nClrBText> ] ;
             [ <design: DESIGN> ] ;
       => [ <oMeter> := ] TMeter():New( <nRow>, <nCol>, bSETGET(<nActual>), <nTotal>, [ <oWnd> ], <nWidth>, ;
                                        <nHeight>, <.update.>, <.lPixel.>, <oFont>, <cPrompt>, <.lNoPercentage.>, ;
                                        <nClrPane>, <nClrText>, <nClrBar>, <nClrBText>, <.design.> )

#xcommand @ <nTop>, <nLeft> GROUP [ <oGroup> ] TO <nBottom>, <nRight> ;
             [ <label: LABEL, PROMPT> <cLabel> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ <lPixel: PIXEL> ] ;
             [ <design: DESIGN> ] ;
             [ FONT <oFont> ] ;
       => [ <oGroup> := ] TGroup():New( <nTop>, <nLeft>, <nBottom>, <nRight>, <cLabel>, [ <oWnd> ], ;
                                        <nClrFore>, <nClrBack>, <.lPixel.>, <.design.>, <oFont> )

#xcommand @ <nRow>, <nCol> FOLDER [ <oFolder> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <prm: PROMPT, PROMPTS, ITEMS> <cPrompt,...> ] ;
             [ <dlg: DIALOG, DIALOGS, PAGE, PAGES> <cDlgName1> [, <cDlgNameN> ] ] ;
             [ <lPixel: PIXEL> ] ;
             [ <lDesign: DESIGN> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ OPTION <nOption> ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ MESSAGE <cMsg> ] ;
             [ ON CHANGE <uChange> ] ;
       => [ <oFolder> := ] TFolder():New( <nRow>, <nCol>, [ \{<cPrompt>\} ], \{ <cDlgName1> [, <cDlgNameN> ] \}, ;
                                          [ <oWnd> ], <nOption>, <nClrFore>, <nClrBack>, <.lPixel.>, ;
                                          <.lDesign.>, <nWidth>, <nHeight>, <cMsg>, ;
                                          [ \{|nOption, nOldOption, Self| <uChange> \} ] )

#xcommand @ <nRow>, <nCol> BITMAP [ <oBmp> ] ;
             [ <resource: NAME, RESNAME, RESOURCE> <cResName> ] ;
             [ <file: FILE, FILENAME, DISK> <cBmpFile> ] ;
             [ <NoBorder: NOBORDER, NO BORDER> ] ;
             [ SIZE <nWidth>, <nHeight> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <lClick: ON CLICK, ON LEFT CLICK> <uLClick> ] ;
             [ <rClick: ON RIGHT CLICK> <uRClick> ] ;
             [ <scroll: SCROLL> ] ;
             [ <adjust: ADJUST> ] ;
             [ CURSOR <oCursor> ] ;
             [ <pixel: PIXEL> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
             [ VALID <uValid> ] ;
             [ <design: DESIGN> ] ;
       => [ <oBmp> := ] TBitmap():New( <nRow>, <nCol>, <nWidth>, <nHeight>, <cResName>, <cBmpFile>, ;
                                       <.NoBorder.>, [ <oWnd> ], [ \{|nRow, nCol, nFlags| <uLClick> \} ], ;
                                       [ \{|nRow, nCol, nFlags| <uRClick> \} ], <.scroll.>, <.adjust.>, <oCursor>, ;
                                       <cMsg>, <.update.>, <{uWhen}>, <.pixel.>, <{uValid}>, <.design.> )

#xcommand @ <nRow>, <nCol> ICON [ <oIcon> ] ;
             [ <res: NAME, RESOURCE, RESNAME> <cResName> ] ;
             [ <file: FILE, FILENAME, DISK> <cIcoFile> ] ;
             [ <border: BORDER> ] ;
             [ ON CLICK <uClick> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
       => [ <oIcon> := ] TIcon():New( <nRow>, <nCol>, <cResName>, <cIcoFile>, <.border.>, ;
                                      [ \{|nRow, nCol, nFlags| <uClick> \} ], [ <oWnd> ], <.update.>, ;
                                      <{uWhen}>, <nClrFore>, <nClrBack> )

/* ---- Controls of dialog templates (a layout places them) --------------------- */

#xcommand REDEFINE SAY [ <oSay> ] [ <cText> ] ;
             [ PROMPT <cPrompt> ] ;
             [ PICTURE <cPict> ] ;
             ID <nId> ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <color: COLOR, COLORS> <nClrText> [, <nClrBack> ] ] ;
             [ <update: UPDATE> ] ;
             [ FONT <oFont> ] ;
       => [ <oSay> := ] TSay():ReDefine( <nId>, [ <{cText}> ] [ <{cPrompt}> ], <oWnd>, <cPict>, <nClrText>, ;
                                         <nClrBack>, <.update.>, <oFont> )

#xcommand REDEFINE GET [ <oGet> VAR ] <uVar> ;
             [ ID <nId> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <help: HELPID, HELP ID> <nHelpId> ] ;
             [ VALID <ValidFunc> ] ;
             [ PICTURE <cPict> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ FONT <oFont> ] ;
             [ CURSOR <oCursor> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
             [ ON CHANGE <uChange> ] ;
             [ <readonly: READONLY, NO MODIFY> ] ;
       => [ <oGet> := ] TGet():ReDefine( <nId>, bSETGET(<uVar>), <oWnd>, <nHelpId>, <cPict>, <{ValidFunc}>, ;
                                         <nClrFore>, <nClrBack>, <oFont>, <oCursor>, <cMsg>, <.update.>, ;
                                         <{uWhen}>, [ \{|nKey, nFlags, Self| <uChange> \} ], <.readonly.> )

#xcommand REDEFINE BUTTON [ <oBtn> ] ;
             [ ID <nId> ] ;
             [ <of: OF, WINDOW, DIALOG> <oDlg> ] ;
             [ ACTION <uAction,...> ] ;
             [ <help: HELP, HELPID, HELP ID> <nHelpId> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <WhenFunc> ] ;
             [ VALID <uValid> ] ;
             [ PROMPT <cPrompt> ] ;
             [ <lCancel: CANCEL> ] ;
       => [ <oBtn> := ] TButton():ReDefine( <nId>, [ \{|| <uAction> \} ], <oDlg>, <nHelpId>, <cMsg>, ;
                                            <.update.>, <{WhenFunc}>, <{uValid}>, <cPrompt>, <.lCancel.> )

#xcommand REDEFINE CHECKBOX [ <oCbx> VAR ] <lVar> ;
             [ ID <nId> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <help: HELPID, HELP ID> <nHelpId> ] ;
             [ <change: ON CLICK, ON CHANGE> <uClick> ] ;
             [ VALID <ValidFunc> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <WhenFunc> ] ;
       => [ <oCbx> := ] TCheckBox():ReDefine( <nId>, bSETGET(<lVar>), <oWnd>, <nHelpId>, ;
                                              [ \{|lValue, Self| <uClick> \} ], <{ValidFunc}>, <nClrFore>, ;
                                              <nClrBack>, <cMsg>, <.update.>, <{WhenFunc}> )

#xcommand REDEFINE COMBOBOX [ <oCbx> VAR ] <cVar> ;
             [ <items: ITEMS, PROMPTS> <aItems> ] ;
             [ ID <nId> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <help: HELPID, HELP ID> <nHelpId> ] ;
             [ ON CHANGE <uChange> ] ;
             [ VALID <uValid> ] ;
             [ <color: COLOR, COLORS> <nClrText> [, <nClrBack> ] ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
       => [ <oCbx> := ] TComboBox():ReDefine( <nId>, bSETGET(<cVar>), <aItems>, <oWnd>, <nHelpId>, ;
                                              <{uValid}>, [ \{|Self, uValue| <uChange> \} ], <nClrText>, ;
                                              <nClrBack>, <cMsg>, <.update.>, <{uWhen}> )

#xcommand REDEFINE LISTBOX [ <oLbx> VAR ] <cnVar> ;
             [ <items: ITEMS, PROMPTS> <aItems> ] ;
             [ ID <nId> ] ;
             [ ON CHANGE <uChange> ] ;
             [ ON [ LEFT ] DBLCLICK <uDblClick> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <help: HELPID, HELP ID> <nHelpId> ] ;
             [ VALID <uValid> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
       => [ <oLbx> := ] TListBox():ReDefine( <nId>, bSETGET(<cnVar>), <aItems>, [ \{|Self| <uChange> \} ], ;
                                             <oWnd>, <nHelpId>, <{uValid}>, <nClrFore>, <nClrBack>, ;
                                             [ \{|nRow, nCol, nFlags| <uDblClick> \} ], <cMsg>, <.update.>, <{uWhen}> )

#xcommand REDEFINE METER [ <oMeter> VAR ] <nActual> ;
             [ TOTAL <nTotal> ] ;
             [ ID <nId> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <update: UPDATE> ] ;
             [ FONT <oFont> ] ;
             [ PROMPT <cPrompt> ] ;
             [ <lNoPercentage: NOPERCENTAGE> ] ;
             [ <color: COLOR, COLORS> <nClrPane>, <nClrText> ] ;
             [ BARCOLOR <nClrBar>, <nClrBText> ] ;
       => [ <oMeter> := ] TMeter():ReDefine( <nId>, bSETGET(<nActual>), <nTotal>, <oWnd>, <.update.>, <oFont>, ;
                                             <cPrompt>, <.lNoPercentage.>, <nClrPane>, <nClrText>, <nClrBar>, ;
                                             <nClrBText> )

#xcommand REDEFINE BITMAP [ <oBmp> ] ;
             [ ID <nId> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ <resource: NAME, RESNAME, RESOURCE> <cResName> ] ;
             [ <file: FILE, FILENAME, DISK> <cBmpFile> ] ;
             [ <lClick: ON CLICK, ON LEFT CLICK> <uLClick> ] ;
             [ <rClick: ON RIGHT CLICK> <uRClick> ] ;
             [ <adjust: ADJUST> ] ;
             [ CURSOR <oCursor> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <update: UPDATE> ] ;
             [ WHEN <uWhen> ] ;
       => [ <oBmp> := ] TBitmap():ReDefine( <nId>, <cResName>, <cBmpFile>, <oWnd>, ;
                                            [ \{|nRow, nCol, nFlags| <uLClick> \} ], ;
                                            [ \{|nRow, nCol, nFlags| <uRClick> \} ], <.adjust.>, <oCursor>, ;
                                            <cMsg>, <.update.>, <{uWhen}> )

/* ---- MDI frame and children ------------------------------------------------
   The specific forms come after the general DEFINE WINDOW: later rules are
   tried first. */

#xcommand DEFINE WINDOW <oWnd> MDI ;
             [ FROM <nTop>, <nLeft> TO <nBottom>, <nRight> ] ;
             [ <lPixel: PIXEL> ] ;
             [ TITLE <cTitle> ] ;
             [ STYLE <nStyle> ] ;
             [ MENU <oMenu> ] ;
             [ MENUINFO <nMenuInfo> ] ;
             [ BRUSH <oBrush> ] ;
             [ ICON <oIcon> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ <vscroll: VSCROLL, VERTICAL SCROLL> ] ;
             [ <hscroll: HSCROLL, HORIZONTAL SCROLL> ] ;
             [ CURSOR <oCursor> ] ;
       => <oWnd> := TMdiFrame():New( <nTop>, <nLeft>, <nBottom>, <nRight>, <cTitle>, <nStyle>, <oMenu>, ;
                                     <oBrush>, <oIcon>, <nClrFore>, <nClrBack>, <.vscroll.>, <.hscroll.>, ;
                                     <nMenuInfo>, , , , , , <.lPixel.>, <oCursor> )

#xcommand DEFINE WINDOW <oWnd> MDICHILD ;
             [ FROM <nTop>, <nLeft> TO <nBottom>, <nRight> ] ;
             [ <lPixel: PIXEL> ] ;
             [ TITLE <cTitle> ] ;
             [ STYLE <nStyle> ] ;
             [ MENU <oMenu> ] ;
             [ <of: OF, WINDOW> <oParent> ] ;
             [ ICON <oIcon> ] ;
             [ BRUSH <oBrush> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ <vscroll: VSCROLL, VERTICAL SCROLL> ] ;
             [ <hscroll: HSCROLL, HORIZONTAL SCROLL> ] ;
             [ CURSOR <oCursor> ] ;
             [ <nomin: NOMINIMIZE> ] ;
             [ <nomax: NOMAXIMIZE> ] ;
       => <oWnd> := TMdiChild():New( <nTop>, <nLeft>, <nBottom>, <nRight>, <cTitle>, <nStyle>, <oMenu>, ;
                                     <oParent>, <oIcon>, <.vscroll.>, <nClrFore>, <nClrBack>, <oCursor>, ;
                                     <oBrush>, <.lPixel.>, <.hscroll.>, , , , , !<.nomin.>, !<.nomax.> )

/* ---- Menus -------------------------------------------------------------------
   MENU opens a menu; a MENU inside an open one opens the pop-up of the item
   added last; ENDMENU closes the innermost. They may be run from a loop
   over rows: nothing needs them to stand nested in the text. */

#xcommand MENU [ <oMenu> ] [ <popup: POPUP> ] ;
       => [ <oMenu> := ] MenuBegin( <.popup.> )

#xcommand MENUITEM [ <oMenuItem> PROMPT ] [ <cPrompt> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <checked: CHECK, CHECKED, MARK> ] ;
             [ <disabled: DISABLED> ] ;
             [ <file: FILE, FILENAME, DISK> <cBmpFile> ] ;
             [ <resource: RESOURCE, RESNAME, NAME> <cResName> ] ;
             [ ACTION <uAction,...> ] ;
             [ BLOCK <bAction> ] ;
             [ <of: OF, MENU, SUBMENU> <oMenu> ] ;
             [ <help: HELPID, HELP ID> <nHelpId> ] ;
             [ WHEN <uWhen> ] ;
       => [ <oMenuItem> := ] MenuAddItem( <cPrompt>, <cMsg>, <.checked.>, !<.disabled.>, ;
                                          [ \{|oMenuItem| <uAction> \} ], <cBmpFile>, <cResName>, <oMenu>, ;
                                          <bAction>, , , , <nHelpId>, <{uWhen}> )

#xcommand SEPARATOR [ <oMenuItem> ] => [ <oMenuItem> := ] MenuAddItem()

#xcommand ENDMENU => MenuEnd()

#xcommand SET MENU OF <oWnd> TO <oMenu> => <oWnd>:SetMenu( <oMenu> )

#xcommand ACTIVATE <menu: POPUP, MENU> <oMenu> ;
             [ AT <nRow>, <nCol> ] ;
             [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
       => <oMenu>:Activate( <nRow>, <nCol>, <oWnd> )

/* Items of a window's system menu, after its own entries. */
#xcommand REDEFINE SYSMENU [ <oMenu> ] [ <of: OF, WINDOW, DIALOG> <oWnd> ] ;
       => [ <oMenu> := ] MenuBegin( .F., .T., <oWnd> )

#xcommand ENDSYSMENU => MenuEnd()

/* ---- Button bars ------------------------------------------------------------
   A bar of 38 by 38 pixel buttons with a raised look at the top of the
   window unless told otherwise. */

#xcommand DEFINE BUTTONBAR [ <oBar> ] ;
             [ <size: SIZE, BUTTONSIZE, SIZEBUTTON> <nWidth>, <nHeight> ] ;
             [ <_3d: _3D> ] ;
             [ <flat: FLAT> ] ;
             [ <mode: TOP, LEFT, RIGHT, BOTTOM, FLOAT> ] ;
             [ <wnd: OF, WINDOW, DIALOG> <oWnd> ] ;
             [ CURSOR <oCursor> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ FONT <oFont> ] ;
       => [ <oBar> := ] TBar():New( <oWnd>, <nWidth>, <nHeight>, !<.flat.>, [ Upper( <(mode)> ) ], <oCursor>, ;
                                    <nClrFore>, <nClrBack>, <oFont> )

/* FILE names the normal, pressed and disabled pictures; without a disabled
   one the file with "G" before the extension is taken when it exists. */
#xcommand DEFINE BUTTON [ <oBtn> ] ;
             [ OF <oBar> ] ;
             [ <resource: NAME, RESNAME, RESOURCE> <cResName1> [, <cResName2> [, <cResName3> ] ] ] ;
             [ <file: FILE, FILENAME, DISK> <cBmpFile1> [, <cBmpFile2> [, <cBmpFile3> ] ] ] ;
             [ ACTION <uAction,...> ] ;
             [ <group: GROUP> ] ;
             [ MESSAGE <cMsg> ] ;
             [ <adjust: ADJUST> ] ;
             [ WHEN <uWhen> ] ;
             [ TOOLTIP <cToolTip> ] ;
             [ <pressed: PRESSED> ] ;
             [ PROMPT <cPrompt> ] ;
             [ FONT <oFont> ] ;
             [ <lNoBorder: NOBORDER> ] ;
             [ MENU <oPopup> ] ;
       => [ <oBtn> := ] TBtnBmp():NewBar( <cResName1>, <cResName2>, <cBmpFile1>, <cBmpFile2>, <cMsg>, ;
                                          [ \{|This| <uAction> \} ], <.group.>, <oBar>, <.adjust.>, <{uWhen}>, ;
                                          <cToolTip>, <.pressed.>, , , , <cPrompt>, <oFont>, <cResName3>, ;
                                          <cBmpFile3>, !<.lNoBorder.>, <oPopup> )

/* ---- Message bars -------------------------------------------------------------- */

#xcommand SET MESSAGE OF <oWnd> ;
             [ TO <cMsg> ] ;
             [ <center: CENTER, CENTERED> ] ;
             [ FONT <oFont> ] ;
             [ <clock: CLOCK, TIME> ] ;
             [ <date: DATE> ] ;
             [ <kbd: KEYBOARD> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ <noinset: NOINSET, NO INSET> ] ;
       => TMsgBar():New( <oWnd>, <cMsg>, <.center.>, <.clock.>, <.date.>, <.kbd.>, <nClrFore>, <nClrBack>, ;
                         <oFont>, !<.noinset.> )

#xcommand DEFINE MESSAGE [ BAR ] [ <oMsg> ] ;
             [ OF <oWnd> ] ;
             [ PROMPT <cMsg> ] ;
             [ <center: CENTER, CENTERED> ] ;
             [ FONT <oFont> ] ;
             [ <clock: CLOCK, TIME> ] ;
             [ <date: DATE> ] ;
             [ <kbd: KEYBOARD> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ <noinset: NOINSET, NO INSET> ] ;
       => [ <oMsg> := ] TMsgBar():New( <oWnd>, <cMsg>, <.center.>, <.clock.>, <.date.>, <.kbd.>, <nClrFore>, ;
                                       <nClrBack>, <oFont>, !<.noinset.> )

#xcommand DEFINE MSGITEM [ <oMsgItem> ] ;
             [ OF <oMsgBar> ] ;
             [ PROMPT <cMsg> ] ;
             [ SIZE <nSize> ] ;
             [ FONT <oFont> ] ;
             [ <color: COLOR, COLORS> <nClrFore> [, <nClrBack> ] ] ;
             [ ACTION <uAction,...> ] ;
             [ TOOLTIP <cToolTip> ] ;
       => [ <oMsgItem> := ] TMsgItem():New( <oMsgBar>, <cMsg>, <nSize>, <oFont>, <nClrFore>, <nClrBack>, .T., ;
                                            [ \{|oItem| <uAction> \} ], , , <cToolTip> )

/* ---- Printing ------------------------------------------------------------ */

#xcommand PRINT [ <oPrint> ] ;
             [ <name: TITLE, NAME, DOC> <cDocument> ] ;
             [ <user: FROM USER> ] ;
             [ <prv: PREVIEW> ] ;
             [ TO <xModel> ] ;
       => [ <oPrint> := ] PrintBegin( <cDocument>, <.user.>, <.prv.>, <xModel> )

#xcommand PRINTER [ <oPrint> ] ;
             [ <name: TITLE, NAME, DOC> <cDocument> ] ;
             [ <user: FROM USER> ] ;
             [ <prv: PREVIEW> ] ;
             [ TO <xModel> ] ;
       => [ <oPrint> := ] PrintBegin( <cDocument>, <.user.>, <.prv.>, <xModel> )

#xcommand PAGE => PageBegin()
#xcommand ENDPAGE => PageEnd()
#xcommand ENDPRINT => PrintEnd()
#xcommand ENDPRINTER => PrintEnd()

#endif
