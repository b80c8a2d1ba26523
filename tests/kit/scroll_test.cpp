// Scrolling a large window's client area with its scroll bars and wheel
// (TScrWnd over the window's TScrollBar objects), and files dropped on a
// window.
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include "mdi_fixture.h"

namespace zx::kit::test {
namespace {

class ScrollTest : public FramedTest {
protected:
    // A window with its scroll bars (as asked) and a label at 100, 50.
    void openWindow(bool vertical, bool horizontal) {
        // The window text is put together here because the two scroll bar flags sit in the middle
        // of a long argument list. The label is created before Activate() so that it is placed
        // along with the window.
        run({std::string("oWnd := TWindow():New(0, 0, 300, 400, 'Grande', , , , , , ") + (vertical ? ".T." : ".F.") +
                 ", " + (horizontal ? ".T." : ".F.") + ", , , , , , , , , .T.)",
             "oSay := TSay():New(100, 50, {|| 'Etiqueta'}, oWnd, , , , , , .T., , , 80, 20)", "oWnd:Activate()"});
        DialogDriver::settle();
    }
    QWidget* label() { return Window::of(eval("oSay"))->widget(); }
    // Null when the window was opened without that bar, so tests that use it must have asked for
    // it.
    QScrollBar* bar(bool vertical) { return Window::of(eval("oWnd"))->scrollBar(vertical); }
    void wheel(int delta) {
        QWidget* client = Window::of(eval("oWnd"))->clientWidget();
        const QPointF at(20, 20);
        // Carries only an angle, with an empty pixel distance, as an ordinary mouse wheel does.
        // One notch is 120, negative when turned towards the user.
        QWheelEvent e(at, client->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(client, &e);
        // Lets queued events run before the caller reads any position.
        DialogDriver::settle();
    }
};

TEST_F(ScrollTest, PagesStopAtTheMaximum) {
    openWindow(true, false);
    run({"oScr := TScrWnd():New(oWnd, 0, 25, 0, 100)"});
    EXPECT_EQ(eval("oWnd:oVScroll:GetRange()[2]").int64(), 25);
    // A page is 10 lines, and each line moves the contents 13 pixels; the distances below follow
    // from these two numbers.
    EXPECT_EQ(eval("oWnd:oVScroll:nPgStep").int64(), 10);
    EXPECT_TRUE(eval("oWnd:oHScroll == NIL").logical());
    ASSERT_NE(bar(true), nullptr);
    // Distances are measured from the label's real starting place, so the test does not depend on
    // how the window lays it out.
    const int y0 = label()->y();
    bar(true)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar(true)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(eval("oScr:nVPos").int64(), 20);
    // Two pages are 20 lines, and 20 x 13 = 260 pixels upwards.
    EXPECT_EQ(label()->y(), y0 - 260);
    // From 20 a page goes to 25 only: 65 pixels; then nothing more.
    bar(true)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(eval("oScr:nVPos").int64(), 25);
    EXPECT_EQ(bar(true)->value(), 25);
    // 25 x 13 = 325. A full page here would have moved the contents to 390 while the position
    // stopped at 25, and paging back would then not return the label to its start.
    EXPECT_EQ(label()->y(), y0 - 325);
    // The script object's nTop has to follow the widget, or the two would disagree about where the
    // label is.
    EXPECT_EQ(eval("oSay:nTop").int64(), y0 - 325);
    bar(true)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(eval("oScr:nVPos").int64(), 25);
    EXPECT_EQ(label()->y(), y0 - 325);
    // Page up and the line arrows.
    bar(true)->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(eval("oScr:nVPos").int64(), 15);
    // One page back from 25 is 15, and 15 x 13 = 195; the line arrow below then gives 14 x 13 =
    // 182.
    EXPECT_EQ(label()->y(), y0 - 195);
    bar(true)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(eval("oScr:nVPos").int64(), 14);
    EXPECT_EQ(label()->y(), y0 - 182);
    bar(true)->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(eval("oScr:nVPos").int64(), 0);
    EXPECT_EQ(label()->y(), y0);
    // The scroll bar itself stays put.
    EXPECT_EQ(bar(true)->geometry().top(), 0);
}

TEST_F(ScrollTest, TheThumbScrollsWhileDraggedAndNotAgainWhenLetGo) {
    openWindow(true, true);
    run({"oScr := TScrWnd():New(oWnd, 0, 25, 0, 100)"});
    const int y0 = label()->y();
    const int x0 = label()->x();
    // Holds the thumb as a mouse press would, so that the next position counts as dragging.
    bar(true)->setSliderDown(true);
    bar(true)->setSliderPosition(7);
    // Seven lines of 13 pixels, moved already while the thumb is held down.
    EXPECT_EQ(label()->y(), y0 - 91);
    bar(true)->setSliderDown(false);
    // Letting go reports the position once more. Events are run first, so that a second scroll of
    // 91 pixels would show up in the next check.
    DialogDriver::settle();
    EXPECT_EQ(label()->y(), y0 - 91);
    EXPECT_EQ(eval("oScr:nVPos").int64(), 7);
    // One horizontal line is 4 pixels.
    bar(false)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(label()->x(), x0 - 4);
    EXPECT_EQ(eval("oScr:nHPos").int64(), 1);
}

TEST_F(ScrollTest, TheWheelMovesOneLineWhateverItsTurn) {
    openWindow(true, false);
    run({"oScr := TScrWnd():New(oWnd, 0, 25, 0, 0)"});
    const int y0 = label()->y();
    // Three notches at once, yet the contents move by one line of 13 pixels: only the direction of
    // the turn counts.
    wheel(-360);  // towards the user: a line down
    EXPECT_EQ(label()->y(), y0 - 13);
    wheel(-120);
    EXPECT_EQ(label()->y(), y0 - 26);
    wheel(120);
    EXPECT_EQ(label()->y(), y0 - 13);
    // Two lines down and one up leave the position at 1, in step with the label's 13 pixels.
    EXPECT_EQ(eval("oScr:nVPos").int64(), 1);
}

TEST_F(ScrollTest, AWindowWithOnlyAHorizontalBarIgnoresTheWheel) {
    openWindow(false, true);
    run({"oScr := TScrWnd():New(oWnd, 0, 0, 0, 100)"});
    const QPoint at = label()->pos();
    wheel(-120);
    EXPECT_EQ(label()->pos(), at);
    // The wheel block is not even set when there is no vertical bar, so the wheel does not fall
    // back to the horizontal one.
    EXPECT_TRUE(eval("oWnd:bMouseWheel == NIL").logical());
    EXPECT_EQ(eval("oScr:nHPos").int64(), 0);
}

TEST_F(ScrollTest, DroppedFilesReachTheWindowWithTheirPlace) {
    const std::string a = picture("uno.bmp", Qt::red);
    const std::string b = picture("dos.bmp", Qt::red);
    run({"aGot := {}", "oWnd := TWindow():New(0, 0, 300, 400, 'Destino', , , , , , , , , , , , , , , , .T.)",
         "oWnd:Activate(, , , , , , , , , , , , , , , , , {|nRow, nCol, aFiles| aGot := {nRow, nCol, aFiles}})"});
    DialogDriver::settle();
    QWidget* client = Window::of(eval("oWnd"))->clientWidget();
    // Both events below keep only a pointer to this object, so it must outlive them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b))});
    // Sent before the drop, as Qt does: a widget that does not accept the entering drag gets no
    // drop from a real user.
    QDragEnterEvent enter(QPoint(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(client, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(client, &drop);
    // aGot starts empty, so a length of 3 shows that the block ran; without it the indexing below
    // would fail.
    ASSERT_EQ(eval("Len(aGot)").int64(), 3);
    // The block receives the row first, so the drop at x 30, y 40 arrives as 40 and then 30.
    EXPECT_EQ(eval("aGot[1]").int64(), 40);
    EXPECT_EQ(eval("aGot[2]").int64(), 30);
    EXPECT_EQ(eval("Len(aGot[3])").int64(), 2);
    // Script arrays count from 1, so this is the second file; the files keep the order they had in
    // the drag.
    EXPECT_EQ(eval("aGot[3][2]").text(), b);
    EXPECT_EQ(eval("oWnd:hDrop").int64(), 1);
}

}  // namespace
}  // namespace zx::kit::test
