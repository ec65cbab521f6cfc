// The job editor page, offscreen, against the local server: an existing job with 20 history entries drawn up to
// its first painted frame, as a ratio to the same page drawn for a new job with nothing in it, both over a state
// holder that has loaded already. A third run opens the job from its id as the page does (reads included), for
// the absolute time.

#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_repositories.h"
#include "features/job_editor/screens/add_job/add_job_screen.h"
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

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace corvalind;
using testing::await;

using bench::results;

namespace {

constexpr int kDraws = 30;
constexpr int kHistoryEntries = 20;

struct Fixture
{
    testing::TestServer server;
    testing::TestShop shop;
    std::shared_ptr<StoreScope> scope;
    Store store;
    MyUser user;
    Job job;
    std::shared_ptr<AddJobBloc> loaded;
    std::shared_ptr<AddJobBloc> fresh;

    Fixture()
    {
        shop = server.createShop(QStringLiteral("Bench"), QStringLiteral("bench-screen@example.com"),
                                 QStringLiteral("bench-pass"));
        scope = server.ownerScope(shop);
        const Status first = await(AppwriteStatusRepository(scope).getFirstStatus());
        Customer someone = Customer::empty();
        someone.firstName = QStringLiteral("Erika");
        someone.lastName = QStringLiteral("Muster");
        const Customer customer = await(AppwriteCustomerRepository(scope).createCustomer(someone));
        Device phone;
        phone.group = QStringLiteral("Smartphone");
        phone.manufacturer = QStringLiteral("Apple");
        phone.modell = QStringLiteral("iPhone 13");
        const Device device = await(AppwriteDeviceRepository(scope).createDevice(phone));
        Process standard;
        standard.name = QStringLiteral("Standard");
        standard.main = true;
        const Process process = await(AppwriteProcessRepository(scope).createProcess(standard));
        Error fault;
        fault.name = QStringLiteral("Display defekt");
        const Error display = await(AppwriteErrorRepository(scope).createError(fault));

        Job draft;
        draft.manufacturer = device.manufacturer;
        draft.modell = device.modell;
        draft.group = device.group;
        draft.deviceID = device.id;
        draft.status = first;
        draft.statusId = first.id;
        draft.process = process.id;
        draft.error = {display};
        draft.notes = QStringLiteral("Display flackert nach Sturz.\nBitte Rückruf vor Reparatur.");
        QList<JobHistorie> history;
        for (int i = 0; history.size() < kHistoryEntries; ++i) {
            JobHistorie entry = JobHistorie::empty();
            entry.message = QStringLiteral("Arbeitsschritt %1 erledigt").arg(i);
            entry.worker = QStringLiteral("Werker");
            history << entry;
        }
        draft.historie = history;
        job = await(AppwriteJobRepository(scope).createJob(draft, customer, device, QStringLiteral("Lena"), Store()));
        store = await(AppwriteStoreRepository(scope).getStoreById(shop.storeId));
        user.id = shop.ownerUserId;
        user.email = shop.ownerEmail;
        user.lastName = QStringLiteral("Werker");

        loaded = open(AddJobBloc::Opening{.myUser = user, .jobId = job.id, .store = store});
        fresh = open(AddJobBloc::Opening{.myUser = user, .store = store});
    }

    AddJobRepositories repositories() const { return appwriteJobEditorRepositories(scope); }

    std::shared_ptr<AddJobBloc> open(AddJobBloc::Opening opening) const
    {
        auto editor = std::make_shared<AddJobBloc>(std::move(opening), repositories());
        editor->add(add_job::LoadData{});
        settle(editor);
        return editor;
    }

    static void settle(const std::shared_ptr<AddJobBloc> &editor)
    {
        int idleTurns = 0;
        while (idleTurns < 20) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            idleTurns = editor->isIdle() ? idleTurns + 1 : 0;
        }
    }

    AddJobScreenInputs inputs(bool isEdit) const { return {.store = store, .user = user, .isEdit = isEdit}; }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// The page built and painted once: what the user waits for before the form shows.
void drawOnce(const std::shared_ptr<AddJobBloc> &editor, AddJobScreenInputs inputs, benchmark::State &state)
{
    auto *screen = new AddJobScreen(editor, std::move(inputs));
    screen->resize(1600, 1000);
    const QImage frame = screen->grab().toImage();
    if (frame.isNull())
        state.SkipWithError("nothing was painted");
    delete screen;
}

void emptyPage(benchmark::State &state)
{
    Fixture &f = fixture();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        drawOnce(f.fresh, f.inputs(false), state);
    results()["empty"] = bench::millisecondsPerIteration(start, state);
}

void jobWithHistory(benchmark::State &state)
{
    Fixture &f = fixture();
    if (f.loaded->state().jobHistorie.size() < kHistoryEntries)
        state.SkipWithError("the job's history did not load");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        drawOnce(f.loaded, f.inputs(true), state);
    results()["job"] = bench::millisecondsPerIteration(start, state);
}

// The same page until its history rows, which follow the first frame, are drawn as well.
void jobWithHistoryRows(benchmark::State &state)
{
    Fixture &f = fixture();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto *screen = new AddJobScreen(f.loaded, f.inputs(true));
        screen->resize(1600, 1000);
        screen->grab();
        while (screen->historyRows().size() < kHistoryEntries)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (screen->grab().isNull())
            state.SkipWithError("nothing was painted");
        delete screen;
    }
    results()["rows"] = bench::millisecondsPerIteration(start, state);
}

// As the page opens it: the state holder made, the page placed, the job read from the local server, then the
// first frame with the job in it.
void openedFromItsId(benchmark::State &state)
{
    Fixture &f = fixture();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto editor = std::make_shared<AddJobBloc>(
            AddJobBloc::Opening{.myUser = f.user, .jobId = f.job.id, .store = f.store}, f.repositories());
        auto *screen = new AddJobScreen(editor, f.inputs(true));
        screen->resize(1600, 1000);
        editor->add(add_job::LoadData{});
        while (editor->state().jobHistorie.size() < kHistoryEntries || !editor->state().customer)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (screen->grab().isNull())
            state.SkipWithError("nothing was painted");
        delete screen;
        Fixture::settle(editor);
        editor->close();
    }
    results()["opened"] = bench::millisecondsPerIteration(start, state);
}

// Targets: job / empty <= 2 and job under 150 ms; rows_vs_empty shows the page complete down to its history.
void ratios(benchmark::State &state)
{
    for (auto _ : state) { }
    state.counters["empty_ms"] = results()["empty"];
    state.counters["job_ms"] = results()["job"];
    state.counters["opened_ms"] = results()["opened"];
    state.counters["rows_ms"] = results()["rows"];
    state.counters["job_vs_empty"] = results()["job"] / results()["empty"];
    state.counters["rows_vs_empty"] = results()["rows"] / results()["empty"];
}

} // namespace

BENCHMARK(emptyPage)->Iterations(kDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(jobWithHistory)->Iterations(kDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(jobWithHistoryRows)->Iterations(kDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(openedFromItsId)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ratios)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
