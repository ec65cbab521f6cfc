// Estimates and their options, the outside repairer's estimate, tracking data, copying and deleting.

#include "add_job_fixture.h"

#include "features/job_editor/blocs/add_job/recorded_outside_estimates.h"
#include "repositories/common/user_message.h"
#include "repositories/job_repository/outside_repairer_jobs.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "server/server_app.h"
#include "support/wait_until.h"

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

KvaPosition position(const QString &text, double price, bool chosen = false)
{
    KvaPosition p;
    p.d = text;
    p.p = price;
    p.s = chosen;
    return p;
}

QList<bool> chosenIn(const KvaGroup &group)
{
    QList<bool> chosen;
    for (const KvaPosition &p : group)
        chosen << p.s;
    return chosen;
}

class AddJobEstimatesTest : public AddJobTest
{
protected:
    // The repairer sends an estimate through the outside repairer's function, as the web page does.
    void sendAsRepairer(const Job &stored, qint64 pin, const QString &estimateId, double price)
    {
        patchJob(stored.id, Json{{"externalAccess", true}, {"pin", pin}});
        ExternalKVA sent;
        sent.id = estimateId;
        sent.price = price;
        sent.description = u"Akku tauschen"_s;
        sent.email = u"werkstatt@example.org"_s;
        await(repairer().createThirdPartyKva(access(stored, pin), stored.id, sent));
    }

    // The web program's calls, with its own key.
    OutsideRepairerJobs &repairer()
    {
        if (!m_repairer) {
            appwrite::ClientSettings program = server().clientSettings();
            program.apiKey = server().backend().accounts().createApiKey(u"web"_s, {u"execution.write"_s}).secret;
            m_repairer.emplace(std::make_shared<appwrite::Client>(program));
        }
        return *m_repairer;
    }

    OutsideAccess access(const Job &stored, qint64 pin) const
    {
        return {shop().storeNumber, stored.number, QString::number(pin), u"192.0.2.1"_s};
    }

    std::shared_ptr<AddJobBloc> openWithEstimates(const Job &stored, RecordedOutsideEstimates::Messenger tell = {})
    {
        auto editor = std::make_shared<AddJobBloc>(
            openingById(stored.id), repositories(),
            AddJobServices{.notifier = notifier,
                           .documents = documents,
                           .outsideEstimates = std::make_shared<RecordedOutsideEstimates>(scope(), std::move(tell))});
        editor->add(add_job::LoadData{.workers = {worker}});
        EXPECT_TRUE(settles(editor));
        return editor;
    }

private:
    std::optional<OutsideRepairerJobs> m_repairer;
};

TEST_F(AddJobEstimatesTest, ACopyIsANewJobWithoutTheOriginalsPiecesNoteAndPin)
{
    const Job stored = storeJob(draftJob());
    auto editor = openStored(stored);
    DeliveryNote note;
    note.goal = u"Reparatur"_s;
    editor->add(add_job::ChangeData{
        .deliveryNote = note, .pin = qint64(482913), .jobSum = 89.0, .individualParts = QStringList{u"teil-1"_s}});
    editor->add(add_job::AddErrorToList{.error = Error{}});
    ASSERT_TRUE(settles(editor));

    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::CopyJob{});
    ASSERT_TRUE(settles(editor));
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::copy; }));
    const AddJobState &copy = editor->state();
    EXPECT_EQ(copy.status, AddJobStatus::loaded);
    EXPECT_FALSE(copy.job.has_value());
    EXPECT_EQ(copy.referencedJob->id, stored.id);
    EXPECT_EQ(copy.statusElement->id, first.id);
    EXPECT_EQ(copy.storagePlace->id, placeA.id);
    EXPECT_TRUE(copy.individualParts.isEmpty());
    EXPECT_FALSE(copy.deliveryNote.has_value());
    EXPECT_FALSE(copy.pin.has_value());
    EXPECT_TRUE(copy.errors.isEmpty());
    EXPECT_TRUE(copy.jobHistorie.isEmpty());
    // What the new device shares with the original stays.
    EXPECT_EQ(copy.customer->id, customer.id);
    EXPECT_EQ(copy.device->id, device.id);
    EXPECT_EQ(copy.jobSum, 89.0);
    EXPECT_EQ(copy.imeiController->text(), stored.imei);

    // A device group without a free place leaves the copy without one.
    Device watch = device;
    watch.group = u"Uhr"_s;
    editor->add(add_job::ChangeData{.device = watch});
    ASSERT_TRUE(settles(editor));
    BlocRecorder<AddJobBloc> again(editor);
    editor->add(add_job::CopyJob{});
    ASSERT_TRUE(again.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::copy; }));
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().storagePlace.has_value());
}

TEST_F(AddJobEstimatesTest, DeleteIsAwaitedAndAFailureShown)
{
    const Job stored = storeJob(draftJob());
    auto editor = openStored(stored);
    editor->add(add_job::DeleteJob{.job = *editor->state().job});
    ASSERT_TRUE(reaches(editor, AddJobStatus::deleted));
    EXPECT_ANY_THROW(readJob(stored.id));

    // The job is gone already: the editor says so instead of closing as if it had worked.
    auto stale = openEditor(newJobOpening());
    stale->add(add_job::DeleteJob{.job = stored});
    ASSERT_TRUE(reaches(stale, AddJobStatus::error));
    EXPECT_EQ(stale->state().message, u"Der Auftrag konnte nicht gelöscht werden."_s);
}

TEST_F(AddJobEstimatesTest, EstimatesNewestFirstAndAtMost25)
{
    const Job stored = storeJob(draftJob());
    AppwriteKvaRepository kvas(scope());
    for (int version = 1; version <= 26; ++version) {
        Kva kva;
        kva.jobId = stored.id;
        kva.customerId = customer.id;
        kva.jobNumber = stored.number;
        kva.kvaPrice = 10.0 * version;
        kva.version = version;
        kva.date = QDateTime::currentDateTimeUtc();
        await(kvas.createKva(kva));
    }
    auto editor = openStored(stored);
    editor->add(add_job::LoadKvaInfos{.showDialog = true});
    ASSERT_TRUE(reaches(editor, AddJobStatus::showKvaDialog));
    const QList<Kva> loaded = editor->state().job->kvaData.value();
    ASSERT_EQ(loaded.size(), 25);
    EXPECT_EQ(loaded.first().version, 26);
    EXPECT_EQ(loaded.last().version, 2);
}

TEST_F(AddJobEstimatesTest, OneOptionPerGroupAndTheTwoSidesApart)
{
    // An accepted estimate of a shop with advanced estimates asks which options the customer chose.
    const Job stored = storeJob(draftJob());
    Kva kva;
    kva.jobId = stored.id;
    kva.customerId = customer.id;
    kva.jobNumber = stored.number;
    kva.version = 1;
    kva.date = QDateTime::currentDateTimeUtc();
    kva.requiredPositions = {
        {position(u"Display"_s, 80, true), position(u"Display Original"_s, 120), position(u"Display Premium"_s, 150)}};
    kva.optionalPositions = {{position(u"Schutzglas"_s, 15), position(u"Hülle"_s, 20)}};
    AppwriteKvaRepository kvas(scope());
    await(kvas.createKva(kva));
    AddJobBloc::Opening opening = openingById(stored.id);
    opening.store.advancedKva = true;
    auto editor = openEditor(opening);
    editor->add(add_job::LoadData{.workers = {worker}});
    editor->add(add_job::ChangeData{.statusElement = accepted});
    ASSERT_TRUE(settles(editor));
    Job fromScreen = *editor->state().job;
    fromScreen.status = accepted;
    fromScreen.statusId = accepted.id;
    editor->add(add_job::EditJob{.job = fromScreen, .store = opening.store, .worker = worker});
    ASSERT_TRUE(reaches(editor, AddJobStatus::kvaSelectOptions));

    struct Step
    {
        int position;
        bool requiredSide;
        QList<bool> required, optional;
    };
    const Step steps[] = {
        {2, true, {false, false, true}, {false, false}}, // another choice replaces the first
        {2, true, {false, false, false}, {false, false}}, // the chosen one again clears the group
        {1, false, {false, false, false}, {false, true}}, // the optional side alone
        {0, true, {true, false, false}, {false, true}}, // and the required side leaves it alone
    };
    for (const Step &step : steps) {
        editor->add(add_job::ToggleKvaOptionSelection{
            .groupIndex = 0, .positionIndex = step.position, .required = step.requiredSide});
        ASSERT_TRUE(settles(editor));
        EXPECT_EQ(chosenIn(editor->state().selectedRequiredPositions->first()), step.required);
        EXPECT_EQ(chosenIn(editor->state().selectedOptionalPositions->first()), step.optional);
    }

    // Confirmed, the same save goes on and the choice travels with it.
    editor->add(add_job::EditJob{.job = fromScreen, .store = opening.store, .worker = worker});
    BlocRecorder<AddJobBloc> recorder(editor);
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::saved; }));
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(readJob(stored.id).statusId, accepted.id);
    EXPECT_FALSE(editor->state().selectedRequiredPositions.has_value());

    editor->add(add_job::ResetKvaOptionSelection{});
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().selectedOptionalPositions.has_value());
}

TEST_F(AddJobEstimatesTest, OutsideEstimateOfferedOnceAndAnswered)
{
    const Job stored = storeJob(draftJob());
    ExternalKVA offer;
    offer.id = u"extern-7"_s;
    offer.jobID = stored.id;
    offer.price = 140;
    offer.email = u"werkstatt@example.org"_s;
    outside->undecided = offer;

    auto editor = openEditor(openingById(stored.id));
    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::LoadData{.workers = {worker}});
    ASSERT_TRUE(settles(editor));
    // The answer dialog may be offered on the loaded state only; right after, no longer.
    EXPECT_TRUE(std::any_of(recorder.states().cbegin(), recorder.states().cend(), [](const AddJobState &s) {
        return s.status == AddJobStatus::initial && s.externalKva && s.askForExternalKva;
    }));
    EXPECT_FALSE(editor->state().askForExternalKva);
    EXPECT_EQ(editor->state().externalKva->id, u"extern-7"_s);

    editor->add(add_job::RespondToThirdPartyKva{.accepted = true});
    ASSERT_TRUE(reaches(editor, AddJobStatus::saved));
    ASSERT_EQ(outside->answers.size(), 1u);
    EXPECT_EQ(outside->answers.front(), std::make_pair(u"extern-7"_s, true));
    EXPECT_FALSE(editor->state().job->externalKvaId.has_value());
}

// The repairer sends an estimate through the outside repairer's function, as the web page does; the editor at the
// counter offers it, and the shop's answer is what the repairer's next load shows.
TEST_F(AddJobEstimatesTest, TheRepairersEstimateReachesTheEditorAndTheAnswerGoesBack)
{
    const Job stored = storeJob(draftJob());
    sendAsRepairer(stored, 246813, u"kvaeditor1"_s, 99.5);

    // The repairer is told after the decision is stored; the application mails it, here it is noted.
    std::vector<std::pair<QString, std::optional<bool>>> told;
    auto tell = [&told](ExternalKVA estimate, Job, Store) -> QCoro::Task<void> {
        told.emplace_back(estimate.id, estimate.accepted);
        co_return;
    };
    auto editor = std::make_shared<AddJobBloc>(
        openingById(stored.id), repositories(),
        AddJobServices{.notifier = notifier,
                       .documents = documents,
                       .outsideEstimates = std::make_shared<RecordedOutsideEstimates>(scope(), tell)});
    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::LoadData{.workers = {worker}});
    ASSERT_TRUE(settles(editor));
    ASSERT_TRUE(editor->state().externalKva.has_value());
    EXPECT_EQ(editor->state().externalKva->id, u"kvaeditor1"_s);
    EXPECT_DOUBLE_EQ(editor->state().externalKva->price, 99.5);
    EXPECT_TRUE(std::any_of(recorder.states().cbegin(), recorder.states().cend(),
                            [](const AddJobState &s) { return s.askForExternalKva; }));

    editor->add(add_job::RespondToThirdPartyKva{.accepted = false});
    ASSERT_TRUE(reaches(editor, AddJobStatus::saved));
    const OutsideJobAnswer seen = await(repairer().getThirdPartyJobByNumber(access(stored, 246813)));
    ASSERT_EQ(seen.estimates.size(), 1);
    EXPECT_EQ(seen.estimates.front().accepted, std::optional<bool>(false));
    EXPECT_FALSE(readJob(stored.id).externalKvaId.has_value());
    EXPECT_EQ(told, (std::vector<std::pair<QString, std::optional<bool>>>{{u"kvaeditor1"_s, false}}));
    await(AddJobBloc::closeEditor(editor));
}

// The decision is stored, but the mail to the repairer does not leave: the editor says exactly that, so nobody
// answers again and mails the repairer twice.
TEST_F(AddJobEstimatesTest, ADecisionWhoseMailFailsIsSavedWithAWarning)
{
    const Job stored = storeJob(draftJob());
    sendAsRepairer(stored, 975310, u"kvamail1"_s, 60.0);
    int tries = 0;
    auto failingMail = [&tries](ExternalKVA, Job, Store) -> QCoro::Task<void> {
        ++tries;
        throw UserMessage(u"Der Mailserver ist nicht erreichbar"_s);
        co_return;
    };
    auto editor = openWithEstimates(stored, failingMail);
    ASSERT_TRUE(editor->state().externalKva.has_value());
    editor->add(add_job::RespondToThirdPartyKva{.accepted = true});
    ASSERT_TRUE(reaches(editor, AddJobStatus::savedWithWarning));
    EXPECT_EQ(tries, 1);
    const QString message = editor->state().message.value_or(QString());
    EXPECT_TRUE(message.contains(u"gespeichert"_s)) << message.toStdString();
    EXPECT_TRUE(message.contains(u"Der Mailserver ist nicht erreichbar"_s)) << message.toStdString();
    EXPECT_FALSE(editor->state().job->externalKvaId.has_value());
    EXPECT_FALSE(readJob(stored.id).externalKvaId.has_value());
    const OutsideJobAnswer seen = await(repairer().getThirdPartyJobByNumber(access(stored, 975310)));
    ASSERT_EQ(seen.estimates.size(), 1);
    EXPECT_EQ(seen.estimates.front().accepted, std::optional<bool>(true));
    await(AddJobBloc::closeEditor(editor));
}

// The estimate arrives while the editor is open: it shows at once without a dialog over the clerk's typing, a save
// of the job the editor held before never unlinks it, and an answer given at another counter takes it away.
TEST_F(AddJobEstimatesTest, AnEstimateSentWhileTheEditorIsOpenArrivesAtOnceAndASaveKeepsIt)
{
    const Job stored = storeJob(draftJob());
    auto editor = openWithEstimates(stored);
    BlocRecorder<AddJobBloc> recorder(editor);
    ASSERT_FALSE(editor->state().externalKva.has_value());
    const Job heldBefore = *editor->state().job;

    sendAsRepairer(stored, 135792, u"kvalive1"_s, 149.0);
    ASSERT_TRUE(waitUntil([&] { return editor->state().externalKva.has_value(); }));
    EXPECT_EQ(editor->state().externalKva->id, u"kvalive1"_s);
    EXPECT_EQ(editor->state().job->externalKvaId, std::optional(u"kvalive1"_s));
    EXPECT_FALSE(editor->state().askForExternalKva);
    EXPECT_EQ(editor->state().status, AddJobStatus::loaded);

    // A save built from the job as it was before the estimate came keeps the server's link.
    Job fromScreen = heldBefore;
    fromScreen.notes = u"Kunde ruft zurück"_s;
    editor->add(add_job::EditJob{.job = fromScreen, .store = store, .worker = worker});
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::saved; }));
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(readJob(stored.id).externalKvaId, std::optional(u"kvalive1"_s));
    EXPECT_EQ(readJob(stored.id).notes, u"Kunde ruft zurück"_s);

    // Another counter declines it: this editor lets it go.
    OutsideEstimateRecords otherCounter(scope());
    await(otherCounter.changeThirdPartyKvaStatus(readJob(stored.id), *editor->state().externalKva, false));
    ASSERT_TRUE(waitUntil([&] { return !editor->state().job->externalKvaId.has_value(); }));
    EXPECT_FALSE(editor->state().externalKva.has_value());
    await(AddJobBloc::closeEditor(editor));
}

// An editor that cannot follow the estimates (or has not heard yet) saves the job it holds: the server's link to
// the waiting estimate stays.
TEST_F(AddJobEstimatesTest, ASaveNeverUnlinksAnEstimateTheEditorHasNotSeen)
{
    const Job stored = storeJob(draftJob());
    auto editor = openStored(stored);
    BlocRecorder<AddJobBloc> recorder(editor);
    patchJob(stored.id, Json{{"externalKvaID", "kvaunseen"}});
    Job fromScreen = *editor->state().job;
    ASSERT_FALSE(fromScreen.externalKvaId.has_value());
    fromScreen.notes = u"Rückruf erbeten"_s;
    editor->add(add_job::EditJob{.job = fromScreen, .store = store, .worker = worker});
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::saved; }));
    EXPECT_EQ(readJob(stored.id).notes, u"Rückruf erbeten"_s);
    EXPECT_EQ(readJob(stored.id).externalKvaId, std::optional(u"kvaunseen"_s));
}

TEST_F(AddJobEstimatesTest, TrackingAskedBySaveOrNotificationLeadsBackToIt)
{
    const Job stored = storeJob(draftJob());
    auto editor = openStored(stored);

    // A save to the shipping status asks first for the tracking data; the user closes the question.
    editor->add(add_job::ChangeData{.statusElement = shipped});
    ASSERT_TRUE(settles(editor));
    Job fromScreen = *editor->state().job;
    fromScreen.status = shipped;
    fromScreen.statusId = shipped.id;
    editor->add(add_job::EditJob{.job = fromScreen, .store = store, .worker = worker});
    ASSERT_TRUE(reaches(editor, AddJobStatus::awaitingTrackingDetails));
    EXPECT_TRUE(editor->state().save);
    editor->add(add_job::LoadedJob{});

    // Later the job is in the shipping status (saved elsewhere) and the notify button asks for the data: their
    // entry notifies the customer instead of running a save.
    patchJob(stored.id, Json{{"statusID", shipped.id.toStdString()}});
    editor->add(add_job::LoadData{.workers = {worker}, .reload = true});
    ASSERT_TRUE(settles(editor));
    ASSERT_EQ(editor->state().statusElement->id, shipped.id);
    editor->add(add_job::NotifyCustomer{.store = store, .workerName = user.lastName});
    ASSERT_TRUE(reaches(editor, AddJobStatus::awaitingTrackingDetails));
    EXPECT_FALSE(editor->state().save);
    editor->add(add_job::GotTrackingData{
        .trackingNumber = u"JJD0003"_s, .deliveryService = u"GLS"_s, .save = editor->state().save});
    ASSERT_TRUE(reaches(editor, AddJobStatus::emailSuccess));
    EXPECT_EQ(notifier->sent, QStringList({u"job"_s, u"status Versendet"_s}));
    EXPECT_EQ(notifier->tracking.back(), std::make_pair(std::optional(u"JJD0003"_s), std::optional(u"GLS"_s)));
}

} // namespace
} // namespace corvalind::testing
