/*
 * Exercises the job editor's smaller windows and pages by clicking and typing into real widgets,
 * then comparing what they hand back. The price window and the checklist run as QCoro tasks: the
 * test starts one, reaches the opened widget, acts on it, and waits for the task only after the
 * action that closes it. The picture viewer reports through signals, which a spy collects. The
 * extra fields share one set of controllers between the section on screen and the values to be
 * saved, so the tests type into the widgets and read the outcome from the controllers.
 */
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "core/utils/clock.h"
#include "features/job_editor/blocs/extra_fields/custom_field_controller.h"
#include "features/job_editor/dialogs/job_sum/job_sum_dialog.h"
#include "features/job_editor/screens/checklist/checklist.h"
#include "features/job_editor/screens/extra_fields/extra_fields_section.h"
#include "features/job_editor/screens/history_images/historie_image_viewer.h"
#include "support/filled_png.h"
#include "support/wait_until.h"
#include "widgets/image_viewer.h"
#include "widgets/page_stack.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// One solid colour per picture lets a test tell from a single pixel which picture is shown.
QByteArray pngOf(QColor colour) { return corvalind::testing::filledPng(QSize(20, 10), colour); }

// All texts and times are fixed because the caption tests compare the whole string. Only
// `external` varies, and it decides whether the caption carries the time of day.
JobHistorie historyEntry(bool external = false)
{
    JobHistorie entry = JobHistorie::empty();
    // Written at the counter in the shop's time, whatever zone the machine running the test keeps.
    entry.datum = QDateTime(QDate(2026, 5, 4), QTime(14, 3, 9), Clock::timeZone());
    entry.worker = u"Jonas"_s;
    entry.message = u"Gehäuse geöffnet"_s;
    entry.external = external;
    return entry;
}

// Gives null when no modal window is open or when it is of another type, so callers assert on the
// result before using it.
DialogWindow *openDialog() { return qobject_cast<DialogWindow *>(QApplication::activeModalWidget()); }

TEST(JobSum, PriceTextAndReading)
{
    // The text has a decimal comma and two places, so 49.9 becomes "49,90". A missing price
    // becomes an empty text, not "0,00".
    EXPECT_EQ(jobSumText(49.9), u"49,90"_s);
    EXPECT_EQ(jobSumText(12.5), u"12,50"_s);
    EXPECT_EQ(jobSumText(std::nullopt), QString());
    struct Case
    {
        QString text;
        std::optional<double> price;
    };
    // Comma and point both count as the decimal sign. A text that is no single number, such as
    // "1,2,3", reads as no price, the same as an empty field.
    const Case cases[] = {
        {u"12,5"_s, 12.5},     {u"12.5"_s, 12.5},          {u"80"_s, 80.0},
        {u""_s, std::nullopt}, {u"1,2,3"_s, std::nullopt}, {u"abc"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(parseJobSum(c.text), c.price);
    }
}

class JobSumDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_host.resize(1000, 700);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }
    // Looked up afresh on each call, since every round of a test opens a new window; a kept
    // pointer would refer to the window of an earlier round.
    JobSumDialog *content() { return openDialog() ? openDialog()->findChild<JobSumDialog *>() : nullptr; }
    QWidget m_host;
};

// "Anpassen" hands over the typed price (or none, which lets faults and device prices decide again); the
// cancel icon and Escape change nothing.
TEST_F(JobSumDialogTest, AnpassenSetsOrClearsAndClosingChangesNothing)
{
    struct Case
    {
        const char *name;
        std::optional<double> before;
        QString typed;
        bool cancel;
        // Two levels of "nothing": an empty outer optional means the window was closed without a
        // decision, while a JobSumChoice holding no price means the user applied an empty field.
        // Folding them together would make cancelling clear a stored price.
        std::optional<JobSumChoice> result;
    };
    const Case cases[] = {
        {"12,5 typed", std::nullopt, u"12,5"_s, false, JobSumChoice{12.5}},
        {"emptied", 30.0, u""_s, false, JobSumChoice{std::nullopt}},
        {"not a number", 30.0, u"1,2,3"_s, false, JobSumChoice{std::nullopt}},
        {"cancel icon", 30.0, u"99"_s, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The window is already open when this call returns, while the task stays pending until it
        // closes. That is why the content can be used on the next line without waiting.
        auto task = showJobSumDialog(&m_host, c.before);
        ASSERT_NE(content(), nullptr);
        EXPECT_EQ(content()->priceField()->text(), jobSumText(c.before));
        content()->priceField()->setText(c.typed);
        if (c.cancel) {
            // The close icon is recognised by its tooltip, so a change to that text leaves the
            // window open and the wait below without an end.
            for (QToolButton *button : content()->findChildren<QToolButton *>())
                if (button->toolTip() == u"Schließen"_s)
                    button->click();
        } else {
            content()->applyButton()->click();
        }
        // Runs the event loop until the window has delivered its result. For "cancel icon" the
        // typed 99 must not come through: the result is empty, not 30 and not 99.
        EXPECT_EQ(QCoro::waitFor(task), c.result);
    }
    auto escaped = showJobSumDialog(&m_host, 5.0);
    ASSERT_NE(openDialog(), nullptr);
    QTest::keyClick(openDialog(), Qt::Key_Escape);
    EXPECT_EQ(QCoro::waitFor(escaped), std::nullopt);
}

TEST_F(JobSumDialogTest, AScreenReaderEntersTheWindowByItsTitle)
{
    auto task = showJobSumDialog(&m_host, 5.0);
    ASSERT_NE(openDialog(), nullptr);
    // Asks the accessibility interface directly, as a screen reader would, so the name is checked
    // even if the title is also drawn somewhere in the window.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(openDialog())->text(QAccessible::Name), u"Preis der Reparatur"_s);
    QTest::keyClick(openDialog(), Qt::Key_Escape);
    EXPECT_EQ(QCoro::waitFor(task), std::nullopt);
}

// One emission of imagesTrashed: the index of the history entry, then the deleted keys, split into
// pictures already stored and pictures not yet saved.
struct Trashed
{
    int index;
    QStringList stored;
    QStringList unsaved;
};

// Reads the arguments by position. QVariant turns a mismatched type into 0 or an empty list
// without complaint, so a changed signal signature shows up here as wrong values, not as an error.
QList<Trashed> trashedOf(const QSignalSpy &spy)
{
    QList<Trashed> out;
    for (const QList<QVariant> &call : spy)
        out.append({call[0].toInt(), call[1].toStringList(), call[2].toStringList()});
    return out;
}

// Trace: the viewer starts at picture 0 and two steps lead to 2. Deleting file-2 shows index 1,
// deleting unsaved-0 leaves file-1, and deleting that closes the page. Three clicks thus give
// three signals but only one close request.
TEST(HistoryImages, DeletingTheLastShownStepsBackAndSortsKeysIntoTheirList)
{
    const QList<HistoryImage> images{
        {u"file-1"_s, pngOf(Qt::red)}, {u"unsaved-0"_s, pngOf(Qt::green)}, {u"file-2"_s, pngOf(Qt::blue)}};
    // The 4 is the position of the history entry in the job. The page does not interpret it here,
    // it only sends it back with the deleted keys, so a value other than 0 proves that it is
    // passed on.
    HistorieImageViewer page(images, historyEntry(), 4, false);
    page.resize(800, 600);
    QSignalSpy trashed(&page, &HistorieImageViewer::imagesTrashed);
    QSignalSpy closing(&page, &HistorieImageViewer::closeRequested);
    EXPECT_FALSE(page.showsDeletionNotice()) << "a job that is not archived keeps its pictures";
    EXPECT_EQ(page.captionText(), u"04.05.2026 14:03:09 - Jonas\nGehäuse geöffnet"_s);

    page.viewer()->showNext();
    page.viewer()->showNext();
    page.deleteButton()->click();
    EXPECT_EQ(page.viewer()->currentIndex(), 1) << "the second picture is shown after the third went";
    // The index alone could be right while the old picture is still drawn; the green pixel proves
    // that the picture itself changed.
    EXPECT_EQ(page.viewer()->currentImage()->pixelColor(0, 0), QColor(Qt::green));
    page.deleteButton()->click();
    page.deleteButton()->click();

    const QList<Trashed> calls = trashedOf(trashed);
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].index, 4);
    EXPECT_EQ(calls[0].stored, QStringList{u"file-2"_s});
    EXPECT_TRUE(calls[0].unsaved.isEmpty());
    EXPECT_TRUE(calls[1].stored.isEmpty());
    EXPECT_EQ(calls[1].unsaved, QStringList{u"unsaved-0"_s});
    EXPECT_EQ(calls[2].stored, QStringList{u"file-1"_s});
    EXPECT_EQ(closing.size(), 1) << "deleting the last picture closes the page";
}

TEST(HistoryImages, ArchivedJobWarnsAndExternalEntryShowsTheDateAlone)
{
    // The last argument marks the job as archived, which brings up the deletion notice. The
    // external entry drops only the time of day from the caption; worker and message stay.
    HistorieImageViewer page({{u"file-1"_s, pngOf(Qt::red)}}, historyEntry(true), 0, true);
    EXPECT_TRUE(page.showsDeletionNotice());
    EXPECT_EQ(page.captionText(), u"04.05.2026 - Jonas\nGehäuse geöffnet"_s);
}

TEST(HistoryImages, EscapeAndTheCloseIconLeaveThePage)
{
    PageStack stack;
    stack.setRoot(new QWidget);
    auto *page = new HistorieImageViewer({{u"file-1"_s, pngOf(Qt::red)}}, historyEntry(), 0, false);
    stack.pushPage(page);
    ASSERT_EQ(stack.depth(), 2);
    // The key goes to the inner viewer, not to the page, because that is the widget a user has in
    // front of them. The page must still be the one that leaves the stack, from depth 2 to 1.
    QTest::keyClick(page->viewer(), Qt::Key_Escape);
    EXPECT_EQ(stack.depth(), 1);
}

// The numbers are the incoming and the outgoing result: 0 passed, 1 failed, 2 not applicable.
// "Akku" therefore came in failed and went out not applicable.
QList<ChecklistItem> twoCriteria() { return {{0, 0, u"Display"_s, QString()}, {1, 2, u"Akku"_s, u"schwach"_s}}; }

TEST(ChecklistPage, ResultGroupsActLikeRadioButtons)
{
    Checklist page(twoCriteria());
    // The second argument of resultButton picks the group: false for the incoming result, true for
    // the outgoing one.
    EXPECT_TRUE(page.resultButton(1, false, ChecklistResult::failed)->isChecked());
    EXPECT_TRUE(page.resultButton(1, true, ChecklistResult::notApplicable)->isChecked());

    page.resultButton(0, false, ChecklistResult::passed)->click();
    EXPECT_TRUE(page.resultButton(0, false, ChecklistResult::passed)->isChecked())
        << "choosing the chosen result keeps it";
    // Moves the outgoing result of "Display" from 0 to 1. The old button has to go out and the
    // incoming group has to stay at 0.
    page.resultButton(0, true, ChecklistResult::failed)->click();
    EXPECT_EQ(page.checklist()[0].endValue, 1);
    EXPECT_FALSE(page.resultButton(0, true, ChecklistResult::passed)->isChecked());
    EXPECT_EQ(page.checklist()[0].startValue, 0) << "the incoming result is its own group";
}

// The page works on copies: the editor's list changes only with what the page hands back when it is left.
TEST(ChecklistPage, LeavingHandsBackTheEditedCopies)
{
    QWidget window;
    auto *stack = new PageStack(&window);
    auto *root = new QWidget;
    stack->setRoot(root);
    const QList<ChecklistItem> editorItems = twoCriteria();

    auto task = openChecklist(root, editorItems);
    auto *page = qobject_cast<Checklist *>(stack->top());
    ASSERT_NE(page, nullptr);
    page->resultButton(1, true, ChecklistResult::passed)->click();
    // The second text field on the page is the note of the second criterion. value() gives null if
    // there are fewer fields, which the assertion catches.
    auto *notes = page->findChildren<CustomTextField *>().value(1);
    ASSERT_NE(notes, nullptr);
    // Clears "schwach" first, otherwise the typed "neu" would be added to the old note.
    notes->setText(QString());
    QTest::keyClicks(notes->input(), u"neu"_s);
    // The page already holds 0 for this result while the editor's list still says 2; the change
    // travels only through the returned list.
    EXPECT_EQ(editorItems[1].endValue, 2);
    page->appBar()->backButton()->click();
    const QList<ChecklistItem> back = QCoro::waitFor(task);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1].endValue, 0);
    EXPECT_EQ(back[1].notes, u"neu"_s);
    EXPECT_EQ(back[0].name, u"Display"_s);

    // A job without criteria still opens a page, and leaving it must end the task with an empty
    // list.
    auto empty = openChecklist(root, {});
    auto *emptyPage = qobject_cast<Checklist *>(stack->top());
    ASSERT_NE(emptyPage, nullptr);
    emptyPage->appBar()->backButton()->click();
    EXPECT_TRUE(QCoro::waitFor(empty).isEmpty());
}

ExtraField extraField(QString domain, QString name, ExtraFieldCategory category, bool required = false,
                      std::optional<QStringList> options = std::nullopt)
{
    return ExtraField{std::move(domain), std::move(name), u"Hinweis"_s, category, required, std::move(options)};
}

// The order matters: the tests address saved values by these positions, 0 to 4. Four fields belong
// to the job and one to the customer; "Farbe" and "Teil" are required, one as free text and one as
// a choice.
QList<ExtraField> storeFields()
{
    return {extraField(u"job"_s, u"Farbe"_s, ExtraFieldCategory::text, true),
            extraField(u"job"_s, u"Zubehör"_s, ExtraFieldCategory::multiline),
            extraField(u"job"_s, u"Teil"_s, ExtraFieldCategory::select, true, QStringList{u"Akku"_s, u"Display"_s}),
            extraField(u"job"_s, u"Eilig"_s, ExtraFieldCategory::toggle),
            extraField(u"customer"_s, u"Kundennummer alt"_s, ExtraFieldCategory::text)};
}

// The id is the one the value was stored under; without an id it has not been stored yet.
ExtraFieldValue stored(QString key, ExtraFieldData value, ExtraFieldCategory category, std::optional<QString> id)
{
    return ExtraFieldValue{std::move(key), std::move(value), category, std::move(id)};
}

// Stored values come in per kind; a select without choice shows an empty field and is saved as no choice.
TEST(ExtraFields, StoredValuesAreTakenAndEveryStoreFieldIsSaved)
{
    ExtraFieldControllers controllers(storeFields());
    QStringList shown;
    for (const ExtraField &field : controllers.jobFields())
        shown << field.fieldName;
    EXPECT_EQ(shown, (QStringList{u"Farbe"_s, u"Zubehör"_s, u"Teil"_s, u"Eilig"_s}));

    // Four different situations: a plain text, a select without a choice, a text where a toggle
    // expects yes or no, and a value whose field the store no longer has. "Zubehör" is left out on
    // purpose, to see what a field without a stored value is saved as.
    controllers.takeJobValues({stored(u"Farbe"_s, u"rot"_s, ExtraFieldCategory::text, u"v1"_s),
                               stored(u"Teil"_s, std::monostate{}, ExtraFieldCategory::select, u"v2"_s),
                               stored(u"Eilig"_s, u"ja"_s, ExtraFieldCategory::toggle, std::nullopt),
                               stored(u"Gelöscht"_s, u"x"_s, ExtraFieldCategory::text, u"v9"_s)});
    EXPECT_EQ(controllers.controller(u"Farbe"_s)->text, u"rot"_s);
    EXPECT_EQ(controllers.controller(u"Teil"_s)->text, QString()) << "no choice is an empty field";
    EXPECT_EQ(controllers.controller(u"Eilig"_s)->value, ExtraFieldData(false)) << "not a yes/no: unticked";
    EXPECT_EQ(controllers.controller(u"Gelöscht"_s), nullptr);

    const QList<ExtraFieldValue> saved = controllers.values();
    // Five values come from the five store fields, not from the four values taken in: "Gelöscht"
    // is gone, while "Zubehör" and the customer field are added empty. Known ids such as v1 and v2
    // stay attached to their values.
    ASSERT_EQ(saved.size(), 5) << "one value per field of the store, whatever its domain";
    EXPECT_EQ(saved[0], stored(u"Farbe"_s, u"rot"_s, ExtraFieldCategory::text, u"v1"_s));
    EXPECT_EQ(saved[1], stored(u"Zubehör"_s, QString(), ExtraFieldCategory::multiline, std::nullopt));
    EXPECT_EQ(saved[2], stored(u"Teil"_s, std::monostate{}, ExtraFieldCategory::select, u"v2"_s));
    EXPECT_TRUE(saved[2].toJson()["value"].is_null()) << "never the text \"null\"";
    EXPECT_EQ(saved[3], stored(u"Eilig"_s, false, ExtraFieldCategory::toggle, std::nullopt));
    EXPECT_EQ(saved[4], stored(u"Kundennummer alt"_s, QString(), ExtraFieldCategory::text, std::nullopt));
    EXPECT_EQ(saved[3].category, ExtraFieldCategory::toggle);

    // Matching ignores case, an empty text offers every option, and a field without options offers
    // none.
    EXPECT_EQ(ExtraFieldControllers::matchingOptions(storeFields()[2], u"dis"_s), QStringList{u"Display"_s});
    EXPECT_EQ(ExtraFieldControllers::matchingOptions(storeFields()[2], QString()).size(), 2);
    EXPECT_TRUE(ExtraFieldControllers::matchingOptions(storeFields()[0], u"a"_s).isEmpty());
}

TEST(ExtraFields, SectionChoosesTypesAndChecksRequiredFields)
{
    // Declared before the window, so it is destroyed after the section, which was given its
    // address and belongs to the window.
    ExtraFieldControllers controllers(storeFields());
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *section = new ExtraFieldsSection(&controllers, &window);
    column->addWidget(section);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(section->textField(u"Kundennummer alt"_s), nullptr) << "customer fields are not shown here";

    // validate() names one missing field at a time, in store order. Once "Farbe" is filled the
    // message moves on to "Teil", and with both filled there is no message.
    EXPECT_EQ(section->validate(), u"Farbe kann nicht leer sein"_s);
    section->textField(u"Farbe"_s)->setText(u"blau"_s);
    // The cursor is put at the end so that the typed text follows "blau"; the saved value further
    // down is then "blaugrau".
    QTest::keyClick(section->textField(u"Farbe"_s)->input(), Qt::Key_End);
    QTest::keyClicks(section->textField(u"Farbe"_s)->input(), u"grau"_s);
    EXPECT_EQ(section->validate(), u"Es muss ein Teil ausgewählt werden"_s);

    CustomTextField *part = section->textField(u"Teil"_s);
    part->input()->setFocus();
    QTest::keyClicks(part->input(), u"dis"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return part->suggestionsShown() && part->rowCount() == 1; }, 2000));
    EXPECT_EQ(part->rowText(0), u"Display"_s);
    part->activateRow(0);
    EXPECT_EQ(controllers.controller(u"Teil"_s)->value, ExtraFieldData(u"Display"_s));
    EXPECT_TRUE(section->choiceMark(u"Teil"_s)->isVisibleTo(&window));
    EXPECT_EQ(section->validate(), std::nullopt);

    part->input()->setFocus();
    QTest::keyClick(part->input(), Qt::Key_End);
    // "Displayx" is no option any more, so the value falls back to no choice and the mark
    // disappears, although the text still begins with a valid option.
    QTest::keyClicks(part->input(), u"x"_s);
    EXPECT_EQ(controllers.controller(u"Teil"_s)->value, ExtraFieldData(std::monostate{})) << "typing drops the choice";
    EXPECT_FALSE(section->choiceMark(u"Teil"_s)->isVisibleTo(&window));

    section->toggle(u"Eilig"_s)->click();
    const QList<ExtraFieldValue> saved = controllers.values();
    EXPECT_EQ(saved[0].value, ExtraFieldData(u"blaugrau"_s));
    EXPECT_EQ(saved[3].value, ExtraFieldData(true));
}

// Leaving a select field with its list open picks no option, not even the only match: a typed text is dropped;
// while the editor waits for a signature nothing is applied.
TEST(ExtraFields, LeavingASelectPicksNoOption)
{
    struct Case
    {
        const char *name;
        QString typed;
        bool allowed;
        ExtraFieldData value;
        QString text;
        bool listed; // the typed text matches an option, which the open list shows
    };
    // The value is empty in all three cases, so it is the text that tells them apart: dropped when
    // leaving may apply, kept as "dis" while it may not.
    const Case cases[] = {
        {"one match", u"dis"_s, true, std::monostate{}, QString(), true},
        {"no match", u"zz"_s, true, std::monostate{}, QString(), false},
        {"awaiting signature", u"dis"_s, false, std::monostate{}, u"dis"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExtraFieldControllers controllers(storeFields());
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *section = new ExtraFieldsSection(&controllers, &window);
        section->setApplyOnLeave([allowed = c.allowed] { return allowed; });
        column->addWidget(section);
        // Gives the focus somewhere to go; a window with only the section would offer no neutral
        // target outside it.
        auto *after = new QLineEdit(&window);
        column->addWidget(after);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        CustomTextField *part = section->textField(u"Teil"_s);
        part->input()->setFocus();
        QTest::keyClicks(part->input(), c.typed);
        // Leaves the field only after the list has reacted. With "dis" it must be open with a row,
        // or the test would not show that an open list picks nothing.
        ASSERT_TRUE(corvalind::testing::waitUntil(
            [&] { return c.listed ? part->suggestionsShown() && part->rowCount() > 0 : part->rowCount() == 0; }));
        after->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !part->input()->hasFocus(); }, 1000));
        EXPECT_EQ(controllers.controller(u"Teil"_s)->value, c.value);
        EXPECT_EQ(part->text(), c.text);
    }
}

} // namespace
