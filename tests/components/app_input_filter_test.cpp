/*
 * Checks how the application-wide input filter treats the mouse wheel and the focus ring. The
 * fixture installs the filter and builds a scrolling form with a combo box, a spin box and a date
 * field. The wheel tests send one notch to a widget, then compare its value with the position of
 * the scroll bar. The ring tests move the focus and ask showsFocusRing(), or compare pixels of the
 * window grabbed before and after. Focus works only in an active window, so the set-up waits for
 * that before a test body runs.
 */
#include "components/app_input_filter.h"
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// A form taller than its window, scrolled by a scroll area, with value widgets in it.
class AppInputFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before every test of the fixture, so tests sharing one process call it repeatedly.
        installAppInputFilter();
        m_window.resize(420, 300);
        auto *outer = new QVBoxLayout(&m_window);
        m_form = new QScrollArea(&m_window);
        m_form->setWidgetResizable(true);
        outer->addWidget(m_form);
        auto *content = new QWidget;
        m_column = new QVBoxLayout(content);
        m_first = new QLineEdit(content);
        m_column->addWidget(m_first);
        // The first entry is current at the start, so a notch down that reached the box would
        // visibly move it to "Lieferant".
        m_category = new QComboBox(content);
        m_category->addItems({u"Kunde"_s, u"Lieferant"_s, u"Beides"_s});
        m_column->addWidget(m_category);
        m_count = new QSpinBox(content);
        // With 5, well above the spin box's minimum of 0, a notch down would show as a change; at
        // 0 it would be swallowed by the limit.
        m_count->setValue(5);
        m_column->addWidget(m_count);
        m_date = new QDateEdit(QDate(2026, 12, 15), content);
        m_column->addWidget(m_date);
        // These 900 pixels alone exceed the 300 pixel window, so the scroll bar has a range
        // whatever the heights of the widgets.
        m_column->addSpacing(900);
        m_form->setWidget(content);
        m_window.show();
        m_window.activateWindow();
        // A widget gets the keyboard focus only while its window is active. A failure here also
        // keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        // Parks the focus on the plain line edit, so the value widgets start without it.
        m_first->setFocus();
        QCoreApplication::processEvents();
    }

    // The theme outlives the fixture, and one test ends in the dark one, so light is put back
    // after each.
    void TearDown() override { applyTheme(lightScheme({})); }

    // One notch of the wheel down over the middle of `widget`.
    static void wheelDown(QWidget *widget)
    {
        const QPointF at = QRectF(widget->rect()).center();
        // An angle delta of -120 is one notch towards the user. The event is delivered before
        // sendEvent() returns, so callers can check the outcome at once.
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
    }

    // The window is a direct member and owns the widgets below as its children; the pointers only
    // refer to them.
    QWidget m_window;
    QScrollArea *m_form = nullptr;
    QVBoxLayout *m_column = nullptr;
    QLineEdit *m_first = nullptr;
    QComboBox *m_category = nullptr;
    QSpinBox *m_count = nullptr;
    QDateEdit *m_date = nullptr;
};

TEST_F(AppInputFilterTest, TheWheelOverAnUnfocusedValueScrollsTheFormAndChangesNothing)
{
    QScrollBar *bar = m_form->verticalScrollBar();
    // Without a scroll range the position could never rise above 0, and the loop below would blame
    // the filter.
    ASSERT_GT(bar->maximum(), 0);
    struct Case
    {
        const char *name;
        QWidget *target;
        std::function<QString()> value;
    };
    // The value is read through a function because it is needed twice, before and after the wheel.
    // The spin box's inner editor has its own row, since it is a separate widget that can receive
    // the wheel itself.
    const std::vector<Case> cases{
        {"combo box", m_category, [this] { return m_category->currentText(); }},
        {"spin box", m_count, [this] { return m_count->text(); }},
        {"spin box's editor", m_count->findChild<QLineEdit *>(), [this] { return m_count->text(); }},
        {"date field", m_date, [this] { return m_date->text(); }},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.target, nullptr) << c.name;
        // Back to the top for each case, so the scroll seen afterwards comes from this notch
        // alone.
        bar->setValue(0);
        const QString before = c.value();
        wheelDown(c.target);
        EXPECT_EQ(c.value(), before) << c.name;
        EXPECT_GT(bar->value(), 0) << c.name << ": the form scrolls instead";
        EXPECT_FALSE(c.target->hasFocus()) << c.name;
    }
}

TEST_F(AppInputFilterTest, AFocusedValueTakesTheWheelAndTheWheelGivesNoFocus)
{
    // Qt's own default for these widgets is WheelFocus, which lets the wheel give focus;
    // StrongFocus leaves Tab and click.
    for (QWidget *value : std::initializer_list<QWidget *>{m_category, m_count, m_date})
        EXPECT_EQ(value->focusPolicy(), Qt::StrongFocus) << value->metaObject()->className();
    m_category->setFocus();
    QCoreApplication::processEvents();
    QScrollBar *bar = m_form->verticalScrollBar();
    bar->setValue(0);
    // The focused box uses the notch itself: it goes from "Kunde" to "Lieferant", and the form
    // stays at 0.
    wheelDown(m_category);
    EXPECT_EQ(m_category->currentText(), u"Lieferant"_s);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(AppInputFilterTest, TheRingFollowsTheFocusOntoButtonsSwitchesAndTheFieldBox)
{
    auto *save = new QPushButton(u"Speichern"_s);
    auto *icon = new QToolButton;
    auto *toggle = new ToggleSwitch;
    auto *field = new CustomTextField({.label = u"Name"_s});
    for (QWidget *w : std::initializer_list<QWidget *>{save, icon, toggle, field})
        m_column->insertWidget(1, w);
    // A layout shows newly inserted children through a queued call, so the events must run before
    // they can take the focus.
    QCoreApplication::processEvents();
    QWidget *fieldBox = field->input()->parentWidget();

    save->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(showsFocusRing(save));
    icon->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(showsFocusRing(icon));
    EXPECT_FALSE(showsFocusRing(save)) << "one ring at a time";
    toggle->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(showsFocusRing(toggle));
    field->input()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(showsFocusRing(fieldBox)) << "the field's whole box, not only its editor";
    EXPECT_FALSE(showsFocusRing(field->input()));
    m_form->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(showsFocusRing(fieldBox));
    EXPECT_FALSE(showsFocusRing(m_form)) << "the scrolling page carries no ring";
}

// Relative luminance as WCAG defines it: each channel is made linear, then weighted. The weights
// add up to 1, so black gives 0 and white 1.
double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, black and white 1.05 / 0.05 = 21.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Read off the screen: the ring's outer line stands out from the page, and one of its lines from the button's
// own fill, in either theme.
TEST_F(AppInputFilterTest, TheRingReadsOnThePageAndOnAFilledButtonInBothThemes)
{
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        auto *save = new QPushButton(u"Speichern"_s);
        m_column->insertWidget(1, save);
        QCoreApplication::processEvents();
        // Taken before the button gets the focus, as the reference for page, fill and label
        // without a ring.
        const QImage plain = m_window.grab().toImage();
        save->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(showsFocusRing(save));
        const QImage ringed = m_window.grab().toImage();
        // Positions are logical but the grabbed image is in device pixels: at a ratio of 2, the
        // point (10, 20) is read at (20, 40).
        const qreal ratio = m_window.devicePixelRatioF();
        const QPoint leftEdge = save->mapTo(&m_window, QPoint(0, save->height() / 2));
        const QPoint middle = save->mapTo(&m_window, QPoint(save->width() / 2, save->height() / 2));
        const auto pixel = [ratio](const QImage &image, QPoint at) { return image.pixelColor(at * ratio); };
        // All samples lie at half the button's height, counted from its left edge: 3 pixels
        // outside is page, 4 inside is fill, and 1 and 2 inside are the ring's two lines.
        const QColor page = pixel(plain, leftEdge - QPoint(3, 0));
        const QColor fill = pixel(plain, leftEdge + QPoint(4, 0));
        const QColor outer = pixel(ringed, leftEdge + QPoint(1, 0));
        const QColor inner = pixel(ringed, leftEdge + QPoint(2, 0));
        EXPECT_GE(contrast(outer, page), 3.0) << (dark ? "dark" : "light");
        // One line is enough here, because the fill may be close to the other line's colour.
        EXPECT_GE(std::max(contrast(outer, fill), contrast(inner, fill)), 3.0) << (dark ? "dark" : "light");
        EXPECT_EQ(pixel(ringed, middle), pixel(plain, middle)) << "the ring leaves the label alone";
        // Deleting the button also takes it out of the layout, so the next theme starts with a
        // new, unfocused one.
        delete save;
    }
}

} // namespace
