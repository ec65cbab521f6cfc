// The job editor page, offscreen, against the local server: an existing job with 20 history entries drawn up to
// the frame with its history rows, as a ratio to the same page drawn for a new job with nothing in it, both over a
// state holder that has loaded already and both shown and painted the same way. The same pair scrolled to the
// page's end puts the history in sight. Another run opens the job from its id as the page does (reads included),
// for the absolute time.

#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_repositories.h"
#include "features/job_editor/screens/add_job/add_job_screen.h"
#include "features/job_editor/screens/add_job/history_row_slot.h"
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
#include "support/paint_count.h"
#include "support/test_server.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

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

// Whether every history row in sight has been built; a row out of sight stays a line of text until it is drawn.
bool historyInSightBuilt(const AddJobScreen &screen, int entries)
{
    const QList<HistoryRowSlot *> slots = screen.findChildren<HistoryRowSlot *>();
    if (slots.size() < entries)
        return false;
    return std::ranges::all_of(
        slots, [](const HistoryRowSlot *slot) { return slot->isBuilt() || slot->visibleRegion().isEmpty(); });
}

// One turn of the event loop and the paint it leaves pending, as the window system would have the window drawn:
// only what changed is painted again.
void turnAndPaint()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Until `watched` (the page, or the part of it that changed) has been painted and what the user should see of the
// page's history is there and painted too.
void paintUntilHistoryShown(AddJobScreen &screen, QWidget &watched, int entries, benchmark::State &state)
{
    bench::PaintCount painted;
    watched.installEventFilter(&painted);
    const QDeadlineTimer deadline(10000);
    turnAndPaint();
    while ((painted.paints == 0 || !historyInSightBuilt(screen, entries)) && !deadline.hasExpired())
        turnAndPaint();
    // The rows built in the last turn are drawn in the next.
    turnAndPaint();
    watched.removeEventFilter(&painted);
    if (painted.paints == 0 || deadline.hasExpired())
        state.SkipWithError("the page or its history was not painted");
}

// The page built, shown and painted until the frame with the rows of its `entries` in sight.
void drawOnce(const std::shared_ptr<AddJobBloc> &editor, AddJobScreenInputs inputs, int entries,
              benchmark::State &state)
{
    auto *screen = new AddJobScreen(editor, std::move(inputs));
    screen->resize(1600, 1000);
    screen->show();
    paintUntilHistoryShown(*screen, *screen, entries, state);
    delete screen;
}

// Runs `draw` once per iteration and keeps the milliseconds per draw under `name` for the ratios.
void timedDraws(benchmark::State &state, const std::string &name, const std::function<void()> &draw)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        draw();
    results()[name] = bench::millisecondsPerIteration(start, state);
}

void emptyPage(benchmark::State &state)
{
    Fixture &f = fixture();
    timedDraws(state, "empty", [&] { drawOnce(f.fresh, f.inputs(false), 0, state); });
}

// The first frame of the job's page, before its history rows.
void jobWithHistory(benchmark::State &state)
{
    Fixture &f = fixture();
    if (f.loaded->state().jobHistorie.size() < kHistoryEntries)
        state.SkipWithError("the job's history did not load");
    timedDraws(state, "job", [&] { drawOnce(f.loaded, f.inputs(true), 0, state); });
}

// The page until the frame with its history rows, not the frame before them: the rows in sight are built and
// painted (at this size the history starts below the fold).
void jobWithHistoryRows(benchmark::State &state)
{
    Fixture &f = fixture();
    timedDraws(state, "rows", [&] { drawOnce(f.loaded, f.inputs(true), kHistoryEntries, state); });
}

// The user who opened the job for its history: the page scrolled to the end, until the rows that came into sight
// are built and painted, against the empty page scrolled to its end the same way.
void scrolledToTheEnd(const std::shared_ptr<AddJobBloc> &editor, AddJobScreenInputs inputs, int entries,
                      benchmark::State &state)
{
    auto *screen = new AddJobScreen(editor, std::move(inputs));
    screen->resize(1600, 1000);
    screen->show();
    paintUntilHistoryShown(*screen, *screen, entries, state);
    auto *scroll = screen->findChild<QScrollArea *>();
    // The page's height as its last frame left it, history included.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar *bar = scroll->verticalScrollBar();
    // A page that fits the window has no end out of sight: its first frame is all there is.
    if (bar->value() != bar->maximum()) {
        bar->setValue(bar->maximum());
        paintUntilHistoryShown(*screen, *scroll->widget(), entries, state);
    }
    delete screen;
}

void emptyPageAtItsEnd(benchmark::State &state)
{
    Fixture &f = fixture();
    timedDraws(state, "empty_end", [&] { scrolledToTheEnd(f.fresh, f.inputs(false), 0, state); });
}

void jobWithHistoryAtItsEnd(benchmark::State &state)
{
    Fixture &f = fixture();
    timedDraws(state, "rows_end", [&] { scrolledToTheEnd(f.loaded, f.inputs(true), kHistoryEntries, state); });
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

// Targets: rows / empty <= 1.5 (the page with the rows in sight against the empty page), job / empty <= 2 and
// job under 150 ms; rows_end_vs_empty_end compares both pages scrolled to their end, where the history is in sight.
void ratios(benchmark::State &state)
{
    for (auto _ : state) { }
    state.counters["empty_ms"] = results()["empty"];
    state.counters["job_ms"] = results()["job"];
    state.counters["opened_ms"] = results()["opened"];
    state.counters["rows_ms"] = results()["rows"];
    state.counters["job_vs_empty"] = results()["job"] / results()["empty"];
    state.counters["rows_vs_empty"] = results()["rows"] / results()["empty"];
    state.counters["empty_end_ms"] = results()["empty_end"];
    state.counters["rows_end_ms"] = results()["rows_end"];
    state.counters["rows_end_vs_empty_end"] = results()["rows_end"] / results()["empty_end"];
}

} // namespace

BENCHMARK(emptyPage)->Iterations(kDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(jobWithHistory)->Iterations(kDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(jobWithHistoryRows)->Iterations(kDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(emptyPageAtItsEnd)->Iterations(kDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(jobWithHistoryAtItsEnd)->Iterations(kDraws)->Unit(benchmark::kMillisecond);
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
