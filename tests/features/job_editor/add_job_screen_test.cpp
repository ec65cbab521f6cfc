// The job editor page over its state holder, offscreen, against the local server: the form, its keyboard
// work, saving from it and its reactions to the editor's one-shot statuses. Dialogs are answered in place of
// the user through the screen's dialog hooks; everything else is the real thing.

#include "add_job_screen_fixture.h"

#include "appwrite/account.h"
#include "appwrite/client.h"
#include "appwrite/realtime.h"
#include "bloc/bloc_connections.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/history_entry_row.h"
#include "components/job_overview_row.h"
#include "components/price_box.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/logger.h"
#include "features/job_editor/screens/add_job/add_job_screen.h"
#include "features/job_editor/screens/extra_fields/extra_fields_section.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/signature_repository/appwrite_signature_repository.h"
#include "support/wait_until.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;
using add_job_form::SecondaryTile;

// Runs quick mode in two halves: which fields the form shows, then what a save asks for. saveJob()
// answers at once whether the form lets the save start; the job itself comes later, through the
// signature request and on to the created status.
TEST_F(AddJobScreenTest, QuickModeHidesItsFieldsAndNeedsOnlyTheLastName)
{
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor, true);
    struct Case
    {
        QString field;
        bool shown;
    };
    const QList<Case> cases = {
        {u"customer"_s, false},       {u"status"_s, false},  {u"storage"_s, false},      {u"notes"_s, false},
        {u"reference"_s, false},      {u"color"_s, false},   {u"additions"_s, false},    {u"condition"_s, false},
        {u"conditionNotes"_s, false}, {u"process"_s, false}, {u"quickLastName"_s, true}, {u"quickFirstName"_s, true},
        {u"device"_s, true},          {u"imei"_s, true},     {u"code"_s, true},          {u"faults"_s, true},
    };
    for (const Case &c : cases) {
        // isVisibleTo(screen) asks whether the field would show if the page did, so a field on a
        // page that is scrolled or not yet painted still counts as shown.
        EXPECT_EQ(screen->field(c.field)->isVisibleTo(screen), c.shown) << c.field.toStdString();
    }
    EXPECT_FALSE(screen->extraFields()->isVisibleTo(screen));
    EXPECT_EQ(screen->appBar()->title(), u"Auftrag anlegen"_s);

    // Device and fault go in as editor events, not through the fields, so the first save below has
    // them and fails over the name alone.
    editor->add(add_job::ChangeData{.device = device});
    editor->add(add_job::AddErrorToList{m_display});
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(screen->saveJob()) << "the last name is required in quick mode";
    // The refusal happens in the form: the editor has not left its loaded status, so nothing was
    // started that would need undoing.
    EXPECT_EQ(editor->state().status, AddJobStatus::loaded);

    screen->field(u"quickLastName"_s)->setText(u"Schnell"_s);
    screen->field(u"quickPhone"_s)->setText(u"030 1234"_s);
    EXPECT_TRUE(screen->saveJob()) << "no serial number is needed in quick mode";
    // A true from saveJob() does not mean that a job exists. The save first stops for the
    // signature, and the job's id may be read only after created has been passed, hence the
    // asserts in this order.
    ASSERT_TRUE(passes(editor, AddJobStatus::awaitingSignature));
    EXPECT_TRUE(screen->signatureOverlay()->isVisible());
    screen->skipSignatureRequest();
    ASSERT_TRUE(passes(editor, AddJobStatus::created, 10000));
    const Job created = readJob(editor->state().job->id);
    // customerId is optional and is dereferenced on the next line, so its absence has to end the
    // test here. The customer is then read back from the server, which shows that the quick name
    // became a stored customer.
    ASSERT_TRUE(created.customerId);
    EXPECT_EQ(await(repositories().customers->getCustomerById(*created.customerId)).lastName, u"Schnell"_s);
}

// Walks one device field through its ways of gaining and losing a choice. The stages build on each
// other: each starts from the device and text the previous one left, so moving or dropping one
// changes what the next one proves.
TEST_F(AddJobScreenTest, ASuggestionIsPickedNotTakenOnLeavingAndCleared)
{
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor);
    CustomTextField *deviceField = screen->field(u"device"_s);

    // picked: a tap on the first result
    typeInto(deviceField, u"iPhone"_s);
    // Results arrive some time after the typing. Without this wait, and the row count check after
    // it, activateRow(0) could run against an empty list.
    ASSERT_TRUE(listed(deviceField));
    ASSERT_GE(deviceField->rowCount(), 1);
    deviceField->activateRow(0);
    ASSERT_TRUE(settles(editor));
    ASSERT_TRUE(editor->state().device);
    EXPECT_EQ(editor->state().device->id, device.id);
    EXPECT_EQ(deviceField->text(), device.toString());

    // typing takes the choice back; leaving with the list open picks nothing and drops the typed text
    typeInto(deviceField, u"13"_s);
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().device);
    ASSERT_TRUE(listed(deviceField));
    // Moving the focus to another input is how the field is left. The list must be open at this
    // moment, which the assert before it guarantees; otherwise this would be the case of leaving
    // before any suggestion.
    screen->field(u"color"_s)->input()->setFocus();
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().device);
    EXPECT_TRUE(deviceField->text().isEmpty());

    // cleared: the "Kein ..." row after the results
    deviceField->input()->setFocus();
    ASSERT_TRUE(listed(deviceField));
    // The clearing row stands last, so its index is one less than the count whatever was found:
    // with a single result there are two rows and the clearing one is row 1.
    deviceField->activateRow(deviceField->rowCount() - 1);
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().device);
    EXPECT_TRUE(deviceField->text().isEmpty());

    // Leaving before any suggestion was shown changes nothing.
    editor->add(add_job::ChangeData{.device = device});
    // The previous stage cleared the device, so it is set again here. After that the focus goes in
    // and straight out with no wait for the list on purpose: with one, this would repeat the case
    // of leaving an open list.
    ASSERT_TRUE(settles(editor));
    deviceField->input()->setFocus();
    screen->field(u"color"_s)->input()->setFocus();
    ASSERT_TRUE(settles(editor));
    ASSERT_TRUE(editor->state().device);

    // Leaving with no result at all clears the device and its text; the status keeps what was typed.
    typeInto(deviceField, u"zzz"_s);
    // The wait matters even though nothing matches: the case is leaving after the search has
    // answered with no result, not leaving while it is still running.
    ASSERT_TRUE(listed(deviceField));
    screen->field(u"color"_s)->input()->setFocus();
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().device);
    EXPECT_TRUE(deviceField->text().isEmpty());

    CustomTextField *statusField = screen->field(u"status"_s);
    // Kept as a copy, because the editor's state moves on while the focus changes. The optional
    // must hold a status, or the comparison below could succeed with two empty values.
    const std::optional<Status> status = editor->state().statusElement;
    ASSERT_TRUE(status);
    statusField->input()->setFocus();
    ASSERT_TRUE(listed(statusField));
    screen->field(u"notes"_s)->input()->setFocus();
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().statusElement, status) << "the current status is listed first and stays";
    typeInto(statusField, u"zzz"_s);
    ASSERT_TRUE(listed(statusField));
    screen->field(u"notes"_s)->input()->setFocus();
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(statusField->text(), u"zzz"_s);
}

// Holds device and faults fixed and changes the customer, so a changed price can come from nothing
// else. The business prices 119 and 39 add up to the 158 that the repair limit is then measured
// against.
TEST_F(AddJobScreenTest, FaultChipsShowBusinessOrPrivatePricesAndTheChipTakesTheLimit)
{
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor);
    editor->add(add_job::ChangeData{.customer = customer, .device = m_pricedDevice});
    editor->add(add_job::AddErrorToList{m_display});
    editor->add(add_job::AddErrorToList{m_akku});
    ASSERT_TRUE(settles(editor));

    // Reads the chips in the order the page shows them. A chip without a price box yields "-",
    // which keeps "no price shown" apart from a box that shows a zero.
    const auto chipPrices = [&] {
        QStringList prices;
        for (QWidget *chip : screen->faultChips()) {
            const PriceBox *box = chip->findChild<PriceBox *>();
            prices << (box ? box->text() : u"-"_s);
        }
        return prices;
    };
    EXPECT_EQ(chipPrices(), (QStringList{u"149,00 €"_s, u"-"_s})) << "private prices; a price of 0 shows none";
    EXPECT_EQ(screen->field(u"faults"_s)->toolTip(), add_job_form::faultDescription(false));

    Customer firm = customer;
    // The code is the one difference from the private customer, and it is enough to switch the
    // prices. It is set on a copy, so the fixture's customer stays private for the stages and
    // helpers that use it.
    firm.code = u"B2B-1"_s;
    editor->add(add_job::ChangeData{.customer = firm});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(chipPrices(), (QStringList{u"119,00 €"_s, u"39,00 €"_s}));
    EXPECT_EQ(screen->field(u"faults"_s)->toolTip(), add_job_form::faultDescription(true));

    // The price chip over the business sum of 158 against the repair limit.
    struct Case
    {
        QString limit;
        add_job_form::PriceTone tone;
    };
    // The sum is 158 in every case. Against 100 it is over, so red; against 158 it is equal and
    // still green, so the limit is inclusive; "200,5" shows that a decimal comma is understood;
    // and 0 is a real limit that 158 exceeds, not the absence of one.
    const QList<Case> cases = {{u"100"_s, add_job_form::PriceTone::red},
                               {u"158"_s, add_job_form::PriceTone::green},
                               {u"200,5"_s, add_job_form::PriceTone::green},
                               {u"0"_s, add_job_form::PriceTone::red}};
    for (const Case &c : cases) {
        // Emptied before each case so that the new digits cannot join those of the limit before.
        screen->field(u"repairLimit"_s)->setText(QString());
        typeInto(screen->field(u"repairLimit"_s), c.limit);
        EXPECT_EQ(screen->priceChip()->property("tone").toInt(), int(c.tone)) << c.limit.toStdString();
        EXPECT_TRUE(screen->priceChip()->toolTip().startsWith(u"Preis der Reparatur."_s));
    }
    // An explicit cleared value is needed to remove the device. A member left out of ChangeData
    // leaves things as they are: the customer change above named no device, and the device's
    // prices still showed. With the device gone the tone is none, although the last limit of 0 is
    // still in the field.
    editor->add(add_job::ChangeData{.device = cleared<Device>()});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(screen->priceChip()->property("tone").toInt(), int(add_job_form::PriceTone::none));
    EXPECT_TRUE(screen->priceChip()->toolTip().endsWith(u"\n\n"_s));

    // Tapping a chip takes the fault off.
    QTest::mouseClick(screen->faultChips().first(), Qt::LeftButton);
    ASSERT_TRUE(settles(editor));
    // The size is asserted first because first() must not be called on an empty list. The clicked
    // chip was the display fault, so the battery fault is the one that has to remain.
    ASSERT_EQ(editor->state().errors.size(), 1);
    EXPECT_EQ(editor->state().errors.first().id, m_akku.id);
}

// A new job with no prices from the catalogue is priced without a pointer: the price chip opens from the keyboard
// and from a screen reader's press, and says what its amount is.
TEST_F(AddJobScreenTest, APriceIsSetByKeyOrByAScreenReadersPress)
{
    // The dialog hook captures this by reference and reads it when it runs, so each case sets its
    // amount here before it opens the chip.
    double offered = 0;
    AddJobDialogs dialogs;
    // Takes the place of the price dialog: it finishes at once with the amount on offer, as if the
    // user had typed and confirmed it.
    dialogs.jobSum = [&](QWidget *, std::optional<double>) -> QCoro::Task<std::optional<JobSumChoice>> {
        co_return JobSumChoice{offered};
    };
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor, false, dialogs);
    QPushButton *price = screen->priceChip();
    // The focus policy is a set of flags, so the Tab bit is tested by itself; a chip that also
    // takes focus by click passes too.
    EXPECT_TRUE(price->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *chip = QAccessible::queryAccessibleInterface(price);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->role(), QAccessible::Button);
    EXPECT_EQ(chip->text(QAccessible::Name), u"Preis der Reparatur: 0,00 €"_s);

    struct Case
    {
        const char *how;
        std::function<void()> open;
        double price;
        QString name;
    };
    // One case for each way to open the chip without a pointer. The amounts differ from case to
    // case because the wait below ends as soon as the editor holds the expected one: a repeated
    // amount would be met by the previous case and prove nothing.
    const QList<Case> cases = {
        {"Return", [&] { QTest::keyClick(price, Qt::Key_Return); }, 49, u"Preis der Reparatur: 49,00 €"_s},
        {"Enter", [&] { QTest::keyClick(price, Qt::Key_Enter); }, 59.5, u"Preis der Reparatur: 59,50 €"_s},
        {"Space", [&] { QTest::keyClick(price, Qt::Key_Space); }, 69, u"Preis der Reparatur: 69,00 €"_s},
        {"press action", [&] { chip->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); }, 79,
         u"Preis der Reparatur: 79,00 €"_s},
    };
    // Checked before the loop, since the last case calls through this pointer without a check of
    // its own.
    ASSERT_NE(chip->actionInterface(), nullptr);
    EXPECT_TRUE(chip->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    for (const Case &c : cases) {
        offered = c.price;
        // Focus is given anew for each case, so none depends on where the previous dialog left it.
        price->setFocus(Qt::TabFocusReason);
        c.open();
        // Comparing doubles with == is sound here: the amount passes through unchanged, and 49,
        // 59.5, 69 and 79 all have exact binary forms.
        EXPECT_TRUE(waitUntil([&] { return editor->state().jobSum == c.price; })) << c.how;
        ASSERT_TRUE(settles(editor));
        // The accessible name is read through the interface fetched before the loop, so this also
        // checks that the name follows the amount instead of being fixed when the chip was built.
        EXPECT_EQ(chip->text(QAccessible::Name), c.name) << c.how;
    }
}

// A fault's removal is a control of its own: the keyboard reaches it and a screen reader presses it by its name.
TEST_F(AddJobScreenTest, AFaultIsRemovedByAScreenReadersPressOnItsMark)
{
    const Job job = storedJobWithFault();
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id);
    // Exactly one fault to begin with, so the empty list at the end can only come from the press
    // below.
    ASSERT_EQ(screen->faultChips().size(), 1);
    // Taken as a copy while the chip exists. The chip disappears with its fault, and the text is
    // needed to build the name expected of the remove mark.
    const QString fault = screen->faultChips().first()->toolTip();
    auto *remove = screen->faultChips().first()->findChild<QToolButton *>(u"removeFault"_s);
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *mark = QAccessible::queryAccessibleInterface(remove);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->text(QAccessible::Name), u"Fehler „%1“ entfernen"_s.arg(fault));
    QAccessibleActionInterface *actions = mark->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // From here on the pointers into the chip (the button, its interface and its actions) are not
    // touched again, since a successful press takes the chip away.
    actions->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return editor->state().errors.isEmpty(); }));
    ASSERT_TRUE(settles(editor));
    EXPECT_TRUE(screen->faultChips().isEmpty());
}

// The limit has two written forms: the field shows a comma and two decimals, the job carries a
// point. "12,5" becomes "12,50" on screen and "12.50" in the job; a lone comma counts as zero; an
// empty field stays empty and does not turn into "0,00".
TEST_F(AddJobScreenTest, RepairLimitIsRewrittenWhenLeftAndStoredWithAPoint)
{
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openNew(editor);
    struct Case
    {
        QString typed;
        QString shown;
        QString stored;
    };
    for (const Case &c : QList<Case>{
             {u"12,5"_s, u"12,50"_s, u"12.50"_s}, {u","_s, u"0,00"_s, u"0.00"_s}, {QString(), QString(), QString()}}) {
        CustomTextField *limit = screen->field(u"repairLimit"_s);
        limit->setText(QString());
        typeInto(limit, c.typed);
        // The rewriting is tied to losing the focus, so another input has to take it before the
        // text is compared.
        screen->field(u"process"_s)->input()->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(limit->text(), c.shown) << c.typed.toStdString();
        // jobForSaving() gives the job as the form would save it, without a save. For the empty
        // case a null and an empty QString compare equal, so either is accepted.
        EXPECT_EQ(screen->jobForSaving().repairCost, c.stored);
    }
}

// Compares a new job with a stored one. A new job offers the checklist and has no delete button at
// all, a null pointer rather than a hidden widget, so code that uses deleteButton() has to check
// it.
TEST_F(AddJobScreenTest, SecondaryActionsFollowTheJob)
{
    std::shared_ptr<AddJobBloc> fresh;
    AddJobScreen *creating = openNew(fresh);
    EXPECT_EQ(creating->shownTiles(), QList<SecondaryTile>{SecondaryTile::checklist});
    EXPECT_EQ(creating->deleteButton(), nullptr);
    EXPECT_FALSE(creating->field(u"customer"_s)->isHidden());

    const Job job = storedJobWithFault();
    // Turned on before the stored job is opened, since the tiles expected below end with the
    // maintenance tile.
    store.enableMaintenance = true;
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *editing = openExisting(editor, job.id);
    // The comparison covers order as well as membership: a tile that is added or moved has to be
    // entered here at its place.
    EXPECT_EQ(editing->shownTiles(),
              (QList<SecondaryTile>{SecondaryTile::checklist, SecondaryTile::estimate, SecondaryTile::loaner,
                                    SecondaryTile::sendDevice, SecondaryTile::invoice, SecondaryTile::copy,
                                    SecondaryTile::maintenance}));
    EXPECT_NE(editing->deleteButton(), nullptr);
    EXPECT_EQ(editing->appBar()->title(), u"Auftrag "_s + job.number + u" bearbeiten"_s);
}

TEST_F(AddJobScreenTest, AnOpenedJobFillsTheFormAndASaveKeepsLineBreaksAndKeptFields)
{
    Job job = storedJobWithFault();
    // Written straight to the server, past the form. The test does not enter these two values
    // anywhere on the page, so finding them after the save shows that saving carries over what it
    // did not edit.
    patchJob(job.id, Json{{"internalNotes", "nur intern"}, {"kvaFrom", "Kiosk"}});
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id);
    EXPECT_EQ(screen->field(u"notes"_s)->text(), u"erste Zeile\nzweite Zeile"_s);
    EXPECT_EQ(screen->field(u"imei"_s)->text(), job.imei);
    // The lock code is masked in its input; further down the same code is checked to be stored
    // unchanged and kept out of the log.
    EXPECT_EQ(screen->field(u"code"_s)->lineEdit()->echoMode(), QLineEdit::Password);

    screen->field(u"notes"_s)->setText(u"neu\n\nmit Leerzeile"_s);
    screen->field(u"errorNotes"_s)->setText(u"flackert\nnach Sturz"_s);

    // The history rows follow the first frame; a new entry is written in its row and saved with the job.
    ASSERT_TRUE(waitUntil([&] { return screen->historyRows().size() == editor->state().jobHistorie.size(); }));
    // Counted before the click, so the wait below can tell the added row from those the job
    // already had.
    const qsizetype entries = editor->state().jobHistorie.size();
    screen->findChild<QToolButton *>(u"addHistory"_s)->click();
    ASSERT_TRUE(settles(editor));
    ASSERT_TRUE(waitUntil([&] { return screen->historyRows().size() == entries + 1; }));
    // A new entry goes to the top, so first() is the row just added. The same order holds in the
    // editor's list, which is checked after the text is handed over.
    HistoryEntryRow *newest = screen->historyRows().first();
    newest->messageField()->setText(u"Rückruf vereinbart"_s);
    // Setting the text alone is not the end of the edit; finishEditing() closes it, and the
    // message is then looked for in the editor's state before any save.
    newest->finishEditing();
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().jobHistorie.first().message, u"Rückruf vereinbart"_s);
    // A dialog that changed the job asks for the save.
    editor->add(add_job::RequestSave{});
    // No saveJob() is called here: the request goes to the editor and the page has to answer it.
    // The new notes exist only in the form's fields until then, so finding them stored below
    // proves that the page collected the form for this save.
    ASSERT_TRUE(passes(editor, AddJobStatus::saved, 10000));
    const Job saved = readJob(job.id);
    EXPECT_EQ(saved.notes, u"neu\n\nmit Leerzeile"_s);
    EXPECT_EQ(saved.errorNotes, u"flackert\nnach Sturz"_s);
    EXPECT_EQ(saved.internalNotes, u"nur intern"_s);
    EXPECT_EQ(saved.kvaFrom, u"Kiosk"_s);
    EXPECT_EQ(saved.code, u"8642-geheim"_s);
    // A job stored without a history counts as an empty one, so the search below fails plainly
    // instead of reading an empty optional. The entry is searched for by its message, which leaves
    // its position in the stored list open.
    const QList<JobHistorie> history = saved.historie.value_or(QList<JobHistorie>());
    EXPECT_TRUE(std::any_of(history.cbegin(), history.cend(),
                            [](const JobHistorie &entry) { return entry.message == u"Rückruf vereinbart"_s; }));

    // The lock code reaches no log line on the way.
    Logger::instance().flush();
    // The flush before this is needed because lines still waiting in the logger would be missing
    // from the file and could hide a leaked code.
    QFile log(Logger::filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "the save wrote its line about the pick-up card";
    const QString lines = QString::fromUtf8(log.readAll());
    // Gives the next check its worth: an empty file or the wrong one would also lack the lock
    // code, so a line known to come from this save must be found first.
    EXPECT_TRUE(lines.contains(u"Creating new job with returnCard"_s));
    EXPECT_FALSE(lines.contains(u"8642-geheim"_s));
}

// Saves one job three times: with a tracking question, with a loaner question left open, and with
// that question answered. The hooks record each call and read their answer when they run, so
// changing loanerAnswer between saves changes what the "user" says.
TEST_F(AddJobScreenTest, TheListenerAnswersTrackingAndTheLoanerQuestion)
{
    const Job job = storedJobWithFault();
    std::vector<job_dialogs::TrackingData> trackingAsked;
    std::vector<QString> loanerAsked;
    // Starts as unasked, which stands for a question closed without an answer.
    job_dialogs::LoanerAnswer loanerAnswer = job_dialogs::LoanerAnswer::unasked;
    AddJobDialogs dialogs;
    dialogs.tracking = [&](QWidget *,
                           job_dialogs::TrackingData current) -> QCoro::Task<std::optional<job_dialogs::TrackingData>> {
        trackingAsked.push_back(current);
        co_return job_dialogs::TrackingData{u"TN-42"_s, u"DHL"_s};
    };
    dialogs.loanerReturned = [&](QWidget *, Loaner lent) -> QCoro::Task<job_dialogs::LoanerAnswer> {
        loanerAsked.push_back(lent.name);
        co_return loanerAnswer;
    };
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id, dialogs);

    // A status that ships the device asks for the tracking data and saves with them.
    editor->add(add_job::ChangeData{.statusElement = shipped});
    ASSERT_TRUE(settles(editor));
    ASSERT_TRUE(screen->saveJob());
    ASSERT_TRUE(passes(editor, AddJobStatus::saved, 10000));
    // One question for one save. The tracking number found on the server next proves that the
    // answer was waited for and written together with the status.
    EXPECT_EQ(trackingAsked.size(), 1U);
    EXPECT_EQ(readJob(job.id).trackingNumber, u"TN-42"_s);
    EXPECT_EQ(readJob(job.id).statusId, shipped.id);

    // The last status with a loaner out: the question closed without an answer saves nothing.
    editor->add(add_job::ChangeData{.statusElement = last, .loaner = loaner});
    ASSERT_TRUE(settles(editor));
    // Still true, although nothing will be stored: the return value says that the form let the
    // save start, not how it ended. Callers have to follow the editor's status for the outcome.
    ASSERT_TRUE(screen->saveJob());
    ASSERT_TRUE(waitUntil([&] { return loanerAsked.size() == 1U; }));
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(loanerAsked.front(), loaner.name);
    // The server still has the status of the previous save, so the closed question stopped the
    // whole write and not just the loaner's part of it.
    EXPECT_EQ(readJob(job.id).statusId, shipped.id);
    EXPECT_NE(editor->state().status, AddJobStatus::awaitingSignature);

    // "Zurückgegeben" saves again past the question, which asks for the pick-up signature.
    loanerAnswer = job_dialogs::LoanerAnswer::returned;
    ASSERT_TRUE(screen->saveJob());
    ASSERT_TRUE(passes(editor, AddJobStatus::awaitingSignature, 10000));
    // The second save asks again; an unanswered question is not remembered as answered.
    EXPECT_EQ(loanerAsked.size(), 2U);
    EXPECT_TRUE(screen->signatureOverlay()->isVisible());
    // Escape on the signature panel skips the signature: the job is archived.
    QWidget *panel = screen->signatureOverlay()->findChild<QWidget *>(u"signaturePanel"_s);
    ASSERT_NE(panel, nullptr);
    // The key goes straight to the panel, so the result does not depend on which widget has the
    // focus.
    QTest::keyClick(panel, Qt::Key_Escape);
    ASSERT_TRUE(passes(editor, AddJobStatus::saved, 10000));
    EXPECT_TRUE(readJob(job.id).archived);
}

// A job the customer collects while a loaner is out: "Zurückgegeben" books the loaner back, "Nicht zurückgegeben"
// closes the job all the same and leaves the loaner booked out to it, with the customer.
TEST_F(AddJobScreenTest, TheLoanerAnswerAtPickUpClosesTheJobAndBooksTheLoanerAsAnswered)
{
    struct Case
    {
        const char *button;
        job_dialogs::LoanerAnswer answer;
        bool stillOut;
    };
    // The order of the cases matters because both use the same loaner. The first books it back, so
    // the second starts with it in the shop; the other way round it would still be out when the
    // second job takes it.
    const Case cases[] = {{"Zurückgegeben", job_dialogs::LoanerAnswer::returned, false},
                          {"Nicht zurückgegeben", job_dialogs::LoanerAnswer::keptOut, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // A job for each case, since the first one ends up archived.
        const Job job = storedJobWithFault();
        AddJobDialogs dialogs;
        int asked = 0;
        dialogs.loanerReturned = [&](QWidget *, Loaner) -> QCoro::Task<job_dialogs::LoanerAnswer> {
            ++asked;
            co_return c.answer;
        };
        // In the second round the window still holds the first round's page, whose hook counts
        // into a variable of that round. It is dropped before the next page opens.
        m_window.reset();
        std::shared_ptr<AddJobBloc> editor;
        AddJobScreen *screen = openExisting(editor, job.id, dialogs);
        // The customer took the loaner while the device is in repair.
        editor->add(add_job::ChangeData{.statusElement = inRepair, .loaner = loaner});
        ASSERT_TRUE(settles(editor));
        ASSERT_TRUE(screen->saveJob());
        ASSERT_TRUE(passes(editor, AddJobStatus::saved, 10000));
        // Secures the starting point: unless the loaner is really booked out here, finding it back
        // at the end would prove nothing.
        ASSERT_TRUE(await(AppwriteLoanerRepository(scope()).getLoanerById(loaner.id)).issued);

        editor->add(add_job::ChangeData{.statusElement = last});
        ASSERT_TRUE(settles(editor));
        ASSERT_TRUE(screen->saveJob());
        ASSERT_TRUE(passes(editor, AddJobStatus::awaitingSignature, 10000));
        // One question over two saves: saving with the repair status and the same loaner did not
        // ask, only the closing one did.
        EXPECT_EQ(asked, 1);
        // Escape on the signature panel skips the signature.
        QWidget *panel = screen->signatureOverlay()->findChild<QWidget *>(u"signaturePanel"_s);
        ASSERT_NE(panel, nullptr);
        QTest::keyClick(panel, Qt::Key_Escape);
        ASSERT_TRUE(passes(editor, AddJobStatus::saved, 10000));
        const Job closed = readJob(job.id);
        EXPECT_EQ(closed.statusId, last.id);
        EXPECT_TRUE(closed.archived);
        // After "returned" the job no longer names the loaner; after "kept out" it still does. The
        // loaner's own issued flag is checked separately, as job and loaner are two records that
        // have to agree.
        EXPECT_EQ(closed.loanerID, c.stillOut ? loaner.id : QString());
        const Loaner lent = await(AppwriteLoanerRepository(scope()).getLoanerById(loaner.id));
        EXPECT_EQ(lent.issued, c.stillOut);
    }
}

// A waiting outside estimate stands above the form while the job links it: put off when the job opens, it is
// answered from the bar, and the bar goes with the answer.
TEST_F(AddJobScreenTest, AWaitingOutsideEstimateStaysAboveTheFormUntilItIsAnswered)
{
    const Job job = storedJobWithFault();
    // Job and estimate point at each other: the job by externalKvaID, the estimate by its jobID.
    // Both, and the undecided estimate, are in place before the page opens, because the question
    // comes up on opening.
    patchJob(job.id, Json{{"externalKvaID", "ext-9"}});
    ExternalKVA estimate;
    estimate.id = u"ext-9"_s;
    estimate.price = 149.0;
    estimate.jobID = job.id;
    estimate.email = u"werkstatt@example.org"_s;
    outside->undecided = estimate;
    std::vector<QString> asked;
    // Empty at first, which the hook returns as a question put off. It is read at the time of
    // asking, so setting it later changes the answer to the next question.
    std::optional<bool> decision;
    AddJobDialogs dialogs;
    dialogs.externalKva = [&](QWidget *, ExternalKVADialogInputs shown) -> QCoro::Task<std::optional<bool>> {
        asked.push_back(shown.kva.id);
        co_return decision;
    };
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id, dialogs);
    // Nothing has been clicked yet: the page asks by itself on opening. Since the answer is empty,
    // the bar has to stay.
    ASSERT_TRUE(waitUntil([&] { return !asked.empty(); }));
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(asked.size(), 1U);
    auto *bar = screen->findChild<QWidget *>(u"outsideEstimateBar"_s);
    auto *text = screen->findChild<QLabel *>(u"outsideEstimateText"_s);
    auto *answer = screen->findChild<QPushButton *>(u"answerOutsideEstimate"_s);
    ASSERT_TRUE(bar && text && answer);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(text->text().contains(u"149,00 €"_s)) << text->text().toStdString();
    EXPECT_FALSE(answer->accessibleName().isEmpty());

    decision = true;
    QTest::mouseClick(answer, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return outside->answers.size() == 1U; }));
    ASSERT_TRUE(settles(editor));
    // The same estimate was shown twice, once on opening and once from the bar, yet just one
    // answer was sent: putting it off sends none.
    EXPECT_EQ(asked, (std::vector<QString>{u"ext-9"_s, u"ext-9"_s}));
    EXPECT_EQ(outside->answers.front(), std::make_pair(u"ext-9"_s, true));
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(AddJobScreenTest, TheChecklistIsEditedOnACopyAndHandedBackWithASave)
{
    // The shop's list supplies the two items that the page is later offered; the hook below
    // indexes both, so it needs at least two.
    store.checklist = QList<ChecklistItem>{{0, 0, u"Display"_s, QString()}, {0, 0, u"Tasten"_s, QString()}};
    const Job job = storedJobWithFault();
    QList<ChecklistItem> offered;
    AddJobDialogs dialogs;
    dialogs.checklist = [&](QWidget *, QList<ChecklistItem> items) -> QCoro::Task<QList<ChecklistItem>> {
        // Recorded before the edits, so the later check sees what the page handed over and not
        // what the hook made of it.
        offered = items;
        items[0].startValue = 1;
        items[1].notes = u"Taste klemmt"_s;
        co_return items;
    };
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id, dialogs);
    ASSERT_NE(screen->tileButton(SecondaryTile::checklist), nullptr);
    screen->tileButton(SecondaryTile::checklist)->click();
    // The click on the tile is enough: the changed list is saved without a call to saveJob(). The
    // two edits touch different items and different members, so losing either one shows up below.
    ASSERT_TRUE(passes(editor, AddJobStatus::saved, 10000));
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].startValue, 0) << "the page got the editor's items as they were";
    const QList<ChecklistItem> stored = readJob(job.id).checklist.value_or(QList<ChecklistItem>());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].startValue, 1);
    EXPECT_EQ(stored[1].notes, u"Taste klemmt"_s);
}

TEST_F(AddJobScreenTest, KeyboardTabOrderSaveShortcutAndEscape)
{
    const Job job = storedJobWithFault();
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id);

    // Tab walks the shown fields top to bottom.
    const QStringList order = {u"customer"_s,  u"status"_s,     u"storage"_s,        u"notes"_s,
                               u"reference"_s, u"device"_s,     u"color"_s,          u"imei"_s,
                               u"additions"_s, u"condition"_s,  u"conditionNotes"_s, u"code"_s,
                               u"faults"_s,    u"errorNotes"_s, u"repairLimit"_s,    u"process"_s};
    QList<QWidget *> inputs;
    for (const QString &name : order)
        inputs << screen->field(name)->input();
    QWidget *at = inputs.first();
    // The walk starts on the first input, so the second one, index 1, is the next expected.
    int next = 1;
    // The focus chain is a ring, so the step limit ends the walk if an input is missing from it.
    // Widgets that are not one of these inputs, such as buttons, are passed over.
    for (int step = 0; step < 200 && next < inputs.size(); ++step) {
        at = at->nextInFocusChain();
        const auto found = inputs.indexOf(at);
        if (found < 0)
            continue;
        EXPECT_EQ(found, next) << "after " << order.at(next - 1).toStdString();
        // Goes on from the field actually found, so one gap is reported once: after index 4,
        // meeting 6 fails against 5, and then 7 is expected.
        next = int(found) + 1;
    }
    // Reaches 16, the number of fields, only if the walk got to the last one. Without this, a
    // chain that ends early would pass with no failed comparison.
    EXPECT_EQ(next, inputs.size());

    // Escape closes an open suggestion list first, then the page.
    QSignalSpy closing(screen, &AddJobScreen::closeRequested);
    CustomTextField *statusField = screen->field(u"status"_s);
    statusField->input()->setFocus();
    ASSERT_TRUE(listed(statusField));
    QTest::keyClick(statusField->input(), Qt::Key_Escape);
    // The first Escape is used up by the open list and must not reach the page; the second finds
    // no list and asks the page to close. The order protects a form in progress from being closed
    // by accident.
    EXPECT_FALSE(statusField->suggestionsShown());
    EXPECT_EQ(closing.size(), 0);
    QTest::keyClick(statusField->input(), Qt::Key_Escape);
    EXPECT_EQ(closing.size(), 1);

    // Strg+S saves.
    screen->field(u"color"_s)->setText(u"Mitternacht"_s);
    screen->field(u"color"_s)->input()->setFocus();
    // Sent to a text input on purpose: the shortcut has to work while the user is typing. The
    // colour was set just before and no save button was pressed, so finding it stored shows that
    // the key saved the current form.
    QTest::keyClick(screen->field(u"color"_s)->input(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(passes(editor, AddJobStatus::saved, 10000));
    EXPECT_EQ(readJob(job.id).color, u"Mitternacht"_s);
}

TEST_F(AddJobScreenTest, EstimatesOpenTheEditorOrTheListAndTheirOptionsAreConfirmedOrReset)
{
    // Set before the page opens. The rest follows the estimate tile from a job without an estimate
    // to one with an estimate, and then through the status that asks for the options.
    store.advancedKva = true;
    const Job job = storedJobWithFault();
    int editorsOpened = 0;
    int listsOpened = 0;
    int optionsAsked = 0;
    KvaOptionSelection offered;
    // Empty stands for leaving the options question. It is filled in later from what the page
    // offered, which turns the same hook into a confirmation.
    std::optional<KvaOptionSelection> answer;
    AddJobDialogs dialogs;
    dialogs.kvaEditor = [&](QWidget *, KVADialogInputs) -> QCoro::Task<KVADialogResult> {
        ++editorsOpened;
        // A default result stands for a dialog closed without doing anything, so the counters are
        // the whole effect of these two hooks.
        co_return KVADialogResult{};
    };
    dialogs.kvaList = [&](QWidget *, KVASelectionDialogInputs) -> QCoro::Task<KVASelectionDialogResult> {
        ++listsOpened;
        co_return KVASelectionDialogResult{};
    };
    dialogs.kvaOptions = [&](QWidget *,
                             KvaOptionSelection selection) -> QCoro::Task<std::optional<KvaOptionSelection>> {
        ++optionsAsked;
        offered = selection;
        co_return answer;
    };

    // Without an estimate the tile opens the estimate editor.
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id, dialogs);
    screen->tileButton(SecondaryTile::estimate)->click();
    ASSERT_TRUE(waitUntil([&] { return editorsOpened == 1; }));
    EXPECT_EQ(listsOpened, 0);

    // With one it opens the list.
    Kva kva;
    kva.jobId = job.id;
    kva.customerId = customer.id;
    kva.version = 1;
    kva.date = QDateTime::currentDateTimeUtc();
    // A single required position with two alternatives, neither chosen. That is why one entry is
    // expected in the offer, and why [0][1] below means the second alternative.
    kva.requiredPositions = {
        {{u"Display Original"_s, 189.0, std::nullopt, false}, {u"Display Nachbau"_s, 119.0, std::nullopt, false}}};
    await(AppwriteKvaRepository(scope()).createKva(kva));
    // The estimate was written past the open page, so the page is dropped and the job opened again
    // to have it loaded.
    m_window.reset();
    screen = openExisting(editor, job.id, dialogs);
    screen->tileButton(SecondaryTile::estimate)->click();
    ASSERT_TRUE(waitUntil([&] { return listsOpened == 1; }));
    // Still 1: with an estimate present, the click went to the list and did not open the editor as
    // well.
    EXPECT_EQ(editorsOpened, 1);
    ASSERT_TRUE(settles(editor));

    // The accepted estimate asks for the options; leaving the question resets the choice and saves nothing.
    editor->add(add_job::ChangeData{.statusElement = accepted});
    ASSERT_TRUE(settles(editor));
    ASSERT_TRUE(screen->saveJob());
    ASSERT_TRUE(waitUntil([&] { return optionsAsked == 1; }));
    ASSERT_TRUE(settles(editor));
    // Must hold before the position is indexed below.
    ASSERT_EQ(offered.required.size(), 1);
    // Leaving the question clears the choice altogether, an empty optional rather than a list with
    // nothing chosen, and the stored status stays the old one.
    EXPECT_FALSE(editor->state().selectedRequiredPositions.has_value());
    EXPECT_EQ(readJob(job.id).statusId, first.id);

    // Confirming a choice takes it into the editor and saves.
    answer = offered;
    // Built from the offer itself, so the answer differs from it in this one alternative and the
    // rest goes back as it came.
    answer->required[0][1].s = true;
    ASSERT_TRUE(screen->saveJob());
    ASSERT_TRUE(passes(editor, AddJobStatus::saved));
    // Asked a second time, because the question that was left had reset the choice.
    EXPECT_EQ(optionsAsked, 2);
    EXPECT_EQ(readJob(job.id).statusId, accepted.id);
    const QList<Kva> stored = await(AppwriteKvaRepository(scope()).listJobKvas(job.id)).second;
    ASSERT_FALSE(stored.isEmpty());
    ASSERT_EQ(stored.first().requiredPositions.size(), 1);
    // Both alternatives are checked: the chosen one is marked in the stored estimate and the other
    // stays unmarked.
    EXPECT_TRUE(stored.first().requiredPositions[0][1].s);
    EXPECT_FALSE(stored.first().requiredPositions[0][0].s);
}

// The shop's own fields of every kind: stored values are shown, an empty choice is no choice, a required field
// left empty stops the save, and every field of the shop is saved with the job.
TEST_F(AddJobScreenTest, ExtraFieldsOfEveryKindAreShownCheckedAndSaved)
{
    // Shortens the definitions below. The options stay empty for the kinds that offer no choice;
    // the select field is the one that passes a list.
    const auto field = [](QString domain, QString name, ExtraFieldCategory category, bool required,
                          std::optional<QStringList> options = std::nullopt) {
        return ExtraField{std::move(domain), std::move(name), u"Hinweis"_s, category, required, std::move(options)};
    };
    store.extraField = {
        field(u"job"_s, u"Gehäuse"_s, ExtraFieldCategory::text, true),
        field(u"job"_s, u"Bemerkung"_s, ExtraFieldCategory::multiline, false),
        field(u"job"_s, u"Teilequelle"_s, ExtraFieldCategory::select, true, QStringList{u"Lager"_s, u"Bestellung"_s}),
        field(u"job"_s, u"Eilauftrag"_s, ExtraFieldCategory::toggle, false),
        field(u"customer"_s, u"Altkunde"_s, ExtraFieldCategory::text, false)};
    // The draft has values for the four job fields but none for the customer field. "Teilequelle"
    // is stored with an empty value, which must count as missing because the field is required;
    // the other required field, "Gehäuse", is filled.
    Job draft = draftJob();
    draft.error = {m_display};
    draft.extraFields = QList<ExtraFieldValue>{
        {u"Gehäuse"_s, QString(u"Alu"_s), ExtraFieldCategory::text, std::nullopt},
        {u"Bemerkung"_s, QString(u"Zeile 1\nZeile 2"_s), ExtraFieldCategory::multiline, std::nullopt},
        {u"Teilequelle"_s, std::monostate{}, ExtraFieldCategory::select, std::nullopt},
        {u"Eilauftrag"_s, true, ExtraFieldCategory::toggle, std::nullopt}};
    const Job job = storeJob(draft);

    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id);
    ExtraFieldsSection *section = screen->extraFields();
    EXPECT_EQ(section->textField(u"Gehäuse"_s)->text(), u"Alu"_s);
    EXPECT_EQ(section->textField(u"Bemerkung"_s)->text(), u"Zeile 1\nZeile 2"_s);
    EXPECT_TRUE(section->textField(u"Teilequelle"_s)->text().isEmpty()) << "an empty choice never reads \"null\"";
    ASSERT_NE(section->toggle(u"Eilauftrag"_s), nullptr);
    EXPECT_TRUE(section->toggle(u"Eilauftrag"_s)->isChecked());
    EXPECT_EQ(section->textField(u"Altkunde"_s), nullptr) << "fields of customers are not shown";

    EXPECT_FALSE(screen->saveJob()) << "the required choice is missing";
    ASSERT_TRUE(settles(editor));
    // An unchanged update time shows that the refused save wrote nothing, not even a job with the
    // same content.
    EXPECT_EQ(readJob(job.id).updatedAt, job.updatedAt);

    CustomTextField *choice = section->textField(u"Teilequelle"_s);
    // Part of a word in lower case is enough to find "Bestellung". "Lager" does not match it, so
    // row 0 is the wanted option.
    typeInto(choice, u"best"_s);
    ASSERT_TRUE(listed(choice));
    choice->activateRow(0);
    QApplication::processEvents();
    const QList<ExtraFieldValue> values = screen->jobForSaving().extraFields.value_or(QList<ExtraFieldValue>());
    // Five values with four fields shown: the customer field has no input on this page but still
    // gets its entry, so the saved list covers the whole shop definition.
    EXPECT_EQ(values.size(), 5) << "one value per field of the shop";
    ASSERT_TRUE(screen->saveJob());
    ASSERT_TRUE(passes(editor, AddJobStatus::saved));
    // Collected by key, so the checks do not depend on the order in which the values were stored.
    // A missing key gives a default value and a failed comparison, not a crash.
    QHash<QString, ExtraFieldData> stored;
    for (const ExtraFieldValue &value : readJob(job.id).extraFields.value_or(QList<ExtraFieldValue>()))
        stored.insert(value.extraFieldKey, value.value);
    EXPECT_EQ(stored.value(u"Teilequelle"_s), ExtraFieldData(QString(u"Bestellung"_s)));
    EXPECT_EQ(stored.value(u"Gehäuse"_s), ExtraFieldData(QString(u"Alu"_s)));
    EXPECT_EQ(stored.value(u"Eilauftrag"_s), ExtraFieldData(true));
}

// The loaner tile and the price chip each save the job once their dialog has answered; the test
// calls saveJob() for neither. The end covers the notify button, which must do nothing while the
// chosen status is not stored.
TEST_F(AddJobScreenTest, TileAndChipDialogsChangeTheJobAndSaveIt)
{
    const Job job = storedJobWithFault();
    AddJobDialogs dialogs;
    dialogs.loaner = [&](QWidget *, LoanerDialogInputs) -> QCoro::Task<std::optional<job_dialogs::LoanerChoice>> {
        co_return job_dialogs::LoanerChoice{loaner};
    };
    dialogs.jobSum = [](QWidget *, std::optional<double>) -> QCoro::Task<std::optional<JobSumChoice>> {
        co_return JobSumChoice{89.5};
    };
    std::shared_ptr<AddJobBloc> editor;
    AddJobScreen *screen = openExisting(editor, job.id, dialogs);

    screen->tileButton(SecondaryTile::loaner)->click();
    ASSERT_TRUE(passes(editor, AddJobStatus::saved));
    EXPECT_EQ(readJob(job.id).loanerID, loaner.id);

    QTest::mouseClick(screen->priceChip(), Qt::LeftButton);
    ASSERT_TRUE(passes(editor, AddJobStatus::saved));
    // 89.5 has an exact binary form, so the stored sum can be compared with ==.
    EXPECT_EQ(readJob(job.id).jobSum, 89.5);
    EXPECT_EQ(screen->priceChip()->property("tone").toInt(), int(add_job_form::PriceTone::none))
        << "the job has no repair limit to be above";

    // "Benachrichtigen" acts only for the stored status.
    QPushButton *notify = screen->findChild<QPushButton *>(u"notify"_s);
    ASSERT_NE(notify, nullptr);
    // The button carries this property to tell whether the chosen status is the stored one. It
    // turns false as soon as another status is chosen, without a save.
    EXPECT_TRUE(notify->property("saved").toBool());
    editor->add(add_job::ChangeData{.statusElement = inRepair});
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(notify->property("saved").toBool());
    // The saves above may have sent messages of their own, so the click is judged by the
    // difference and not by an absolute count.
    const qsizetype mailsBefore = notifier->sent.size();
    notify->click();
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(notifier->sent.size(), mailsBefore);
}

// The second device in pad mode: follows its requests over realtime and signs them.
class Pad
{
public:
    // Takes over the client. The caller builds the scope from that client before moving the
    // pointer; the move passes on ownership but leaves the client object where it is, so the scope
    // stays usable.
    Pad(std::unique_ptr<appwrite::Client> client, std::shared_ptr<StoreScope> scope)
        : m_client(std::move(client))
        , m_signatures(std::make_unique<AppwriteSignatureRepository>(std::move(scope)))
        , m_stream(m_signatures->signature(1))
    { }

    // Waits until the server carries the pad's stream: no request of the counter goes unheard from then on.
    bool listening()
    {
        return waitUntil([&] { return m_stream->isLive(); });
    }

    // Waits for the counter's request and signs it. The counter reads the request once its own stream listens, so an
    // answer given before that is taken too: nothing to wait for.
    std::optional<QString> signNext()
    {
        std::optional<JobToSign> request;
        // The result of the wait is ignored because the request itself tells the outcome: it is
        // still empty if none came within the ten seconds.
        waitUntil(
            [&] {
                const auto &latest = m_stream->latest();
                // The latest value may be missing or of another kind, so both are checked before
                // std::get, which would throw on the wrong kind. The request is copied out, so a
                // later message on the stream cannot change it while it is being signed.
                if (latest && std::holds_alternative<JobToSign>(*latest))
                    request = std::get<JobToSign>(*latest);
                return request.has_value();
            },
            10000);
        if (!request)
            return std::nullopt;
        // The upload comes first because the confirmation carries the file's id. The same id is
        // returned, so the caller can compare it with the one stored on the job.
        const QString fileId = await(m_signatures->uploadSignature(pngBytes(Qt::black), *request));
        await(m_signatures->confirmSignature(request->copyWith({.signatureId = fileId})));
        return fileId;
    }

private:
    // The order of these members matters. The repository must exist before the constructor asks it
    // for the stream, and on destruction it goes before the client it works over.
    std::unique_ptr<appwrite::Client> m_client;
    std::unique_ptr<AppwriteSignatureRepository> m_signatures;
    // A plain pointer to the stream the repository handed out; this class does not delete it.
    SignatureStream *m_stream = nullptr;
};

// Plays counter and pad in one process: the pad signs in as a client of its own, and the two meet
// only through the server. The stages are opening by code, an ordinary save, and a closing save
// that ends with the pad's signature.
TEST_F(AddJobScreenTest, EndToEndOpenedByCodeEditedSavedAndArchivedWithThePad)
{
    auto padClient = std::make_unique<appwrite::Client>(server().clientSettings());
    await(appwrite::Account(*padClient).createEmailPasswordSession(shop().ownerEmail, shop().ownerPassword));
    // Has to come before the move in the next line, after which padClient is null.
    auto padScope = scopeOf(*padClient);
    Pad pad(std::move(padClient), padScope);
    // Asserted before the counter does anything, so a request cannot be sent while the pad is not
    // yet subscribed.
    ASSERT_TRUE(pad.listening());

    // "jb-<id>" names the job by its id.
    const Job job = storedJobWithFault();
    const QString code = u"jb-"_s + job.id;
    std::shared_ptr<AddJobBloc> editor;
    // Drops the three characters "jb-", so "jb-abc" opens the job "abc".
    AddJobScreen *screen = openExisting(editor, code.mid(3));
    ASSERT_TRUE(editor->state().job);
    EXPECT_EQ(editor->state().job->number, job.number);

    screen->field(u"additions"_s)->setText(u"Ladekabel"_s);
    screen->saveButton()->click();
    ASSERT_TRUE(passes(editor, AddJobStatus::saved, 10000));
    EXPECT_EQ(readJob(job.id).additions, u"Ladekabel"_s);

    editor->add(add_job::ChangeData{.statusElement = last});
    ASSERT_TRUE(settles(editor));
    ASSERT_TRUE(screen->saveJob());
    ASSERT_TRUE(passes(editor, AddJobStatus::awaitingSignature, 10000));
    // Signing starts once the counter waits for it. No key or button follows on the page: the
    // signature alone has to bring the editor to the saved status.
    const std::optional<QString> signature = pad.signNext();
    ASSERT_TRUE(signature);
    ASSERT_TRUE(passes(editor, AddJobStatus::saved, 15000));
    const Job archived = readJob(job.id);
    EXPECT_TRUE(archived.archived);
    EXPECT_TRUE(archived.signedFinished);
    // The id returned by the pad's upload must be the one on the job, which ties this archived job
    // to this very signature and not just to some signature.
    EXPECT_EQ(archived.signatureIDFinished, *signature);
    // The accessory from the first save is still there, so closing the job did not write back an
    // older copy of it.
    EXPECT_EQ(archived.additions, u"Ladekabel"_s);
}

// A past job in one line; "Anzeigen" asks its owner to open the job.
TEST(JobOverviewRow, ShowsTheJobInFourBoxesAndAsksToOpenIt)
{
    // Needs neither fixture nor server: the row gets its data directly. The time of day is given
    // but must not appear, as the first box shows the date alone, day first.
    const QDateTime created(QDate(2026, 3, 4), QTime(9, 30));
    JobOverviewRow row({.createdAt = created, .number = u"1042"_s, .modell = u"iPhone 13"_s, .imei = u"3569"_s});
    EXPECT_EQ(row.boxText(0), u"04.03.2026"_s);
    EXPECT_EQ(row.boxText(1), u"1042"_s);
    EXPECT_EQ(row.boxText(2), u"iPhone 13"_s);
    EXPECT_EQ(row.boxText(3), u"3569"_s);
    EXPECT_EQ(row.showButton()->text(), u"Anzeigen"_s);
    EXPECT_GE(row.showButton()->minimumHeight(), 40);
    // The spy must be connected before the click, since it records only signals sent after it was
    // created.
    QSignalSpy opened(&row, &JobOverviewRow::openRequested);
    row.showButton()->click();
    EXPECT_EQ(opened.size(), 1);
}

// A new and an existing job at the desktop width and at 700 pixels, light and dark: nothing needs more room than
// the window gives. With CORVALIND_SHOTS_DIR set the pages are also written there as PNG files.
TEST_F(AddJobScreenTest, NewAndExistingJobFitAt1600And700PixelsInBothThemes)
{
    // A job with much to show: two faults, two lines of notes, a colour, a limit and a history
    // entry. A layout that fits this one at 700 pixels has been tried with well-filled fields.
    Job stored = draftJob();
    stored.error = {m_display, m_akku};
    stored.notes = u"Kunde meldet: Display flackert nach Sturz.\nBitte Rückruf vor Reparatur."_s;
    stored.color = u"Mitternacht"_s;
    stored.repairCost = u"150.00"_s;
    JobHistorie entry = JobHistorie::empty();
    entry.worker = user.lastName;
    entry.message = u"Gerät angenommen, Kratzer an der Ecke"_s;
    stored.historie = QList<JobHistorie>{entry};
    const Job job = storeJob(stored);
    // Without the variable this is empty and no files are written; the layout checks run either
    // way.
    const QString shots = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    for (const bool dark : {false, true}) {
        // Applied before the pages of this round are built. Two themes, two widths and two kinds
        // of job make eight pages.
        applyTheme(schemeFor({}, dark));
        for (const int width : {1600, 700}) {
            for (const bool existing : {false, true}) {
                std::shared_ptr<AddJobBloc> editor;
                AddJobScreen *screen = existing ? openExisting(editor, job.id) : openNew(editor);
                if (!existing) {
                    // A business customer with a notice and a parent: every mark of the field shows.
                    Customer firm = customer;
                    firm.code = u"B2B-1"_s;
                    firm.notice = u"Zahlt nur bar"_s;
                    firm.parentCustomers = {customer.id};
                    editor->add(add_job::ChangeData{.customer = firm, .device = m_pricedDevice});
                    ASSERT_TRUE(settles(editor));
                }
                m_window->resize(width, 2300);
                // The page's own minimum is checked as well as the scroll bar, because a page that
                // needs more could keep the window wider than asked and so show no sideways
                // scrolling.
                EXPECT_LE(screen->minimumSizeHint().width(), width);
                // The scroll area takes the new width once its layout ran.
                EXPECT_TRUE(waitUntil([&] { return screen->scrollArea()->horizontalScrollBar()->maximum() == 0; }))
                    << "no sideways scrolling at " << width;
                if (!shots.isEmpty()) {
                    // Each combination gets its own name, for example "existing-700-dark.png", so
                    // no picture overwrites another.
                    const QString name = u"%1-%2-%3.png"_s.arg(existing ? u"existing"_s : u"new"_s)
                                             .arg(width)
                                             .arg(dark ? u"dark"_s : u"light"_s);
                    m_window->grab().save(QDir(shots).filePath(name));
                }
                // Each page is taken down before the next is built and before the theme changes;
                // the screen pointer of this round must not be used after this.
                m_window.reset();
            }
        }
    }
    // The last round leaves the dark theme on. It applies beyond this test's windows, so the light
    // one is put back for whatever runs next in the same process.
    applyTheme(schemeFor({}, false));
}

} // namespace
} // namespace corvalind::testing
