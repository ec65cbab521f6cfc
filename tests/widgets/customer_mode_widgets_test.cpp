// The widgets the customer-facing screens are made of, driven by mouse, keyboard and a clock moved by hand.

#include "support/manual_clock.h"
#include "support/wait_until.h"
#include "widgets/carousel.h"
#include "widgets/flip_counter.h"
#include "widgets/pattern_input.h"
#include "widgets/signature_field.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

void mouse(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

QList<QWidget *> pages(int count)
{
    QList<QWidget *> made;
    for (int i = 0; i < count; ++i)
        made << new QWidget;
    return made;
}

TEST(Carousel, TurnsAfterItsIntervalWithinItsTransitionAndWrapsAround)
{
    auto clock = std::make_shared<ManualClock>();
    Carousel carousel(clock);
    carousel.resize(800, 400);
    carousel.setTiming({.interval = std::chrono::seconds(10), .transition = std::chrono::seconds(1)});
    QSignalSpy arrived(&carousel, &Carousel::pageChanged);
    carousel.setPages(pages(3));
    ASSERT_EQ(arrived.size(), 1);
    EXPECT_EQ(arrived.takeFirst().at(0).toInt(), 0);
    EXPECT_EQ(carousel.page(0)->geometry(), QRect(0, 0, 800, 400));

    clock->advance(9999);
    EXPECT_EQ(carousel.currentIndex(), 0);
    EXPECT_DOUBLE_EQ(carousel.transitionProgress(), 0.0);
    clock->advance(501);
    EXPECT_EQ(carousel.currentIndex(), 0);
    EXPECT_NEAR(carousel.transitionProgress(), 0.5, 0.02);
    EXPECT_NEAR(carousel.page(0)->x(), -400, 20); // half gone to the left
    EXPECT_NEAR(carousel.page(1)->x(), 400, 20); // half come in from the right
    EXPECT_TRUE(arrived.isEmpty());
    clock->advance(500);
    EXPECT_EQ(carousel.currentIndex(), 1);
    EXPECT_EQ(carousel.page(1)->geometry(), QRect(0, 0, 800, 400));
    clock->advance(22000);
    EXPECT_EQ(carousel.currentIndex(), 0);
    QList<int> order;
    for (const QList<QVariant> &signal : arrived)
        order << signal.at(0).toInt();
    EXPECT_EQ(order, (QList<int>{1, 2, 0}));
}

TEST(Carousel, OnePageStandsStillAndTheNeighboursPeekBesideASmallerCentre)
{
    auto clock = std::make_shared<ManualClock>();
    Carousel single(clock);
    single.setPages(pages(1));
    EXPECT_EQ(clock->pending(), 0u);
    single.setPages({});
    EXPECT_EQ(single.pageCount(), 0);

    Carousel pad(clock);
    pad.resize(1000, 600);
    pad.setLook({.viewportFraction = 0.8, .aspectRatio = 40.0 / 17.0, .centreEnlargement = 0.2});
    pad.setPages(pages(3));
    const QRect centre = pad.page(0)->geometry();
    EXPECT_EQ(centre.width(), 800);
    EXPECT_EQ(centre.height(), 340);
    EXPECT_NEAR(centre.center().x(), 500, 1);
    const QRect right = pad.page(1)->geometry();
    EXPECT_NEAR(right.width(), 800 / 1.2, 1);
    EXPECT_NEAR(right.center().x(), 1300, 1); // one page width further
    EXPECT_NEAR(pad.page(2)->geometry().center().x(), -300, 1); // the last page waits on the left
}

TEST(PatternInput, TheCodeIsTheCellsInTheOrderTheFingerPassedThem)
{
    PatternInput pattern(100);
    EXPECT_EQ(pattern.size(), QSize(300, 300));
    QSignalSpy completed(&pattern, &PatternInput::patternCompleted);
    mouse(&pattern, QEvent::MouseButtonPress, pattern.cellCentre(1), Qt::LeftButton);
    for (int cell : {2, 3, 6, 9, 6}) // passing a cell twice counts it once
        mouse(&pattern, QEvent::MouseMove, pattern.cellCentre(cell), Qt::LeftButton);
    mouse(&pattern, QEvent::MouseMove, QPointF(295, 200), Qt::LeftButton); // between the points: nothing
    mouse(&pattern, QEvent::MouseButtonRelease, QPointF(295, 200), Qt::NoButton);
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed.first().at(0).toString(), u"12369"_s);
    EXPECT_EQ(pattern.code(), u"12369"_s); // it stays after the finger is lifted

    // A new touch starts a new pattern.
    mouse(&pattern, QEvent::MouseButtonPress, pattern.cellCentre(7), Qt::LeftButton);
    mouse(&pattern, QEvent::MouseMove, pattern.cellCentre(5), Qt::LeftButton);
    mouse(&pattern, QEvent::MouseButtonRelease, pattern.cellCentre(5), Qt::NoButton);
    EXPECT_EQ(pattern.code(), u"75"_s);

    // A jump from one point to another passes the points between them, as a quick finger does.
    mouse(&pattern, QEvent::MouseButtonPress, pattern.cellCentre(1), Qt::LeftButton);
    mouse(&pattern, QEvent::MouseMove, pattern.cellCentre(9), Qt::LeftButton);
    mouse(&pattern, QEvent::MouseMove, pattern.cellCentre(3), Qt::LeftButton);
    mouse(&pattern, QEvent::MouseButtonRelease, pattern.cellCentre(3), Qt::NoButton);
    EXPECT_EQ(pattern.code(), u"15963"_s);

    // From the keyboard.
    pattern.clear();
    QTest::keyClicks(&pattern, u"8412"_s);
    QTest::keyClick(&pattern, Qt::Key_Return);
    EXPECT_EQ(completed.last().at(0).toString(), u"8412"_s);
    QTest::keyClick(&pattern, Qt::Key_3); // after a finished pattern a digit starts anew
    EXPECT_EQ(pattern.code(), u"3"_s);
    QTest::keyClick(&pattern, Qt::Key_Backspace);
    EXPECT_TRUE(pattern.code().isEmpty());
}

TEST(SignatureField, ExportsItsStrokesAsPngOnlyOnceSomethingIsDrawn)
{
    SignatureField field;
    field.resize(300, 150);
    EXPECT_TRUE(field.isEmpty());
    EXPECT_TRUE(field.toPng().isEmpty());

    mouse(&field, QEvent::MouseButtonPress, QPointF(20, 75), Qt::LeftButton);
    for (int x = 40; x <= 280; x += 20)
        mouse(&field, QEvent::MouseMove, QPointF(x, 75), Qt::LeftButton);
    mouse(&field, QEvent::MouseButtonRelease, QPointF(280, 75), Qt::NoButton);
    // Moving without a pressed button draws nothing.
    mouse(&field, QEvent::MouseMove, QPointF(150, 10), Qt::NoButton);
    const QImage image = QImage::fromData(field.toPng(), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(300, 150));
    EXPECT_EQ(image.pixelColor(150, 75), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(150, 10).alpha(), 0);
    EXPECT_EQ(image.pixelColor(150, 30).alpha(), 0);

    field.clear();
    EXPECT_TRUE(field.toPng().isEmpty());
}

TEST(SignatureField, CanBeSignedAndEmptiedFromTheKeyboard)
{
    SignatureField field;
    field.resize(300, 150);
    QSignalSpy changed(&field, &SignatureField::changed);
    QTest::keyClick(&field, Qt::Key_Right); // the pen moves without drawing while it is up
    EXPECT_TRUE(field.isEmpty());
    QTest::keyClick(&field, Qt::Key_Space);
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(&field, Qt::Key_Down);
    QTest::keyClick(&field, Qt::Key_Space);
    EXPECT_FALSE(field.isEmpty());
    const QImage image = field.toImage();
    EXPECT_EQ(image.pixelColor(26, 50).alpha(), 255); // the pen started at (20, 20), one step right, then down
    QTest::keyClick(&field, Qt::Key_Delete);
    EXPECT_TRUE(field.isEmpty());
    EXPECT_GE(changed.size(), 2);
}

TEST(FlipCounter, RollsToTheNewValueWithinItsTime)
{
    FlipCounter counter;
    counter.resize(300, 100);
    counter.setRollDuration(std::chrono::milliseconds(150));
    QElapsedTimer rolling;
    rolling.start();
    counter.setValue(155);
    EXPECT_EQ(counter.value(), 155);
    EXPECT_TRUE(counter.isRolling());
    EXPECT_EQ(counter.accessibleName(), u"155"_s);
    // The roll ends by itself, not before its time; a busy machine only makes the end later.
    ASSERT_TRUE(waitUntil([&] { return !counter.isRolling(); }));
    EXPECT_GE(rolling.elapsed(), 150);
    counter.setValue(155); // the same value does not roll
    EXPECT_FALSE(counter.isRolling());
    counter.setValue(1000);
    EXPECT_TRUE(counter.isRolling());
}

} // namespace
} // namespace corvalind::testing
