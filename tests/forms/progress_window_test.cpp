// The progress window: counts shown as value/total, the text cut without a
// window, the stop button that only raises lStop, the window blocking input
// to the others, reuse and closing.
#include "record_form_fixture.h"

#include <QApplication>

namespace zx::forms::test {
namespace {

using ProgressTest = RecordFormTest;

TEST_F(ProgressTest, CountsShownAgainstTheTotal) {
    run({"ZXMSGSETTOTAL(10)", "ZXMSGSET(5, .T., , 'Registros')"});
    EXPECT_EQ(text("oZx:oMsgRun:cText"), "5/10 Registros");
    EXPECT_EQ(eval("oZx:oMsgRun:nRecord").num(), 5);
    run({"oZx:oMsgRun:FRMSET(5, .T., , 'Registro')"});
    EXPECT_EQ(text("oZx:oMsgRun:cText"), "Registro 5/10");
    // A value above the total raises it; the meter keeps its own.
    run({"ZXMSGSET(12, .T.)"});
    EXPECT_EQ(eval("oZx:oMsgRun:nData").num(), 12);
    EXPECT_EQ(text("oZx:oMsgRun:cText"), "12/12");
    EXPECT_TRUE(eval("oFrm == oZx:oMsgRun").logical());
    run({"ZXMSGCLOSE()"});
    EXPECT_TRUE(eval("oZx:oMsgRun").isNil());
}

TEST_F(ProgressTest, LongTextWithoutAWindowIsCutTo100) {
    run({"ZXMSGSETTEXT(Replicate('x', 150))"});
    EXPECT_EQ(text("oZx:oMsgRun:cTitle").size(), 100u);
    EXPECT_EQ(text("oZx:oMsgRun:cText").size(), 100u);
    // With a window the whole text is shown.
    run({"ZXMSGSETTEXT(Replicate('y', 150))"});
    EXPECT_EQ(text("oZx:oMsgRun:cText").size(), 150u);
    run({"oZx:oMsgRun:FRMCLOSE()"});
    EXPECT_TRUE(eval("oZx:oMsgRun").isNil());
    EXPECT_FALSE(eval("ZXMSGSET(1)").logical());
}

TEST_F(ProgressTest, StopOnlyRaisesTheFlagAndInputElsewhereIsBlocked) {
    run({"oRun := ZXMSGRUN('Importando', 'Clientes', , 10, .T.)"});
    ASSERT_TRUE(eval("oRun:oBtnStop").isObject());
    EXPECT_EQ(text("oRun:oBtnStop:cCaption"), " Detener ");
    kit::Window* dlg = peer("oRun:oDlg");
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->widget()->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dlg->widget()->isWindow());
    EXPECT_EQ(QApplication::activeModalWidget(), dlg->widget());
    run({"oRun:oBtnStop:Click()"});
    EXPECT_TRUE(eval("oRun:lStop").logical());
    EXPECT_FALSE(dlg->destroyed());
    EXPECT_TRUE(eval("oZx:oMsgRun == oRun").logical());
    // The run decides: it reads the flag and closes.
    run({"ZXMSGSET(3, .T.)"});
    EXPECT_EQ(text("oRun:cText"), "3/10");
    run({"ZXMSGCLOSE()"});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ProgressTest, ReuseHidesTheMeterAndClearsStop) {
    run({"oRun := MSGRUNVIEW('Uno', 'texto', 10, .T.)", "oRun:lStop := .T.", "oAgain := MSGRUNVIEW('Dos')"});
    EXPECT_TRUE(eval("oAgain == oRun").logical());
    EXPECT_FALSE(eval("oRun:lStop").logical());
    EXPECT_TRUE(peer("oRun:oMeter")->widget()->isHidden());
    EXPECT_TRUE(peer("oRun:oBtnStop")->widget()->isHidden());
    EXPECT_TRUE(eval("oRun:oMeter").isObject());
    // The reset flag makes a new one; ZXMSGRUN resets by default.
    run({"oNew := ZXMSGRUN('otro')"});
    EXPECT_FALSE(eval("oNew == oRun").logical());
    EXPECT_TRUE(eval("oRun:lSalir").logical());
    run({"ZXMSGCLOSE()"});
}

}  // namespace
}  // namespace zx::forms::test
