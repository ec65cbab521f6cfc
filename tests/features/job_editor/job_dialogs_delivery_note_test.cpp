// The delivery note dialog on the local server's address book: its checks, the PIN kept or new, a new workshop
// that the job save adds to the address book, choosing and deleting workshops, and deleting the note.

#include "job_dialogs_fixture.h"
#include "support/readability.h"
#include "support/recording_launcher.h"

#include "appwrite/databases.h"
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/theme.h"
#include "corvalind/backend_ids.h"
#include "features/job_editor/dialogs/delivery_note/third_party_dialog.h"
#include "pdf_api/document_files.h"
#include "server/server_app.h"
#include "widgets/notification_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// Drives the delivery note dialog through its widgets and reads the outcome from answer(), which
// stays empty as long as the dialog has decided nothing. open() builds the dialog from a job and
// places it in the host window; the helpers of the base fixture then play the user. The address
// book is read separately from the server, so a test can tell what the dialog did from what a
// later job save did. Documents the dialog opens end up in m_launcher, which the test shares with
// its dialogs.
class DeliveryNoteDialogTest : public JobDialogTest
{
protected:
    // The layout of the host window takes the dialog as a child, so a test may leave it open and
    // the host deletes it in TearDown(). The note is passed beside the job it comes from, so a
    // test that wants a held note sets it on the job first.
    ThirdPartyDialog *open(const Job &job)
    {
        ThirdPartyDialogInputs inputs;
        inputs.deliveryNote = job.deliveryNote;
        inputs.job = job;
        inputs.jobs = m_jobs;
        inputs.store.storeName = u"Werkstatt Nord"_s;
        inputs.user.lastName = u"Lena"_s;
        inputs.webAppAddress = u"https://extern.example.com"_s;
        inputs.launcher = m_launcher;
        return present(new ThirdPartyDialog(inputs));
    }
    // Writes straight to the collection, past repository and dialog. The returned target is parsed
    // from the server's answer and not copied from the argument, so it can be compared as a whole
    // with the target the dialog offers.
    DeliveryTarget addressBookEntry(const DeliveryTarget &target)
    {
        appwrite::Databases databases(client());
        const Json created = await(
            databases.createDocument(shop().databaseId, QString::fromLatin1(backend_ids::collection::kDeliveryTargets),
                                     u"unique()"_s, target.toJson()));
        return DeliveryTarget::fromJson(created);
    }
    // Asks the server again on each call, so it shows the state of that moment. The order is the
    // one the query gives; the tests compare whole lists just where a single entry is expected.
    QStringList addressBook() { return rowsOfPage(await(m_jobs->queryDeliveryTargets(QString()))); }
    static QStringList rowsOfPage(const RecordPage<DeliveryTarget> &page)
    {
        QStringList firms;
        for (const DeliveryTarget &target : page.second)
            firms << target.firm;
        return firms;
    }
    // The position in the list is the field: firm, contact person, street, postcode with town,
    // task. A field without an error contributes an empty string, so the list has five entries
    // whatever is wrong.
    static QStringList shownErrors(const ThirdPartyDialog *dialog)
    {
        QStringList errors;
        for (CustomTextField *field : {dialog->firmField(), dialog->partnerField(), dialog->streetField(),
                                       dialog->plzCityField(), dialog->taskField()})
            errors << field->errorText();
        return errors;
    }

    // The test framework builds a fixture object for each test, so opened starts empty every time
    // and a count of 1 means one launch in this test.
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
};

TEST_F(DeliveryNoteDialogTest, NewWorkshopGetsANewPinAndJoinsTheAddressBookWithTheSave)
{
    const Job job = storedJob({});
    // The premise for the PIN checks below: with none on the job, a PIN in the answer must come
    // from the dialog.
    ASSERT_FALSE(job.pin.has_value());
    ThirdPartyDialog *dialog = open(job);
    EXPECT_EQ(dialog->deleteButton(), nullptr) << "no note held, nothing to delete";
    EXPECT_TRUE(dialog->newWorkshopFields()->isVisible());
    // The task comes filled in, which is why the create with empty fields leaves no error at the
    // last position.
    EXPECT_EQ(dialog->taskField()->text(), u"Reparatur"_s);

    // Nothing filled in: each required field says so, the contact person may stay empty, nothing is sent.
    dialog->createButton()->click();
    EXPECT_EQ(shownErrors(dialog),
              (QStringList{u"Firma kann nicht leer sein"_s, QString(), u"Straße / Hausnummer kann nicht leer sein"_s,
                           u"PLZ / Ort kann nicht leer sein"_s, QString()}));
    EXPECT_FALSE(dialog->answer().has_value());
    EXPECT_TRUE(m_launcher->opened.isEmpty());
    EXPECT_TRUE(dialog->firmField()->input()->hasFocus()) << "the user starts mending at the first field";

    type(dialog->firmField(), u"Platinen-Service GmbH"_s);
    // The ö lies above 0x7F, so type() inserts this text whole into a line edit, while the plain
    // ASCII texts around it go in key by key.
    type(dialog->streetField(), u"Lötweg 3"_s);
    type(dialog->plzCityField(), u"04109 Leipzig"_s);
    type(dialog->freeTextField(), u"Bitte vorab anrufen"_s);
    dialog->createButton()->click();
    ASSERT_TRUE(dialog->answer().has_value());
    // A copy, because the dialog is deleted further down and the change is still compared after
    // that.
    const job_dialogs::DeliveryNoteChange change = *dialog->answer();
    ASSERT_TRUE(change.deliveryNote && change.pin);
    // A contact person left blank must arrive as no value; an optional holding an empty string
    // would not compare equal to it.
    EXPECT_EQ(change.deliveryNote->target,
              (DeliveryTarget{u"Platinen-Service GmbH"_s, std::nullopt, u"Lötweg 3"_s, u"04109 Leipzig"_s, QString()}));
    EXPECT_EQ(change.deliveryNote->goal, u"Reparatur"_s);
    EXPECT_EQ(change.deliveryNote->deliveryNoteFreetext, u"Bitte vorab anrufen"_s);
    // The PIN is a number, so a leading zero would be lost: 012345 prints as 12345 and has size 5.
    // Six digits therefore mean a value from 100000 to 999999.
    EXPECT_EQ(QString::number(*change.pin).size(), 6);
    ASSERT_EQ(m_launcher->opened.size(), 1) << "the note is printed at once";
    EXPECT_TRUE(QFileInfo::exists(m_launcher->opened.first()));
    EXPECT_TRUE(addressBook().isEmpty()) << "the dialog itself writes nothing";

    // The editor's save stores note and PIN and puts the workshop into the address book.
    Job changed = job;
    changed.deliveryNote = change.deliveryNote;
    changed.pin = change.pin;
    // The untouched job goes along as the previous state, so the save gets both versions: one
    // without note and PIN, one with them.
    const Job stored = saved(changed, job);
    EXPECT_EQ(stored.pin, change.pin);
    EXPECT_EQ(addressBook(), QStringList{u"Platinen-Service GmbH"_s});
    ASSERT_TRUE(stored.deliveryNote.has_value());
    EXPECT_FALSE(stored.deliveryNote->target.id.isEmpty());

    // Opened again: the workshop is chosen, the PIN stays.
    delete dialog;
    // Built from the job as the save returned it, not from the change, since just the stored note
    // carries the id of its workshop. The first dialog is gone by now, so the host holds one set
    // of fields.
    ThirdPartyDialog *again = open(stored);
    EXPECT_FALSE(again->newWorkshopFields()->isVisible());
    EXPECT_TRUE(again->chosenMark()->isVisible());
    EXPECT_EQ(again->workshopField()->text(), stored.deliveryNote->target.toString());
    EXPECT_EQ(again->freeTextField()->text(), u"Bitte vorab anrufen"_s);
    ASSERT_NE(again->deleteButton(), nullptr);
    again->createButton()->click();
    ASSERT_TRUE(again->answer().has_value());
    EXPECT_EQ(again->answer()->pin, change.pin);
    EXPECT_EQ(again->answer()->deliveryNote->target, stored.deliveryNote->target);
}

TEST_F(DeliveryNoteDialogTest, ChoosingTypingAndDeletingWorkshops)
{
    // One entry has a contact person and the other has none, so both shapes of toString() have to
    // turn up as rows.
    const DeliveryTarget first = addressBookEntry({u"Akku-Doktor"_s, u"Herr Ohm"_s, u"Volt 1"_s, u"1 Ort"_s, {}});
    const DeliveryTarget second = addressBookEntry({u"Board-Labor"_s, std::nullopt, u"Pin 2"_s, u"2 Ort"_s, {}});
    ThirdPartyDialog *dialog = open(storedJob({}));
    CustomTextField *workshop = dialog->workshopField();
    openSuggestions(workshop);
    const QStringList rows = rowsOf(workshop);
    // Two workshops and the closing row that clears the choice. The order of the workshops is left
    // open, so the rows are looked up by text from here on.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.contains(first.toString()));
    EXPECT_TRUE(rows.contains(second.toString()));
    EXPECT_EQ(rows.last(), u"Keine Werkstatt"_s);

    workshop->activateRow(int(rows.indexOf(first.toString())));
    EXPECT_EQ(dialog->form().chosenTarget, first);
    EXPECT_EQ(workshop->text(), first.toString());
    EXPECT_FALSE(dialog->newWorkshopFields()->isVisible());

    // Typing drops the choice and brings the new-workshop fields back.
    type(workshop, u"x"_s);
    EXPECT_FALSE(dialog->form().chosenTarget.has_value());
    EXPECT_TRUE(dialog->newWorkshopFields()->isVisible());

    // The last row clears choice and text.
    leave();
    // The focus was moved outside first, because setting it on a field that already has it changes
    // nothing and openSuggestions() relies on the field gaining it. Clearing the x lets the next
    // search start from an empty text.
    workshop->setText(QString());
    openSuggestions(workshop);
    workshop->activateRow(int(rowsOf(workshop).indexOf(second.toString())));
    ASSERT_EQ(dialog->form().chosenTarget, second);
    openSuggestions(workshop);
    // Rows count from 0, so with three rows this is row 2, the one that stands for no workshop.
    workshop->activateRow(workshop->rowCount() - 1);
    EXPECT_FALSE(dialog->form().chosenTarget.has_value());
    EXPECT_EQ(workshop->text(), QString());

    // Deleting an entry: a refused deletion leaves it and says so; the next one removes it.
    openSuggestions(workshop);
    // Looks the row up anew on each call, as the list may have been rebuilt since. A failed ASSERT
    // in here leaves just the lambda: the failure is recorded and the test runs on.
    const auto deleteRow = [&](const DeliveryTarget &target) {
        QWidget *row = workshop->rowWidget(int(rowsOf(workshop).indexOf(target.toString())));
        ASSERT_NE(row, nullptr);
        row->findChild<QToolButton *>(u"deleteSuggestion"_s)->click();
    };
    // Armed after both entries are written, as it would otherwise hit one of those writes. It
    // covers one write, so the first deletion is refused and the second goes through.
    server().backend().databases().failNextWrite(backend_ids::collection::kDeliveryTargets);
    deleteRow(second);
    ASSERT_TRUE(waitUntil([&] { return !m_host->findChildren<NotificationBar *>().isEmpty(); }));
    EXPECT_EQ(m_host->findChildren<NotificationBar *>().first()->title(), u"Fehler"_s);
    EXPECT_EQ(addressBook().size(), 2);
    // After the refusal the rows must be loaded before deleteRow() can find the entry; with none
    // there, indexOf() would give -1.
    ASSERT_TRUE(waitUntil([&] { return workshop->cachedResult().has_value(); }));
    deleteRow(second);
    // Polls the server and not the field, so it passes once the entry is really gone from the
    // address book.
    ASSERT_TRUE(waitUntil([&] { return addressBook() == QStringList{u"Akku-Doktor"_s}; }));
}

TEST_F(DeliveryNoteDialogTest, TaskMustBeChosenFromTheThreeChoices)
{
    ThirdPartyDialog *dialog = open(storedJob({}));
    // The other required fields are filled, so the task is the one thing left for create to
    // refuse.
    type(dialog->firmField(), u"Akku-Doktor"_s);
    type(dialog->streetField(), u"Volt 1"_s);
    type(dialog->plzCityField(), u"1 Ort"_s);
    CustomTextField *task = dialog->taskField();
    // This text makes no valid task, whether it replaces the prefilled one or is added to it.
    type(task, u"Lack"_s);
    ASSERT_TRUE(waitUntil([task] { return task->cachedResult().has_value(); }));
    EXPECT_EQ(rowsOf(task), (QStringList{u"Reparatur"_s, u"Diagnose / Kostenschätzung"_s, u"Begutachtung"_s}))
        << "the three choices, whatever was typed";
    dialog->createButton()->click();
    EXPECT_EQ(task->errorText(), u"Es muss eine Aufgabe ausgewählt werden"_s);
    EXPECT_FALSE(dialog->answer().has_value());

    openSuggestions(task);
    // Row 2 is the third choice, Begutachtung, in the order checked above.
    task->activateRow(2);
    dialog->createButton()->click();
    ASSERT_TRUE(dialog->answer().has_value());
    EXPECT_EQ(dialog->answer()->deliveryNote->goal, u"Begutachtung"_s);
}

TEST_F(DeliveryNoteDialogTest, DeletingTheNoteClearsNoteAndPinAndClosingSendsNothing)
{
    Job job = storedJob({});
    // Note and PIN are set on the job in memory and not saved; the dialog works from the job it is
    // given. The task of this note differs from the prefilled one, so a prefill taken from the
    // note would show.
    job.deliveryNote = DeliveryNote{
        {u"Akku-Doktor"_s, {}, u"Volt 1"_s, u"1 Ort"_s, u"t-1"_s}, u"Diagnose / Kostenschätzung"_s, std::nullopt};
    job.pin = 123456;
    ThirdPartyDialog *dialog = open(job);
    EXPECT_EQ(dialog->taskField()->text(), u"Reparatur"_s) << "every note starts with the first task";
    ASSERT_NE(dialog->deleteButton(), nullptr);
    dialog->deleteButton()->click();
    ASSERT_TRUE(dialog->answer().has_value());
    // An answer with both values empty is the order to clear note and PIN. It differs from no
    // answer at all, which is what closing leaves.
    EXPECT_EQ(*dialog->answer(), (job_dialogs::DeliveryNoteChange{std::nullopt, std::nullopt}));
    EXPECT_TRUE(m_launcher->opened.isEmpty());

    ThirdPartyDialog *closedOne = open(job);
    closedOne->findChild<QToolButton *>(u"closeButton"_s)->click();
    EXPECT_FALSE(closedOne->answer().has_value());
}

// Opened as the editor opens it: over the suggestion list the dialog holds still, and closing answers nothing.
TEST_F(DeliveryNoteDialogTest, InTheDialogWindowTheListHoldsTheDialogStill)
{
    // Built by hand, because open() would put the content into the host window, and here
    // showThirdPartyDialog() has to bring its own window.
    ThirdPartyDialogInputs inputs;
    inputs.job = storedJob({});
    inputs.jobs = m_jobs;
    inputs.launcher = m_launcher;
    m_host->show();
    bool held = false;
    bool released = false;
    // The timer lives as long as this variable and stops when it is destroyed, so it must be kept
    // until the await is over. Its polls run in the event loop that the await keeps turning.
    const auto watcher = whenShown<ThirdPartyDialog>([&](DialogWindow *window, ThirdPartyDialog *dialog) {
        QScrollBar *bar = window->findChild<QScrollArea *>(u"dialogScroll"_s)->verticalScrollBar();
        dialog->workshopField()->options().onSuggestionHover(true);
        held = !bar->isEnabled();
        // The release comes through a different field than the hold, so both fields have to act on
        // the same scroll bar.
        dialog->taskField()->options().onSuggestionHover(false);
        released = bar->isEnabled();
        // Without this close the dialog would stay open and the await below would have nothing to
        // end it.
        dialog->findChild<QToolButton *>(u"closeButton"_s)->click();
    });
    EXPECT_FALSE(await(showThirdPartyDialog(m_host.get(), inputs)).has_value());
    EXPECT_TRUE(held);
    EXPECT_TRUE(released);
}

// Drawn in the shared frame at 700 px in both lightnesses, after a create with empty fields: nothing wider than
// the window, every text readable on the surface. With CORVALIND_SHOTS set, the pictures go into that folder.
TEST_F(DeliveryNoteDialogTest, ReadableInLightAndDarkAtNarrowWidth)
{
    const Job job = storedJob({});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Applied before the dialog is built, so its widgets take their colours from this scheme
        // from the start.
        applyTheme(schemeFor(ThemeColors{}, dark));
        ThirdPartyDialog *content = new ThirdPartyDialog({.job = job, .jobs = m_jobs, .launcher = m_launcher});
        auto frame = std::make_unique<CustomDialog>(content);
        frame->resize(700, 1000);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        content->createButton()->click();
        QCoreApplication::processEvents();
        // Measured after the click, since the error texts can add height. heightForWidth() gives
        // -1 where height does not depend on width; the size hint steps in then.
        frame->resize(700, frame->heightForWidth(700) > 0 ? frame->heightForWidth(700) : frame->sizeHint().height());
        QCoreApplication::processEvents();
        EXPECT_LE(content->minimumSizeHint().width(), 700);
        const QColor surface = currentScheme().surface;
        for (QLabel *label : content->findChildren<QLabel *>()) {
            // Skips labels that are hidden within the dialog, empty, or showing a picture, as none
            // of them has text to read.
            if (!label->isVisibleTo(content) || label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            EXPECT_GE(contrast(label->palette().color(label->foregroundRole()), surface), 3.0)
                << label->text().toStdString();
        }
        // An unset variable reads as an empty string, so a normal run writes no pictures.
        const QString folder = qEnvironmentVariable("CORVALIND_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(frame->grab().save(
                folder + (dark ? u"/delivery_note_dark_700.png"_s : u"/delivery_note_light_700.png"_s)));
        }
    }
    // The theme outlives the test and the loop ends on dark, so light is put back for the tests
    // that follow.
    applyTheme(schemeFor(ThemeColors{}, false));
}

} // namespace
} // namespace corvalind::testing
