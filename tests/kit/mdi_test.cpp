// The MDI frame and its children: closing in order and the close check,
// Ctrl+F4 and Ctrl+F6 from anywhere inside a child, the window menu's
// arrangements, a child hidden until activated with its own message bar
// and blocks, system-menu items, the wallpaper, and a top-level window
// with a menu.
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QScreen>

#include "kit/menu_qt.h"
#include "kit/message_bar.h"
#include "mdi_fixture.h"

namespace zx::kit::test {
namespace {

class MdiTest : public FramedTest {
protected:
    // A frame with two children opened in order (Uno, then Dos).
    void openFrame() {
        run({"aLog := {}",
             "oFrame := TMdiFrame():New(0, 0, 600, 800, 'Marco', , , , , , , , , , , , , , , .T.)",
             "oFrame:Activate()",
             "oA := TMdiChild():New(0, 0, 200, 300, 'Uno', , , oFrame, , , , , , , .T.)",
             "oA:Activate()",
             "oB := TMdiChild():New(10, 10, 210, 310, 'Dos', , , oFrame, , , , , , , .T.)",
             "oB:Activate()"});
        DialogDriver::settle();
    }
    QMdiArea* area() { return framed("oFrame")->mdiArea(); }
    QMdiSubWindow* sub(std::string_view name) { return framed(name)->subWindow(); }
};

TEST_F(MdiTest, ClosingTheFrameAsksItsCheckThenClosesTheChildrenInOrder) {
    openFrame();
    run({"lFrame := .F.", "lDos := .F.",
         "oFrame:bValid := {|| AAdd(aLog, 'marco'), lFrame}",
         "oA:bValid := {|| AAdd(aLog, 'uno'), .T.}",
         "oB:bValid := {|| AAdd(aLog, 'dos'), lDos}"});
    EXPECT_EQ(eval("Len(oFrame:oWndClient:aWnd)").int64(), 2);
    // A refused close check keeps the frame and every child open.
    EXPECT_FALSE(eval("oFrame:End()").logical());
    EXPECT_GT(eval("oFrame:hWnd").int64(), 0);
    EXPECT_GT(eval("oA:hWnd").int64(), 0);
    EXPECT_EQ(eval("Len(aLog)").int64(), 1);
    // The close box asks the same.
    QCloseEvent close;
    QApplication::sendEvent(framed("oFrame")->widget(), &close);
    EXPECT_GT(eval("oFrame:hWnd").int64(), 0);
    // Now the frame agrees, the first child too, the second refuses: the
    // frame stays with it.
    run({"aLog := {}", "lFrame := .T."});
    EXPECT_FALSE(eval("oFrame:End()").logical());
    EXPECT_EQ(eval("aLog[1] + ',' + aLog[2] + ',' + aLog[3]").text(), "marco,uno,dos");
    EXPECT_EQ(eval("oA:hWnd").int64(), 0);
    EXPECT_GT(eval("oB:hWnd").int64(), 0);
    EXPECT_GT(eval("oFrame:hWnd").int64(), 0);
    EXPECT_EQ(eval("Len(oFrame:oWndClient:aWnd)").int64(), 1);
    run({"aLog := {}", "lDos := .T."});
    EXPECT_TRUE(eval("oFrame:End()").logical());
    EXPECT_EQ(eval("aLog[1] + ',' + aLog[2]").text(), "marco,dos");
    EXPECT_EQ(eval("oB:hWnd").int64(), 0);
    EXPECT_EQ(eval("oFrame:hWnd").int64(), 0);
}

TEST_F(MdiTest, CtrlF6ActivatesTheNextChildAndCtrlF4ClosesTheActiveOneFromAField) {
    openFrame();
    // A dialog inside the first child holding an edit field.
    run({"cNombre := Space(10)",
         "oInner := TDialog():New(0, 0, 150, 250, '', , , , 1073741824, , , , oA, .T.)",
         "oGet := TGet():New(10, 10, {|u| IIF(u == NIL, cNombre, cNombre := u)}, oInner, 120, 22, , , , , , , , .T.)",
         "oInner:Activate(, , , , , .F.)"});
    EXPECT_EQ(area()->activeSubWindow(), sub("oB"));
    key(sub("oB"), Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(area()->activeSubWindow(), sub("oA"));
    // Ctrl+F4 typed in the field reaches the child, which closes.
    run({"oA:bValid := {|| AAdd(aLog, 'uno'), .T.}"});
    Window* get = Window::of(eval("oGet"));
    get->setFocus();
    key(get->widget(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(eval("oA:hWnd").int64(), 0);
    EXPECT_EQ(eval("oInner:hWnd").int64(), 0);
    EXPECT_EQ(eval("Len(aLog)").int64(), 1);
    EXPECT_GT(eval("oB:hWnd").int64(), 0);
    EXPECT_EQ(eval("Len(oFrame:oWndClient:aWnd)").int64(), 1);
    // F4 without Ctrl is an ordinary key.
    key(sub("oB"), Qt::Key_F4);
    EXPECT_GT(eval("oB:hWnd").int64(), 0);
    key(sub("oB"), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(eval("oB:hWnd").int64(), 0);
    EXPECT_TRUE(callbackErrors.empty()) << callbackErrors.front();
}

// A window opened from another (a form from a list) gives the front back
// to the one it was opened from when it closes, not to the oldest window;
// Ctrl+F6 still walks the windows in the order they were opened.
TEST_F(MdiTest, ClosingAChildGivesTheFrontBackToTheOneUsedBeforeIt) {
    openFrame();
    run({"oC := TMdiChild():New(20, 20, 220, 320, 'Tres', , , oFrame, , , , , , , .T.)", "oC:Activate()"});
    DialogDriver::settle();
    EXPECT_EQ(area()->activeSubWindow(), sub("oC"));
    key(sub("oC"), Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(area()->activeSubWindow(), sub("oA"));
    key(sub("oA"), Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(area()->activeSubWindow(), sub("oB"));
    // From Dos a fourth window opens and closes: Dos is in front again.
    run({"oD := TMdiChild():New(30, 30, 230, 330, 'Cuatro', , , oFrame, , , , , , , .T.)", "oD:Activate()"});
    DialogDriver::settle();
    EXPECT_EQ(area()->activeSubWindow(), sub("oD"));
    run({"oD:End()"});
    DialogDriver::settle();
    EXPECT_EQ(area()->activeSubWindow(), sub("oB"));
    EXPECT_TRUE(callbackErrors.empty()) << callbackErrors.front();
}

TEST_F(MdiTest, TheWindowMenuArrangesListsAndClosesTheChildren) {
    openFrame();
    run({"oMenu := MenuBegin()", "MenuAddItem('&Ventana')", "oWin := oFrame:WindowMenu()",
         "ATail(oMenu:aItems):oMenu := oWin", "MenuEnd()", "oFrame:nMenuInfo := 1", "oFrame:SetMenu(oMenu)"});
    DialogDriver::settle();
    auto* bar = dynamic_cast<MenuBarWidget*>(framed("oFrame")->menuBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->popups().size(), 1u);
    ItemMenu* popup = bar->popups().front();
    popup->popup(QPoint(0, 0));
    QStringList texts;
    for (QAction* a : popup->actions()) texts << a->text();
    EXPECT_EQ(texts.join(QLatin1Char('|')),
              QStringLiteral("&Tile Vertical|&Tile Horizontal|&Cascade|&Next Window\tCtrl+F6||&Arrange Icons|"
                             "&Iconize All|C&lose All||&1 Uno|&2 Dos"));
    EXPECT_TRUE(popup->actions().at(3)->isEnabled());  // two children: next window
    EXPECT_TRUE(popup->actions().back()->isChecked());  // the active one
    popup->hide();

    QSize size;
    auto choose = [&](const QString& text) {
        popup = bar->popups().front();
        popup->popup(QPoint(0, 0));
        for (QAction* a : popup->actions())
            if (a->text() == text) a->trigger();
        popup->hide();
        DialogDriver::settle();
        size = area()->viewport()->size();
    };
    choose(QStringLiteral("&Tile Vertical"));
    EXPECT_EQ(sub("oA")->geometry(), QRect(0, 0, size.width() / 2, size.height()));
    EXPECT_EQ(sub("oB")->geometry().left(), size.width() / 2);
    choose(QStringLiteral("&Tile Horizontal"));
    EXPECT_EQ(sub("oA")->geometry(), QRect(0, 0, size.width(), size.height() / 2));
    EXPECT_EQ(sub("oB")->geometry().top(), size.height() / 2);
    choose(QStringLiteral("&Cascade"));
    EXPECT_LT(sub("oA")->geometry().top(), sub("oB")->geometry().top());
    choose(QStringLiteral("&Iconize All"));
    EXPECT_TRUE(sub("oA")->isMinimized());
    EXPECT_TRUE(sub("oB")->isMinimized());
    choose(QStringLiteral("&Arrange Icons"));
    EXPECT_EQ(sub("oA")->geometry().bottom(), size.height() - 1);
    EXPECT_EQ(sub("oB")->geometry().left(), sub("oA")->geometry().right() + 1);
    // Close all asks each child: the refusing one stays.
    run({"oB:bValid := {|| .F.}"});
    choose(QStringLiteral("C&lose All"));
    EXPECT_EQ(eval("oA:hWnd").int64(), 0);
    EXPECT_GT(eval("oB:hWnd").int64(), 0);
    // One child left: no next window.
    popup->popup(QPoint(0, 0));
    EXPECT_FALSE(popup->actions().at(3)->isEnabled());
    EXPECT_TRUE(popup->actions().at(0)->isEnabled());
    popup->hide();
}

TEST_F(MdiTest, AChildIsHiddenUntilActivatedAndRunsItsBlocks) {
    run({"aLog := {}",
         "oFrame := TMdiFrame():New(0, 0, 600, 800, 'Marco', , , , , , , , , , , , , , , .T.)",
         "oFrame:Activate()",
         "oIco := TIcon():New(, , , '" + picture("hijo.bmp", Qt::blue) + "')",
         "oA := TMdiChild():New(0, 0, 200, 300, 'Uno', , , oFrame, oIco, , , , , , .T.)"});
    EXPECT_FALSE(sub("oA")->isVisible());
    EXPECT_FALSE(sub("oA")->windowIcon().isNull());
    EXPECT_EQ(sub("oA")->windowTitle(), QStringLiteral("Uno"));
    // Its own message bar at its foot.
    run({"oMsg := TMsgBar():New(oA, 'Clientes')",
         "oA:bGotFocus := {|| AAdd(aLog, 'uno+')}", "oA:bLostFocus := {|| AAdd(aLog, 'uno-')}",
         "oA:Activate(, , , {|nRow, nCol| AAdd(aLog, 'movida')}, {|nType, nW, nH| AAdd(aLog, 'talla')}, , , "
         "{|o| AAdd(aLog, 'init ' + o:cCaption)})"});
    DialogDriver::settle();
    EXPECT_TRUE(sub("oA")->isVisible());
    EXPECT_GT(eval("AScan(aLog, 'uno+')").int64(), 0);
    EXPECT_EQ(eval("ATail(aLog)").text(), "init Uno");
    FramedWindow* child = framed("oA");
    QWidget* foot = Window::of(eval("oMsg"))->widget();
    EXPECT_EQ(foot->geometry().bottom(), child->body()->height() - 1);
    EXPECT_EQ(child->clientWidget()->geometry().bottom(), foot->geometry().top() - 1);
    EXPECT_EQ(messageBarOf(*child)->message(), "Clientes");
    // A second child takes the focus from it.
    run({"aLog := {}", "oB := TMdiChild():New(0, 0, 100, 100, 'Dos', , , oFrame, , , , , , , .T.)", "oB:Activate()"});
    EXPECT_GT(eval("AScan(aLog, 'uno-')").int64(), 0);
    run({"aLog := {}"});
    sub("oA")->setGeometry(30, 40, 320, 220);
    DialogDriver::settle();
    EXPECT_TRUE(eval("AScan(aLog, 'movida') > 0").logical());
    EXPECT_TRUE(eval("AScan(aLog, 'talla') > 0").logical());
    EXPECT_EQ(eval("oA:nTop").int64(), 40);
    EXPECT_EQ(eval("oA:nLeft").int64(), 30);
}

TEST_F(MdiTest, SystemMenuItemsFollowTheChildsOwnEntries) {
    openFrame();
    run({"MenuBegin(.F., .T., oA)", "MenuAddItem('&Guardar tamaño', 'Guarda', , , {|o| AAdd(aLog, o:cPrompt)})",
         "oSys := MenuEnd()"});
    EXPECT_TRUE(eval("oA:oSysMenu == oSys").logical());
    QMenu* menu = sub("oA")->systemMenu();
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(0, 0));
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts.join(QLatin1Char('|')), QStringLiteral("&Restaurar|Mi&nimizar|Ma&ximizar||&Cerrar\tCtrl+F4|"
                                                           "Siguien&te\tCtrl+F6||&Guardar tamaño"));
    menu->actions().back()->trigger();
    menu->hide();
    EXPECT_EQ(platform::cp1252ToUtf8(eval("aLog[1]").text()), "&Guardar tamaño");
    // Its close entry asks the child's close check.
    run({"oA:bValid := {|| AAdd(aLog, 'cierra'), .T.}"});
    menu->popup(QPoint(0, 0));
    for (QAction* a : menu->actions())
        if (a->text().startsWith(QStringLiteral("&Cerrar"))) a->trigger();
    DialogDriver::settle();
    EXPECT_EQ(eval("oA:hWnd").int64(), 0);
    EXPECT_EQ(eval("ATail(aLog)").text(), "cierra");
}

TEST_F(MdiTest, TheWallpaperIsStretchedToTheFrameWidthAndItsHeightLess80) {
    run({"oFrame := TMdiFrame():New(0, 0, 400, 500, 'Marco', , , , , , 16777215, , , , , , , , , .T.)",
         "oFrame:Activate()"});
    DialogDriver::settle();
    const auto shown = [](QMdiArea* a) { return a->viewport()->grab().toImage(); };
    const std::string file = picture("mural.bmp", Qt::red, 8, 8);
    EXPECT_FALSE(eval("oFrame:SetWallpaper('no-existe.bmp')").logical());
    EXPECT_EQ(area()->background().color(), QColor(Qt::white));
    EXPECT_EQ(QColor(shown(area()).pixel(5, 5)), QColor(Qt::white));
    EXPECT_TRUE(eval("oFrame:SetWallpaper('" + file + "')").logical());
    const QImage back = shown(area());
    ASSERT_FALSE(back.isNull());
    const int height = framed("oFrame")->mainWidget()->height() - 80;
    EXPECT_EQ(QColor(back.pixel(5, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(back.pixel(back.width() - 2, height - 2)), QColor(Qt::red));
    ASSERT_GT(back.height(), height + 2);
    EXPECT_EQ(QColor(back.pixel(5, height + 1)), QColor(Qt::white));
    // A larger frame: the picture covers the whole width again, not
    // repeated from the old size.
    framed("oFrame")->widget()->resize(700, 500);
    framed("oFrame")->widget()->resize(760, 560);
    DialogDriver::settle();
    const QImage larger = shown(area());
    EXPECT_EQ(larger.size(), area()->viewport()->size());
    EXPECT_EQ(QColor(larger.pixel(larger.width() - 2, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(larger.pixel(5, framed("oFrame")->mainWidget()->height() - 80 + 1)), QColor(Qt::white));
    // Set before a maximised activation, it covers the size shown.
    run({"oFrame2 := TMdiFrame():New(0, 0, 300, 400, 'Marco', , , , , , 16777215, , , , , , , , , .T.)",
         "oFrame2:SetWallpaper('" + file + "')", "oFrame2:Activate('MAXIMIZED')"});
    DialogDriver::settle();
    QMdiArea* area2 = framed("oFrame2")->mdiArea();
    const QImage maximised = shown(area2);
    EXPECT_EQ(maximised.size(), area2->viewport()->size());
    EXPECT_EQ(QColor(maximised.pixel(maximised.width() - 2, 5)), QColor(Qt::red));
    // Without a picture the area shows its colour again.
    run({"oFrame:SetWallpaper('')"});
    EXPECT_EQ(QColor(shown(area()).pixel(5, 5)), QColor(Qt::white));
}

TEST_F(MdiTest, AChildShowsItsClientAreaAndItsSystemMenuIsAPopUp) {
    run({"oFrame := TMdiFrame():New(0, 0, 600, 800, 'Marco', , , , , , , , , , , , , , , .T.)",
         "oFrame:Activate()",
         "oA := TMdiChild():New(0, 0, 200, 300, 'Uno', , , oFrame, , , 0, 255, , , .T.)",
         "oA:Activate()"});
    DialogDriver::settle();
    // The system menu stays a pop-up of the subwindow: made as a plain
    // child it would cover the window's contents.
    QMenu* menu = sub("oA")->systemMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->windowType(), Qt::Popup);
    EXPECT_FALSE(menu->isVisible());
    const QImage shown = sub("oA")->grab().toImage();
    const QWidget* client = framed("oA")->clientWidget();
    const QPoint middle = client->mapTo(sub("oA"), client->rect().center());
    EXPECT_EQ(QColor(shown.pixel(middle)), QColor(Qt::red));
}

TEST_F(MdiTest, AFrameActivatedMaximisedFillsTheScreenAndGetsItsOwnSizeBack) {
    run({"oFrame := TMdiFrame():New(10, 20, 310, 420, 'Marco', , , , , , , , , , , , , , , .T.)"});
    QWidget* w = framed("oFrame")->widget();
    const QRect own = w->geometry();
    EXPECT_EQ(own.size(), QSize(401, 301));
    run({"oFrame:Activate('MAXIMIZED')"});
    DialogDriver::settle();
    EXPECT_TRUE(w->isMaximized());
    ASSERT_NE(w->screen(), nullptr);
    EXPECT_EQ(w->frameGeometry().size(), w->screen()->availableGeometry().size());
    w->showNormal();
    DialogDriver::settle();
    EXPECT_FALSE(w->isMaximized());
    EXPECT_EQ(w->geometry().size(), own.size());
}

TEST_F(MdiTest, ATopLevelWindowCarriesItsMenu) {
    run({"aLog := {}", "oMenu := MenuBegin()", "MenuAddItem('&Archivo')", "MenuBegin()",
         "MenuAddItem('&Salir', 'Cierra la ventana', , , {|| AAdd(aLog, 'salir'), oWnd:End()})", "MenuEnd()",
         "MenuEnd()",
         "oWnd := TWindow():New(0, 0, 300, 400, 'Ventana', , oMenu, , , , , , , , , , , , , , .T.)",
         "oWnd:Activate()"});
    FramedWindow* w = framed("oWnd");
    ASSERT_NE(w, nullptr);
    auto* bar = dynamic_cast<MenuBarWidget*>(w->menuBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(eval("oMenu:oWnd == oWnd").logical());
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions().front()->text(), QStringLiteral("&Archivo"));
    ItemMenu* file = bar->popups().front();
    file->popup(QPoint(0, 0));
    file->actions().front()->trigger();
    DialogDriver::settle();
    EXPECT_EQ(eval("aLog[1]").text(), "salir");
    EXPECT_EQ(eval("oWnd:hWnd").int64(), 0);
}

// A window's own title bar has the minimise and maximise boxes unless the
// program leaves them out (lMin, lMax).
TEST_F(MdiTest, TopLevelWindowsShowTheBoxesAskedFor) {
    run({"oAll := TWindow():New(0, 0, 200, 300, 'Todas', , , , , , , , , , , , , , , , .T.)",
         "oNoMax := TWindow():New(0, 0, 200, 300, 'Sin maximizar', , , , , , , , , , , , , , .T., .F., .T.)",
         "oFrame := TMdiFrame():New(0, 0, 200, 300, 'Marco', , , , , , , , , , , , , .F., .F., .T.)"});
    const auto flags = [&](const char* name) { return framed(name)->mainWidget()->windowFlags(); };
    EXPECT_TRUE(flags("oAll") & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags("oAll") & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags("oNoMax") & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags("oNoMax") & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags("oFrame") & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags("oFrame") & Qt::WindowCloseButtonHint);
    run({"oAll:End()", "oNoMax:End()", "oFrame:End()"});
}

}  // namespace
}  // namespace zx::kit::test
