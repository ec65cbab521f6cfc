// Saving from the job editor: the order of the checks of a change, what a save keeps, a second save while one
// runs, the quick-mode customer of a failed creation, and a saved job whose mail failed.

#include "add_job_fixture.h"

#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "server/server_app.h"
#include "server/services/documents_service.h"

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// Drives the job editor by events, without a screen, and checks the states it passes through as
// well as the job stored on the server. A test stores a job, opens an editor on it and changes
// some fields; save then sends the job as a screen would build it and answers the statuses that
// followed, which went searches. Pending events must have settled before a save, because the job
// is built from the editor's current state. Creations of new jobs, the fields of the form and the
// reload of a customer are tested by sending their events directly.
class AddJobSavingTest : public AddJobTest
{
protected:
    // The job the screen builds from the editor: the held job with the chosen status.
    static Job screenJob(const AddJobState &state)
    {
        // The editor must hold a job here, since the optional is read without a check.
        Job job = *state.job;
        job.status = state.statusElement;
        // The id has to follow the chosen status, or the job would carry the new status beside the
        // old id. No status gives an empty optional, whereas a missing loaner is an empty string.
        job.statusId = state.statusElement ? std::optional<QString>(state.statusElement->id) : std::nullopt;
        job.loanerID = state.loaner ? state.loaner->id : QString();
        return job;
    }

    // Saves as the screen does and answers the statuses the editor went through; a save ends in `saved` and the
    // estimates' reload after it.
    std::vector<AddJobStatus> save(const std::shared_ptr<AddJobBloc> &editor, const Worker &who,
                                   job_dialogs::LoanerAnswer answer = job_dialogs::LoanerAnswer::unasked)
    {
        // Earlier events finish first, so the recorder does not pick up their states and the job
        // is built from their result.
        EXPECT_TRUE(settles(editor));
        BlocRecorder<AddJobBloc> recorder(editor);
        // The editor's own store is sent, not the fixture's, because a test may have opened the
        // editor with other store settings, such as advancedKva.
        editor->add(add_job::EditJob{
            .job = screenJob(editor->state()), .store = editor->store(), .worker = who, .loaner = answer});
        EXPECT_TRUE(settles(editor));
        std::vector<AddJobStatus> statuses;
        for (const AddJobState &state : recorder.states())
            statuses.push_back(state.status);
        return statuses;
    }

    // Looks at the whole run and not at its last status, as a save goes on to other work after
    // `saved`.
    static bool went(const std::vector<AddJobStatus> &statuses, AddJobStatus status)
    {
        return std::find(statuses.cbegin(), statuses.cend(), status) != statuses.cend();
    }

    // Matches a part of the entry's text, so whatever else an entry says does not matter. A job
    // without a history counts as 0.
    static qsizetype entriesSaying(const Job &job, const QString &text)
    {
        const QList<JobHistorie> entries = job.historie.value_or(QList<JobHistorie>());
        return std::count_if(entries.cbegin(), entries.cend(),
                             [&](const JobHistorie &entry) { return entry.message.contains(text); });
    }

    // The estimate belongs to the job through jobId. An empty `required` makes an estimate without
    // mandatory groups, which leaves the customer nothing to choose.
    Kva estimateFor(const Job &job, QList<KvaGroup> required)
    {
        Kva kva;
        kva.jobId = job.id;
        kva.customerId = customer.id;
        kva.jobNumber = job.number;
        kva.kvaPrice = 80;
        kva.version = 1;
        kva.requiredPositions = required;
        kva.date = QDateTime::currentDateTimeUtc();
        AppwriteKvaRepository kvas(scope());
        return await(kvas.createKva(kva));
    }
};

// Each case takes a stored job in repair, chooses a status and saves once. The save either goes
// through or stops at the check named by `ends`, and a stopped save must leave the stored status
// as it was.
TEST_F(AddJobSavingTest, ChecksOfAChangeInTheirOrder)
{
    // Two positions that differ just in price, 80 and 120, form one group with a real choice.
    KvaPosition small;
    small.d = u"Display"_s;
    small.p = 80;
    KvaPosition large = small;
    large.p = 120;

    struct Case
    {
        const char *what;
        bool lendLoaner; // the stored job has the loaner out
        bool advancedKva;
        QList<KvaGroup> estimate; // stored as the job's estimate when not empty
        bool withEstimate;
        std::function<Status()> chosen;
        // Goes into the worker's blocked statuses. In the first case 3 blocks shipped and the save
        // fails; in the second the job keeps the blocked status it already has, which is no change
        // and therefore passes.
        QList<qint64> blockedIndexes;
        AddJobStatus ends;
        bool written; // the chosen status reached the backend
    };
    // The choice of options needs both advanced estimates in the store and a mandatory group in
    // the estimate. The two cases after that one take away one condition each, and the same status
    // is then saved directly.
    const Case cases[] = {
        {"gesperrt", false, false, {}, false, [this] { return shipped; }, {3}, AddJobStatus::error, false},
        {"gesperrt, aber unverändert",
         false,
         false,
         {},
         false,
         [this] { return inRepair; },
         {2},
         AddJobStatus::saved,
         true},
        {"Versand ohne Sendungsnummer",
         false,
         false,
         {},
         false,
         [this] { return shipped; },
         {},
         AddJobStatus::awaitingTrackingDetails,
         false},
        {"Leihgerät noch draußen",
         true,
         false,
         {},
         false,
         [this] { return last; },
         {},
         AddJobStatus::loanerNotReturned,
         false},
        {"Abholung braucht Unterschrift",
         false,
         false,
         {},
         false,
         [this] { return last; },
         {},
         AddJobStatus::awaitingSignature,
         false},
        {"Optionen wählen",
         false,
         true,
         {{small, large}},
         true,
         [this] { return accepted; },
         {},
         AddJobStatus::kvaSelectOptions,
         false},
        {"Kostenvoranschlag ohne Pflichtgruppen",
         false,
         true,
         {},
         true,
         [this] { return accepted; },
         {},
         AddJobStatus::saved,
         true},
        {"ohne erweiterte Kostenvoranschläge",
         false,
         false,
         {{small, large}},
         true,
         [this] { return accepted; },
         {},
         AddJobStatus::saved,
         true},
        {"Speichern", false, false, {}, false, [this] { return kvaAsked; }, {}, AddJobStatus::saved, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Job draft = draftJob();
        draft.status = inRepair;
        // The job starts in repair, so apart from the unchanged case every chosen status is a real
        // change.
        draft.statusId = inRepair.id;
        if (c.lendLoaner)
            draft.loanerID = loaner.id;
        const Job stored = storeJob(draft);
        if (c.withEstimate)
            estimateFor(stored, c.estimate);
        AddJobBloc::Opening opening = openingById(stored.id);
        // The setting goes into the opening before the editor is built from it; save later takes
        // the store from the editor.
        opening.store.advancedKva = c.advancedKva;
        auto editor = openEditor(opening);
        editor->add(add_job::LoadData{.workers = {worker}});
        ASSERT_TRUE(settles(editor));
        const Status status = c.chosen();
        editor->add(add_job::ChangeData{.statusElement = status});
        // A copy takes the blocked statuses, so they do not carry over into the next case through
        // the fixture's worker.
        Worker who = worker;
        who.blockedStatuses = c.blockedIndexes;
        const std::vector<AddJobStatus> statuses = save(editor, who);

        EXPECT_TRUE(went(statuses, c.ends));
        // Comparing the two truth values checks both directions: a save meant to stop must not
        // report `saved` either.
        EXPECT_EQ(went(statuses, AddJobStatus::saved), c.ends == AddJobStatus::saved);
        EXPECT_EQ(readJob(stored.id).statusId == status.id, c.written);
        if (c.ends == AddJobStatus::error) {
            EXPECT_EQ(editor->state().message,
                      u"Der Status \"Versendet\" ist für den Mitarbeiter \"Werker\" gesperrt."_s);
        } else if (c.ends == AddJobStatus::awaitingTrackingDetails) {
            // The flag tells that the tracking data are wanted for a save under way; the next test
            // sees it dropped once they have arrived.
            EXPECT_TRUE(editor->state().save);
        } else if (c.ends == AddJobStatus::awaitingSignature) {
            // Choosing the last status asks for the signature at pick-up, not the one at intake.
            EXPECT_EQ(editor->state().jobToSign->type, SignatureType::jobArchived);
        } else if (c.ends == AddJobStatus::kvaSelectOptions) {
            EXPECT_EQ(editor->state().selectedRequiredPositions, c.estimate);
        }
    }
}

// The first save stops for want of tracking data. Once they are given, the same save is sent again
// and has to pass the check that held it.
TEST_F(AddJobSavingTest, TrackingDataLetTheSameSaveThrough)
{
    const Job stored = storeJob(draftJob());
    auto editor = openStored(stored);
    editor->add(add_job::ChangeData{.statusElement = shipped});
    save(editor, worker);
    ASSERT_EQ(editor->state().status, AddJobStatus::awaitingTrackingDetails);

    editor->add(add_job::GotTrackingData{.trackingNumber = u"JJD0001"_s, .deliveryService = u"DHL"_s, .save = true});
    ASSERT_TRUE(reaches(editor, AddJobStatus::gotTrackingDetails));
    EXPECT_FALSE(editor->state().save);
    // The tracking data do not save by themselves even with `save` set: the status is
    // gotTrackingDetails, and the job is written by this second save.
    EXPECT_TRUE(went(save(editor, worker), AddJobStatus::saved));
    const Job written = readJob(stored.id);
    EXPECT_EQ(written.statusId, shipped.id);
    EXPECT_EQ(written.trackingNumber, u"JJD0001"_s);
    // The whole list is compared, so the stopped first attempt must not have sent a status mail of
    // its own.
    EXPECT_EQ(notifier->sent, QStringList({u"job"_s, u"status Versendet"_s}));
}

// The job sent lacks several stored fields and names another branch. The save has to fill these
// from the stored job while still taking the changed notes.
TEST_F(AddJobSavingTest, KeepsWhatTheEditorDoesNotShowAndTheJobsBranch)
{
    const Job stored = storeJob(draftJob());
    // Written to the stored job before the editor opens, so the editor loads these values as part
    // of the job.
    patchJob(stored.id,
             Json{{"kvaFrom", "Werkstatt Nord"},
                  {"internalNotes", "nur intern"},
                  {"storedParts", Json::array({"teil-1"})},
                  {"rabatt", 10.0},
                  {"externalKvaID", "extern-1"},
                  {"branchID", "filiale-nord"}});
    auto editor = openStored(stored);
    // The screen builds its job from the fields it shows; the rest arrives empty.
    Job fromScreen = screenJob(editor->state());
    fromScreen.kvaFrom.clear();
    fromScreen.internalNotes.clear();
    fromScreen.storedParts.clear();
    fromScreen.rabatt.reset();
    fromScreen.externalKvaId.reset();
    fromScreen.branchID = u"filiale-sued"_s; // the saving user's branch
    // A changed field that must arrive: without it, a save that wrote nothing would pass the
    // checks below as well.
    fromScreen.notes = u"Display getauscht"_s;
    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::EditJob{.job = fromScreen, .store = store, .worker = worker});
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::saved; }));
    ASSERT_TRUE(settles(editor));

    const Job written = readJob(stored.id);
    EXPECT_EQ(written.notes, u"Display getauscht"_s);
    EXPECT_EQ(written.kvaFrom, u"Werkstatt Nord"_s);
    EXPECT_EQ(written.internalNotes, u"nur intern"_s);
    EXPECT_EQ(written.storedParts, QStringList{u"teil-1"_s});
    EXPECT_EQ(written.rabatt, 10.0);
    EXPECT_EQ(written.externalKvaId, u"extern-1"_s);
    // The stored branch wins over the one sent, so a colleague from another branch can save a job
    // without moving it there.
    EXPECT_EQ(written.branchID, u"filiale-nord"_s);
}

// Both events carry the same job with a new status, so running both could book the status change
// twice.
TEST_F(AddJobSavingTest, ASecondSaveWhileOneRunsIsIgnored)
{
    const Job stored = storeJob(draftJob());
    auto editor = openStored(stored);
    editor->add(add_job::ChangeData{.statusElement = inRepair});
    ASSERT_TRUE(settles(editor));
    const add_job::EditJob edit{.job = screenJob(editor->state()), .store = store, .worker = worker};
    BlocRecorder<AddJobBloc> recorder(editor);
    // There is no waiting between the two events, so the second is added before the first save has
    // come to an end.
    editor->add(edit);
    editor->add(edit);
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(std::count_if(recorder.states().cbegin(), recorder.states().cend(),
                            [](const AddJobState &s) { return s.status == AddJobStatus::saved; }),
              1);
    const Job written = readJob(stored.id);
    // The history is counted in the stored job and in the editor's copy, as an entry doubled in
    // just one of them would be an error too.
    EXPECT_EQ(entriesSaying(written, u"Der Status wurde auf \"In Reparatur\" gesetzt"_s), 1);
    EXPECT_EQ(entriesSaying(editor->state().job.value(), u"Der Status wurde auf \"In Reparatur\" gesetzt"_s), 1);
}

// The mail follows the write, so its failure cannot undo the save: the editor has to report a
// warning, not an error that invites the user to repeat the work.
TEST_F(AddJobSavingTest, AFailedMailAfterTheWriteIsASavedJobWithAWarning)
{
    const Job stored = storeJob(draftJob());
    auto editor = openStored(stored);
    notifier->fails = true;
    // The tracking data are given beforehand, or the save would stop at awaitingTrackingDetails
    // and not reach the mail.
    editor->add(add_job::GotTrackingData{.trackingNumber = u"JJD0002"_s, .deliveryService = u"DPD"_s, .save = true});
    editor->add(add_job::ChangeData{.statusElement = shipped});
    ASSERT_TRUE(settles(editor));
    // A second recorder beside the one inside save, which answers bare statuses; the message and
    // its override flag are needed here.
    BlocRecorder<AddJobBloc> recorder(editor);
    const std::vector<AddJobStatus> statuses = save(editor, worker);
    EXPECT_TRUE(went(statuses, AddJobStatus::savedWithWarning));
    EXPECT_FALSE(went(statuses, AddJobStatus::error));
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) {
        return s.status == AddJobStatus::savedWithWarning && s.messageOverride &&
            s.message ==
            u"Der Auftrag wurde gespeichert, aber die Benachrichtigung des Kunden konnte nicht "
            u"versendet werden."_s;
    }));
    ASSERT_TRUE(editor->state().job.has_value());
    EXPECT_EQ(editor->state().job->statusId, shipped.id);

    // Saving again books nothing twice: the editor holds the stored job.
    notifier->fails = false;
    // The editor took over the shipped status in spite of the failed mail, so this save changes no
    // status. It adds no further history entry and does not send the missed mail later.
    EXPECT_TRUE(went(save(editor, worker), AddJobStatus::saved));
    const Job written = readJob(stored.id);
    EXPECT_EQ(entriesSaying(written, u"Der Status wurde auf \"Versendet\" gesetzt"_s), 1);
    EXPECT_FALSE(notifier->sent.contains(u"status Versendet"_s));
}

// The same rule for a creation: the job exists once it is written, and a failed confirmation is
// reported as a warning on a created job.
TEST_F(AddJobSavingTest, AFailedConfirmationMailOfANewJobIsACreatedJobWithAWarning)
{
    auto editor = openEditor(newJobOpening());
    editor->add(add_job::LoadData{.workers = {worker}});
    editor->add(add_job::ChangeData{.customer = customer, .device = device});
    ASSERT_TRUE(settles(editor));
    notifier->fails = true;
    editor->add(add_job::AddJob{.job = draftJob(), .store = store, .worker = worker});
    ASSERT_TRUE(reaches(editor, AddJobStatus::createdWithWarning));
    EXPECT_TRUE(editor->state().messageOverride) << "shown as it stands";
    EXPECT_EQ(editor->state().message,
              u"Der Auftrag wurde angelegt, aber die Auftragsbestätigung an den Kunden "
              u"konnte nicht versendet werden."_s);
    ASSERT_TRUE(editor->state().job.has_value());
    EXPECT_EQ(readJob(editor->state().job->id).number, editor->state().job->number) << "the job stands";
}

// In quick mode the customer is created along with the job. When the job's write fails after that,
// the customer is already stored, and a second attempt must use it instead of creating another.
TEST_F(AddJobSavingTest, QuickModeCustomerOfAFailedCreationIsReused)
{
    AddJobBloc::Opening opening = newJobOpening();
    opening.quickMode = true;
    MyUser branchUser = user;
    Branch north;
    north.id = u"filiale-nord"_s;
    branchUser.branch = north;
    opening.myUser = branchUser;
    auto editor = openEditor(opening);
    editor->add(add_job::LoadData{.workers = {worker}});
    editor->add(add_job::ChangeData{.device = device});
    ASSERT_TRUE(settles(editor));

    Customer walkIn = Customer::empty();
    walkIn.firstName = u"Tom"_s;
    walkIn.lastName = u"Laufkunde"_s;
    AppwriteCustomerRepository customers(scope());
    const qint64 before = await(customers.countCustomers());

    // Just the next write to the jobs fails: the customer's write before it succeeds, and so does
    // the job's write at the second attempt.
    server().backend().databases().failNextWrite(backend_ids::collection::kJobs);
    // The same event is sent twice and still carries the walk-in customer the second time, so it
    // is up to the editor not to create that customer again.
    const add_job::AddJob creation{.job = draftJob(), .customer = walkIn, .store = store, .worker = worker};
    editor->add(creation);
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().status, AddJobStatus::error);
    // Quick mode ends with the customer's creation although the job failed, and the retry works
    // with the customer the editor now holds.
    EXPECT_FALSE(editor->state().quickMode);
    EXPECT_EQ(await(customers.countCustomers()), before + 1);

    editor->add(creation);
    ASSERT_TRUE(settles(editor));
    ASSERT_EQ(editor->state().status, AddJobStatus::created);
    // Still one more than before the first attempt, which shows that the retry created no second
    // customer.
    EXPECT_EQ(await(customers.countCustomers()), before + 1);
    const Job created = readJob(editor->state().job->id);
    EXPECT_EQ(created.customerId, editor->state().customer->id);
    EXPECT_EQ(editor->state().customer->lastName, u"Laufkunde"_s);
    EXPECT_EQ(created.branchID, u"filiale-nord"_s); // a new job takes the user's branch
}

// Sends single form events and lets the editor settle before each check, so a check sees the
// result of the events before it. The steps share one editor and build on each other.
TEST_F(AddJobSavingTest, SmallEditsOfTheForm)
{
    auto editor = openEditor(newJobOpening());
    editor->add(add_job::LoadData{.workers = {worker}});
    ASSERT_TRUE(settles(editor));

    // A fault chosen again, even with blanks around its name, is taken off.
    Error display;
    display.name = u"Display"_s;
    Error spaced = display;
    spaced.name = u" Display  "_s;
    editor->add(add_job::AddErrorToList{.error = display});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().errors.size(), 1);
    // Names are compared without outer blanks, so this counts as the same fault and removes it;
    // the list goes from one entry back to none.
    editor->add(add_job::AddErrorToList{.error = spaced});
    ASSERT_TRUE(settles(editor));
    EXPECT_TRUE(editor->state().errors.isEmpty());

    // A device of the place's groups keeps the place; another group moves the job to a fitting free place or
    // none.
    ASSERT_EQ(editor->state().storagePlace->id, placeA.id);
    editor->add(add_job::ChangeData{.device = device});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().storagePlace->id, placeA.id);
    // Copies of the device that differ in the group alone: Tablet fits placeB, and for Uhr there
    // is no fitting place, so the job ends without one.
    Device tablet = device;
    tablet.group = u"Tablet"_s;
    editor->add(add_job::ChangeData{.device = tablet});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().storagePlace->id, placeB.id);
    Device watch = device;
    watch.group = u"Uhr"_s;
    editor->add(add_job::ChangeData{.device = watch});
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().storagePlace.has_value());

    // Cleared on purpose, kept when not given.
    editor->add(add_job::ChangeData{.jobSum = 49.0});
    editor->add(add_job::ChangeData{.pin = qint64(123456)});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().jobSum, 49.0);
    // An explicit clearing differs from a field left out: the pin's event above did not touch the
    // price of 49.0, and this one empties the price but keeps the pin.
    editor->add(add_job::ChangeData{.jobSum = cleared<double>()});
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().jobSum.has_value());
    EXPECT_EQ(editor->state().pin, 123456);

    editor->add(add_job::ChangeToKVAStatus{});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().statusElement->id, kvaAsked.id);
}

// Covers two events sent from outside the form: the request to save, and the customer's reload
// with a known and an unknown id.
TEST_F(AddJobSavingTest, SaveRequestsAndTheCustomerReloaded)
{
    auto editor = openStored(storeJob(draftJob()));

    // Dialogs ask the screen to save; two requests in a row are one.
    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::RequestSave{});
    editor->add(add_job::RequestSave{});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(std::count_if(recorder.states().cbegin(), recorder.states().cend(),
                            [](const AddJobState &s) { return s.status == AddJobStatus::requestSave; }),
              1);

    // The customer changed in its own editor comes back as stored.
    Customer renamed = customer;
    // The change goes to the server past the editor, which holds the old name until it is told to
    // reload.
    renamed.lastName = u"Muster-Neu"_s;
    AppwriteCustomerRepository customers(scope());
    await(customers.updateCustomer(renamed));
    editor->add(add_job::ReloadCustomer{.customerId = customer.id});
    ASSERT_TRUE(reaches(editor, AddJobStatus::loaded));
    EXPECT_EQ(editor->state().customer->lastName, u"Muster-Neu"_s);
    // An id the server does not know ends in an error with its own message.
    editor->add(add_job::ReloadCustomer{.customerId = u"gibt-es-nicht"_s});
    ASSERT_TRUE(reaches(editor, AddJobStatus::error));
    EXPECT_EQ(editor->state().message, u"Der Kunde konnte nicht neu geladen werden."_s);
}

} // namespace
} // namespace corvalind::testing
