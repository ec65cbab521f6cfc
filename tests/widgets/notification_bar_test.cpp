/*
 * Shows notices over a real window and checks how they slide in and what takes them away: their
 * time, a swipe, a click, the user's next input, a newer notice, their own button or the loss of
 * the page that raised them. A notice is constructed, given its action if it has one, then
 * displayed; tests that touch it with the mouse first wait until it has slid in. isShowing() turns
 * false as soon as the notice starts to leave, while the dismissed signal and the deletion may
 * follow later. Tests in which the notice may delete itself therefore hold it in a QPointer.
 */
#include "support/bar_at_rest.h"
#include "support/wait_until.h"
#include "widgets/notification_bar.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using corvalind::testing::slidIn;
using corvalind::testing::waitUntil;
using namespace std::chrono_literals;

namespace {

class NotificationBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(800, 600);
        m_window.show();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    QWidget m_window;
};

TEST_F(NotificationBarTest, FloatsAtTheBottomAndLeavesByItselfAfterItsTime)
{
    auto *child = new QWidget(&m_window);
    QPointer<NotificationBar> bar = new NotificationBar(child, QStringLiteral("Gespeichert"),
                                                        QStringLiteral("Kunde gespeichert"), Qt::red, 1000ms);
    EXPECT_EQ(bar->parentWidget(), &m_window) << "floats over the whole window";
    QSignalSpy gone(bar.data(), &NotificationBar::dismissed);
    QElapsedTimer shown;
    // Started before display(), this clock can only read more than the notice's own time. A slow
    // machine makes the value larger, so the lower limit of 1000 still holds.
    shown.start();
    bar->display();
    EXPECT_TRUE(bar->isShowing());
    ASSERT_TRUE(waitUntil([&] { return gone.count() > 0; }, 60000));
    EXPECT_GE(shown.elapsed(), 1000) << "not before its time";
    // Deletion by deleteLater waits for a DeferredDelete event, which an ordinary round of event
    // processing may leave in the queue. Sending that type explicitly makes the QPointer check
    // definite.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bar.isNull()) << "it deletes itself once gone";
}

// Its place at the end of the slide, however long a loaded machine takes to get there.
TEST_F(NotificationBarTest, SlidesToTheBottomOfTheWholeWindow)
{
    // This notice lives on the stack, so it must not reach the end of its time and delete itself;
    // 15 seconds are meant to outlast the test.
    NotificationBar bar(&m_window, QStringLiteral("Gespeichert"), QStringLiteral("Kunde gespeichert"), Qt::red, 15s);
    bar.display();
    // QRect::bottom() is the last row inside the rectangle, one less than y plus height. Adding 1
    // gives the lower edge, to be compared with the window height of 600 less the margin.
    ASSERT_TRUE(waitUntil([&] { return bar.geometry().bottom() + 1 == 600 - NotificationBar::kMargin; }));
    EXPECT_EQ(bar.width(), 800 - 2 * NotificationBar::kMargin);
    EXPECT_EQ(bar.x(), NotificationBar::kMargin);
    EXPECT_TRUE(bar.isShowing());
}

TEST_F(NotificationBarTest, StaysForItsConfiguredTime)
{
    NotificationBar error(&m_window, QStringLiteral("Fehler"), QStringLiteral("x"), Qt::red, 15s);
    error.display();
    ASSERT_TRUE(slidIn(error));
    EXPECT_TRUE(error.isShowing()) << "still there after sliding in";
    EXPECT_EQ(error.duration(), 15s);
}

TEST_F(NotificationBarTest, VerticalSwipeDismissesEarly)
{
    QPointer<NotificationBar> bar = new NotificationBar(&m_window, QStringLiteral("Fehler"), QStringLiteral("x"),
                                                        Qt::red, 15s);
    QSignalSpy gone(bar.data(), &NotificationBar::dismissed);
    bar->display();
    ASSERT_TRUE(slidIn(*bar));
    // The distance counts from the press at y 20: the move to 30 covers 10 pixels and leaves the
    // notice, the move to 60 covers 40 and dismisses it. No release is sent, so the move itself
    // has to trigger the dismissal.
    const QPointF start(40, 20);
    QMouseEvent press(QEvent::MouseButtonPress, start, bar->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    const QPointF small(40, 30);
    QMouseEvent nudge(QEvent::MouseMove, small, bar->mapToGlobal(small), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &nudge);
    EXPECT_TRUE(bar->isShowing()) << "a small move is no swipe";
    const QPointF far(40, 60);
    QMouseEvent swipe(QEvent::MouseMove, far, bar->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &swipe);
    EXPECT_FALSE(bar->isShowing());
    // wait() succeeds only for a signal that arrives during the wait, so dismissed has to come
    // after the event handler has returned. isShowing() is already false by then.
    EXPECT_TRUE(gone.wait(2000));
}

// A click that lands on the bar must not vanish: it takes the bar away, so the button under it can be pressed.
TEST_F(NotificationBarTest, AClickOnTheBarTakesItAway)
{
    QPointer<NotificationBar> bar = new NotificationBar(&m_window, QStringLiteral("Erstellt"),
                                                        QStringLiteral("der Auftrag wurde erfolgreich erstellt"),
                                                        Qt::green, 15s);
    QSignalSpy gone(bar.data(), &NotificationBar::dismissed);
    bar->display();
    ASSERT_TRUE(slidIn(*bar));
    ASSERT_TRUE(bar->isShowing());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    EXPECT_FALSE(bar->isShowing());
    EXPECT_TRUE(gone.wait(2000));
}

TEST_F(NotificationBarTest, LeavesAtOnceWithThePageThatRaisedIt)
{
    // Two pages in one m_window, as the page stack and the home pages hold them.
    auto *pages = new QStackedLayout(&m_window);
    auto *list = new QWidget;
    auto *editor = new QWidget;
    pages->addWidget(list);
    pages->addWidget(editor);
    pages->setCurrentWidget(editor);

    // The notice is raised by the editor but floats over the window, so it is no child of the
    // page. Hiding or deleting the page does not reach it through Qt's parent and child rules; the
    // notice has to watch the page itself.
    QPointer<NotificationBar> onEditor = new NotificationBar(editor, QStringLiteral("Fehler"),
                                                             QStringLiteral("Speichern fehlgeschlagen"), Qt::red, 10s);
    QSignalSpy gone(onEditor.data(), &NotificationBar::dismissed);
    onEditor->display();
    ASSERT_TRUE(slidIn(*onEditor));
    ASSERT_TRUE(onEditor->isShowing());
    pages->setCurrentWidget(list);
    // Unlike after a swipe or click, the signal is expected before the event loop runs again: a
    // page change leaves no time for sliding out.
    EXPECT_EQ(gone.count(), 1) << "gone with its page, without waiting for its time";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(onEditor.isNull());

    // A page that is deleted (the home pages delete the page they leave) takes its notice along too.
    QPointer<NotificationBar> onList = new NotificationBar(list, QStringLiteral("Fehler"), QStringLiteral("x"), Qt::red,
                                                           10s);
    onList->display();
    ASSERT_TRUE(onList->isShowing());
    delete list;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(onList.isNull());
}

TEST_F(NotificationBarTest, TheUsersNextActionTakesItAwayOnceItCouldBeRead)
{
    auto *field = new QLineEdit(&m_window);
    field->setGeometry(10, 10, 200, 30);
    field->show();
    field->setFocus();
    QPointer<NotificationBar> bar = new NotificationBar(&m_window, QStringLiteral("Fehler"), QStringLiteral("x"),
                                                        Qt::red, 10s);
    QElapsedTimer shown;
    shown.start();
    bar->display();
    QTest::keyClick(field, Qt::Key_A);
    // A machine so busy that the grace ran out before the key arrived has nothing to say about it.
    if (shown.elapsed() < NotificationBar::kGrace.count()) {
        EXPECT_TRUE(bar->isShowing()) << "typing on while the notice appears does not hide it before it is seen";
    }
    QTest::qWait(int(NotificationBar::kGrace.count()) + 100);
    QTest::keyClick(field, Qt::Key_Tab);
    QTest::keyClick(field, Qt::Key_Shift);
    EXPECT_TRUE(bar->isShowing()) << "moving the focus is no action";
    // keyClick delivers to the widget it is given, so this key reaches the field even if Tab has
    // moved the focus elsewhere. The notice reacts to it although the event is not addressed to
    // the notice.
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_FALSE(bar->isShowing());

    QPointer<NotificationBar> second = new NotificationBar(&m_window, QStringLiteral("Gespeichert"),
                                                           QStringLiteral("y"), Qt::blue, 10s);
    second->display();
    QTest::qWait(int(NotificationBar::kGrace.count()) + 100);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_FALSE(second->isShowing());
}

TEST_F(NotificationBarTest, ANewNoticeReplacesTheOneShownInTheWindow)
{
    QPointer<NotificationBar> first = new NotificationBar(&m_window, QStringLiteral("Fehler"), QStringLiteral("alt"),
                                                          Qt::red, 10s);
    first->display();
    QPointer<NotificationBar> next = new NotificationBar(&m_window, QStringLiteral("Fehler"), QStringLiteral("neu"),
                                                         Qt::red, 10s);
    next->display();
    // The old notice is asked before the event loop runs again, so a deferred deletion has not yet
    // taken it and the pointer can still be followed.
    EXPECT_FALSE(first->isShowing()) << "notices do not pile up over each other";
    EXPECT_TRUE(next->isShowing());
}

TEST_F(NotificationBarTest, ItsButtonRunsItsActionAndTakesTheNoticeAway)
{
    int pressed = 0;
    QPointer<NotificationBar> bar = new NotificationBar(&m_window, QStringLiteral("Datei nicht geöffnet"),
                                                        QStringLiteral("gespeichert"), Qt::red, 10s);
    QPushButton *button = bar->setAction(QStringLiteral("Ordner öffnen"), [&pressed] { ++pressed; });
    ASSERT_EQ(bar->actionButton(), button);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Ordner öffnen"));
    // Policies are bit sets, and StrongFocus for example contains TabFocus. Masking accepts every
    // policy that includes the Tab key.
    EXPECT_EQ(button->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << "reachable with the keyboard";
    bar->display();
    ASSERT_TRUE(slidIn(*bar));
    // The button's centre is mapped into the window's coordinates, the ones the notice's geometry
    // uses, to show that the button lies inside the notice.
    EXPECT_TRUE(bar->geometry().contains(bar->mapToParent(button->geometry().center())));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(bar->isShowing());
}

} // namespace
