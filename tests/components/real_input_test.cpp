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

// Why the tests cannot run here, when they cannot.
QString g_unavailable;
// What went wrong starting the X server, when it was there but failed.
QString g_startFailure;

constexpr int kWaitMs = 15000;

const QStringList kStatuses{u"Angenommen"_s, u"In Arbeit"_s, u"Fertig"_s, u"Abgeholt"_s};
const QStringList kFaults{u"Akku defekt"_s, u"Backcover gebrochen"_s, u"Display gebrochen"_s, u"Kamera defekt"_s,
                          u"Ladebuchse defekt"_s};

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
    return [items, delayMs](QString query) -> QCoro::Task<SuggestionResult> {
        if (delayMs > 0) {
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
class RealInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!g_startFailure.isEmpty())
            FAIL() << g_startFailure.toStdString();
        if (!g_unavailable.isEmpty())
            GTEST_SKIP() << g_unavailable.toStdString();
        window.setWindowTitle(u"Eingabe"_s);
        window.resize(640, 600);
        auto *outer = new QVBoxLayout(&window);
        form = new QScrollArea(&window);
        form->setWidgetResizable(true);
        outer->addWidget(form);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        status = choiceField(u"Status"_s, sourceOver(kStatuses, 0), chosenStatus);
        device = choiceField(u"Gerät"_s, sourceOver(devices(), 80), chosenDevice);
        fault = new CustomTextField(
            {.label = u"Fehler"_s,
             .onFocusLost = [this](std::optional<SuggestionResult>, int) { fault->setText(QString()); },
             .suggestions = sourceOver(kFaults, 150),
             .onCreate = [this] { ++created; },
             .onSelected =
                 [this](std::optional<QVariant> item) {
                     if (item)
                         faults << item->toString();
                     fault->setText(QString());
                 }},
            content);
        notes = new QLineEdit(content);
        notes->setPlaceholderText(u"Notiz"_s);
        category = new QComboBox(content);
        category->addItems({u"Kunde"_s, u"Lieferant"_s, u"Beides"_s});
        for (QWidget *w : std::initializer_list<QWidget *>{status, device, fault, notes, category})
            column->addWidget(w);
        column->addSpacing(1500);
        form->setWidget(content);
        window.show();
        window.raise();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kWaitMs));
        ASSERT_TRUE(settled(&window));
    }

    CustomTextField *choiceField(const QString &label, SuggestionSource source, std::optional<QString> &chosen)
    {
        auto *field = new CustomTextField({.label = label,
                                           .onChanged = [&chosen] { chosen.reset(); },
                                           .onFocusLost =
                                               [&chosen](std::optional<SuggestionResult> shown, int row) {
                                                   if (shown && row >= 0 && row < shown->items.size())
                                                       chosen = shown->items.at(row).toString();
                                               },
                                           .suggestions = std::move(source),
                                           .onSelected =
                                               [this, &chosen](std::optional<QVariant> item) {
                                                   chosen = item ? std::optional(item->toString()) : std::nullopt;
                                                   notes->setFocus(Qt::TabFocusReason);
                                               }});
        return field;
    }

    // Waits until `widget` stays where it is on screen: a list that opens moves the form below it.
    static bool settled(const QWidget *widget)
    {
        QRect last;
        int still = 0;
        return waitUntil(
            [&] {
                const QRect now(widget->mapToGlobal(QPoint(0, 0)), widget->size());
                still = now == last && widget->isVisible() ? still + 1 : 0;
                last = now;
                QTest::qWait(20);
                return still >= 3;
            },
            kWaitMs);
    }

    // Opens the field's list with a click and waits for `row` to stand still on screen.
    static QWidget *openAt(CustomTextField *field, int row)
    {
        if (!XSession::click(field->input()))
            return nullptr;
        if (!waitUntil([&] { return field->rowWidget(row) && field->rowWidget(row)->isVisible(); }, kWaitMs))
            return nullptr;
        QWidget *widget = field->rowWidget(row);
        return settled(widget) ? widget : nullptr;
    }

    QWidget window;
    QScrollArea *form = nullptr;
    CustomTextField *status = nullptr;
    CustomTextField *device = nullptr;
    CustomTextField *fault = nullptr;
    QLineEdit *notes = nullptr;
    QComboBox *category = nullptr;
    std::optional<QString> chosenStatus;
    std::optional<QString> chosenDevice;
    QStringList faults;
    int created = 0;
};

TEST_F(RealInput, AClickPicksTheClickedStatusRowAndDeviceRow)
{
    QWidget *row = openAt(status, 1);
    ASSERT_NE(row, nullptr) << "the status list did not open";
    ASSERT_EQ(status->rowText(1), u"In Arbeit"_s);
    ASSERT_TRUE(XSession::click(row));
    ASSERT_TRUE(waitUntil([&] { return chosenStatus.has_value(); }, kWaitMs)) << "the click picked nothing";
    EXPECT_EQ(chosenStatus, u"In Arbeit"_s);
    EXPECT_EQ(status->text(), u"In Arbeit"_s);
    EXPECT_TRUE(waitUntil([&] { return !status->suggestionsShown(); }, kWaitMs));

    row = openAt(device, 3);
    ASSERT_NE(row, nullptr) << "the device list did not open";
    ASSERT_EQ(device->rowText(3), u"Smartphone Modell 04"_s);
    ASSERT_TRUE(XSession::click(row));
    ASSERT_TRUE(waitUntil([&] { return chosenDevice.has_value(); }, kWaitMs)) << "the click picked nothing";
    EXPECT_EQ(chosenDevice, u"Smartphone Modell 04"_s);
    EXPECT_EQ(device->text(), u"Smartphone Modell 04"_s);
    EXPECT_EQ(chosenStatus, u"In Arbeit"_s) << "the status stays";
}

// The pointer rested on the fourth fault before the typing: the list for "Display" has a match, and Enter
// (pressed while that list is still on its way) takes it.
TEST_F(RealInput, EnterAfterTypingAMatchingFaultPicksTheMatchAndCreatesNothing)
{
    QWidget *row = openAt(fault, 3);
    ASSERT_NE(row, nullptr) << "the fault list did not open";
    ASSERT_TRUE(XSession::moveTo(row));
    ASSERT_TRUE(waitUntil([&] { return fault->highlightedRow() == 3; }, kWaitMs)) << "hovering moves the highlight";
    ASSERT_TRUE(XSession::moveTo(status->input()));
    ASSERT_TRUE(XSession::type(u"Display"_s));
    ASSERT_TRUE(XSession::key(u"Return"_s));
    ASSERT_TRUE(waitUntil([&] { return !faults.isEmpty() || created > 0; }, kWaitMs)) << "Enter did nothing";
    EXPECT_EQ(faults, QStringList{u"Display gebrochen"_s});
    EXPECT_EQ(created, 0) << "the create hook ran";
    EXPECT_EQ(fault->text(), QString());
}

enum class Leave { ClickElsewhere, Tab, Escape };

class RealInputLeaving
    : public RealInput
    , public ::testing::WithParamInterface<Leave>
{ };

TEST_P(RealInputLeaving, AnOpenListLeftPicksNothing)
{
    ASSERT_NE(openAt(status, 2), nullptr) << "the status list did not open";
    ASSERT_TRUE(XSession::key(u"Down"_s));
    ASSERT_TRUE(waitUntil([&] { return status->highlightedRow() == 1; }, kWaitMs));
    switch (GetParam()) {
    case Leave::ClickElsewhere:
        ASSERT_TRUE(XSession::click(notes));
        ASSERT_TRUE(waitUntil([&] { return notes->hasFocus(); }, kWaitMs));
        break;
    case Leave::Tab:
        ASSERT_TRUE(XSession::key(u"Tab"_s));
        ASSERT_TRUE(waitUntil([&] { return !status->input()->hasFocus(); }, kWaitMs));
        break;
    case Leave::Escape:
        ASSERT_TRUE(XSession::key(u"Escape"_s));
        ASSERT_TRUE(waitUntil([&] { return !status->suggestionsShown(); }, kWaitMs));
        EXPECT_TRUE(status->input()->hasFocus());
        ASSERT_TRUE(XSession::key(u"Return"_s));
        break;
    }
    ASSERT_TRUE(waitUntil([&] { return !status->suggestionsShown(); }, kWaitMs));
    // Whatever the input does late arrives while the window's own events are turned a while longer.
    ASSERT_TRUE(settled(status));
    EXPECT_FALSE(chosenStatus.has_value()) << "picked " << chosenStatus.value_or(QString()).toStdString();
    EXPECT_EQ(status->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(Ways, RealInputLeaving, ::testing::Values(Leave::ClickElsewhere, Leave::Tab, Leave::Escape),
                         [](const auto &param) {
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
    ASSERT_TRUE(XSession::click(notes));
    ASSERT_TRUE(waitUntil([&] { return notes->hasFocus(); }, kWaitMs));
    QScrollBar *bar = form->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    ASSERT_TRUE(XSession::moveTo(category));
    ASSERT_TRUE(XSession::wheelDown());
    ASSERT_TRUE(waitUntil([&] { return bar->value() > 0; }, kWaitMs)) << "the form did not scroll";
    EXPECT_EQ(category->currentText(), u"Kunde"_s);
    EXPECT_FALSE(category->hasFocus()) << "the wheel gave the category the focus";
    EXPECT_TRUE(notes->hasFocus());
}

} // namespace

int main(int argc, char **argv)
{
    bool windowManager = true;
    std::vector<char *> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--no-window-manager")
            windowManager = false;
        else
            arguments.push_back(argv[i]);
    }
    int count = int(arguments.size());
    arguments.push_back(nullptr);

    XSession session;
    if (const QStringList missing = XSession::missingPrograms(windowManager); !missing.isEmpty()) {
        g_unavailable = u"real input needs %1 (scripts/install-deps installs them); missing here: %2"_s.arg(
            u"Xvfb, xdotool, openbox and xprop"_s, missing.join(u", "_s));
    } else if (QString error; !session.start(windowManager, &error)) {
        g_startFailure = error;
    }
    const bool live = g_unavailable.isEmpty() && g_startFailure.isEmpty();
    qputenv("QT_QPA_PLATFORM", live ? "xcb" : "offscreen");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication app(count, arguments.data());
    installAppInputFilter();
    ::testing::InitGoogleTest(&count, arguments.data());
    if (!g_unavailable.isEmpty())
        std::fprintf(stderr, "SKIPPED: %s\n", qPrintable(g_unavailable));
    return RUN_ALL_TESTS();
}
