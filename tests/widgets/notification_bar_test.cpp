#include "widgets/notification_bar.h"

#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace std::chrono_literals;

namespace {

class NotificationBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

TEST_F(NotificationBarTest, FloatsAtTheBottomAndLeavesByItselfAfterItsTime)
{
    auto *child = new QWidget(&window);
    QPointer<NotificationBar> bar = new NotificationBar(child, QStringLiteral("Gespeichert"),
                                                        QStringLiteral("Kunde gespeichert"), Qt::red, 1000ms);
    EXPECT_EQ(bar->parentWidget(), &window) << "floats over the whole window";
    QSignalSpy gone(bar.data(), &NotificationBar::dismissed);
    bar->display();
    EXPECT_TRUE(bar->isShowing());
    QTest::qWait(NotificationBar::kSlideMs + 100);
    ASSERT_FALSE(bar.isNull());
    EXPECT_EQ(gone.count(), 0);
    EXPECT_EQ(bar->width(), 800 - 2 * NotificationBar::kMargin);
    EXPECT_EQ(bar->geometry().bottom() + 1, 600 - NotificationBar::kMargin);
    ASSERT_TRUE(gone.wait(3000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bar.isNull()) << "it deletes itself once gone";
}

TEST_F(NotificationBarTest, StaysForItsConfiguredTime)
{
    NotificationBar error(&window, QStringLiteral("Fehler"), QStringLiteral("x"), Qt::red, 15s);
    error.display();
    QTest::qWait(NotificationBar::kSlideMs + 100);
    EXPECT_TRUE(error.isShowing()) << "still there after sliding in";
    EXPECT_EQ(error.duration(), 15s);
}

TEST_F(NotificationBarTest, VerticalSwipeDismissesEarly)
{
    QPointer<NotificationBar> bar = new NotificationBar(&window, QStringLiteral("Fehler"), QStringLiteral("x"), Qt::red,
                                                        15s);
    QSignalSpy gone(bar.data(), &NotificationBar::dismissed);
    bar->display();
    QTest::qWait(NotificationBar::kSlideMs + 50);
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
    EXPECT_TRUE(gone.wait(2000));
}

} // namespace
