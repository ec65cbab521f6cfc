/*
 * Drives CustomTextField with simulated keys, clicks and accessibility presses, then checks what
 * it shows and what it reports through its callbacks. The tests build a field from an options
 * struct, give it the focus and compare rows, highlight, text and messages. ListSource answers a
 * query within the call, so results can be checked straight after a key. SlowSource answers after
 * a timer, so those tests have to wait with the event loop running. Callbacks write into locals of
 * the test or into a helper object by reference, so these must outlive the callbacks that use
 * them. FieldAboveALine adds a small form in which a second input shows how much room the field
 * takes.
 */
#include "field_fixture.h"
#include "support/wait_until.h"
#include "widgets/elided_label.h"

#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <qcoro/qcorotimer.h>

#include <algorithm>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// The tests rely on which letters occur here: "i" and "ir" match Birne and Kirsche but not Apfel,
// and "B" or "Bi" matches Birne alone. Changing a name shifts the expected rows in several tests.
const QStringList kFruit{u"Apfel"_s, u"Birne"_s, u"Kirsche"_s};

// A source over a fixed list that answers at once with the items containing the query.
struct ListSource
{
    // Read afresh at every call, so a test can change the list and see the change in the next
    // answer, as the deletion test does.
    QStringList items;
    int calls = 0;
    // The texts asked for, oldest first. The empty text a field asks with before anything is typed
    // is recorded too.
    QStringList queries{};

    // The returned function reaches this object through `this`, so the ListSource must stay where
    // it is and alive as long as a field may still ask.
    SuggestionSource source()
    {
        // A QCoro task starts running when it is called, and this body never suspends, so the
        // answer is complete by the time the call returns.
        return [this](QString query) -> QCoro::Task<SuggestionResult> {
            ++calls;
            queries.append(query);
            SuggestionResult result;
            for (const QString &item : items)
                if (item.contains(query, Qt::CaseInsensitive))
                    result.items.append(item);
            // Nothing is held back, so the total equals the number of items returned.
            result.total = int(result.items.size());
            co_return result;
        };
    }
};

// Goes by rowText and not by the row widgets, because rows outside the visible part have text but
// no widget. Create and none rows are included when the field offers them.
QStringList shownRows(const CustomTextField *field)
{
    QStringList rows;
    for (int i = 0; i < field->rowCount(); ++i)
        rows.append(field->rowText(i));
    return rows;
}

// Adds a ready-made field for tests that need just the fruit, the picks and an open list.
class TextFieldSuggestions : public FieldFixture
{
protected:
    // A focused field over the fruit whose pick lands in `picked`; its list is open.
    CustomTextField *focusedFruitField(ListSource &list, std::optional<QVariant> &picked)
    {
        // `picked` is held by reference and must outlive the field's callbacks. The initialisers
        // follow the order in which the options are declared, as C++ demands of designated
        // initialisers.
        auto *field = make({.label = u"Obst"_s,
                            .suggestions = list.source(),
                            .onSelected = [&picked](std::optional<QVariant> item) { picked = item; }});
        // Focusing is what makes the field ask its source; with ListSource the rows are there when
        // this returns.
        focus(field);
        return field;
    }
};

TEST_F(TextFieldSuggestions, ItemsThenCreateThenNoneAndTheHighlightStopsAtTheLastRow)
{
    ListSource list{kFruit};
    // The outer optional tells whether onSelected ran at all, the inner one what it was given.
    // Picking the none row leaves an outer value that holds an empty inner one, which a single
    // optional could not tell from no call.
    std::optional<std::optional<QVariant>> picked;
    int created = 0;
    auto *field = make({.label = u"Kunde"_s,
                        .showNone = true,
                        .suggestions = list.source(),
                        .onCreate = [&] { ++created; },
                        .onSelected = [&](std::optional<QVariant> item) { picked = item; }});
    // Text set by the program does not count as typed. If it did, the query would be "Apfel" and
    // the list would hold one fruit instead of three.
    field->setText(u"Apfel"_s);
    focus(field);
    ASSERT_TRUE(field->suggestionsShown());
    EXPECT_EQ(shownRows(field),
              (QStringList{u"Apfel"_s, u"Birne"_s, u"Kirsche"_s, u"Kunde erstellen"_s, u"Kein Kunde"_s}));
    EXPECT_EQ(list.queries, QStringList{QString()}) << "not typed yet: the source is asked with the empty text";

    // Three items, the create row and the none row make rows 0 to 4. Nine presses from row 0 would
    // reach 9, so ending on 4 shows that the highlight stops there and does not wrap round.
    key(field, Qt::Key_Down, 9);
    EXPECT_EQ(field->highlightedRow(), 4);
    key(field, Qt::Key_Return);
    ASSERT_TRUE(picked.has_value());
    EXPECT_FALSE(picked->has_value()) << "the none row picks nothing";
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(created, 0);

    // Cleared so that the last check can tell that the create row did not call onSelected.
    picked.reset();
    // One step up from row 4 lands on row 3, the create row, so the pick before it has not sent
    // the highlight back to the top.
    key(field, Qt::Key_Up);
    EXPECT_EQ(field->highlightedRow(), 3);
    EXPECT_EQ(field->rowCount(), 5);
    key(field, Qt::Key_Return);
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(picked.has_value()) << "the create row does nothing else";
}

TEST_F(TextFieldSuggestions, EnterPicksTheHighlightedItemAndFillsTheText)
{
    ListSource list{kFruit};
    std::optional<QVariant> picked;
    CustomTextField *field = focusedFruitField(list, picked);
    // With neither a create nor a none row the last row is 2, where seven presses stop.
    key(field, Qt::Key_Down, 7);
    EXPECT_EQ(field->highlightedRow(), 2);
    key(field, Qt::Key_Return);
    EXPECT_EQ(picked, QVariant(u"Kirsche"_s));
    EXPECT_EQ(field->text(), u"Kirsche"_s);

    // More presses than there are rows above: the highlight stops at 0 and does not wrap to the
    // end.
    key(field, Qt::Key_Up, 5);
    EXPECT_EQ(field->highlightedRow(), 0);
}

// The rows on screen as a screen reader finds them, in the list's order.
QList<QAccessibleInterface *> accessibleRows(const CustomTextField *field)
{
    // findChildren goes through all descendants, so the rows are recognised by their
    // `suggestionRow` property, and hidden row widgets are left out.
    QList<QWidget *> rows;
    for (QWidget *row : field->findChildren<QWidget *>())
        if (row->property("suggestionRow").isValid() && row->isVisible())
            rows << row;
    // The order of child widgets need not be that of the list, so the property's number decides.
    // The empty braces stand for the default comparison, and the lambda supplies the key to
    // compare.
    std::ranges::sort(rows, {}, [](const QWidget *row) { return row->property("suggestionRow").toInt(); });
    QList<QAccessibleInterface *> found;
    for (QWidget *row : rows)
        found << QAccessible::queryAccessibleInterface(row);
    // The interfaces belong to QAccessible; callers must not delete them.
    return found;
}

TEST_F(TextFieldSuggestions, AScreenReaderReadsTheRowsAsListItemsTheHighlightAsSelectedAndPressesOne)
{
    ListSource list{kFruit};
    std::optional<QVariant> picked;
    CustomTextField *field = focusedFruitField(list, picked);
    // Looks the rows up anew at each call, so it reports the state after the latest key and does
    // not depend on row widgets found earlier.
    const auto selected = [&] {
        QStringList names;
        for (QAccessibleInterface *row : accessibleRows(field))
            if (row->state().selected)
                names << row->text(QAccessible::Name);
        return names;
    };
    const QList<QAccessibleInterface *> rows = accessibleRows(field);
    ASSERT_EQ(rows.size(), kFruit.size());
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows.at(i)->role(), QAccessible::ListItem) << i;
        EXPECT_EQ(rows.at(i)->text(QAccessible::Name), kFruit.at(i));
        EXPECT_TRUE(rows.at(i)->state().selectable) << i;
        // An assertion and not an expectation, because the next line goes through this pointer.
        ASSERT_NE(rows.at(i)->actionInterface(), nullptr);
        EXPECT_TRUE(rows.at(i)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // An opened list has its first row highlighted before any arrow key is pressed.
    EXPECT_EQ(selected(), QStringList{u"Apfel"_s});
    key(field, Qt::Key_Down);
    EXPECT_EQ(selected(), QStringList{u"Birne"_s});

    // The highlight stands on row 1, yet row 2 is picked: the accessible press acts on its own row
    // and not on the highlighted one. The rows are fetched again because the key press came after
    // the first lookup.
    accessibleRows(field).at(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picked, QVariant(u"Kirsche"_s));
    EXPECT_EQ(field->text(), u"Kirsche"_s);
}

TEST_F(TextFieldSuggestions, ChosenItemStandsFirstUntilTheUserTypes)
{
    ListSource list{kFruit};
    auto *field = make({.label = u"Obst"_s, .suggestions = list.source(), .selected = QVariant(u"Kirsche"_s)});
    focus(field);
    // The chosen item is put in front of the source's answer without being taken out of it, so
    // Kirsche appears twice and three items give four rows.
    EXPECT_EQ(shownRows(field), (QStringList{u"Kirsche"_s, u"Apfel"_s, u"Birne"_s, u"Kirsche"_s}));

    QTest::keyClicks(field->input(), u"ir"_s);
    // The query is "ir" alone, with nothing of the chosen Kirsche in it.
    EXPECT_EQ(list.queries.last(), u"ir"_s);
    EXPECT_EQ(shownRows(field), (QStringList{u"Birne"_s, u"Kirsche"_s})) << "the source's answer, unchanged";
}

TEST_F(TextFieldSuggestions, TypingAsksAgainWithTheWholeTextAndCallsOnChanged)
{
    ListSource list{kFruit};
    int changes = 0;
    auto *field = make({.label = u"Obst"_s, .onChanged = [&] { ++changes; }, .suggestions = list.source()});
    focus(field);
    QTest::keyClicks(field->input(), u"Bi"_s);
    // Two letters, two calls. Taking the focus asks the source but does not count as a change.
    EXPECT_EQ(changes, 2);
    // One query for the focus and one for each letter, with no waiting in between: the field asks
    // at once and does not gather keystrokes.
    EXPECT_EQ(list.queries, (QStringList{QString(), u"B"_s, u"Bi"_s}));
    EXPECT_EQ(shownRows(field), QStringList{u"Birne"_s});
}

TEST_F(TextFieldSuggestions, DeletingAnItemAwaitsTheOwnerThenAsksForTheListAgain)
{
    ListSource list{kFruit};
    QVariantList deleted;
    int changes = 0;
    auto *field = make({.label = u"Obst"_s,
                        .onChanged = [&] { ++changes; },
                        .suggestions = list.source(),
                        .onDelete = [&](QVariant item) -> QCoro::Task<> {
                            deleted.append(item);
                            // The item has to leave the source before the coroutine ends, since
                            // the field asks again right after it. Removed any later, Birne would
                            // still be in the new answer.
                            list.items.removeAll(item.toString());
                            co_return;
                        }});
    focus(field);
    // Taken after the focus has asked for the first list, so the difference counts what the
    // deletion alone caused.
    const int callsBefore = list.calls;
    // Row 1 is Birne. The button is found by its object name, so renaming it in the widget breaks
    // this lookup.
    auto *remove = field->rowWidget(1)->findChild<QToolButton *>(u"deleteSuggestion"_s);
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_EQ(deleted, QVariantList{QVariant(u"Birne"_s)});
    // Deleting an item counts as a change to the owner although no text was typed.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.calls, callsBefore + 1);
    EXPECT_EQ(shownRows(field), (QStringList{u"Apfel"_s, u"Kirsche"_s}));
}

// A long list: only the rows near the visible part exist, and the keyboard reaches every row all the same.
TEST_F(TextFieldSuggestions, LongListsBuildOnlyTheVisibleRowsAndTheKeyboardReachesTheLast)
{
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many.append(u"Kunde %1"_s.arg(i));
    ListSource list{many};
    std::optional<QVariant> picked;
    auto *field = make({.label = u"Kunde"_s,
                        .suggestions = list.source(),
                        .onSelected = [&](std::optional<QVariant> item) { picked = item; }});
    focus(field);
    ASSERT_EQ(field->rowCount(), 300);
    // Counts the rows that have a widget. rowWidget gives null for a row that is not built, while
    // rowCount still covers the whole list.
    const auto builtRows = [field] {
        int built = 0;
        for (int i = 0; i < field->rowCount(); ++i)
            built += field->rowWidget(i) != nullptr;
        return built;
    };
    EXPECT_LE(builtRows(), 15) << "a handful of rows, not one per item";
    EXPECT_NE(field->rowWidget(0), nullptr);
    EXPECT_EQ(field->rowWidget(299), nullptr);
    EXPECT_EQ(field->rowText(299), u"Kunde 299"_s) << "the text of a row does not need its widget";

    // From row 0, 299 steps reach row 299, the last of 300, although its widget did not exist when
    // the keys were sent.
    key(field, Qt::Key_Down, 299);
    // The widget need not be there as soon as the key is handled, so the event loop runs for up to
    // two seconds until it appears.
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->rowWidget(299) != nullptr; }, 2000))
        << "the highlighted last row scrolled into view";
    // Still a handful after travelling the whole list: rows that were scrolled past do not pile
    // up.
    EXPECT_LE(builtRows(), 15);
    key(field, Qt::Key_Return);
    EXPECT_EQ(picked, QVariant(u"Kunde 299"_s));
}

// A text longer than the list is wide ends in "…" and stays whole in the tooltip and in the field.
TEST_F(TextFieldSuggestions, LongTextsEndInAnEllipsis)
{
    // More than 200 characters, far wider than the list can be in this window, so the text has to
    // be cut whatever the font.
    const QString longName = u"Reparaturbetrieb für Unterhaltungselektronik und Kommunikationstechnik "_s.repeated(3);
    // The outer braces build the ListSource, the inner ones its list of items.
    ListSource list{{longName, u"Kurz"_s}};
    auto *field = make({.label = u"Kunde"_s, .suggestions = list.source()});
    focus(field);
    QCoreApplication::processEvents();
    auto *label = field->rowWidget(0)->findChild<ElidedLabel *>(u"rowText"_s);
    ASSERT_NE(label, nullptr);
    // What is cut depends on the label's width, so the text is compared only once the layout has
    // given it one.
    ASSERT_TRUE(QTest::qWaitFor([label] { return label->width() > 0; }));
    EXPECT_TRUE(label->shownText().endsWith(u"…"_s)) << label->shownText().toStdString();
    EXPECT_LT(label->shownText().size(), longName.size());
    EXPECT_EQ(label->toolTip(), longName);
    auto *shortLabel = field->rowWidget(1)->findChild<ElidedLabel *>(u"rowText"_s);
    ASSERT_NE(shortLabel, nullptr);
    EXPECT_EQ(shortLabel->shownText(), u"Kurz"_s);
    // A text that fits gets no tooltip, since it would just repeat what can be read already.
    EXPECT_TRUE(shortLabel->toolTip().isEmpty());
}

TEST_F(TextFieldSuggestions, NoListWithoutFocus)
{
    ListSource list{kFruit};
    auto *field = make({.label = u"Obst"_s, .suggestions = list.source()});
    EXPECT_FALSE(field->suggestionsShown());
    focus(field);
    EXPECT_TRUE(field->suggestionsShown());
    leaveWithTab();
    EXPECT_FALSE(field->suggestionsShown());
}

// How a list is left without a pick.
enum class Leave { Tab, ClickElsewhere, Escape };

// One way of leaving the list, with or without text typed before it.
struct LeaveCase
{
    // Becomes the end of the test's name, where gtest accepts letters, digits and underscores but
    // no spaces.
    const char *name;
    // Decides what the owner is told: after typing it gets the offered list, otherwise an empty
    // optional.
    bool typed;
    Leave how;
};

// FieldFixture brings the window and its helpers; WithParamInterface adds GetParam, which a plain
// fixture does not have.
class TextFieldLeavingTheList
    : public FieldFixture
    , public ::testing::WithParamInterface<LeaveCase>
{ };

// The highlight was moved to a row by the keyboard; leaving the list still picks nothing. The owner hears of a
// typed text with the row past the items, so it takes no item either.
TEST_P(TextFieldLeavingTheList, PicksNothing)
{
    const LeaveCase c = GetParam();
    ListSource list{kFruit};
    // One entry per call of onFocusLost, so a call too many shows up as well as a missing one.
    std::vector<std::pair<std::optional<SuggestionResult>, int>> lost;
    int picks = 0;
    auto *field = make({.label = u"Obst"_s,
                        .onFocusLost = [&](std::optional<SuggestionResult> result,
                                           int row) { lost.emplace_back(std::move(result), row); },
                        .showNone = true,
                        .suggestions = list.source(),
                        .onSelected = [&](std::optional<QVariant>) { ++picks; }});
    focus(field);
    // The letter "i" narrows the list to Birne and Kirsche, followed by the none row. Untyped, all
    // three fruits stand before the none row.
    if (c.typed)
        QTest::keyClicks(field->input(), u"i"_s);
    key(field, Qt::Key_Down);
    // Guards the point of the test: row 1 is a real item, Kirsche after typing and Birne without,
    // so a field that picked on leaving would be caught.
    ASSERT_EQ(field->highlightedRow(), 1);
    ASSERT_TRUE(field->suggestionsShown());
    const QString textBefore = field->text();

    switch (c.how) {
    case Leave::Tab:
        leaveWithTab();
        break;
    case Leave::ClickElsewhere:
        QTest::mouseClick(other, Qt::LeftButton);
        break;
    case Leave::Escape:
        // Escape closes the list without moving the focus, so the Enter that follows reaches the
        // field with no list open and must not pick the row highlighted before.
        key(field, Qt::Key_Escape);
        EXPECT_TRUE(field->input()->hasFocus()) << "Escape closes the list, the field keeps the focus";
        key(field, Qt::Key_Return);
        break;
    }
    EXPECT_FALSE(field->suggestionsShown());
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(field->text(), textBefore);
    // The focus has not moved yet, so the owner has heard nothing. It is given up here while
    // `lost` still exists, because onFocusLost writes to it by reference.
    if (c.how == Leave::Escape) {
        EXPECT_TRUE(lost.empty());
        leaveWithTab();
        return;
    }
    ASSERT_EQ(lost.size(), 1u);
    if (!c.typed) {
        EXPECT_FALSE(lost.front().first.has_value()) << "passing through tells the owner of no list";
        return;
    }
    ASSERT_TRUE(lost.front().first.has_value());
    EXPECT_EQ(lost.front().first->items.size(), 2) << "the list offered for the typed text: Birne, Kirsche";
    // Two items were offered, so the row reported is 2 although the highlight stood on 1. An owner
    // that looks up the row among the items must check it against their number first.
    EXPECT_EQ(lost.front().second, lost.front().first->items.size()) << "the row past the items: no item";
}

// The last argument turns each case into a readable name, such as
// Ways/TextFieldLeavingTheList.PicksNothing/tab_typed, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Ways, TextFieldLeavingTheList,
                         ::testing::Values(LeaveCase{"tab_untyped", false, Leave::Tab},
                                           LeaveCase{"tab_typed", true, Leave::Tab},
                                           LeaveCase{"click_untyped", false, Leave::ClickElsewhere},
                                           LeaveCase{"click_typed", true, Leave::ClickElsewhere},
                                           LeaveCase{"escape_typed", true, Leave::Escape}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(TextFieldSuggestions, EscapeWithTheListOpenIsNoShortcutOfTheWindow)
{
    ListSource list{kFruit};
    int shortcuts = 0;
    // A shortcut of the window normally gets its key before the focused widget does. Qt first
    // offers the key to that widget, which can claim it, and the field is expected to do so just
    // while its list is open.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), &host);
    QObject::connect(escape, &QShortcut::activated, [&] { ++shortcuts; });
    auto *field = make({.label = u"Obst"_s, .suggestions = list.source()});
    focus(field);
    ASSERT_TRUE(field->suggestionsShown());
    key(field, Qt::Key_Escape);
    EXPECT_FALSE(field->suggestionsShown());
    EXPECT_EQ(shortcuts, 0) << "the first Escape only closes the list";
    key(field, Qt::Key_Escape);
    EXPECT_EQ(shortcuts, 1) << "the next one is the window's again";
    key(field, Qt::Key_Down);
    EXPECT_TRUE(field->suggestionsShown()) << "the arrow key opens the list again";
}

// A source whose answers come later, as a backend's do.
struct SlowSource
{
    // Read after the delay and not when the question is asked, so the answer reflects the list as
    // it is at that moment.
    QStringList items;
    // Long enough for a test to send its keys before the first answer arrives.
    int delayMs = 60;

    SuggestionSource source()
    {
        // The query is taken by value, so the coroutine keeps its own copy across the wait. The
        // captured `this` is not copied that way: it is read through the function object, which
        // must still exist when the coroutine goes on.
        return [this](QString query) -> QCoro::Task<SuggestionResult> {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delayMs);
            // QCoro resumes the coroutine when the timer fires, which takes a running event loop.
            // The timer lives in the coroutine's frame and so survives the wait.
            co_await timer;
            SuggestionResult result;
            for (const QString &item : items)
                if (item.contains(query, Qt::CaseInsensitive))
                    result.items.append(item);
            co_return result;
        };
    }
};

// Collects what a field with a create row reports. Its callbacks point back to this object, so it
// must neither move nor go away while they can still be called.
struct FaultField
{
    std::optional<QVariant> picked{};
    int created = 0;

    // Offers a create row but no none row, so an empty `picked` means that nothing was picked.
    CustomTextFieldOptions options(SuggestionSource source)
    {
        return {.label = u"Fehler"_s,
                .suggestions = std::move(source),
                .onCreate = [this] { ++created; },
                .onSelected = [this](std::optional<QVariant> item) { picked = item; }};
    }
};

// Each search word in the tests has a known result: "Display" and "Kamera" match one entry each,
// "Wasserschaden" matches none.
const QStringList kFaults{u"Akku defekt"_s, u"Backcover gebrochen"_s, u"Display gebrochen"_s, u"Kamera defekt"_s,
                          u"Ladebuchse defekt"_s};

// The highlight of the list before (here on its fourth row) says nothing about the list for the new text.
TEST_F(TextFieldSuggestions, ANewListStartsOnItsFirstRowAndCreateOnlyWhenNothingMatches)
{
    ListSource list{kFaults};
    FaultField fault;
    auto *field = make(fault.options(list.source()));
    focus(field);
    key(field, Qt::Key_Down, 3);
    ASSERT_EQ(field->highlightedRow(), 3);
    QTest::keyClicks(field->input(), u"Display"_s);
    // The create row follows the items even when one matches, so the highlight decides between
    // picking and creating.
    EXPECT_EQ(shownRows(field), (QStringList{u"Display gebrochen"_s, u"Fehler erstellen"_s}));
    // The new list has rows 0 and 1. A highlight carried over from row 3 and held to the last row
    // would stand on the create row, and Enter would create instead of pick.
    EXPECT_EQ(field->highlightedRow(), 0);
    key(field, Qt::Key_Return);
    EXPECT_EQ(fault.picked, QVariant(u"Display gebrochen"_s));
    EXPECT_EQ(fault.created, 0);

    fault.picked.reset();
    // The pick has filled the input with "Display gebrochen". Without clearing it the new word
    // would be added to that text.
    field->setText(QString());
    QTest::keyClicks(field->input(), u"Wasserschaden"_s);
    EXPECT_EQ(shownRows(field), QStringList{u"Fehler erstellen"_s});
    EXPECT_EQ(field->highlightedRow(), 0);
    key(field, Qt::Key_Return);
    EXPECT_EQ(fault.created, 1) << "nothing matches: Enter creates";
    EXPECT_FALSE(fault.picked.has_value());
}

TEST_F(TextFieldSuggestions, EnterBeforeTheListArrivesPicksItsFirstMatchOnArrival)
{
    SlowSource slow{kFaults};
    FaultField fault;
    auto *field = make(fault.options(slow.source()));
    focus(field);
    QTest::keyClicks(field->input(), u"Kamera"_s);
    // Enter comes before any answer and has to wait for the one to the whole text. The lists for
    // the empty text and for "K" both begin with "Akku defekt", so acting on one of those would
    // pick the wrong fault.
    key(field, Qt::Key_Return);
    EXPECT_FALSE(fault.picked.has_value()) << "not yet: the list is on its way";
    // Five seconds is an upper limit; the wait ends as soon as the pick arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fault.picked.has_value(); }, 5000));
    EXPECT_EQ(fault.picked, QVariant(u"Kamera defekt"_s));
    EXPECT_EQ(fault.created, 0);
}

// The list is first drawn for a field that has been on screen a while: it opens below the input, inside the
// field, and arrow keys pressed while it is still on its way move nothing.
TEST_F(TextFieldSuggestions, TheFirstListOpensBelowTheInputAndEarlyArrowsAreHarmless)
{
    SlowSource slow{kFaults};
    FaultField fault;
    auto *field = make(fault.options(slow.source()));
    QCoreApplication::processEvents();
    // Measured after the pending events have run, so that the growth checked later comes from the
    // list and not from the first layout.
    const int heightBefore = field->height();
    focus(field);
    // Had these keys been kept for later, two down and one up would put the highlight on row 1. It
    // has to be 0 when the list arrives.
    key(field, Qt::Key_Down, 2);
    key(field, Qt::Key_Up);
    EXPECT_FALSE(field->suggestionsShown()) << "not yet: the list is on its way";
    ASSERT_TRUE(waitUntil([field] { return field->rowWidget(0) && field->rowWidget(0)->isVisible(); }));
    EXPECT_TRUE(waitUntil([field] { return field->highlightedRow() == 0; }))
        << "the arrows before the list say nothing about it";
    const QWidget *row = field->rowWidget(0);
    // The point one pixel below the input, in the field's coordinates, so that it can be compared
    // with the row's top.
    const int inputBottom = field->input()->mapTo(field, QPoint(0, field->input()->height())).y();
    EXPECT_GE(row->mapTo(field, QPoint(0, 0)).y(), inputBottom);
    EXPECT_GT(field->height(), heightBefore) << "the field makes room for its list";
    // The row's last line of pixels is at height - 1; one further would already lie outside a row
    // that ends at the field's edge.
    EXPECT_TRUE(field->rect().contains(row->mapTo(field, QPoint(0, row->height() - 1))));
    // One step from row 0 to row 1, Backcover gebrochen, which also shows that keys work normally
    // once the list is there.
    key(field, Qt::Key_Down);
    key(field, Qt::Key_Return);
    EXPECT_EQ(fault.picked, QVariant(u"Backcover gebrochen"_s));
}

// The press on a row goes through the window as a user's would: the field keeps the focus, and the release
// picks the row, also inside a scrolling form that takes clicks itself.
TEST_F(TextFieldSuggestions, AClickOnARowInAScrollingFormPicksIt)
{
    ListSource list{kFruit};
    std::optional<QVariant> picked;
    int lostCalls = 0;
    auto *form = new QScrollArea(&host);
    form->setWidgetResizable(true);
    // On a press Qt looks from the pressed widget upwards for one that takes the focus by click.
    // With this policy the form would be such a widget, so the press on a row could draw the focus
    // away from the input.
    form->setFocusPolicy(Qt::StrongFocus);
    // Created without a parent: setWidget hands it to the scroll area, which then owns it together
    // with the field inside.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // Built by hand and not through `make`, because it has to stand in the scroll area's content.
    auto *field = new CustomTextField({.label = u"Obst"_s,
                                       .onFocusLost = [&](std::optional<SuggestionResult>, int) { ++lostCalls; },
                                       .suggestions = list.source(),
                                       .onSelected = [&](std::optional<QVariant> item) { picked = item; }},
                                      content);
    column->addWidget(field);
    column->addStretch(1);
    form->setWidget(content);
    host.layout()->addWidget(form);
    form->show();
    QCoreApplication::processEvents();
    focus(field);
    // A click needs a row with a place on screen, so the test waits until the last fruit's widget
    // is built and visible.
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->rowWidget(2) && field->rowWidget(2)->isVisible(); }));
    QWidget *row = field->rowWidget(2);
    QTest::mouseMove(row);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(picked, QVariant(u"Kirsche"_s));
    EXPECT_EQ(field->text(), u"Kirsche"_s);
    EXPECT_TRUE(field->input()->hasFocus());
    // Had the press taken the focus even for a moment, onFocusLost would have run, although the
    // focus check above could still pass.
    EXPECT_EQ(lostCalls, 0);
}

using TextFieldMultiLine = FieldFixture;

TEST_F(TextFieldMultiLine, TabLeavesAndCtrlTabTypesATab)
{
    auto *notes = make({.label = u"Notiz"_s, .keyboardType = CustomKeyboardType::multiline});
    // Gives Tab somewhere to go. Being created after the notes field, it comes after it in the tab
    // order.
    auto *after = new QLineEdit(&host);
    host.layout()->addWidget(after);
    after->show();
    focus(notes);
    QTest::keyClicks(notes->input(), u"a"_s);
    QTest::keyClick(notes->input(), Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClicks(notes->input(), u"b"_s);
    EXPECT_EQ(notes->text(), u"a\tb"_s);
    QTest::keyClick(notes->input(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << "Tab moves on";
    EXPECT_EQ(notes->text(), u"a\tb"_s);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab. QTest sends the key it is told, so
    // Key_Tab with Shift would not be the same event.
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(notes->input()->hasFocus()) << "Shift+Tab comes back";
}

using TextFieldInput = FieldFixture;

TEST_F(TextFieldInput, DecimalFieldTakesTheMinusOnlyWhenAllowed)
{
    auto *plain = make({.label = u"Preis"_s, .keyboardType = CustomKeyboardType::decimal});
    auto *negative = make({.label = u"Rabatt"_s, .keyboardType = CustomKeyboardType::decimal, .allowNegative = true});
    auto *integer = make({.label = u"Anzahl"_s, .keyboardType = CustomKeyboardType::integer});
    // The same keys go to all three fields and unwanted characters are dropped one by one while
    // the rest stays: the plain decimal loses the minus and the "a", the integer field the comma
    // as well, which turns "-1,5a" into "15".
    QTest::keyClicks(plain->input(), u"-1,5a"_s);
    QTest::keyClicks(negative->input(), u"-1,5a"_s);
    QTest::keyClicks(integer->input(), u"-1,5a"_s);
    EXPECT_EQ(plain->text(), u"1,5"_s);
    EXPECT_EQ(negative->text(), u"-1,5"_s);
    EXPECT_EQ(integer->text(), u"15"_s);
}

TEST_F(TextFieldInput, CounterShowsOverlongTextInRedButKeepsIt)
{
    auto *field = make({.label = u"Notiz"_s, .required = true, .maxLength = 200});
    auto *labelRow = field->findChild<QLabel *>(u"labelRow"_s);
    field->setText(QString(200, u'x'));
    EXPECT_EQ(field->labelRowText(), u"Notiz: (200 / 200) *"_s);
    // The field is required, so its star is red in any case. That is why the colour is looked for
    // directly before the counter and not anywhere in the label.
    EXPECT_FALSE(labelRow->text().contains(u"color:#F44336\"> (200"_s));

    QTest::keyClick(field->input(), Qt::Key_End);
    // The limit does not stop the typing: the 201st character is taken, and the counter alone
    // shows that it is too many.
    QTest::keyClicks(field->input(), u"y"_s);
    EXPECT_EQ(field->text().size(), 201);
    EXPECT_EQ(field->labelRowText(), u"Notiz: (201 / 200) *"_s);
    EXPECT_TRUE(labelRow->text().contains(u"color:#F44336\"> (201 / 200)"_s));
}

// The label row reads as the label was given, whatever characters it holds, and only its marks are red.
TEST_F(TextFieldInput, LabelRowShowsTheLabelAsGivenAndOnlyItsMarksInRed)
{
    struct Case
    {
        const char *name;
        CustomTextFieldOptions options;
        QString text;
        QString shown;
        // Whether any red at all appears in the row, be it for the star or for the counter.
        bool red;
    };
    // These characters have a meaning in rich text. If they went into the label row unescaped,
    // "<netto>" would be taken for a tag and vanish.
    const QString label = u"Preis <netto> & \"Steuer\""_s;
    // The limit itself still counts as within: five characters of five stay plain, the sixth turns
    // the counter red.
    const std::vector<Case> cases{
        {"plain", {.label = label}, {}, label + u":"_s, false},
        {"required", {.label = label, .required = true}, {}, label + u": *"_s, true},
        {"counter within", {.label = label, .maxLength = 5}, u"abcde"_s, label + u": (5 / 5)"_s, false},
        {"counter over", {.label = label, .maxLength = 5}, u"abcdef"_s, label + u": (6 / 5)"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *field = make(c.options);
        field->setText(c.text);
        EXPECT_EQ(field->labelRowText(), c.shown);
        EXPECT_EQ(field->findChild<QLabel *>(u"labelRow"_s)->text().contains(u"#F44336"_s), c.red);
        // Deleted at once, so that the window does not fill up with the fields of earlier cases.
        delete field;
    }
    // Back within the limit, the counter is no longer red.
    auto *field = make({.label = label, .maxLength = 5});
    field->setText(u"abcdef"_s);
    field->setText(u"abc"_s);
    EXPECT_EQ(field->labelRowText(), label + u": (3 / 5)"_s);
    EXPECT_FALSE(field->findChild<QLabel *>(u"labelRow"_s)->text().contains(u"#F44336"_s));
}

TEST_F(TextFieldInput, EnterCompletesAndSubmits)
{
    // Both callbacks write to one list, because the order matters here and two counters would not
    // show it. The field has no suggestions, so no row can take the Enter.
    QStringList events;
    auto *field = make({.label = u"QR-Code"_s,
                        .onFinished = [&] { events.append(u"finished"_s); },
                        .onSubmitted = [&] { events.append(u"submitted"_s); }});
    focus(field);
    QTest::keyClicks(field->input(), u"jb-12"_s);
    key(field, Qt::Key_Return);
    EXPECT_EQ(events, (QStringList{u"finished"_s, u"submitted"_s}));
}

TEST_F(TextFieldInput, TapOutsideFinishesOnlyWhenAsked)
{
    for (const bool finishOnTapOutside : {true, false}) {
        int finished = 0;
        auto *field = make(
            {.label = u"Code"_s, .onFinished = [&] { ++finished; }, .finishOnTapOutside = finishOnTapOutside});
        focus(field);
        QTest::mouseClick(other, Qt::LeftButton);
        EXPECT_EQ(finished, finishOnTapOutside ? 1 : 0);
        // The callback refers to `finished`, which ends with this round of the loop, so the field
        // has to go first.
        delete field;
    }
}

TEST_F(TextFieldInput, TappingAChipHandsItToTheOwnerWhenEnabled)
{
    for (const bool enabled : {true, false}) {
        QVariantList tapped;
        auto *field = make(
            {.label = u"Gerät"_s,
             .enabled = enabled,
             .onSelected = [&](std::optional<QVariant> item) { tapped.append(item.value_or(QVariant())); },
             .chips = QVariantList{u"iPhone"_s, u"Pixel"_s}});
        QWidget *chip = field->chipWidget(1);
        ASSERT_NE(chip, nullptr);
        QTest::mouseClick(chip, Qt::LeftButton);
        // A disabled field still shows its chips, as the check for null above demands, but a tap
        // on one must not reach the owner.
        EXPECT_EQ(tapped, enabled ? QVariantList{QVariant(u"Pixel"_s)} : QVariantList{});
        delete field;
    }
}

// Chips given to a field already on screen stand above its input, answer a tap, and leave no room behind when
// they go; a field without chips ignores the arrow keys.
TEST_F(TextFieldInput, ChipsGivenLaterStandAboveTheInputAndLeaveNoRoomWhenGone)
{
    QVariantList tapped;
    auto *field = make({.label = u"Gerät"_s,
                        .onSelected = [&](std::optional<QVariant> item) { tapped.append(item.value_or(QVariant())); },
                        .multiSelect = true});
    QCoreApplication::processEvents();
    // The height without chips, to which the field has to return at the end.
    const int bareHeight = field->height();
    focus(field);
    // With neither suggestions nor chips there is nothing to move through; the keys are sent to
    // show that they do no harm.
    key(field, Qt::Key_Down);
    key(field, Qt::Key_Up);
    EXPECT_EQ(field->chipWidget(0), nullptr);

    field->setChips(QVariantList{u"iPhone"_s, u"Pixel"_s});
    ASSERT_TRUE(waitUntil([field] { return field->chipWidget(1) && field->chipWidget(1)->isVisible(); }));
    QWidget *chip = field->chipWidget(1);
    EXPECT_GT(chip->height(), 0);
    const int inputTop = field->input()->mapTo(field, QPoint(0, 0)).y();
    // The chip's lower edge may touch the input's top but not reach below it.
    EXPECT_LE(chip->mapTo(field, QPoint(0, chip->height())).y(), inputTop);
    EXPECT_GT(field->height(), bareHeight);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(tapped, QVariantList{QVariant(u"Pixel"_s)});

    // Removal has to undo both effects of adding: the widgets go and the height falls back to its
    // first value.
    field->setChips(QVariantList{});
    // QTest's wait also deletes what was left for deletion: the chips go that way.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return field->chipWidget(0) == nullptr && field->height() == bareHeight; }, 30000))
        << "no chip is left and the field is as high as without chips";
}

// A field with its text and the outcome expected from validating it.
struct ValidationCase
{
    const char *name;
    CustomTextFieldOptions options;
    QString text;
    // An empty optional means that the field is valid.
    std::optional<QString> message;
    // Whether a failed check puts the cursor into the input. In the table this holds for faults in
    // the typed text, but not for a missing choice or for the owner's own check.
    bool takesFocus;
};

std::vector<ValidationCase> validationCases()
{
    // An answer without items is enough here: having a source is what makes the field ask for a
    // choice instead of a text.
    const auto source = [](QString) -> QCoro::Task<SuggestionResult> { co_return SuggestionResult{}; };
    std::vector<ValidationCase> cases;
    cases.push_back(
        {"required text left empty", {.label = u"Name"_s, .required = true}, {}, u"Name kann nicht leer sein"_s, true});
    cases.push_back({"optional empty is valid", {.label = u"Name"_s}, {}, std::nullopt, false});
    cases.push_back({"optional empty asks the owner",
                     {.label = u"Name"_s, .extraValidator = [] { return std::optional(u"Eigene Prüfung"_s); }},
                     {},
                     u"Eigene Prüfung"_s,
                     false});
    // The owner's check would answer "nie". The other message shows that the check of the kind
    // comes first and ends the validation.
    cases.push_back({"kind check before the owner",
                     {.label = u"E-Mail"_s,
                      .keyboardType = CustomKeyboardType::email,
                      .extraValidator = [] { return std::optional(u"nie"_s); }},
                     u"keine-adresse"_s,
                     u"Bitte eine gültige E-Mail-Adresse eingeben"_s,
                     true});
    // "a@bcd" passes as an address, dot or no dot, so the owner's check gets its turn.
    cases.push_back({"valid kind then the owner's check",
                     {.label = u"E-Mail"_s,
                      .keyboardType = CustomKeyboardType::email,
                      .extraValidator = [] { return std::optional(u"schon vergeben"_s); }},
                     u"a@bcd"_s,
                     u"schon vergeben"_s,
                     false});
    // Typing "Max" is not choosing: without a picked item the field counts as empty, whatever text
    // it holds.
    cases.push_back({"required choice missing",
                     {.label = u"Kunde"_s, .required = true, .suggestions = source},
                     u"Max"_s,
                     u"Es muss ein Kunde ausgewählt werden"_s,
                     false});
    // The genus sets the article in the message: "eine Filiale" here, "ein Kunde" when none is
    // given.
    cases.push_back({"required choice of a feminine label missing",
                     {.label = u"Filiale"_s, .labelGenus = Genus::feminine, .required = true, .suggestions = source},
                     u"Nord"_s,
                     u"Es muss eine Filiale ausgewählt werden"_s,
                     false});
    // The test sets an empty text on this field before validating, and the choice has to survive
    // that.
    cases.push_back({"required choice made",
                     {.label = u"Kunde"_s, .required = true, .suggestions = source, .selected = QVariant(u"Max"_s)},
                     {},
                     std::nullopt,
                     false});
    // For a multiple choice the chips are what was chosen, so an empty list of chips fails and a
    // single one is enough.
    cases.push_back({"required multiple choice without chips",
                     {.label = u"Gerät"_s,
                      .labelGenus = Genus::neuter,
                      .required = true,
                      .chips = QVariantList{},
                      .multiSelect = true},
                     {},
                     u"Es muss mindestens ein Gerät ausgewählt werden"_s,
                     false});
    cases.push_back({"required multiple choice with a chip",
                     {.label = u"Gerät"_s, .required = true, .chips = QVariantList{u"iPhone"_s}, .multiSelect = true},
                     {},
                     std::nullopt,
                     false});
    // Seven characters, one short of the eight required.
    cases.push_back({"short password",
                     {.label = u"Passwort"_s, .keyboardType = CustomKeyboardType::password, .obscureText = true},
                     u"geheim1"_s,
                     u"Bitte ein gültiges Passwort mit mind. 8 Zeichen eingeben"_s,
                     true});
    return cases;
}

// A shown form of one field with a line edit below it, to see the field take or give back room.
struct FieldAboveALine
{
    explicit FieldAboveALine(CustomTextFieldOptions options)
    {
        // A fixed width keeps line breaks the same throughout, so a change in the position below
        // comes from the message alone.
        window.setFixedWidth(440);
        column = new QVBoxLayout(&window);
        field = new CustomTextField(std::move(options), &window);
        below = new QLineEdit(&window);
        column->addWidget(field);
        column->addWidget(below);
        // The stretch takes up the spare height. Without it the column could share that space out
        // between the two inputs, and the lower one's position would say little about the field.
        column->addStretch(1);
        window.resize(440, 400);
        window.show();
    }

    int belowTop()
    {
        // The field's own layout settles first, then the form's.
        for (int i = 0; i < 3; ++i) {
            // Delivers just the waiting layout requests, without letting timers or input in
            // between. Laying out one level can post a request to the next, hence the repeated
            // rounds.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            column->activate();
        }
        return below->y();
    }

    // Held by value and parent of the widgets below, which it deletes when the struct goes; the
    // pointers own nothing.
    QWidget window;
    QVBoxLayout *column = nullptr;
    CustomTextField *field = nullptr;
    QLineEdit *below = nullptr;
};

using TextFieldValidation = FieldFixture;

TEST_F(TextFieldValidation, FirstApplicableRuleGivesTheMessage)
{
    // A reference that is not const, because each case gives its options away to the field. The
    // vector returned by the call lives until the loop ends.
    for (ValidationCase &c : validationCases()) {
        SCOPED_TRACE(c.name);
        auto *field = make(std::move(c.options));
        field->setText(c.text);
        // Puts the focus elsewhere first, so that finding it in the input afterwards is the work
        // of validate.
        other->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(field->validate(), c.message);
        EXPECT_EQ(field->errorText(), c.message.value_or(QString()));
        QCoreApplication::processEvents();
        EXPECT_EQ(field->input()->hasFocus(), c.takesFocus);
        delete field;
    }
}

// After a failed save the message follows the typing, and a field that keeps room for its message does not
// move what stands below it when the message comes or goes.
TEST_F(TextFieldValidation, MessageFollowsTheTypingInItsReservedRoom)
{
    FieldAboveALine form({.label = u"E-Mail"_s,
                          .keyboardType = CustomKeyboardType::email,
                          .required = true,
                          .reserveMessageSpace = true});
    // Positions and focus mean little before the window is on screen, so the test stops here if it
    // does not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    CustomTextField *reserved = form.field;
    const auto belowTop = [&] { return form.belowTop(); };
    const int top = belowTop();
    EXPECT_EQ(reserved->validate(), u"E-Mail kann nicht leer sein"_s);
    EXPECT_EQ(belowTop(), top) << "the message takes the room kept for it";

    reserved->input()->setFocus();
    // The text is no longer empty, so another rule applies: the message changes from the missing
    // text to the invalid address without a new call of validate.
    QTest::keyClicks(reserved->input(), u"a"_s);
    EXPECT_EQ(reserved->errorText(), u"Bitte eine gültige E-Mail-Adresse eingeben"_s) << "the message follows the text";
    QTest::keyClicks(reserved->input(), u"@bcd"_s);
    EXPECT_EQ(reserved->errorText(), QString()) << "and goes when the text is right";
    EXPECT_EQ(belowTop(), top);

    // A field never validated says nothing while it is typed in.
    auto *fresh = make({.label = u"Name"_s, .required = true});
    focus(fresh);
    // Typing one letter and deleting it leaves a required field empty again. That would fail
    // validation, but this field has not been validated, so it stays silent.
    QTest::keyClicks(fresh->input(), u"x"_s);
    QTest::keyClick(fresh->input(), Qt::Key_Backspace);
    EXPECT_EQ(fresh->errorText(), QString());
}

// Without kept room the message line comes with the first message: below the box, pushing the form down, named
// to a screen reader, and the room goes again with the message.
TEST_F(TextFieldValidation, AMessageWithoutKeptRoomOpensBelowTheBoxAndClosesAgain)
{
    FieldAboveALine form({.label = u"Name"_s, .required = true});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    CustomTextField *field = form.field;
    const auto belowTop = [&] { return form.belowTop(); };
    const int top = belowTop();
    EXPECT_EQ(field->validate(), u"Name kann nicht leer sein"_s);
    const int movedTop = belowTop();
    EXPECT_GT(movedTop, top) << "the message makes room for itself";
    // Looked up after the failed validation, as the line may not exist before the first message.
    auto *message = field->findChild<QLabel *>(u"validationMessage"_s);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    // Compares the message's top with the input's lower edge, both in the field's coordinates.
    EXPECT_GE(message->mapTo(field, QPoint(0, 0)).y(),
              field->input()->mapTo(field, QPoint(0, field->input()->height())).y());
    EXPECT_EQ(field->input()->accessibleDescription(), u"Name kann nicht leer sein"_s);

    QTest::keyClicks(field->input(), u"Eva"_s);
    EXPECT_EQ(field->errorText(), QString());
    EXPECT_EQ(belowTop(), top) << "and gives it back when it goes";
    EXPECT_EQ(field->input()->accessibleDescription(), QString());
    // A second validation of the corrected text must neither bring the message back nor take up
    // room again.
    EXPECT_EQ(field->validate(), std::nullopt);
    EXPECT_EQ(belowTop(), top);
}

TEST_F(TextFieldValidation, FormIsValidOnlyWhenEveryFieldIs)
{
    auto *name = make({.label = u"Name"_s, .required = true});
    auto *phone = make({.label = u"Telefon"_s, .keyboardType = CustomKeyboardType::phone});
    phone->setText(u"0170/123"_s);
    // Both fields have a message afterwards, so validateAll does not stop at the first one that
    // fails; the user sees all faults at once.
    EXPECT_FALSE(CustomTextField::validateAll({name, phone}));
    EXPECT_EQ(name->errorText(), u"Name kann nicht leer sein"_s);
    EXPECT_EQ(phone->errorText(), u"Bitte eine gültige Telefonnummer eingeben"_s);
    name->setText(u"Max"_s);
    // The slash made the first number invalid, while a leading plus and spaces are accepted.
    phone->setText(u"+49 170 123"_s);
    EXPECT_TRUE(CustomTextField::validateAll({name, phone}));
    EXPECT_EQ(phone->errorText(), QString());
}

} // namespace
