// The signature field and the pattern input under real X input: an X server of the test's own and xdotool pressing,
// moving and letting go of the mouse, and typing.

#include "../components/x_session.h"
#include "support/wait_until.h"
#include "widgets/pattern_input.h"
#include "widgets/signature_field.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWaitMs = 15000;

class CustomerModeInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!realInputSession().startFailure.isEmpty())
            FAIL() << realInputSession().startFailure.toStdString();
        if (!realInputSession().unavailable.isEmpty())
            GTEST_SKIP() << realInputSession().unavailable.toStdString();
        auto *column = new QVBoxLayout(&m_window);
        field = new SignatureField(&m_window);
        field->setFixedSize(400, 200);
        pattern = new PatternInput(100, &m_window);
        column->addWidget(field);
        column->addWidget(pattern);
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return m_window.isActiveWindow(); }, kWaitMs));
    }

    // Presses at the first point, moves through the others and lets go at the last.
    static bool drag(QWidget *widget, const QList<QPoint> &points)
    {
        if (!XSession::moveTo(widget, points.first()) || !XSession::press())
            return false;
        for (const QPoint &point : points) {
            if (!XSession::moveTo(widget, point))
                return false;
            QTest::qWait(30); // the application sees each move, as it would a finger's
        }
        return XSession::release();
    }

    SignatureField *field = nullptr;
    PatternInput *pattern = nullptr;

private:
    QWidget m_window;
};

TEST_F(CustomerModeInput, ASignatureDrawnWithTheMouseIsExported)
{
    QList<QPoint> line;
    for (int x = 40; x <= 360; x += 40)
        line << QPoint(x, 100 + (x % 80 == 0 ? 30 : -30));
    ASSERT_TRUE(drag(field, line));
    ASSERT_TRUE(waitUntil([&] { return !field->isEmpty(); }, kWaitMs));
    const QImage image = QImage::fromData(field->toPng(), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(line[2]).alpha(), 255); // under the stroke's corner
    EXPECT_EQ(image.pixelColor(QPoint(200, 190)).alpha(), 0);
    // A move without the button draws nothing more.
    const QImage before = field->toImage();
    ASSERT_TRUE(XSession::moveTo(field, QPoint(200, 190)));
    QTest::qWait(200);
    EXPECT_EQ(field->toImage(), before);
}

TEST_F(CustomerModeInput, APatternSwipedWithTheMouseGivesItsCode)
{
    QSignalSpy completed(pattern, &PatternInput::patternCompleted);
    ASSERT_TRUE(drag(pattern,
                     {pattern->cellCentre(1), pattern->cellCentre(2), pattern->cellCentre(3), pattern->cellCentre(6),
                      pattern->cellCentre(9)}));
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }, kWaitMs));
    EXPECT_EQ(completed.first().at(0).toString(), u"12369"_s);
}

TEST_F(CustomerModeInput, BothAreUsableFromTheKeyboard)
{
    ASSERT_TRUE(XSession::click(field));
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }, kWaitMs));
    field->clear(); // the click drew a dot
    ASSERT_TRUE(XSession::key(u"space"_s));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(XSession::key(u"Right"_s));
    ASSERT_TRUE(XSession::key(u"space"_s));
    ASSERT_TRUE(waitUntil([&] { return !field->isEmpty(); }, kWaitMs));
    ASSERT_TRUE(XSession::key(u"Delete"_s));
    ASSERT_TRUE(waitUntil([&] { return field->isEmpty(); }, kWaitMs));

    QSignalSpy completed(pattern, &PatternInput::patternCompleted);
    ASSERT_TRUE(XSession::key(u"Tab"_s));
    ASSERT_TRUE(waitUntil([&] { return pattern->hasFocus(); }, kWaitMs));
    ASSERT_TRUE(XSession::type(u"753"_s));
    ASSERT_TRUE(XSession::key(u"Return"_s));
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }, kWaitMs));
    EXPECT_EQ(completed.first().at(0).toString(), u"753"_s);
}

} // namespace

int main(int argc, char **argv) { return runRealInputTests(argc, argv); }
