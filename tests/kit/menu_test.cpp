// Menus built from rows as the program reads them: nested pop-ups,
// separators and hot keys; enabling blocks run when a pop-up opens;
// actions and messages; the look of the program's menus; context menus.
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "kit/menu_qt.h"
#include "kit/message_bar.h"
#include "mdi_fixture.h"

namespace zx::kit::test {
namespace {

class MenuTest : public FramedTest {
protected:
    // Builds the menu the way a program walks its menu rows: {caption,
    // message, kind}; kind 2 opens a pop-up holding every later row, kind 4
    // adds a separator after the row.
    void buildFromRows() {
        struct Row {
            const char* caption;
            const char* message;
            int kind;
        };
        const Row rows[] = {{"&Ficheros", "", 2},          {"&Clientes", "Fichero de clientes", 0},
                            {"&Artículos", "Fichero de artículos", 4}, {"&Informes", "", 2},
                            {"&Ventas", "Ventas del mes", 0}};
        run({"aLog := {}", "lVentas := .F.", "nWhen := 0", "oMenu := MenuBegin()"});
        int open = 0;
        for (const Row& r : rows) {
            const std::string caption = r.caption;
            eval("MenuAddItem('" + caption + "', '" + r.message + "', , , {|o| AAdd(aLog, o:cPrompt)}, , , , , , , , , " +
                 (caption == "&Ventas" ? "{|o| ++nWhen, lVentas}" : "NIL") + ")");
            if (r.kind == 4) eval("MenuAddItem()");
            if (r.kind == 2) {
                eval("MenuBegin()");
                ++open;
            }
        }
        while (open-- > 0) eval("MenuEnd()");
        run({"oMenu := MenuEnd()",
             "oWnd := TWindow():New(0, 0, 300, 400, 'Menus', , oMenu, , , , , , , , , , , , , , .T.)",
             "oMsg := TMsgBar():New(oWnd, 'Listo')", "oWnd:Activate()"});
    }

    MenuBarWidget* bar() { return dynamic_cast<MenuBarWidget*>(framed("oWnd")->menuBar()); }

    static QStringList texts(const QWidget& m) {
        QStringList out;
        for (QAction* a : m.actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    static ItemMenu* subMenu(QMenu& m, const QString& text) {
        for (QAction* a : m.actions())
            if (a->text() == text) return dynamic_cast<ItemMenu*>(a->menu());
        return nullptr;
    }
};

TEST_F(MenuTest, RowsBuildNestedPopupsSeparatorsAndHotKeys) {
    buildFromRows();
    ASSERT_NE(bar(), nullptr);
    ASSERT_EQ(bar()->popups().size(), 1u);
    EXPECT_EQ(bar()->actions().front()->text(), QStringLiteral("&Ficheros"));
    ItemMenu* files = bar()->popups().front();
    files->popup(QPoint(0, 0));
    EXPECT_EQ(texts(*files).join(QLatin1Char('|')), QStringLiteral("&Clientes|&Artículos|-|&Informes"));
    // A row of kind 2 holds every later row: Ventas is inside Informes.
    ItemMenu* reports = subMenu(*files, QStringLiteral("&Informes"));
    ASSERT_NE(reports, nullptr);
    reports->popup(QPoint(0, 0));
    EXPECT_EQ(texts(*reports).join(QLatin1Char('|')), QStringLiteral("&Ventas"));
    reports->hide();
    files->hide();
    EXPECT_EQ(eval("Len(oMenu:aItems)").int64(), 1);
    EXPECT_EQ(eval("Len(oMenu:aItems[1]:oMenu:aItems)").int64(), 4);
    EXPECT_TRUE(eval("oMenu:aItems[1]:oMenu:aItems[3]:lSeparator").logical());
}

TEST_F(MenuTest, AnItemsEnablingBlockRunsWhenItsPopupOpens) {
    buildFromRows();
    EXPECT_EQ(eval("nWhen").int64(), 0);
    ItemMenu* files = bar()->popups().front();
    files->popup(QPoint(0, 0));
    ItemMenu* reports = subMenu(*files, QStringLiteral("&Informes"));
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(eval("nWhen").int64(), 0);  // not before its own pop-up opens
    reports->popup(QPoint(0, 0));
    EXPECT_EQ(eval("nWhen").int64(), 1);
    EXPECT_FALSE(reports->actions().front()->isEnabled());
    EXPECT_FALSE(eval("oMenu:aItems[1]:oMenu:aItems[4]:oMenu:aItems[1]:lActive").logical());
    reports->hide();
    // The block is asked again at every opening.
    run({"lVentas := .T."});
    reports->popup(QPoint(0, 0));
    EXPECT_EQ(eval("nWhen").int64(), 2);
    ASSERT_TRUE(reports->actions().front()->isEnabled());
    reports->actions().front()->trigger();
    reports->hide();
    files->hide();
    EXPECT_EQ(eval("aLog[1]").text(), "&Ventas");
}

TEST_F(MenuTest, ChoosingRunsTheActionAndTheMessageShowsWhileOnTheItem) {
    buildFromRows();
    MsgBarPeer* msg = messageBarOf(*framed("oWnd"));
    ASSERT_NE(msg, nullptr);
    ItemMenu* files = bar()->popups().front();
    files->popup(QPoint(0, 0));
    QAction* customers = files->actions().front();
    customers->hover();
    EXPECT_EQ(msg->message(), "Fichero de clientes");
    customers->trigger();
    files->hide();
    EXPECT_EQ(msg->message(), "Listo");
    EXPECT_EQ(eval("aLog[1]").text(), "&Clientes");
    // A disabled item runs nothing, whoever asks.
    run({"oMenu:aItems[1]:oMenu:aItems[1]:Disable()", "oMenu:aItems[1]:oMenu:aItems[1]:Click()"});
    EXPECT_EQ(eval("Len(aLog)").int64(), 1);
    files->popup(QPoint(0, 0));
    EXPECT_FALSE(files->actions().front()->isEnabled());
    files->hide();
}

TEST_F(MenuTest, MenusTakeTheProgramsLookAndItsChanges) {
    buildFromRows();
    const QString css = bar()->styleSheet();
    EXPECT_TRUE(css.contains(QStringLiteral("min-height: 27px"))) << css.toStdString();
    EXPECT_TRUE(css.contains(QStringLiteral("#feefc0"))) << css.toStdString();  // 12644350
    ItemMenu* files = bar()->popups().front();
    files->popup(QPoint(0, 0));
    EXPECT_TRUE(files->styleSheet().contains(QStringLiteral("#e1e1f0")));  // RGB 225, 225, 240
    EXPECT_TRUE(files->styleSheet().contains(QStringLiteral("#000080")));  // 8388608
    EXPECT_TRUE(files->styleSheet().contains(QStringLiteral("outset")));
    files->hide();
    // The program changes the look and the items: the bar is built again.
    run({"oMenu:nHeight := 30", "oMenu:l3D := .F.",
         "oMenu:Add(TMenuItem():New('A&yuda', '', , , {|| AAdd(aLog, 'ayuda')}))"});
    DialogDriver::settle();
    EXPECT_TRUE(bar()->styleSheet().contains(QStringLiteral("min-height: 30px")));
    ASSERT_EQ(bar()->actions().size(), 2);
    EXPECT_EQ(bar()->actions().at(1)->text(), QStringLiteral("A&yuda"));
    bar()->actions().at(1)->trigger();
    EXPECT_EQ(eval("aLog[1]").text(), "ayuda");
    bar()->popups().front()->popup(QPoint(0, 0));
    EXPECT_TRUE(bar()->popups().front()->styleSheet().contains(QStringLiteral("solid")));
    bar()->popups().front()->hide();
}

// A bar of many entries is built once: changes that leave its own items in
// place (prompts, enabled and checked states, items inside its pop-ups,
// many changes in a row) bring the entries it has up to date; only adding,
// removing or replacing one of its own items builds it again.
TEST_F(MenuTest, ABarIsBuiltAgainOnlyWhenItsOwnItemsChange) {
    constexpr int kPopups = 12;
    run({"aLog := {}", "oMenu := MenuBegin()"});
    for (int i = 1; i <= kPopups; ++i) {
        const std::string n = std::to_string(i);
        run({"MenuAddItem('Menú &" + n + "')", "MenuBegin()", "MenuAddItem('Elemento " + n + "', , , , {|| AAdd(aLog, " + n + ")})",
             "MenuEnd()"});
    }
    run({"MenuAddItem('&Salir', , , , {|| AAdd(aLog, 'salir')})", "oMenu := MenuEnd()",
         "oWnd := TWindow():New(0, 0, 300, 400, 'Menus', , oMenu, , , , , , , , , , , , , , .T.)", "oWnd:Activate()"});
    DialogDriver::settle();
    ASSERT_NE(bar(), nullptr);
    MenuBarWidget* first = bar();
    EXPECT_EQ(first->buildCount(), 1);
    ASSERT_EQ(first->actions().size(), kPopups + 1);

    // Twenty rounds of changes, each shown before the next.
    for (int round = 1; round <= 20; ++round) {
        const std::string n = std::to_string(round);
        run({"oMenu:aItems[1]:SetPrompt('Vuelta &" + n + "')", "oMenu:aItems[2]:Disable()", "oMenu:aItems[3]:SetCheck(.T.)",
             "oMenu:aItems[4]:oMenu:Add(TMenuItem():New('Añadido " + n + "'))", "oMenu:Refresh()"});
        DialogDriver::settle();
    }
    ASSERT_EQ(bar(), first);
    EXPECT_EQ(first->buildCount(), 1);
    EXPECT_EQ(first->actions().at(0)->text(), QStringLiteral("Vuelta &20"));
    EXPECT_FALSE(first->actions().at(1)->isEnabled());
    EXPECT_TRUE(first->actions().at(2)->isChecked());
    run({"oMenu:aItems[2]:Enable()"});
    DialogDriver::settle();
    EXPECT_TRUE(first->actions().at(1)->isEnabled());
    // The pop-up shows the items added to it when it opens.
    ItemMenu* fourth = first->popups().at(3);
    fourth->popup(QPoint(0, 0));
    EXPECT_EQ(fourth->actions().size(), 21);
    EXPECT_EQ(fourth->actions().last()->text(), QStringLiteral("Añadido 20"));
    fourth->hide();
    first->actions().last()->trigger();
    EXPECT_EQ(eval("aLog[1]").text(), "salir");

    // The window's own menu set again: the same bar follows it.
    run({"oWnd:SetMenu(oMenu)"});
    EXPECT_EQ(bar(), first);
    EXPECT_EQ(first->buildCount(), 1);

    // An item of the bar's own added, then one taken away: built again each time.
    run({"oMenu:Add(TMenuItem():New('A&yuda'))"});
    DialogDriver::settle();
    EXPECT_EQ(first->buildCount(), 2);
    ASSERT_EQ(first->actions().size(), kPopups + 2);
    EXPECT_EQ(first->actions().last()->text(), QStringLiteral("A&yuda"));
    run({"oMenu:Del(oMenu:aItems[1])"});
    DialogDriver::settle();
    EXPECT_EQ(first->buildCount(), 3);
    EXPECT_EQ(first->actions().at(0)->text(), QStringLiteral("Menú &2"));
    EXPECT_TRUE(first->actions().at(0)->isEnabled());
}

// While a menu is being put together the bar waits, then shows it whole once.
TEST_F(MenuTest, ABarWaitsForAMenuBeingPutTogether) {
    buildFromRows();
    MenuBarWidget* b = bar();
    const int before = b->buildCount();
    {
        const MenuAssembly assembling;
        run({"oMenu:Add(TMenuItem():New('&Uno'))"});
        DialogDriver::settle();
        EXPECT_EQ(b->buildCount(), before);
        run({"oMenu:Add(TMenuItem():New('&Dos'))"});
        DialogDriver::settle();
        EXPECT_EQ(b->actions().size(), 1);
    }
    DialogDriver::settle();
    EXPECT_EQ(b->buildCount(), before + 1);
    EXPECT_EQ(texts(*b).join(QLatin1Char('|')), QStringLiteral("&Ficheros|&Uno|&Dos"));
}

TEST_F(MenuTest, AContextMenuRunsAtAPointAndAnswersWhenClosed) {
    run({"aLog := {}", "oWnd := TWindow():New(0, 0, 300, 400, 'Contexto', , , , , , , , , , , , , , , , .T.)",
         "oWnd:Activate()", "oPop := MenuBegin(.T.)", "MenuAddItem('&Copiar', , , , {|| AAdd(aLog, 'copiar')})",
         "MenuAddItem('&Pegar', , , , {|| AAdd(aLog, 'pegar')}, , , , , , , , , {|| .F.})", "MenuEnd()"});
    QStringList seen;
    QTimer::singleShot(50, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr) return;
        for (QAction* a : popup->actions()) seen << a->text() + (a->isEnabled() ? QString() : QStringLiteral("*"));
        popup->actions().front()->trigger();
        popup->close();
    });
    eval("oPop:Activate(20, 30, oWnd)");
    EXPECT_EQ(seen.join(QLatin1Char('|')), QStringLiteral("&Copiar|&Pegar*"));
    EXPECT_EQ(eval("Len(aLog)").int64(), 1);
    EXPECT_EQ(eval("aLog[1]").text(), "copiar");
    EXPECT_TRUE(eval("oPop:oWnd == NIL").logical());
}

TEST_F(MenuTest, AnItemOutsideAnyMenuIsAClearError) {
    try {
        eval("MenuAddItem('&Suelto')");
        FAIL() << "se esperaba un error";
    } catch (const xbase::ErrorSignal& e) {
        EXPECT_EQ(platform::cp1252ToUtf8(xbase::ErrorView(e.error()).description()), "No hay un menú abierto para el elemento");
    }
}

// A menu whose building an error cut short (the call that opened it ended
// without closing it) takes no part in the next menus; a system menu still
// reaches its window while other menus are open.
TEST_F(MenuTest, AMenuLeftOpenByAnEndedCallIsLetGo) {
    try {
        eval("Eval({|| oLost := MenuBegin(), MenuAddItem('&Perdido'), 1 / 'a'})");
        FAIL() << "se esperaba un error";
    } catch (const xbase::ErrorSignal&) {
    }
    run({"oMenu := MenuBegin()", "MenuAddItem('&Nuevo')", "MenuEnd()"});
    EXPECT_FALSE(eval("oMenu:lPopup").logical());
    EXPECT_EQ(eval("Len(oMenu:aItems)").int64(), 1);
    EXPECT_TRUE(eval("oLost:aItems[1]:oMenu == NIL").logical());

    run({"oWnd := TWindow():New(0, 0, 300, 400, 'Sistema', , , , , , , , , , , , , , , , .T.)",
         "oOpen := MenuBegin()", "oSys := MenuBegin(.F., .T., oWnd)", "MenuAddItem('&Guardar')", "MenuEnd()"});
    EXPECT_TRUE(eval("oWnd:oSysMenu == oSys").logical());
    EXPECT_TRUE(eval("Empty(oOpen:aItems)").logical());
    run({"MenuEnd()", "oWnd:End()"});
}

}  // namespace
}  // namespace zx::kit::test
