// Suggestion lists, the wheel and the keyboard driven by real X input: an X server of the test's own, with or
// without a window manager (`--no-window-manager`), and xdotool moving the pointer, clicking and typing.

#include "components/app_input_filter.h"
#include "components/custom_text_field.h"
#include "support/wait_until.h"
#include "x_session.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// One minute as the limit for each wait. Real input passes through the X server, so its effect can
// never be expected right after the call.
constexpr int kWaitMs = 60000;

// The tests address rows by index, so the order counts: row 1 is "In Arbeit", and row 3 of the
// faults below is "Kamera defekt".
const QStringList kStatuses{u"Angenommen"_s, u"In Arbeit"_s, u"Fertig"_s, u"Abgeholt"_s};
const QStringList kFaults{u"Akku defekt"_s, u"Backcover gebrochen"_s, u"Display gebrochen"_s, u"Kamera defekt"_s,
                          u"Ladebuchse defekt"_s};

// Forty names padded to two digits. Counting starts at 1 while rows start at 0, so row 3 reads
// "Smartphone Modell 04".
QStringList devices()
{
    QStringList names;
    for (int i = 1; i <= 40; ++i)
        names << u"Smartphone Modell %1"_s.arg(i, 2, 10, QChar(u'0'));
    return names;
}

// The items containing the query, after `delayMs` as a backend would answer (0: at once).
SuggestionSource sourceOver(QStringList items, int delayMs)
{
    // The captured items and delay belong to the lambda object, not to the coroutine. They are
    // read after the wait too, so the source must outlive a query that is still running.
    return [items, delayMs](QString query) -> QCoro::Task<SuggestionResult> {
        if (delayMs > 0) {
            // Lives in the coroutine's own frame and so survives the suspension until it fires.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delayMs);
            co_await timer;
        }
        SuggestionResult result;
        for (const QString &item : items)
            if (item.contains(query, Qt::CaseInsensitive))
                result.items.append(item);
        result.total = int(result.items.size());
        co_return result;
    };
}

// A form as the job intake builds it: choice fields whose owner keeps the choice, moves on after a pick and,
// on leaving, takes a row only when the field reports one; a fault field that collects faults and can create
// one; a plain field and a category in a scrolling page.
class RealInput : public RealInputTest
{
protected:
    void SetUp() override
    {
        RealInputTest::SetUp();
        // A return from the base SetUp comes back here even when it has ended the test, so this
        // has to be asked before building the form.
        if (endedInSetUp())
            return;
        m_window.setWindowTitle(u"Eingabe"_s);
        m_window.resize(640, 600);
        auto *outer = new QVBoxLayout(&m_window);
        m_form = new QScrollArea(&m_window);
        m_form->setWidgetResizable(true);
        outer->addWidget(m_form);
        // Has no parent yet; the scroll area takes ownership in setWidget() below.
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        m_status = choiceField(u"Status"_s, sourceOver(kStatuses, 0), m_chosenStatus);
        m_device = choiceField(u"Gerät"_s, sourceOver(devices(), 80), m_chosenDevice);
        m_fault = new CustomTextField(
            {.label = u"Fehler"_s,
             .onFocusLost = [this](std::optional<SuggestionResult>, int) { m_fault->setText(QString()); },
             .suggestions = sourceOver(kFaults, 150),
             .onCreate = [this] { ++m_created; },
             .onSelected =
                 [this](std::optional<QVariant> item) {
                     // A pick without an item adds no fault but still clears the text.
                     if (item)
                         m_faults << item->toString();
                     m_fault->setText(QString());
                 }},
            content);
        m_notes = new QLineEdit(content);
        m_notes->setPlaceholderText(u"Notiz"_s);
        m_category = new QComboBox(content);
        m_category->addItems({u"Kunde"_s, u"Lieferant"_s, u"Beides"_s});
        // Adding to the layout also gives the two choice fields their parent, as they were created
        // without one.
        for (QWidget *w : std::initializer_list<QWidget *>{m_status, m_device, m_fault, m_notes, m_category})
            column->addWidget(w);
        // Makes the content much taller than the 600 pixel window, so the wheel test has something
        // to scroll.
        column->addSpacing(1500);
        m_form->setWidget(content);
        // The X input goes to screen positions and to the focused window, so the form must be in
        // front and at rest before a test starts.
        ASSERT_TRUE(XSession::bringToFront(&m_window, kWaitMs));
        ASSERT_TRUE(settled(&m_window));
    }

    // Builds a field whose callbacks write the result through `chosen`, which is the fixture
    // member that the tests read. Typing clears it, leaving may fill it from a reported row, and a
    // pick sets it.
    CustomTextField *choiceField(const QString &label, SuggestionSource source, std::optional<QString> &chosen)
    {
        auto *field = new CustomTextField({.label = label,
                                           .onChanged = [&chosen] { chosen.reset(); },
                                           .onFocusLost =
                                               [&chosen](std::optional<SuggestionResult> shown, int row) {
                                                   // Takes a row only if the field reports both a list
                                                   // and a valid index into it. A row of -1 or one past
                                                   // the end leaves the choice as it is, and so does a
                                                   // missing list.
                                                   if (shown && row >= 0 && row < shown->items.size())
                                                       chosen = shown->items.at(row).toString();
                                               },
                                           .suggestions = std::move(source),
                                           .onSelected =
                                               [this, &chosen](std::optional<QVariant> item) {
                                                   // The row for no choice arrives without an item and
                                                   // clears the choice.
                                                   chosen = item ? std::optional(item->toString()) : std::nullopt;
                                                   // m_notes is created after the choice fields, but it
                                                   // is read through the fixture when a pick happens,
                                                   // and by then it is set.
                                                   m_notes->setFocus(Qt::TabFocusReason);
                                               }});
        return field;
    }

    // Waits until `widget` stays where it is on screen: a list that opens moves the form below it.
    static bool settled(const QWidget *widget) { return XSession::standsStill(widget, kWaitMs); }

    // Opens the field's list with a click and waits for `row` to stand still on screen.
    static QWidget *openAt(CustomTextField *field, int row)
    {
        if (!XSession::click(field->input()))
            return nullptr;
        // The row does not exist until the source has answered, so it is checked for null before
        // its visibility is asked.
        if (!waitUntil([&] { return field->rowWidget(row) && field->rowWidget(row)->isVisible(); }, kWaitMs))
            return nullptr;
        QWidget *widget = field->rowWidget(row);
        // A row that is still moving would be missed by a click aimed at its earlier position, so
        // it is returned only once it stands still. Callers treat null as a list that did not
        // open.
        return settled(widget) ? widget : nullptr;
    }

    QWidget m_window;
    QScrollArea *m_form = nullptr;
    CustomTextField *m_status = nullptr;
    CustomTextField *m_device = nullptr;
    CustomTextField *m_fault = nullptr;
    QLineEdit *m_notes = nullptr;
    QComboBox *m_category = nullptr;
    std::optional<QString> m_chosenStatus;
    std::optional<QString> m_chosenDevice;
    QStringList m_faults;
    int m_created = 0;
};

TEST_F(RealInput, AClickPicksTheClickedStatusRowAndDeviceRow)
{
    QWidget *row = openAt(m_status, 1);
    ASSERT_NE(row, nullptr) << "the status list did not open";
    ASSERT_EQ(m_status->rowText(1), u"In Arbeit"_s);
    ASSERT_TRUE(XSession::click(row));
    // Waiting for the choice itself covers the whole way from the pointer to the callback.
    ASSERT_TRUE(waitUntil([&] { return m_chosenStatus.has_value(); }, kWaitMs)) << "the click picked nothing";
    EXPECT_EQ(m_chosenStatus, u"In Arbeit"_s);
    EXPECT_EQ(m_status->text(), u"In Arbeit"_s);
    EXPECT_TRUE(waitUntil([&] { return !m_status->suggestionsShown(); }, kWaitMs));

    // This list comes 80 ms late, unlike the status list, and opens after the first pick moved the
    // focus to the notes.
    row = openAt(m_device, 3);
    ASSERT_NE(row, nullptr) << "the device list did not open";
    ASSERT_EQ(m_device->rowText(3), u"Smartphone Modell 04"_s);
    ASSERT_TRUE(XSession::click(row));
    ASSERT_TRUE(waitUntil([&] { return m_chosenDevice.has_value(); }, kWaitMs)) << "the click picked nothing";
    EXPECT_EQ(m_chosenDevice, u"Smartphone Modell 04"_s);
    EXPECT_EQ(m_device->text(), u"Smartphone Modell 04"_s);
    EXPECT_EQ(m_chosenStatus, u"In Arbeit"_s) << "the status stays";
}

// The pointer rested on the fourth fault before the typing: the list for "Display" has a match, and Enter
// (pressed while that list is still on its way) takes it.
TEST_F(RealInput, EnterAfterTypingAMatchingFaultPicksTheMatchAndCreatesNothing)
{
    QWidget *row = openAt(m_fault, 3);
    ASSERT_NE(row, nullptr) << "the fault list did not open";
    ASSERT_TRUE(XSession::moveTo(row));
    ASSERT_TRUE(waitUntil([&] { return m_fault->highlightedRow() == 3; }, kWaitMs)) << "hovering moves the highlight";
    // Moves the pointer off the list without clicking, so the fault field keeps the focus and
    // receives the typing.
    ASSERT_TRUE(XSession::moveTo(m_status->input()));
    // Only "Display gebrochen" contains this text. The answer takes 150 ms, so Return follows
    // while the list for the full word is still pending.
    ASSERT_TRUE(XSession::type(u"Display"_s));
    ASSERT_TRUE(XSession::key(u"Return"_s));
    // Waits for either outcome, so a mistaken create ends the wait and is reported by the checks
    // below instead of as a timeout.
    ASSERT_TRUE(waitUntil([&] { return !m_faults.isEmpty() || m_created > 0; }, kWaitMs)) << "Enter did nothing";
    EXPECT_EQ(m_faults, QStringList{u"Display gebrochen"_s});
    EXPECT_EQ(m_created, 0) << "the create hook ran";
    // The text is empty because the pick handler clears it after collecting the fault.
    EXPECT_EQ(m_fault->text(), QString());
}

// The ways to leave an open list; each one becomes a test of its own.
enum class Leave { ClickElsewhere, Tab, Escape };

class RealInputLeaving
    : public RealInput
    , public ::testing::WithParamInterface<Leave>
{ };

TEST_P(RealInputLeaving, AnOpenListLeftPicksNothing)
{
    ASSERT_NE(openAt(m_status, 2), nullptr) << "the status list did not open";
    ASSERT_TRUE(XSession::key(u"Down"_s));
    // One Down puts the highlight on row 1. If leaving took the highlighted row, "In Arbeit" would
    // turn up in the checks at the end.
    ASSERT_TRUE(waitUntil([&] { return m_status->highlightedRow() == 1; }, kWaitMs));
    switch (GetParam()) {
    case Leave::ClickElsewhere:
        ASSERT_TRUE(XSession::click(m_notes));
        ASSERT_TRUE(waitUntil([&] { return m_notes->hasFocus(); }, kWaitMs));
        break;
    case Leave::Tab:
        ASSERT_TRUE(XSession::key(u"Tab"_s));
        // Waits just for the status field to lose the focus; which widget gets it does not matter
        // here.
        ASSERT_TRUE(waitUntil([&] { return !m_status->input()->hasFocus(); }, kWaitMs));
        break;
    case Leave::Escape:
        ASSERT_TRUE(XSession::key(u"Escape"_s));
        ASSERT_TRUE(waitUntil([&] { return !m_status->suggestionsShown(); }, kWaitMs));
        // Escape closes the list but keeps the focus, so Return reaches the same field. With the
        // list closed it must not pick the row highlighted before.
        EXPECT_TRUE(m_status->input()->hasFocus());
        ASSERT_TRUE(XSession::key(u"Return"_s));
        break;
    }
    ASSERT_TRUE(waitUntil([&] { return !m_status->suggestionsShown(); }, kWaitMs));
    // Whatever the input does late arrives while the window's own events are turned a while longer.
    ASSERT_TRUE(settled(m_status));
    EXPECT_FALSE(m_chosenStatus.has_value()) << "picked " << m_chosenStatus.value_or(QString()).toStdString();
    EXPECT_EQ(m_status->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(Ways, RealInputLeaving, ::testing::Values(Leave::ClickElsewhere, Leave::Tab, Leave::Escape),
                         [](const auto &param) {
                             // Turns the parameter into the readable end of the test name, such as
                             // ".../Tab" in place of an index. Names must be unique and made of
                             // letters, digits or underscores.
                             switch (param.param) {
                             case Leave::ClickElsewhere:
                                 return std::string("ClickElsewhere");
                             case Leave::Tab:
                                 return std::string("Tab");
                             case Leave::Escape:
                                 return std::string("Escape");
                             }
                             return std::string();
                         });

TEST_F(RealInput, TheWheelOverTheUnfocusedCategoryScrollsTheFormAndKeepsTheCategory)
{
    // Gives the notes the focus first, so the category is certain to be unfocused when the wheel
    // turns over it.
    ASSERT_TRUE(XSession::click(m_notes));
    ASSERT_TRUE(waitUntil([&] { return m_notes->hasFocus(); }, kWaitMs));
    QScrollBar *bar = m_form->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    ASSERT_TRUE(XSession::moveTo(m_category));
    ASSERT_TRUE(XSession::wheelDown());
    ASSERT_TRUE(waitUntil([&] { return bar->value() > 0; }, kWaitMs)) << "the form did not scroll";
    // "Kunde" is the first entry; a combo box that took the wheel step would have moved on to
    // "Lieferant".
    EXPECT_EQ(m_category->currentText(), u"Kunde"_s);
    EXPECT_FALSE(m_category->hasFocus()) << "the wheel gave the category the focus";
    EXPECT_TRUE(m_notes->hasFocus());
}

} // namespace

int main(int argc, char **argv)
{
    // The setup is passed as a function to the runner. The default locale applies to QLocale
    // objects created afterwards without a locale of their own.
    return runRealInputTests(argc, argv, [] {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        installAppInputFilter();
    });
}
