// Opening an existing job in the editor (the job with its history, estimates and pieces) up to the first state
// that holds everything, against the local server, as a ratio to the repository reads that load needs, made back
// to back in the same run. The state holder should add almost nothing to its reads.

#include "features/job_editor/blocs/add_job/add_job_bloc.h"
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
#include "support/await_task.h"
#include "support/bench_figures.h"
#include "support/test_server.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace corvalind;
using testing::await;

using bench::results;

namespace {

// Measures how long one stored job takes to become a complete editor state and divides that by the
// time of the plain reads behind it. A fixture built once creates the shop and a job whose
// references are filled in, and both timed benchmarks work on that same job. One awaits the
// repository calls in sequence, the other drives a new state holder through the event loop until
// its state is complete. Each leaves its milliseconds in the shared results, and the closing
// benchmark divides them, so it has to run last.
constexpr int kLoads = 60;

// The server is declared first and so is destroyed last, after the scope and records obtained
// through it. The constructor's order matters too: each record is awaited before its id goes into
// the next one.
struct Fixture
{
    testing::TestServer server;
    testing::TestShop shop;
    std::shared_ptr<StoreScope> scope;
    Store store;
    MyUser user;
    Job job;

    Fixture()
    {
        shop = server.createShop(QStringLiteral("Bench"), QStringLiteral("bench@example.com"),
                                 QStringLiteral("bench-pass"));
        scope = server.ownerScope(shop);
        AppwriteStatusRepository statuses(scope);
        Status asked;
        asked.name = QStringLiteral("KVA angefragt");
        asked.type = StatusType::kvaAsked;
        asked.index = 10;
        await(statuses.createStatus(asked));
        const Status first = await(statuses.getFirstStatus());

        AppwriteCustomerRepository customers(scope);
        Customer someone = Customer::empty();
        someone.firstName = QStringLiteral("Erika");
        someone.lastName = QStringLiteral("Muster");
        const Customer customer = await(customers.createCustomer(someone));
        AppwriteDeviceRepository devices(scope);
        Device phone;
        phone.group = QStringLiteral("Smartphone");
        phone.manufacturer = QStringLiteral("Apple");
        phone.modell = QStringLiteral("iPhone 13");
        const Device device = await(devices.createDevice(phone));
        AppwriteConditionRepository conditions(scope);
        Condition scratched;
        scratched.name = QStringLiteral("Kratzer");
        const Condition condition = await(conditions.createCondition(scratched));
        AppwriteProcessRepository processes(scope);
        Process standard;
        standard.name = QStringLiteral("Standard");
        standard.main = true;
        const Process process = await(processes.createProcess(standard));
        AppwriteStoragePlaceRepository places(scope);
        StoragePlace shelf;
        shelf.name = QStringLiteral("A1");
        const StoragePlace place = await(places.createStoragePlace(shelf));
        AppwriteLoanerRepository loaners(scope);
        Loaner lend;
        lend.name = QStringLiteral("Leihhandy");
        const Loaner loaner = await(loaners.createLoaner(lend));
        AppwritePartRepository parts(scope);
        Part product;
        product.name = QStringLiteral("Akku");
        product.warnAt = 0;
        Delivery delivery;
        // Parts and counts are parallel lists with one entry each here: three pieces of the one
        // product. The ids of the pieces that come back become the job's used parts.
        delivery.parts = {product};
        delivery.counts = {3};
        delivery.supplier = QStringLiteral("Teilehandel");
        delivery.deliveryNoteNumber = QStringLiteral("LS-B");
        QStringList pieces;
        for (const IndividualPart &piece : await(parts.createDelivery(delivery)).pieces)
            pieces << piece.id;

        // The ids set here are needed later: readBackToBack dereferences the status, storage
        // place, device, condition and process ids without checking them, and complete() waits for
        // a storage place and a loaner. Dropping one of them from the draft breaks a benchmark
        // further down.
        Job draft;
        draft.manufacturer = device.manufacturer;
        draft.modell = device.modell;
        draft.deviceID = device.id;
        draft.status = first;
        draft.statusId = first.id;
        draft.storagePlaceId = place.id;
        draft.conditionID = condition.id;
        draft.loanerID = loaner.id;
        draft.process = process.id;
        draft.usedParts = pieces;
        QList<JobHistorie> history;
        for (int i = 0; i < 12; ++i) {
            JobHistorie entry = JobHistorie::empty();
            entry.message = QStringLiteral("Eintrag %1").arg(i);
            history << entry;
        }
        draft.historie = history;
        AppwriteJobRepository jobs(scope);
        // The customer is handed over as an argument, not set in the draft. The returned job
        // replaces the draft because its id is needed for the estimates and for both benchmarks.
        job = await(jobs.createJob(draft, customer, device, QStringLiteral("Lena"), Store()));
        AppwriteKvaRepository kvas(scope);
        // Versions 1 to 5 get prices of 20, 40, 60, 80 and 100. The number of estimates is tied to
        // the size check in loadDataToCompleteState, so change both together.
        for (int version = 1; version <= 5; ++version) {
            Kva kva;
            kva.jobId = job.id;
            kva.customerId = customer.id;
            kva.version = version;
            kva.kvaPrice = 20.0 * version;
            kva.date = QDateTime::currentDateTimeUtc();
            await(kvas.createKva(kva));
        }
        AppwriteStoreRepository stores(scope);
        store = await(stores.getStoreById(shop.storeId));
        user.id = shop.ownerUserId;
        user.lastName = QStringLiteral("Werker");
    }

    AddJobRepositories repositories() const { return appwriteJobEditorRepositories(scope); }
};

// Built on the first call and shared afterwards, so both benchmarks see the same job. The
// constructor awaits server calls, so the application object has to exist before that first call.
Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// The reads the editor needs for this job, one after the other.
QCoro::Task<void> readBackToBack(AddJobRepositories r, QString jobId)
{
    // This read has to come first, since the ids in its answer feed the later ones. Each of the 11
    // reads finishes before the next starts, so the reference is the sum of their times; a load
    // that overlaps its reads could come in below it.
    const Job job = co_await r.jobs->getJobById(jobId);
    co_await r.statuses->getKVAStauts();
    co_await r.customers->getCustomerById(*job.customerId);
    co_await r.statuses->getStatusById(*job.statusId);
    co_await r.statuses->getFirstStatus();
    co_await r.storagePlaces->getStoragePlaceById(*job.storagePlaceId);
    co_await r.devices->getDeviceById(*job.deviceID);
    co_await r.conditions->getConditionById(*job.conditionID);
    co_await r.loaners->getLoanerById(job.loanerID);
    co_await r.processes->getProcessById(*job.process);
    co_await r.kvas->listJobKvas(job.id);
}

// The repositories are made before the clock starts, so only the reads are counted.
void repositoryReads(benchmark::State &state)
{
    Fixture &f = fixture();
    const AddJobRepositories repositories = f.repositories();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        await(readBackToBack(repositories, f.job.id));
    results()["reads"] = bench::millisecondsPerIteration(start, state);
}

// The loaded status alone is not enough: the estimates, customer, storage place and loaner must be
// there as well. The job is tested before its estimates are reached through it, and an estimate
// list that is present but empty still passes, which is why the caller checks the size.
bool complete(const AddJobState &state)
{
    return state.status == AddJobStatus::loaded && state.job && state.job->kvaData && state.customer &&
        state.storagePlace && state.loaner;
}

// Every iteration makes a new state holder, so nothing loaded earlier shortens the next load.
// Making it with its repositories and closing it both fall inside the measured time.
void loadDataToCompleteState(benchmark::State &state)
{
    Fixture &f = fixture();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto editor = std::make_shared<AddJobBloc>(
            AddJobBloc::Opening{.myUser = f.user, .jobId = f.job.id, .store = f.store}, f.repositories());
        editor->add(add_job::LoadData{});
        // The load advances only while events are processed, so the loop hands over up to 5 ms at
        // a time and tests the state in between.
        while (!complete(editor->state()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // The job and its estimates can be dereferenced here because complete() has just found
        // both. Reporting the error does not leave the function, so the editor is still closed
        // below.
        if (editor->state().job->kvaData->size() != 5)
            state.SkipWithError("the estimates did not load");
        editor->close();
    }
    results()["load"] = bench::millisecondsPerIteration(start, state);
}

// Target: load / reads <= 1.5.
void ratios(benchmark::State &state)
{
    // The library expects the state to be iterated, so the loop runs empty and the counters are
    // set after it.
    for (auto _ : state) { }
    state.counters["reads_ms"] = results()["reads"];
    state.counters["load_ms"] = results()["load"];
    // For example, 26 ms for the load against 20 ms for the reads gives 1.3, within the target of
    // 1.5.
    state.counters["load_vs_reads"] = results()["load"] / results()["reads"];
}

} // namespace

// Benchmarks run in the order they are registered here, so ratios finds both figures already
// stored. The two timed ones use the same number of iterations.
BENCHMARK(repositoryReads)->Iterations(kLoads)->Unit(benchmark::kMillisecond);
BENCHMARK(loadDataToCompleteState)->Iterations(kLoads)->Unit(benchmark::kMillisecond);
BENCHMARK(ratios)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Building the fixture here, after the application object and before the run, keeps the
    // server's start and the creation of the records out of the first benchmark's time.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
