// The run-time designer: a scripted design session (drag, size, colour,
// save on close), the window's and the controls' design menus, the control
// list and the list window the designer asks for.
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/hooks_runner.h"
#include "forms/form_designer.h"
#include "forms/list_pick.h"
#include "forms_fixture.h"
#include "support/temp_folder.h"
#include "xbase/array.h"
#include "xbase/block.h"

namespace zx::forms::test {
namespace {

namespace fs = std::filesystem;
using zx::test_support::slurp;

// The pointer at a screen point (the widget may move under it).
void mouseAt(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button) {
    // The local position is worked out again from the screen point at every call, so it stays
    // right after the widget has moved. A release reports no held button and a press reports its
    // own. A move sent with NoButton reports none either, so the moves of a drag carry no button
    // state.
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    // sendEvent delivers the event before it returns, so a test can check the result on its next
    // line, and the event can live on the stack.
    QApplication::sendEvent(w, &e);
}

// For a single event given in the widget's own coordinates. A sequence of events should go through
// mouseAt with one fixed screen origin, as drag does.
void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button) {
    mouseAt(w, type, w->mapToGlobal(local), button);
}

// Presses at a point of the widget, moves in two steps and releases. The start is turned into a
// screen point once, before the press: mapped again after the first step, it would include the
// distance the widget has already travelled. With by = (30, 40) the pointer goes to +(15, 20),
// then to +(30, 40).
void drag(QWidget* w, QPoint from, QPoint by) {
    const QPoint start = w->mapToGlobal(from);
    mouseAt(w, QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouseAt(w, QEvent::MouseMove, start + by / 2, Qt::NoButton);
    mouseAt(w, QEvent::MouseMove, start + by, Qt::NoButton);
    mouseAt(w, QEvent::MouseButtonRelease, start + by, Qt::LeftButton);
}

// A dialog with two gets and a say, its layout already saved as DISENO.EDT in the work folder and
// design mode off. The tests start from this state and switch design mode on themselves with
// DLGDESING.
class DesignerTest : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        // The order matters. The controls exist before AUTOID numbers them, and the numbering
        // comes before SAVEDLG writes the first layout, since the saved lines carry those numbers.
        // lDesign is on just for that first save. The block in oDlg:bValid is what saves again
        // when a test closes the window. Positions are row first: oGet2 at 60, 20 has x 20 and y
        // 60.
        run({"cGet := 'x'", "cGet2 := 'y'", "oForm:cTable := 'CLIENTES'",
             "oDlg := TDialog():New(0, 0, 299, 399, 'Diseño', , , , , , , , , .T.)",
             "oGet := TGet():New(20, 20, {|u| IIF(u == NIL, cGet, cGet := u)}, oDlg, 100, 22, , {|| .F.}, , , , , , .T.)",
             "oGet2 := TGet():New(60, 20, {|u| IIF(u == NIL, cGet2, cGet2 := u)}, oDlg, 150, 22, , , , , , , , .T.)",
             "oSay := TSay():New(100, 20, 'Nombre', oDlg, , , , , , .T., , , 80, 18)",
             "oZx:aId := {}", "AUTOID(oDlg)", "oZx:nGris2 := 15790320",
             "oDlg:bValid := {|| SAVEDLG(oDlg, .T., 'DISENO.EDT', .F., 'CLIENTES', .F., oForm)}",
             "oDlg:Activate(, , , , , .F.)", "oForm:lDesign := .T.",
             "SAVEDLG(oDlg, .T., 'DISENO.EDT', .F., 'CLIENTES', .T., oForm)", "oForm:lDesign := .F.",
             "CHANGEMENU(NIL, oDlg, 'DISENO.EDT', oForm)"});
        // Drops the calls made while setting up, so a test can compare the whole list with what
        // its own actions caused.
        hookCalls.clear();
    }
    QWidget* widget(std::string_view name) { return peer(name)->widget(); }
    // Finds a saved control by class (field 1) and number (field 2). The pointer leads into the
    // caller's vector, so that vector must outlive it; nullptr means the layout has no such line.
    const LayoutLine* lineOf(const std::vector<LayoutLine>& lines, std::string_view cls, std::string_view id) {
        for (const LayoutLine& l : lines)
            if (l.field(1) == cls && l.field(2) == id) return &l;
        return nullptr;
    }
    // Builds the menu afresh, so the enabled flags follow the design state of the moment. The
    // result is a temporary: use what entry finds in it within the same expression and don't keep
    // the pointer.
    Menu windowMenuNow() { return windowMenu(*vm, nullptr, *peer("oDlg"), "DISENO.EDT", eval("oForm")); }
};

// Changes are made through real mouse events, then read back twice: from the live controls, and
// from the file written by the window's valid block on closing.
TEST_F(DesignerTest, ADesignSessionIsSavedWhenTheWindowCloses) {
    run({"DLGDESING(oDlg, .T., .T., oForm)"});
    EXPECT_TRUE(eval("oForm:lDesign").logical());
    EXPECT_TRUE(inDesign(*peer("oGet")));
    EXPECT_TRUE(eval("oGet:lDrag").logical());
    // SetUp gave oGet a valid block that answers .F.; in design mode the control no longer has it.
    EXPECT_TRUE(eval("oGet:bValid == NIL").logical());
    // Dragged by its body, sized by its corner.
    drag(widget("oGet"), QPoint(10, 10), QPoint(30, 40));
    // The grip at (10, 10) is well inside the 100 x 22 control, so it moves: 20 + 30 = 50 and 20 +
    // 40 = 60, with the size unchanged.
    EXPECT_EQ(geometryOf("oGet"), QRect(50, 60, 100, 22));
    // (148, 20) is two pixels from the lower right corner of a 150 x 22 control, so the drag sizes
    // it: 150 + 20 = 170 and 22 + 8 = 30, with the position unchanged.
    drag(widget("oGet2"), QPoint(148, 20), QPoint(20, 8));
    EXPECT_EQ(geometryOf("oGet2"), QRect(20, 60, 170, 30));
    // Recoloured from its right-click menu.
    prompts->expect(kit::PromptKind::Color, "", kit::Answer::withColor(255));
    // The entry's text contains the current colour, so it is built from the control instead of
    // being written out here.
    chooseFromMenus({{"&Color [" + std::to_string(eval("oGet:nClrPane").int64()) + "]"}});
    mouse(widget("oGet"), QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton);
    EXPECT_TRUE(menuFailures.empty());
    EXPECT_EQ(eval("oGet:nClrPane").int64(), 255);
    // Closing saves.
    const auto before = slurp(work.path() / "DISENO.EDT");
    // End runs oDlg:bValid, which calls SAVEDLG; the file is parsed after that.
    run({"oDlg:End()"});
    const auto lines = parseLayout(slurp(work.path() / "DISENO.EDT"));
    const LayoutLine* get = lineOf(lines, "TGET", "5");
    ASSERT_NE(get, nullptr);
    // Fields 3 and 4 are row and column, the reverse of QRect's x and y: the control at x 50, y 60
    // is saved as 60, 50. Fields 5 and 6, checked below for oGet2, are width and height.
    EXPECT_EQ(get->field(3), "60");
    EXPECT_EQ(get->field(4), "50");
    EXPECT_EQ(get->field(7), "255");
    const LayoutLine* get2 = lineOf(lines, "TGET", "10");
    ASSERT_NE(get2, nullptr);
    EXPECT_EQ(get2->field(5), "170");
    EXPECT_EQ(get2->field(6), "30");
    EXPECT_TRUE(eval("oForm:lSavedDsn").logical());
    // One save reports to the FILEACT program exactly once; the entry holds the program and its
    // arguments joined by bars.
    ASSERT_EQ(hookCalls.size(), 1u);
    EXPECT_EQ(hookCalls[0], "FILEACT|DISENO.EDT|Formulario DISENO.EDT Tabla CLIENTES|CLIENTES");
    EXPECT_TRUE(promptFailures.empty());
}

TEST_F(DesignerTest, ClosingWithoutChangesWritesNothing) {
    const fs::path file = work.path() / "DISENO.EDT";
    const auto time = fs::last_write_time(file);
    const std::string before = slurp(file);
    // Puts a measurable gap after the first write, so that rewriting the file with the same
    // content would still show in its time stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run({"DLGDESING(oDlg, .T., .T., oForm)"});
    prompts->expect(kit::PromptKind::Information, "Cambios no fueron Realizados", kit::Answer::ok());
    run({"oDlg:End()"});
    // The queued answer was used up, which shows that the message did appear.
    EXPECT_EQ(prompts->pendingAnswers(), 0u);
    EXPECT_EQ(fs::last_write_time(file), time);
    EXPECT_EQ(slurp(file), before);
    EXPECT_TRUE(hookCalls.empty());
}

// Copying fills buffers kept in oZx, and pasting reads them, so attributes pass from one control
// to another between separate menus.
TEST_F(DesignerTest, AttributesAreCopiedAndPasted) {
    run({"DLGDESING(oDlg, .T., .T., oForm)"});
    // Two menus are opened below and each takes one path in this order: the size comes from oGet2
    // (150 wide), the column from oSay (20).
    chooseFromMenus({{"Copiar Atributos", "Ancho y Alto"}, {"Copiar Atributos", "Posición de Columna"}});
    run({"MENUOPCTION(oGet2, 1, 1, oDlg)", "MENUOPCTION(oSay, 1, 1, oDlg)"});
    EXPECT_EQ(eval("oZx:nWidthCopy").int64(), 150);
    EXPECT_EQ(eval("oZx:nLeftCopy").int64(), 20);
    // Entries enabled by the buffers.
    const MenuEntry* top = entry(lastMenu, {"Pegar Atributos", "Posición de Línea"});
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(top->enabled);
    // The second entry carries the value SetUp gave to oZx:nGris2; changing it there means
    // changing this text too.
    chooseFromMenus({{"Pegar Atributos", "Ancho y Alto"}, {"Color Fondo Definible 15790320"}});
    run({"MENUOPCTION(oGet, 1, 1, oDlg)", "MENUOPCTION(oSay, 1, 1, oDlg)"});
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(menuFailures.empty()) << menuFailures.front();
    EXPECT_EQ(geometryOf("oGet").size(), QSize(150, 22));
    EXPECT_EQ(eval("oSay:nClrPane").int64(), 15790320);
    EXPECT_TRUE(eval("oSay:lClrPaneZx").logical());
    // Pasting counts as a design change, just as dragging does.
    EXPECT_TRUE(designChanged(*peer("oDlg")));
}

TEST_F(DesignerTest, TheWindowMenuRestoresTheSavedLayout) {
    EXPECT_FALSE(entry(windowMenuNow(), {"Restaurar Diseño"})->enabled);
    run({"DLGDESING(oDlg, .T., .T., oForm)"});
    // Moves oGet from 20, 20 to 120, 120, so there is a difference for the restore to undo.
    drag(widget("oGet"), QPoint(10, 10), QPoint(100, 100));
    ASSERT_TRUE(entry(windowMenuNow(), {"Restaurar Diseño"})->enabled);
    prompts->expectYes("Restaurar Dise");
    chooseFromMenus({{"Restaurar Diseño"}});
    openWindowMenu(*peer("oDlg"), QPoint(1, 1));
    EXPECT_TRUE(menuFailures.empty());
    // The position comes back from the saved file. Restoring also ends design mode and clears the
    // changed mark, as the next checks show.
    EXPECT_EQ(geometryOf("oGet"), QRect(20, 20, 100, 22));
    EXPECT_FALSE(inDesign(*peer("oGet")));
    EXPECT_FALSE(eval("oForm:lDesign").logical());
    EXPECT_FALSE(designChanged(*peer("oDlg")));
    EXPECT_TRUE(promptFailures.empty());
}

TEST_F(DesignerTest, TheWindowMenuColoursAndReachesTheProductScripts) {
    // Prompts are answered in the order queued: the colour, the question whether to paint the
    // controls too, and the choice of a control queued below.
    prompts->expect(kit::PromptKind::Color, "", kit::Answer::withColor(4227327));
    prompts->expectYes("Pintar de este Color");
    chooseFromMenus({{"Colorear Ventana Principal"}, {"Activar Modo Diseño [DISENO.EDT]", "Controles de la Ventana Principal"},
                     {"Mover Todos los Controles de la Ventana Principal"}, {"Editar Plano de Controles"},
                     {"Asignar Opciones en Campos de la Tabla CLIENTES"}, {"Asignar Contenido de Ayuda"}});
    prompts->expect(kit::PromptKind::Choice, "Controles", kit::Answer::withIndex(1));
    // One opening for each of the six paths; a path added to the list needs the count raised.
    for (int i = 0; i < 6; ++i) openWindowMenu(*peer("oDlg"), QPoint(1, 1));
    EXPECT_TRUE(menuFailures.empty()) << menuFailures.front();
    EXPECT_TRUE(promptFailures.empty()) << promptFailures.front();
    EXPECT_EQ(eval("oDlg:nClrPane").int64(), 4227327);
    // The yes answer carried the window's colour over to the controls.
    EXPECT_EQ(eval("oSay:nClrPane").int64(), 4227327);
    EXPECT_TRUE(eval("oForm:lDesign").logical());
    // Five calls for six choices, in menu order: colouring the window calls no program.
    const std::vector<std::string> expected = {"ADJCONTROL|CTRLSETSIZE|", "DLGCONTROLMOVE||", "ADJCONTROL|CTRLMEMO|DISENO.EDT",
                                               "ZXOPCXTABLAS|CLIENTES", "SETFTFEDT|DISENO.EDT|"};
    EXPECT_EQ(hookCalls, expected);
    // The chosen control went to the sizing script.
    EXPECT_EQ(prompts->transcript().back().prompt.items.size(), 3u);
}

// The same entry is tried twice: with no list picker set it shows a message, and with one set it
// passes on a request naming the list and its filter.
TEST_F(DesignerTest, StoredQueriesGoThroughTheListWindow) {
    prompts->expect(kit::PromptKind::Information, "no disponible", kit::Answer::ok());
    chooseFromMenus({{"Definir Consultas para la tabla CLIENTES"}});
    openWindowMenu(*peer("oDlg"), QPoint(1, 1));
    EXPECT_EQ(prompts->pendingAnswers(), 0u);
    ListPickRequest seen;
    // The picker refers to the local variable seen, so the previous one is put back below before
    // this test ends.
    auto previous = setListPicker([&](xbase::Vm&, const ListPickRequest& r) {
        seen = r;
        return Value("fila");
    });
    chooseFromMenus({{"Definir Consultas para la tabla CLIENTES"}});
    openWindowMenu(*peer("oDlg"), QPoint(1, 1));
    setListPicker(previous);
    EXPECT_EQ(seen.list, "ZXVIEWGRU");
    EXPECT_EQ(seen.filterField, "VIG_TABLA");
    EXPECT_EQ(seen.filterValue, "CLIENTES");
}

// Loading the layout first puts one entry in the cache. Choosing the download empties the cache,
// yet the file on disk stays.
TEST_F(DesignerTest, ADownloadThatIsNotFetchedKeepsTheLayout) {
    run({"LOADFILEEDT('DISENO.EDT', oForm)"});
    EXPECT_EQ(layoutCache(*vm).size(), 1u);
    chooseFromMenus({{"Descarga DISENO.EDT desde Morvalent Server"}});
    openWindowMenu(*peer("oDlg"), QPoint(1, 1));
    EXPECT_TRUE(menuFailures.empty());
    EXPECT_EQ(layoutCache(*vm).size(), 0u);
    EXPECT_TRUE(fs::exists(work.path() / "DISENO.EDT"));
}

TEST_F(DesignerTest, TheControlMenuShowsAsAQtPopUp) {
    run({"DLGDESING(oDlg, .T., .T., oForm)"});
    QStringList seen;
    // The timer is armed before the click because the pop-up holds the mouse event until it
    // closes; the lambda runs in the pop-up's own event loop. With no pop-up it just returns, and
    // the count of entries below fails.
    QTimer::singleShot(50, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr) return;
        for (QAction* a : popup->actions()) {
            seen << a->text();
            if (a->text() == QStringLiteral("&Hide Control....")) a->trigger();
        }
        popup->close();
    });
    mouse(widget("oSay"), QEvent::MouseButtonPress, QPoint(3, 3), Qt::RightButton);
    ASSERT_GE(seen.size(), 10);
    EXPECT_TRUE(seen.front().startsWith(QStringLiteral("&Color [")));
    EXPECT_TRUE(seen.contains(QString::fromUtf8("&Pegar Atributos ")));
    EXPECT_FALSE(widget("oSay")->isVisible());
}

// Without the full design menu a record form keeps the entries of its
// system menu (FRMSYSMENU) and other windows have none; with it, the record
// form's menu also carries those entries and its program's entries.
TEST_F(DesignerTest, WithoutTheFullDesignMenuARecordFormKeepsItsSystemMenu) {
    int chosen = 0;
    // Takes the place of the fixture's runner until the end of the test. FRMSYSMENU answers an
    // array of {prompt, block} pairs, here a single one; other programs are recorded by name and
    // answered with .T.
    common::ScopedHookRunner runner([&](xbase::Vm&, std::string_view program, std::span<const Value>) {
        hookCalls.emplace_back(program);
        if (program != "FRMSYSMENU") return common::HookResult{true, Value(true)};
        const Value pick(xbase::Block::native(
            [&chosen](xbase::Vm&, std::span<const Value>) {
                ++chosen;
                return Value(true);
            },
            "{|| nElegida++}"));
        return common::HookResult{true, Value(xbase::Array::of({Value(xbase::Array::of({Value("Mi entrada"), pick}))}))};
    });
    run({"oZx:lDaRurav := .F.", "oRec := ZXEDIT():New('Ficha')", "oRec:cScript := 'FICHA'"});
    // oForm is not a record form, so it has no system menu to fall back on. The next call passes
    // oRec and gets the script's entry.
    EXPECT_TRUE(windowMenuNow().empty());
    const Menu system = windowMenu(*vm, nullptr, *peer("oDlg"), "DISENO.EDT", eval("oRec"));
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0].prompt, "Mi entrada");
    system[0].action();
    EXPECT_EQ(chosen, 1);

    run({"oZx:lDaRurav := .T.", "oZx:lTracerSql := .F."});
    EXPECT_FALSE(windowMenuNow().empty());
    const Menu full = windowMenu(*vm, nullptr, *peer("oDlg"), "DISENO.EDT", eval("oRec"));
    // The program's entries are named after oRec:cScript, which is why FICHA appears in them.
    for (const char* prompt : {"Mi entrada", "&Descarga Programa FICHA.kwsx desde Morvalent Server",
                               "Activar Traza de Ejecución", "Activar Traza de SQL",
                               "Visualizar Traza SQL temp\\TRAZASQL.TXT", "Editar &Programa FICHA"})
        EXPECT_NE(entry(full, {prompt}), nullptr) << prompt;
    // The SQL trace is switched on from its entry.
    entry(full, {"Activar Traza de SQL"})->action();
    EXPECT_TRUE(eval("oZx:lTracerSql").logical());
    // Script texts are held in code page 1252 and converted before comparing with the UTF-8
    // literals of this source.
    EXPECT_EQ(platform::cp1252ToUtf8(eval("oZx:cTrazaSql").text()), "temp\\TRAZASQL.TXT");
    // The editor's entry closes the form first, then opens the editor.
    hookCalls.clear();
    entry(full, {"Editar &Programa FICHA"})->action();
    EXPECT_TRUE(eval("oRec:lSalir").logical());
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"DARURAVEDIT"}));
    // PUTITEM: a folder page's entries for a script's menu.
    run({"oFld := TFolder():New(130, 20, {'Uno', 'Dos'}, , oDlg, , , , .T., , 200, 100)"});
    // The first entry's text is made of the page number and the page title passed to PUTITEM: 2
    // and 'Dos' give "2 Folder Dos".
    EXPECT_EQ(eval("LEN(PUTITEM(oFld:aDialogs[2], 2, 'Dos', oForm))").num(), 3);
    EXPECT_EQ(platform::cp1252ToUtf8(eval("PUTITEM(oFld:aDialogs[2], 2, 'Dos', oForm)[1][1]").text()), "2 Folder Dos");
}

TEST_F(DesignerTest, LeavingDesignModeGivesTheMouseBack) {
    run({"DLGDESING(oDlg, .T., .T., oForm)", "DLGDESING(oDlg, .T., .F., oForm)"});
    EXPECT_FALSE(eval("oGet:lDrag").logical());
    // The same drag that moves oGet in design mode now leaves it where it was.
    drag(widget("oGet"), QPoint(10, 10), QPoint(30, 40));
    EXPECT_EQ(geometryOf("oGet"), QRect(20, 20, 100, 22));
    // And back in design mode the mouse moves it again.
    run({"DLGDESING(oDlg, .T., .T., oForm)"});
    drag(widget("oGet"), QPoint(10, 10), QPoint(30, 40));
    EXPECT_EQ(geometryOf("oGet"), QRect(50, 60, 100, 22));
}

}  // namespace
}  // namespace zx::forms::test
