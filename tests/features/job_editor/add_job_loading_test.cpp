// Opening the job editor: a new job's defaults, a job by id, the reload after a save, and each lookup failing
// on its own.

#include "add_job_fixture.h"

#include "appwrite/databases.h"
#include "core/cache.h"
#include "corvalind/backend_ids.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "repositories/process_repository/appwrite_process_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

class AddJobLoadingTest : public AddJobTest
{
protected:
    // A stored job that names a record of every kind the editor looks up.
    Job completeJob()
    {
        Job job = draftJob();
        job.status = inRepair;
        job.statusId = inRepair.id;
        job.storagePlaceId = placeA.id;
        job.storage = placeA.name;
        job.conditionID = scratched.id;
        job.loanerID = loaner.id;
        return storeJob(job);
    }
};

TEST_F(AddJobLoadingTest, NewJobTakesTheShopsDefaults)
{
    // A customer made elsewhere before (the customer list's editor) is never taken into a new job unseen.
    Customer created = customer;
    created.lastName = u"Neu"_s;
    cache().put(cache_keys::createdCustomer, created);

    auto editor = openEditor(newJobOpening());
    editor->add(add_job::LoadData{.workers = {worker}});
    ASSERT_TRUE(settles(editor));
    const AddJobState &state = editor->state();
    EXPECT_EQ(state.status, AddJobStatus::loaded);
    EXPECT_EQ(state.statusElement, first);
    EXPECT_EQ(state.process, mainProcess);
    EXPECT_EQ(state.kvaStatus, kvaAsked);
    ASSERT_TRUE(state.storagePlace.has_value());
    EXPECT_EQ(state.storagePlace->id, placeA.id); // the free place with the lowest index
    EXPECT_EQ(state.worker, worker);
    EXPECT_FALSE(state.customer.has_value());
    EXPECT_FALSE(state.job.has_value());

    // The customer the editor was opened for is the one it starts with.
    AddJobBloc::Opening forCustomer = newJobOpening();
    forCustomer.customer = customer;
    auto second = openEditor(forCustomer);
    second->add(add_job::LoadData{.workers = {}});
    ASSERT_TRUE(settles(second));
    EXPECT_EQ(second->state().customer, customer);
    EXPECT_FALSE(second->state().worker.has_value());
}

TEST_F(AddJobLoadingTest, ANewJobNamesWhatTheShopLacks)
{
    // Each case takes away more: the message names the true cause, and the form keeps what was found.
    struct Case
    {
        const char *name;
        bool statuses;
        QString message;
    };
    const Case cases[] = {{"no process", true, add_job::kNoProcess},
                          {"neither process nor status", false, add_job::kNoStatus + u"\n"_s + add_job::kNoProcess}};
    await(AppwriteProcessRepository(scope()).deleteProcess(mainProcess));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.statuses) {
            AppwriteStatusRepository statuses(scope());
            for (const Status &status : {first, kvaAsked, inRepair, shipped, accepted, last})
                await(statuses.deleteStatus(status));
        }
        auto editor = openEditor(newJobOpening());
        editor->add(add_job::LoadData{.workers = {worker}});
        ASSERT_TRUE(settles(editor));
        EXPECT_EQ(editor->state().status, AddJobStatus::error);
        EXPECT_EQ(editor->state().message, c.message);
        EXPECT_TRUE(editor->state().messageOverride);
        EXPECT_FALSE(editor->state().process.has_value());
        EXPECT_EQ(editor->state().statusElement.has_value(), c.statuses) << "a quick intake still has its status";
        EXPECT_EQ(editor->state().worker, std::optional<Worker>(worker));
        EXPECT_EQ(editor->state().recordsShown, 1) << "the form shows the new job's defaults";
    }
}

TEST_F(AddJobLoadingTest, JobByIdFillsEveryFieldAndThenItsEstimates)
{
    const Job stored = completeJob();
    auto editor = openEditor(openingById(stored.id));
    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::LoadData{.workers = {worker}});
    ASSERT_TRUE(settles(editor));

    std::vector<AddJobStatus> statuses;
    for (const AddJobState &state : recorder.states())
        if (statuses.empty() || statuses.back() != state.status)
            statuses.push_back(state.status);
    const std::vector<AddJobStatus> expected = {AddJobStatus::loading, AddJobStatus::initial, AddJobStatus::loading,
                                                AddJobStatus::loaded};
    EXPECT_EQ(statuses, expected);

    const AddJobState &state = editor->state();
    ASSERT_TRUE(state.job.has_value());
    EXPECT_EQ(state.job->id, stored.id);
    EXPECT_EQ(state.customer->id, customer.id);
    EXPECT_EQ(state.statusElement, inRepair);
    EXPECT_EQ(state.firstStatus, first);
    EXPECT_EQ(state.storagePlace->id, placeA.id);
    EXPECT_EQ(state.device->id, device.id);
    EXPECT_EQ(state.condition, scratched);
    EXPECT_EQ(state.loaner->id, loaner.id);
    EXPECT_EQ(state.process, mainProcess);
    EXPECT_EQ(state.worker, worker);
    EXPECT_EQ(state.imeiController->text(), stored.imei);
    EXPECT_FALSE(state.askForExternalKva);
    EXPECT_TRUE(state.job->kvaData.has_value()); // the estimates were asked for
    EXPECT_FALSE(state.jobMissing);
}

TEST_F(AddJobLoadingTest, EachLookupFailsAlone)
{
    struct Case
    {
        const char *what;
        Json patch; // what the stored job names instead
        std::function<bool(const AddJobState &)> missing;
    };
    const Case cases[] = {
        {"Kunde", Json{{"customerID", "gibt-es-nicht"}}, [](const auto &s) { return !s.customer; }},
        {"Status", Json{{"statusID", "gibt-es-nicht"}}, [](const auto &s) { return !s.statusElement; }},
        {"Lagerfach", Json{{"storagePlaceID", "gibt-es-nicht"}}, [](const auto &s) { return !s.storagePlace; }},
        {"Gerät", Json{{"deviceID", "gibt-es-nicht"}}, [](const auto &s) { return !s.device; }},
        {"Zustand", Json{{"conditionID", "gibt-es-nicht"}}, [](const auto &s) { return !s.condition; }},
        {"Leihgerät", Json{{"loanerID", "gibt-es-nicht"}}, [](const auto &s) { return !s.loaner; }},
        {"Abwicklung", Json{{"process", "gibt-es-nicht"}}, [](const auto &s) { return !s.process; }},
        {"Mitarbeiter", Json{{"worker", "ehemalig"}}, [](const auto &s) { return !s.worker; }},
    };
    const Job stored = completeJob();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The loaner is the stored job's: the copy names it through the patch, past the booking.
        const Job copy = storeJob(draftJob());
        patchJob(copy.id, JobEntity::toJson(readJob(stored.id), shop().storeId, customer));
        patchJob(copy.id, c.patch);
        auto editor = openStored(copy);
        const AddJobState &state = editor->state();
        EXPECT_EQ(state.status, AddJobStatus::loaded);
        EXPECT_TRUE(c.missing(state));
        // Everything else is there.
        const int present = int(state.customer.has_value()) + int(state.statusElement.has_value()) +
            int(state.storagePlace.has_value()) + int(state.device.has_value()) + int(state.condition.has_value()) +
            int(state.loaner.has_value()) + int(state.process.has_value()) + int(state.worker.has_value());
        EXPECT_EQ(present, 7);
    }

    // An outside estimate that cannot be read leaves the editor usable, not loading.
    outside->lookupFails = true;
    auto editor = openStored(stored);
    EXPECT_EQ(editor->state().status, AddJobStatus::loaded);
    EXPECT_FALSE(editor->state().externalKva.has_value());
    EXPECT_FALSE(editor->state().askForExternalKva);
}

TEST_F(AddJobLoadingTest, AJobThatCannotBeReadStaysAnErrorUntilItsReload)
{
    const Job stored = storeJob(draftJob());
    appwrite::Databases databases(client());
    const Json document = JobEntity::toJson(stored, shop().storeId, customer);
    await(jobs->deleteJob(stored));

    auto editor = openEditor(openingById(stored.id));
    editor->add(add_job::LoadData{.workers = {worker}});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().status, AddJobStatus::error);
    EXPECT_TRUE(editor->state().jobMissing);
    EXPECT_TRUE(editor->state().message->startsWith(u"Fehler beim Laden des Auftrags ("_s));
    // Not a new-job form: no defaults, and nothing can be saved in its place.
    EXPECT_FALSE(editor->state().statusElement.has_value());
    EXPECT_FALSE(editor->state().storagePlace.has_value());
    editor->add(add_job::RequestSignature{.job = draftJob(), .store = store, .worker = worker});
    editor->add(add_job::EditJob{.job = draftJob(), .store = store, .worker = worker});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().status, AddJobStatus::error);
    EXPECT_FALSE(editor->state().jobToSign.has_value());
    EXPECT_EQ(await(jobs->queryJobs(QString(), true)).first, 0);

    // Once the job can be read again, the reload opens it.
    await(databases.createDocument(shop().databaseId, QString::fromLatin1(backend_ids::collection::kJobs), stored.id,
                                   document));
    editor->add(add_job::LoadData{.workers = {worker}});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().status, AddJobStatus::loaded);
    EXPECT_FALSE(editor->state().jobMissing);
    EXPECT_EQ(editor->state().job->id, stored.id);
}

TEST_F(AddJobLoadingTest, ReloadAfterSaveEndsSaved)
{
    const Job stored = completeJob();
    auto editor = openStored(stored);
    BlocRecorder<AddJobBloc> recorder(editor);

    // A job already held and no reload: just loaded, also when the load says it follows a save.
    editor->add(add_job::LoadData{.workers = {worker}, .afterSave = true});
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::saved; },
                                       std::chrono::milliseconds(100)));

    editor->add(add_job::LoadData{.workers = {worker}, .reload = true, .afterSave = true});
    EXPECT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::saved; }));
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().job->id, stored.id);
}

} // namespace
} // namespace corvalind::testing
