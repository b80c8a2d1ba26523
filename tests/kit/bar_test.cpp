// Button bars (buttons by pixel with their pictures, greyed look, tool
// tips, captions, drop-down menus, and any control on the bar) and message
// bars (text, items with their click actions and tool tips, the clock,
// date and keyboard indicators, the focused control's message).
#include <QCheckBox>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolButton>
#include <QToolTip>

#include "kit/button_bar.h"
#include "kit/kit_slots.h"
#include "kit/message_bar.h"
#include "mdi_fixture.h"

namespace zx::kit::test {
namespace {

class BarTest : public FramedTest {
protected:
    QToolButton* tool(std::string_view name) { return qobject_cast<QToolButton*>(Window::of(eval(name))->widget()); }
};

TEST_F(BarTest, ABarOf38ButtonsDockedAtTheTop) {
    const std::string nuevo = picture("nuevo.bmp", Qt::green);
    const std::string grabar = picture("grabar.bmp", Qt::blue);
    picture("grabarG.bmp", Qt::gray);
    run({"aLog := {}", "lGrabar := .F.",
         "oWnd := TWindow():New(0, 0, 300, 500, 'Barra', , , , , , , , , , , , , , , , .T.)",
         "oBar := TBar():New(oWnd)",
         "oB1 := TBtnBmp():NewBar(, , '" + nuevo + "', , 'Nuevo registro', {|| AAdd(aLog, 'nuevo'), lGrabar := .T.}, , oBar, , , 'Nuevo')",
         "oB2 := TBtnBmp():NewBar(, , '" + grabar + "', , , {|| AAdd(aLog, 'grabar')}, , oBar, , {|| lGrabar}, 'Grabar', , , , , 'Grabar')",
         "oPop := MenuBegin(.T.)", "MenuAddItem('&Uno', , , , {|| AAdd(aLog, 'uno')})", "MenuEnd()",
         "oB3 := TBtnBmp():NewBar(, , 'no-existe.bmp', , , , .T., oBar, , , 'Más', , , , , , , , , , oPop)",
         "oSay := TSay():New(8, 150, {|| 'Campo:'}, oBar, , , , , , .T.)",
         "lMarca := .F.",
         "oChk := TCheckBox():New(8, 220, 'Marca', {|u| IIF(u == NIL, lMarca, lMarca := u)}, oBar, 80, 20, , , , , , , , .T.)",
         "oWnd:Activate()"});
    DialogDriver::settle();
    EXPECT_EQ(eval("oBar:nBtnWidth").int64(), 38);
    EXPECT_EQ(eval("oBar:nBtnHeight").int64(), 38);
    EXPECT_TRUE(eval("oBar:l3D").logical());
    EXPECT_EQ(eval("oBar:cMode").text(), "TOP");
    EXPECT_TRUE(eval("oWnd:oBar == oBar").logical());
    // Docked at the top of the body; the client area starts below it.
    FramedWindow* w = framed("oWnd");
    QWidget* barWidget = Window::of(eval("oBar"))->widget();
    EXPECT_EQ(barWidget->geometry(), QRect(0, 0, w->body()->width(), 44));
    EXPECT_EQ(w->clientWidget()->geometry().top(), 44);
    // Hidden, the bar gives its room to the client area; shown, takes it back.
    run({"oBar:Hide()"});
    EXPECT_EQ(w->clientWidget()->geometry().top(), 0);
    run({"oBar:Show()"});
    EXPECT_EQ(w->clientWidget()->geometry().top(), 44);
    // Buttons one after the other at the bar's size; a group starts after a gap.
    EXPECT_EQ(tool("oB1")->geometry(), QRect(3, 3, 38, 38));
    EXPECT_EQ(tool("oB2")->geometry(), QRect(41, 3, 38, 38));
    EXPECT_EQ(tool("oB3")->geometry(), QRect(85, 3, 38, 38));
    EXPECT_EQ(eval("oBar:nBtnCount()").int64(), 3);
    // The second is greyed by its block, with the "G" picture.
    EXPECT_TRUE(tool("oB1")->isEnabled());
    EXPECT_FALSE(tool("oB2")->isEnabled());
    const QImage greyed = tool("oB2")->icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_EQ(QColor(greyed.pixel(8, 8)), QColor(Qt::gray));
    // Tool tips, captions under the picture, a drop-down menu.
    EXPECT_EQ(eval("oB2:cToolTip").text(), "Grabar");
    EXPECT_EQ(tool("oB2")->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(tool("oB1")->toolButtonStyle(), Qt::ToolButtonIconOnly);
    ASSERT_NE(tool("oB3")->menu(), nullptr);
    EXPECT_EQ(tool("oB3")->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(tool("oB3")->focusPolicy(), Qt::NoFocus);
    // Controls on the bar by pixel.
    EXPECT_EQ(Window::of(eval("oSay"))->widget()->parentWidget(), barWidget);
    EXPECT_EQ(Window::of(eval("oChk"))->widget()->geometry().topLeft(), QPoint(220, 8));
    EXPECT_TRUE(eval("oChk:oWnd == oBar").logical());
    // A click runs the action; then the bar's blocks run again.
    tool("oB1")->click();
    DialogDriver::settle();
    EXPECT_EQ(eval("aLog[1]").text(), "nuevo");
    EXPECT_TRUE(tool("oB2")->isEnabled());
    // Hidden, moved and greyed by the program.
    run({"oB3:Hide()", "oB2:Move(3, 79, 38, 38)", "oB1:Disable()"});
    EXPECT_FALSE(tool("oB3")->isVisible());
    EXPECT_EQ(tool("oB2")->geometry(), QRect(79, 3, 38, 38));
    EXPECT_FALSE(tool("oB1")->isEnabled());
}

TEST_F(BarTest, ABarOfAnotherSizeOnADialogCoversItsTop) {
    run({"oDlg := TDialog():New(0, 0, 200, 300, 'Dialogo', , , , , , , , , .T.)",
         "oBar := TBar():New(oDlg, 40, 40, .F.)",
         "oB1 := TBtnBmp():NewBar(, , , , , , , oBar, , , 'Uno', , , , , 'Uno')",
         "oDlg:Activate(, , , , , .F.)"});
    QWidget* barWidget = Window::of(eval("oBar"))->widget();
    QWidget* dialog = Window::of(eval("oDlg"))->widget();
    EXPECT_EQ(barWidget->geometry(), QRect(0, 0, dialog->width(), 42));
    EXPECT_EQ(tool("oB1")->geometry(), QRect(1, 1, 40, 40));
    EXPECT_EQ(tool("oB1")->toolButtonStyle(), Qt::ToolButtonTextOnly);
    dialog->resize(400, 250);
    DialogDriver::settle();
    EXPECT_EQ(barWidget->width(), 400);
    // A button without a bar to go on is a clear error.
    run({"oDlg:End()"});
    try {
        eval("TBtnBmp():NewBar(, , , , , , , oDlg)");
        FAIL() << "se esperaba un error";
    } catch (const xbase::ErrorSignal& e) {
        EXPECT_EQ(platform::cp1252ToUtf8(xbase::ErrorView(e.error()).description()), "No hay barra de botones para el botón");
    }
}

class MsgBarTest : public FramedTest {
protected:
    MsgBarPeer* bar() { return messageBarOf(*framed("oWnd")); }

    void click(const QPoint& at) {
        QWidget* w = bar()->widget();
        const QPointF local(at);
        QMouseEvent down(QEvent::MouseButtonPress, local, w->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, local, w->mapToGlobal(local), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
        DialogDriver::settle();
    }
};

TEST_F(MsgBarTest, ItemsShowTheirTextsTipsAndRunTheirActions) {
    run({"aLog := {}",
         "oWnd := TWindow():New(0, 0, 300, 700, 'Mensajes', , , , , , , , , , , , , , , , .T.)",
         "oMsg := TMsgBar():New(oWnd, 'DaRurav [KVT]', , .T., .T., .T.)",
         "oI1 := TMsgItem():New(oMsg, 'KVT', 140, , , , , {|o| AAdd(aLog, o:cMsg)}, , , 'Aplicación')",
         "oI2 := TMsgItem():New(oMsg, 'Gerente', 80, , , , , {|| AAdd(aLog, 'usuario')})",
         "oI3 := TMsgItem():New(oMsg, 'zxdatos', 60, , , , , {|| AAdd(aLog, 'datos')}, , , 'Datos')",
         "oWnd:Activate()"});
    DialogDriver::settle();
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->message(), "DaRurav [KVT]");
    // At the foot of the window.
    FramedWindow* w = framed("oWnd");
    EXPECT_EQ(bar()->widget()->geometry().bottom(), w->body()->height() - 1);
    EXPECT_EQ(w->clientWidget()->geometry().bottom(), bar()->widget()->geometry().top() - 1);
    // Left to right in order, then the keyboard, the date and the clock.
    const auto items = bar()->shownItems();
    ASSERT_EQ(items.size(), 8u);
    const QRect r1 = bar()->itemRect(eval("oI1").object());
    const QRect r2 = bar()->itemRect(eval("oI2").object());
    const QRect r3 = bar()->itemRect(eval("oI3").object());
    EXPECT_EQ(r1.width(), 140);
    EXPECT_EQ(r2.width(), 80);
    EXPECT_LT(r1.right(), r2.left());
    EXPECT_LT(r2.right(), r3.left());
    const QRect clock = bar()->itemRect(eval("oMsg:oClock").object());
    EXPECT_GT(clock.left(), bar()->itemRect(eval("oMsg:oDate").object()).right());
    EXPECT_GT(bar()->itemRect(eval("oMsg:oKeyNum").object()).left(), r3.right());
    EXPECT_EQ(clock.right(), bar()->widget()->width() - 3);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(QString::fromStdString(std::string(eval("oMsg:oClock:cMsg").text())))
                    .hasMatch());
    EXPECT_EQ(eval("Len(oMsg:oDate:cMsg)").int64(), 10);
    EXPECT_FALSE(eval("oMsg:oKeyCaps:lActive").logical());
    // A click on an item runs its action with the item.
    click(r2.center());
    click(r1.center());
    EXPECT_EQ(eval("Len(aLog)").int64(), 2);
    EXPECT_EQ(eval("aLog[1] + ',' + aLog[2]").text(), "usuario,KVT");
    click(QPoint(10, 10));  // the text: no item
    EXPECT_EQ(eval("Len(aLog)").int64(), 2);
    // Tool tips per item.
    QHelpEvent help(QEvent::ToolTip, r3.center(), bar()->widget()->mapToGlobal(r3.center()));
    QApplication::sendEvent(bar()->widget(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Datos"));
    QToolTip::hideText();
    // Texts change; an item leaves.
    run({"oI2:SetText('Ana')", "oI3:End()"});
    EXPECT_EQ(eval("oI2:cMsg").text(), "Ana");
    EXPECT_EQ(bar()->shownItems().size(), 7u);
    EXPECT_TRUE(bar()->itemRect(eval("oI3").object()).isEmpty());
}

TEST_F(MsgBarTest, TheFocusedControlsMessageAndSetMsg) {
    run({"cNombre := Space(10)", "cCodigo := Space(5)",
         "oWnd := TWindow():New(0, 0, 300, 500, 'Foco', , , , , , , , , , , , , , , , .T.)",
         "oMsg := TMsgBar():New(oWnd, 'Listo')",
         "oNombre := TGet():New(10, 10, {|u| IIF(u == NIL, cNombre, cNombre := u)}, oWnd, 120, 22, , , , , , , , .T., 'Nombre del cliente')",
         "oCodigo := TGet():New(40, 10, {|u| IIF(u == NIL, cCodigo, cCodigo := u)}, oWnd, 60, 22, , , , , , , , .T.)",
         "oWnd:Activate()"});
    DialogDriver::settle();
    Window::of(eval("oNombre"))->setFocus();
    DialogDriver::settle();
    EXPECT_EQ(bar()->message(), "Nombre del cliente");
    Window::of(eval("oCodigo"))->setFocus();
    DialogDriver::settle();
    EXPECT_EQ(bar()->message(), "Listo");
    run({"oWnd:SetMsg('Procesando')"});
    EXPECT_EQ(eval("oWnd:GetMsg()").text(), "Procesando");
    run({"oWnd:SetMsg()"});
    EXPECT_EQ(eval("oMsg:GetMsg()").text(), "Listo");
    // A dialog of the window shows its controls' messages in the window's bar.
    run({"oDlg := TDialog():New(0, 0, 100, 200, 'Dialogo', , , , , , , , oWnd, .T.)",
         "oDGet := TGet():New(10, 10, {|u| IIF(u == NIL, cCodigo, cCodigo := u)}, oDlg, 60, 22, , , , , , , , .T., 'Código')",
         "oDlg:Activate(, , , , , .F.)"});
    Window::of(eval("oDGet"))->setFocus();
    DialogDriver::settle();
    EXPECT_EQ(platform::cp1252ToUtf8(bar()->message()), "Código");
}

}  // namespace
}  // namespace zx::kit::test
