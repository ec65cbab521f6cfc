#include "add_job_fixture.h"

#include "features/job_editor/blocs/add_job/add_job_repositories.h"

#include "repositories/condition_repository/appwrite_condition_repository.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/signature_repository/appwrite_signature_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"

#include "appwrite/databases.h"
#include "corvalind/backend_ids.h"

#include <QDir>

namespace corvalind::testing {

using namespace Qt::StringLiterals;

QCoro::Task<bool> RecordingNotifier::sendJobEmail(Job, Customer, std::optional<Device>, Store)
{
    co_return answer(u"job"_s);
}

QCoro::Task<bool> RecordingNotifier::sendKVAEmail(std::optional<Kva>, Job, Customer, Store)
{
    co_return answer(u"kva"_s);
}

QCoro::Task<bool> RecordingNotifier::sendStatusNotificationEmail(Job, Customer, Status status, Store,
                                                                 std::optional<QString> carrier,
                                                                 std::optional<QString> trackingNumber)
{
    // Noted before answer, so the pair is there even when the mail then fails. The number comes
    // first in the pair, although the carrier comes first in the parameters.
    tracking.emplace_back(trackingNumber, carrier);
    co_return answer(u"status "_s + status.name);
}

// With fails set it throws before noting anything, so sent lists just the calls that did not
// throw. With sends false the kind is still noted and the caller gets false.
bool RecordingNotifier::answer(const QString &kind)
{
    if (fails)
        throw std::runtime_error("SMTP-Server nicht erreichbar");
    sent << kind;
    return sends;
}

// Builds a path in the temp directory without creating a file, so a test must not open it. If both
// switches are set, fails wins over writesNothing.
std::optional<QString> RecordingDocuments::written(const QString &name)
{
    if (fails)
        throw std::runtime_error("Schrift nicht gefunden");
    if (writesNothing)
        return std::nullopt;
    return QDir::temp().filePath(name);
}

QCoro::Task<std::optional<QString>> RecordingDocuments::jobSheet(JobSheet sheet)
{
    // Recorded before written can throw, so a failed attempt still counts as a request.
    jobSheets.push_back(sheet);
    co_return written(u"Auftrag.pdf"_s);
}

QCoro::Task<std::optional<QString>> RecordingDocuments::historySheet(HistorySheet sheet)
{
    historySheets.push_back(sheet);
    co_return written(u"Historie.pdf"_s);
}

QCoro::Task<void> RecordingDocuments::labels(Labels run)
{
    labelRuns.push_back(run);
    // Called for its exception alone: fails breaks label printing too, while writesNothing has no
    // effect here.
    written(u"Etikett.pdf"_s);
    co_return;
}

QCoro::Task<std::optional<QString>> RecordingDocuments::estimateSheet(EstimateSheet sheet)
{
    estimateSheets.push_back(sheet);
    co_return written(u"KVA.pdf"_s);
}

QCoro::Task<std::optional<QString>> RecordingDocuments::deliveryNoteSheet(DeliveryNoteSheet sheet)
{
    deliveryNotes.push_back(sheet);
    co_return written(u"Lieferschein.pdf"_s);
}

// Answers with the same estimate whatever job is asked about. respond does not clear undecided, so
// a later lookup offers it again unless the test resets it.
QCoro::Task<std::optional<ExternalKVA>> StandInOutsideEstimates::mostRecentUndecided(QString)
{
    if (lookupFails)
        throw std::runtime_error("Sammlung nicht erreichbar");
    co_return undecided;
}

// Unlinks the estimate in the returned copy and writes nothing to the server, so a test checks the
// editor's state and answers, not the stored job.
QCoro::Task<Job> StandInOutsideEstimates::respond(Job job, ExternalKVA estimate, bool accepted, Store)
{
    answers.emplace_back(estimate.id, accepted);
    job.externalKvaId = std::nullopt;
    co_return job;
}

// The base class goes first because scope() and shop() are used from here on. The records created
// below are kept as returned, with the ids that later jobs and openings refer to.
void AddJobTest::SetUp()
{
    StoreTest::SetUp();
    writeStore(Json{{"jobNumber", 100}, {"customerNumber", 500}});
    notifier = std::make_shared<RecordingNotifier>();
    documents = std::make_shared<RecordingDocuments>();
    outside = std::make_shared<StandInOutsideEstimates>();
    jobs = std::make_shared<AppwriteJobRepository>(scope(), notifier);

    // The shop's own statuses, in place of those a new shop starts with.
    AppwriteStatusRepository statuses(scope());
    for (const Status &seeded : await(statuses.listAllStatus()))
        await(statuses.deleteStatus(seeded));
    first = await(statuses.createStatus({.name = u"Angenommen"_s, .index = 0}));
    kvaAsked = await(statuses.createStatus({.name = u"KVA angefragt"_s, .index = 1, .type = StatusType::kvaAsked}));
    inRepair = await(statuses.createStatus({.name = u"In Reparatur"_s, .index = 2, .type = StatusType::inRepair}));
    // The one status here with notification set. Its type makes the editor ask for tracking data
    // before a save or a customer notification.
    shipped = await(statuses.createStatus(
        {.name = u"Versendet"_s, .index = 3, .type = StatusType::deviceSend, .notification = true}));
    accepted = await(statuses.createStatus({.name = u"KVA angenommen"_s, .index = 4, .type = StatusType::kvaAccepted}));
    last = await(statuses.createStatus({.name = u"Abgeholt"_s, .index = 5}));

    AppwriteProcessRepository processes(scope());
    mainProcess = await(processes.createProcess({.index = 0, .name = u"Standard"_s, .main = true}));

    AppwriteCustomerRepository customers(scope());
    Customer someone = Customer::empty();
    someone.firstName = u"Erika"_s;
    someone.lastName = u"Muster"_s;
    someone.email = u"erika@example.org"_s;
    customer = await(customers.createCustomer(someone));

    AppwriteDeviceRepository devices(scope());
    Device phone;
    phone.group = u"Smartphone"_s;
    phone.manufacturer = u"Apple"_s;
    phone.modell = u"iPhone 13"_s;
    device = await(devices.createDevice(phone));

    AppwriteStoragePlaceRepository places(scope());
    StoragePlace a;
    a.index = 1;
    a.name = u"A1"_s;
    // The phone created above fits A1 and not B2, so a copied phone job gets A1. A device of group
    // Uhr fits neither and is left without a place.
    a.allowedGroups = {u"Smartphone"_s};
    placeA = await(places.createStoragePlace(a));
    StoragePlace b;
    b.index = 2;
    b.name = u"B2"_s;
    b.allowedGroups = {u"Tablet"_s};
    placeB = await(places.createStoragePlace(b));

    AppwriteConditionRepository conditions(scope());
    scratched = await(conditions.createCondition({.index = 0, .name = u"Kratzer"_s}));
    AppwriteLoanerRepository loaners(scope());
    Loaner phoneToLend;
    phoneToLend.name = u"Leihhandy 1"_s;
    loaner = await(loaners.createLoaner(phoneToLend));

    AppwriteStoreRepository stores(scope());
    store = await(stores.getStoreById(shop().storeId));
    user.id = shop().ownerUserId;
    user.email = shop().ownerEmail;
    user.firstName = u"Lena"_s;
    user.lastName = u"Werker"_s;
    worker = user.toWorker(shop().storeId);
}

// Closes the editors while their server scope still exists. An editor a test builds itself is not
// in m_editors, so that test has to close it.
void AddJobTest::TearDown()
{
    for (const auto &editor : m_editors)
        await(AddJobBloc::closeEditor(editor));
    m_editors.clear();
    StoreTest::TearDown();
}

// Swaps in the fixture's job repository, the one tied to the recording notifier and used by
// storeJob and readJob.
AddJobRepositories AddJobTest::repositories() const
{
    AddJobRepositories repositories = appwriteJobEditorRepositories(scope());
    repositories.jobs = jobs;
    return repositories;
}

// Does not load anything: the caller adds LoadData. A set editorNotifier replaces the notifier for
// the editor alone, and the job repository keeps the shared one.
std::shared_ptr<AddJobBloc> AddJobTest::openEditor(AddJobBloc::Opening opening)
{
    auto editor = std::make_shared<AddJobBloc>(std::move(opening), repositories(),
                                               AddJobServices{.notifier = editorNotifier ? editorNotifier : notifier,
                                                              .documents = documents,
                                                              .outsideEstimates = outside});
    m_editors.push_back(editor);
    return editor;
}

AddJobBloc::Opening AddJobTest::newJobOpening() const { return {.myUser = user, .store = store}; }

AddJobBloc::Opening AddJobTest::openingById(const QString &jobId) const
{
    return {.myUser = user, .jobId = jobId, .store = store};
}

std::shared_ptr<AddJobBloc> AddJobTest::openStored(const Job &job)
{
    auto editor = openEditor(openingById(job.id));
    editor->add(add_job::LoadData{.workers = {worker}});
    // EXPECT and not ASSERT, because ASSERT macros need a function returning void. The editor is
    // returned even if loading did not settle.
    EXPECT_TRUE(settles(editor));
    return editor;
}

// Not stored yet; storeJob does that. status and statusId are set together and must name the same
// status, which is why tests change both.
Job AddJobTest::draftJob() const
{
    Job job;
    job.manufacturer = device.manufacturer;
    job.modell = device.modell;
    job.group = device.group;
    job.deviceID = device.id;
    job.imei = u"356938035643809"_s;
    job.status = first;
    job.statusId = first.id;
    job.worker = user.id;
    job.historie = QList<JobHistorie>();
    job.process = mainProcess.id;
    return job;
}

Job AddJobTest::storeJob(Job job) { return await(jobs->createJob(job, customer, device, user.lastName, store)); }

Job AddJobTest::readJob(const QString &id) { return await(jobs->getJobById(id)); }

// Writes the given fields straight to the document, past the job repository and any open editor.
// Tests use it to play a change made elsewhere, such as linking an estimate the editor has not
// seen.
void AddJobTest::patchJob(const QString &id, const Json &data)
{
    appwrite::Databases databases(client());
    await(databases.updateDocument(shop().databaseId, QString::fromLatin1(backend_ids::collection::kJobs), id, data));
}

bool AddJobTest::settles(const std::shared_ptr<AddJobBloc> &bloc, int timeoutMs)
{
    // Idle twice in a row: a handler may add the next event (the estimates after a load) as it ends.
    return runEventsUntil(
        [&] {
            if (!bloc->isIdle())
                return false;
            // Keeps the event loop running for 60 ms. If an event has started meanwhile, the
            // second check fails and the wait goes on.
            QTest::qWait(60);
            return bloc->isIdle();
        },
        std::chrono::milliseconds(timeoutMs));
}

// Needs the status and an idle editor at the same moment, so it suits a status the editor rests
// in. One it merely passes through, like copy before loaded, can be missed; a BlocRecorder catches
// those.
bool AddJobTest::reaches(const std::shared_ptr<AddJobBloc> &bloc, AddJobStatus status, int timeoutMs)
{
    return runEventsUntil([&] { return bloc->state().status == status && bloc->isIdle(); },
                          std::chrono::milliseconds(timeoutMs));
}

} // namespace corvalind::testing
