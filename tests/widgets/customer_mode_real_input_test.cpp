// The signature field and the pattern input under real X input: an X server of the test's own and xdotool pressing,
// moving and letting go of the mouse, and typing.

#include "../components/x_session.h"
#include "support/event_counter.h"
#include "support/wait_until.h"
#include "widgets/pattern_input.h"
#include "widgets/signature_field.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 15000;

class CustomerModeInput : public RealInputTest
{
protected:
    void SetUp() override
    {
        RealInputTest::SetUp();
        if (endedInSetUp())
            return;
        auto *column = new QVBoxLayout(&m_window);
        m_field = new SignatureField(&m_window);
        m_field->setFixedSize(400, 200);
        m_pattern = new PatternInput(100, &m_window);
        column->addWidget(m_field);
        column->addWidget(m_pattern);
        ASSERT_TRUE(XSession::bringToFront(&m_window, kWaitMs));
    }

    // Moves the pointer there and waits until the application has seen the move, as it would a finger's.
    static bool seenMove(QWidget *widget, QPoint point)
    {
        EventCounter moves(widget->window()->windowHandle(), QEvent::MouseMove);
        return XSession::moveTo(widget, point) && waitUntil([&] { return moves.count() > 0; }, kWaitMs);
    }

    // Presses at the first point, moves through the others and lets go at the last.
    static bool drag(QWidget *widget, const QList<QPoint> &points)
    {
        if (!XSession::moveTo(widget, points.first()) || !XSession::press())
            return false;
        for (const QPoint &point : points.mid(1)) {
            if (!seenMove(widget, point))
                return false;
        }
        return XSession::release();
    }

    SignatureField *m_field = nullptr;
    PatternInput *m_pattern = nullptr;

private:
    QWidget m_window;
};

TEST_F(CustomerModeInput, ASignatureDrawnWithTheMouseIsExported)
{
    QList<QPoint> line;
    for (int x = 40; x <= 360; x += 40)
        line << QPoint(x, 100 + (x % 80 == 0 ? 30 : -30));
    ASSERT_TRUE(drag(m_field, line));
    ASSERT_TRUE(waitUntil([&] { return !m_field->isEmpty(); }, kWaitMs));
    const QImage image = QImage::fromData(m_field->toPng(), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(line[2]).alpha(), 255); // under the stroke's corner
    EXPECT_EQ(image.pixelColor(QPoint(200, 190)).alpha(), 0);
    // A move without the button draws nothing more.
    const QImage before = m_field->toImage();
    ASSERT_TRUE(seenMove(m_field, QPoint(200, 190)));
    EXPECT_EQ(m_field->toImage(), before);
}

TEST_F(CustomerModeInput, APatternSwipedWithTheMouseGivesItsCode)
{
    QSignalSpy completed(m_pattern, &PatternInput::patternCompleted);
    ASSERT_TRUE(drag(m_pattern,
                     {m_pattern->cellCentre(1), m_pattern->cellCentre(2), m_pattern->cellCentre(3),
                      m_pattern->cellCentre(6), m_pattern->cellCentre(9)}));
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }, kWaitMs));
    EXPECT_EQ(completed.first().at(0).toString(), u"12369"_s);
}

TEST_F(CustomerModeInput, BothAreUsableFromTheKeyboard)
{
    ASSERT_TRUE(XSession::click(m_field));
    ASSERT_TRUE(waitUntil([&] { return m_field->hasFocus(); }, kWaitMs));
    m_field->clear(); // the click drew a dot
    ASSERT_TRUE(XSession::key(u"space"_s));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(XSession::key(u"Right"_s));
    ASSERT_TRUE(XSession::key(u"space"_s));
    ASSERT_TRUE(waitUntil([&] { return !m_field->isEmpty(); }, kWaitMs));
    ASSERT_TRUE(XSession::key(u"Delete"_s));
    ASSERT_TRUE(waitUntil([&] { return m_field->isEmpty(); }, kWaitMs));

    QSignalSpy completed(m_pattern, &PatternInput::patternCompleted);
    ASSERT_TRUE(XSession::key(u"Tab"_s));
    ASSERT_TRUE(waitUntil([&] { return m_pattern->hasFocus(); }, kWaitMs));
    ASSERT_TRUE(XSession::type(u"753"_s));
    ASSERT_TRUE(XSession::key(u"Return"_s));
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }, kWaitMs));
    EXPECT_EQ(completed.first().at(0).toString(), u"753"_s);
}

} // namespace

int main(int argc, char **argv) { return runRealInputTests(argc, argv); }
