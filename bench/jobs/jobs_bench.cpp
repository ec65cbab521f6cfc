// Saving a new job with everything it books (three pieces, a storage place, a loaner, a fault, the counters and
// the statistics) against the local server, as a ratio to the bare write of the same job document in the
// same run. The side effects should cost a handful of writes, not dozens.

#include "appwrite/databases.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/store_scope.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"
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

// Both timed benchmarks run this many iterations, and the fixture makes as many places and loaners
// and three times as many pieces (120), so one run of 40 saves never has to share any of them.
constexpr int kSaves = 40;

struct Fixture
{
    // Members are destroyed in reverse order, so the scope, which works against this server, is
    // released before the server itself goes.
    testing::TestServer server;
    testing::TestShop shop;
    std::shared_ptr<StoreScope> scope;
    Status inRepair;
    Error fault;
    QList<StoragePlace> places;
    QList<Loaner> loaners;
    QStringList pieces;
    // Jobs handed out so far, over both benchmarks; it picks the next set of place, loaner and
    // pieces.
    int used = 0;

    Fixture()
    {
        shop = server.createShop(QStringLiteral("Bench"), QStringLiteral("bench@example.com"),
                                 QStringLiteral("bench-pass"));
        scope = server.ownerScope(shop);
        AppwriteStatusRepository statuses(scope);
        Status status;
        status.name = QStringLiteral("In Reparatur");
        status.type = StatusType::inRepair;
        // Keeps what the repository returns rather than the local status, because nextJob() needs
        // the id of the stored one.
        inRepair = await(statuses.createStatus(status));
        AppwriteErrorRepository errors(scope);
        Error display;
        display.name = QStringLiteral("Display");
        fault = await(errors.createError(display));
        AppwriteStoragePlaceRepository placeRepository(scope);
        AppwriteLoanerRepository loanerRepository(scope);
        // Places and loaners are created in step, so one index picks a matching pair from the two
        // lists.
        for (int i = 0; i < kSaves; ++i) {
            StoragePlace place;
            place.index = i;
            place.name = QStringLiteral("Fach %1").arg(i);
            places << await(placeRepository.createStoragePlace(place));
            Loaner loaner;
            loaner.name = QStringLiteral("Leihgerät %1").arg(i);
            loaners << await(loanerRepository.createLoaner(loaner));
        }
        AppwritePartRepository parts(scope);
        Part product;
        product.name = QStringLiteral("Akku");
        product.warnAt = 0;
        Delivery delivery;
        delivery.parts = {product};
        // Counts run parallel to parts: one product, 3 * 40 = 120 pieces, whose ids nextJob()
        // later cuts into groups of three.
        delivery.counts = {3 * kSaves};
        delivery.supplier = QStringLiteral("Teilehandel");
        delivery.deliveryNoteNumber = QStringLiteral("LS-B");
        for (const IndividualPart &piece : await(parts.createDelivery(delivery)).pieces)
            pieces << piece.id;
    }

    // The next job: a place, a loaner and three pieces of their own, so every save books afresh.
    Job nextJob()
    {
        // The index wraps after 40 jobs: the 41st without a reset gets the first place, loaner and
        // pieces again.
        const int i = used++ % kSaves;
        Job job;
        job.manufacturer = QStringLiteral("Apple");
        job.modell = QStringLiteral("iPhone 13");
        job.historie = QList<JobHistorie>();
        job.status = inRepair;
        job.statusId = inRepair.id;
        job.worker = QStringLiteral("mitarbeiter-1");
        job.storagePlaceId = places[i].id;
        job.storage = places[i].name;
        job.loanerID = loaners[i].id;
        job.error = {fault};
        // Job 0 takes pieces 0 to 2, job 1 takes 3 to 5 and job 39 takes 117 to 119, so the groups
        // never overlap and use up the delivery exactly.
        job.usedParts = pieces.mid(3 * i, 3);
        return job;
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

Customer customer()
{
    Customer customer;
    customer.id = QStringLiteral("kunde-1");
    customer.lastName = QStringLiteral("Muster");
    return customer;
}

// The baseline: the job document goes straight to the database client, past the job repository, so
// nothing is booked for it. Building the job and its JSON is inside the measured time, as the
// building of the job is in the other benchmark.
void bareJobWrite(benchmark::State &state)
{
    Fixture &f = fixture();
    appwrite::Databases databases(f.scope->client());
    const QString collection = QString::fromLatin1(backend_ids::collection::kJobs);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Job job = f.nextJob();
        // The job repository is not involved here, so the number is filled in by hand, the same
        // for each document.
        job.number = QStringLiteral("1");
        const Json data = JobEntity::toJson(job, f.shop.storeId, customer());
        // Appwrite takes "unique()" as a request to generate the document id, so repeated writes
        // don't collide.
        await(databases.createDocument(f.shop.databaseId, collection, QStringLiteral("unique()"), data));
    }
    results()["bare"] = bench::millisecondsPerIteration(start, state);
}

void saveJobWithBookings(benchmark::State &state)
{
    Fixture &f = fixture();
    AppwriteJobRepository jobs(f.scope);
    // Starts again at the first set whatever ran before. The bare writes only named these places,
    // loaners and pieces in job documents, so they are still there to be booked.
    f.used = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        await(jobs.createJob(f.nextJob(), customer(), std::nullopt, QStringLiteral("Lena"), Store()));
    results()["save"] = bench::millisecondsPerIteration(start, state);
}

// Target: save / bare <= 4.
void ratios(benchmark::State &state)
{
    // The loop has nothing to time, but Google Benchmark expects each benchmark to run its state
    // to the end. The counters only read what the two benchmarks before left in results().
    for (auto _ : state) { }
    state.counters["bare_ms"] = results()["bare"];
    state.counters["save_ms"] = results()["save"];
    state.counters["save_vs_bare"] = results()["save"] / results()["bare"];
}

} // namespace

// The iteration count is fixed because the library would otherwise choose its own and could run
// past the 40 prepared sets. Benchmarks run in the order of registration, so ratios has to stay
// last.
BENCHMARK(bareJobWrite)->Iterations(kSaves)->Unit(benchmark::kMillisecond);
BENCHMARK(saveJobWithBookings)->Iterations(kSaves)->Unit(benchmark::kMillisecond);
BENCHMARK(ratios)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the shop once the application object exists and before any benchmark starts; later
    // calls return the same instance.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
