// A keystroke in the job list's search field to the repainted page, end to end in one process: the list screen
// over its state holder and the real repositories, against the local server holding 100,000 jobs of one shop.
// The reference is the server's own answer to the very page query the repository sends for that text, asked
// by the same client in the same run. The list waits its real pause after the keystroke, as the user does.
// Target: keystroke <= 150 ms + 1.5 x the answer (keystroke_vs_budget <= 1); the list's own pause is shorter.

#include "appwrite/databases.h"
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "corvalind/backend_ids.h"
#include "features/jobs/screens/jobs_screen.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/common/store_scope.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "server/server_app.h"
#include "support/await_task.h"
#include "support/bench_figures.h"
#include "support/list_page_wait.h"
#include "support/test_server.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

using namespace corvalind;
using testing::await;
using namespace Qt::StringLiterals;

using bench::results;

namespace {

// The pause the target allows after the last keystroke, whatever the list's own pause is.
constexpr double kBudgetPauseMs = 150;

// CORVALIND_BENCH_JOBS overrides the count for a quick look.
const int kJobCount = qEnvironmentVariableIsSet("CORVALIND_BENCH_JOBS")
    ? qEnvironmentVariableIntValue("CORVALIND_BENCH_JOBS")
    : 100000;

// What a counter types: surnames, models, a number; each keystroke asks with the whole text.
const QStringList kSearches{u"mül"_s, u"müller"_s, u"iphone 1"_s, u"iphone 12"_s, u"schm"_s, u"1234"_s};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Where the main thread's time goes: the outermost events the application delivers, summed by kind while
// `recording` is set, apart for the time the page query is on its way (`inQuery`). With CORVALIND_BENCH_PAINTS
// set it also sums each widget's own painting, to find what a keystroke repaints.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!recording)
            return QApplication::notify(receiver, event);
        const auto start = std::chrono::steady_clock::now();
        ++m_depth;
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = millisecondsSince(start);
        if (m_depth == 0)
            spent[(inQuery ? "query_" : "") + kindOf(event->type())] += ms;
        if (event->type() == QEvent::Paint && kPaintsByWidget)
            paintsByWidget[widgetName(receiver)] += ms;
        return done;
    }

    static std::string kindOf(QEvent::Type type)
    {
        switch (type) {
        case QEvent::UpdateRequest:
        case QEvent::Paint:
            return "paint";
        case QEvent::LayoutRequest:
            return "layout";
        case QEvent::DeferredDelete:
            return "delete";
        case QEvent::Polish:
        case QEvent::PolishRequest:
        case QEvent::StyleChange:
            return "polish";
        case QEvent::MetaCall:
            return "queued";
        default:
            return "other";
        }
    }

    static std::string widgetName(const QObject *widget)
    {
        QString name = QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
        if (const QObject *parent = widget->parent())
            name += u" in "_s + QString::fromLatin1(parent->metaObject()->className()) + u' ' + parent->objectName();
        return name.toStdString();
    }

    static inline const bool kPaintsByWidget = qEnvironmentVariableIsSet("CORVALIND_BENCH_PAINTS");
    bool recording = false;
    bool inQuery = false;
    std::map<std::string, double> spent;
    std::map<std::string, double> paintsByWidget;

private:
    int m_depth = 0;
};

TimedApplication *timedApp() { return static_cast<TimedApplication *>(QCoreApplication::instance()); }

// A job as the counter fills it, with the shop's statuses.
Job benchJob(int i, const QList<Status> &statuses)
{
    static const QStringList models{u"iPhone 12"_s,     u"Galaxy S21"_s, u"Pixel 7"_s, u"iPhone SE"_s,
                                    u"Redmi Note 11"_s, u"Moto G"_s,     u"iPad Air"_s};
    static const QStringList names{u"Müller"_s, u"Schmidt"_s, u"Schneider"_s, u"Fischer"_s,
                                   u"Weber"_s,  u"Meyer"_s,   u"Wagner"_s,    u"Becker"_s};
    Job job;
    job.number = QString::number(120000 + i);
    job.customer = u"Kim "_s + names[i % names.size()];
    job.customerId = u"c%1"_s.arg(i % 5000);
    const Status &status = statuses[i % statuses.size()];
    job.statusId = status.id;
    job.statusName = status.name;
    job.storage = u"Fach %1"_s.arg(i % 40);
    job.notes = u"Kunde wartet, Rückruf erwünscht"_s;
    job.group = u"Smartphone"_s;
    job.manufacturer = u"Fernwerk"_s;
    job.modell = models[(i / 3) % models.size()];
    job.color = u"Schwarz"_s;
    job.imei = QString::number(350000000000000LL + i * 7919LL);
    job.additions = u"Hülle"_s;
    job.errorNotes = u"Display gesprungen"_s;
    job.worker = u"mitarbeiter-%1"_s.arg(i % 4);
    job.archived = i % 5 == 0;
    job.historie = QList<JobHistorie>();
    return job;
}

// The shop's job repository, noting when the page queries of a keystroke were sent and answered: the list's page,
// any page read instead of it, and the read at the deepest offset it asks after the page is shown when the total
// stands at the backend's count limit.
class TimedJobs : public AppwriteJobRepository
{
public:
    using AppwriteJobRepository::AppwriteJobRepository;
    using TimePoint = std::chrono::steady_clock::time_point;

    QCoro::Task<Page> queryJobs(QString text, bool showArchived, JobQueryOptions options = {}) override
    {
        const TimePoint asked = std::chrono::steady_clock::now();
        if (!m_firstAsked)
            m_firstAsked = asked;
        timedApp()->inQuery = true;
        Page page = co_await AppwriteJobRepository::queryJobs(text, showArchived, options);
        timedApp()->inQuery = false;
        m_answers.push_back(std::chrono::steady_clock::now());
        co_return page;
    }

    void forget()
    {
        m_firstAsked.reset();
        m_answers.clear();
    }
    // When the keystroke's first page query was sent, and the last answer that came before `shown`.
    TimePoint asked() const { return m_firstAsked.value_or(TimePoint{}); }
    TimePoint answeredBefore(TimePoint shown) const
    {
        TimePoint last = asked();
        for (const TimePoint answer : m_answers)
            if (answer <= shown)
                last = std::max(last, answer);
        return last;
    }

private:
    std::optional<TimePoint> m_firstAsked;
    std::vector<TimePoint> m_answers;
};

struct Fixture
{
    testing::TestServer server;
    testing::TestShop shop;
    std::shared_ptr<StoreScope> scope;
    ScopedAppPaths paths;
    std::shared_ptr<TimedJobs> jobs;
    std::shared_ptr<JobBloc> bloc;
    std::unique_ptr<JobsScreen> screen;

    Fixture()
    {
        shop = server.createShop(u"Bench"_s, u"bench@example.com"_s, u"bench-pass"_s);
        scope = server.ownerScope(shop);
        const QList<Status> statuses = await(AppwriteStatusRepository(scope).listAllStatus());
        auto &store = server.backend().documents();
        const auto database = *store.database(shop.databaseId.toStdString());
        const auto *collection = store.collection(database, backend_ids::collection::kJobs);
        // Straight into the server's store: what 100,000 saves would have left, without 100,000 requests.
        server.backend().database().transaction([&] {
            for (int i = 0; i < kJobCount; ++i)
                store.create(database, *collection, server::DocumentStore::uniqueId(),
                             JobEntity::toJson(benchJob(i, statuses), shop.storeId), Json::array());
        });

        cache().clearForTests();
        loadCache();
        // The application's look, style sheet included: it decides how much drawing a cell costs.
        applyTheme(lightScheme({}));
        jobs = std::make_shared<TimedJobs>(scope);
        bloc = std::make_shared<JobBloc>(
            JobListRepositories{.jobs = jobs,
                                .kvas = std::make_shared<AppwriteKvaRepository>(scope),
                                .customers = std::make_shared<AppwriteCustomerRepository>(scope),
                                .invoiceFigures = std::make_shared<AppwriteJobInvoiceFigures>(scope),
                                .branches = std::make_shared<AppwriteBranchRepository>(scope),
                                .statuses = std::make_shared<AppwriteStatusRepository>(scope)});
        screen = std::make_unique<JobsScreen>(bloc, std::weak_ptr<HomeBloc>(),
                                              DataTableEnvironment{.searchDelayMs = kSearchDelayMs,
                                                                   .isAdmin = [] { return true; },
                                                                   .hasStatisticDocument = [] { return true; }},
                                              JobsScreenHooks{});
        // What the jobs page hands the screen in the application: the shop's workers (their initials are drawn
        // in every row), the signed-in user and the projected revenue card.
        JobsScreenInputs inputs;
        for (int i = 0; i < 4; ++i) {
            Worker worker;
            worker.firstName = u"Mia"_s;
            worker.lastName = u"Lang %1"_s.arg(i);
            worker.id = u"mitarbeiter-%1"_s.arg(i);
            inputs.workers.append(worker);
        }
        inputs.userId = u"mitarbeiter-0"_s;
        inputs.projectedSales = 4280.5;
        screen->setInputs(inputs);
        screen->resize(1600, 1000);
        screen->show();
        bloc->add(jobs::LoadBranchesJob{});
        bloc->add(jobs::JobSubscribe{});
        settle();
    }

    void settle()
    {
        while (!bloc->isIdle() || bloc->state().status != JobStatus::loaded)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
};

// Made before the first benchmark and gone before the application object.
std::unique_ptr<Fixture> &fixtureSlot()
{
    static std::unique_ptr<Fixture> instance;
    return instance;
}

Fixture &fixture()
{
    if (!fixtureSlot())
        fixtureSlot() = std::make_unique<Fixture>();
    return *fixtureSlot();
}

// Runs the event loop until the list has shown the first page of `text`.
void waitForPage(JobBloc &bloc, const QString &text)
{
    bench::waitUntilShown(
        bloc, [&text](const JobState &state) { return state.status == JobStatus::loaded && state.query == text; });
}

// The server's answer to the page query of the text, through the same client, as the list's state holder asks
// it: the first page of open jobs, 25 of them, newest number first, no status, branch or worker filter.
double answerMs(Fixture &f, const QString &text)
{
    appwrite::Databases databases(f.scope->client());
    JobQueryOptions options;
    options.showAllBranches = false;
    options.statusWhitelist = QStringList();
    const QStringList queries = jobListQueries(text, false, options, f.shop.storeId);
    const auto start = std::chrono::steady_clock::now();
    const appwrite::DocumentList page = await(
        databases.listDocuments(f.shop.databaseId, QString::fromLatin1(backend_ids::collection::kJobs), queries));
    const double ms = millisecondsSince(start);
    benchmark::DoNotOptimize(page.total);
    return ms;
}

// The server alone, on its own.
void serverAnswer(benchmark::State &state)
{
    Fixture &f = fixture();
    double total = 0;
    qint64 rounds = 0;
    for (auto _ : state)
        total += answerMs(f, kSearches[rounds++ % kSearches.size()]);
    results()["answer"] = total / double(rounds);
}

// Where a keystroke's time went, summed over the rounds: the pause until the page query left, the query until its
// jobs were read, the state shown in the table, the rows painted.
struct KeystrokePhases
{
    double pause = 0;
    double query = 0;
    double shown = 0;
    double painted = 0;
};

double between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One keystroke: the text up to its last letter is already there and shown; the keystroke types that letter,
// the list loads and shows the first page of the whole text, and the rows are painted, together with whatever
// else the keystroke left to paint or delete.
double keystrokeMs(Fixture &f, const QString &text, KeystrokePhases &phases)
{
    QLineEdit *field = f.screen->table()->searchField()->lineEdit();
    field->setText(text.chopped(1));
    QCoreApplication::processEvents();
    timedApp()->recording = true;
    f.jobs->forget();
    const auto start = std::chrono::steady_clock::now();
    QTest::keyClicks(field, text.right(1));
    waitForPage(*f.bloc, text);
    const auto shown = std::chrono::steady_clock::now();
    f.screen->table()->tableView()->viewport()->repaint();
    QCoreApplication::processEvents();
    const auto end = std::chrono::steady_clock::now();
    timedApp()->recording = false;
    const auto answered = f.jobs->answeredBefore(shown);
    phases.pause += between(start, f.jobs->asked());
    phases.query += between(f.jobs->asked(), answered);
    phases.shown += between(answered, shown);
    phases.painted += between(shown, end);
    // The read past the count limit the list asks after showing the page ends before the next round is measured.
    f.settle();
    return between(start, end);
}

// The server's answer to the same text after the list's pause spent idle in the event loop, as the keystroke's own
// query comes: a thread woken after a pause answers slower than one asked straight after the last answer.
double answerAfterPauseMs(Fixture &f, const QString &text)
{
    QTest::qWait(kSearchDelayMs);
    return answerMs(f, text);
}

// The whole way, each keystroke paired with the server's answer to the same text in the same round (in turn
// before and after it), so both sides of the ratio meet the same load of the machine.
void keystrokeToPaintedPage(benchmark::State &state)
{
    Fixture &f = fixture();
    bench::BudgetRounds budgetRounds;
    double answersAfterPause = 0;
    qint64 rounds = 0;
    KeystrokePhases phases;
    timedApp()->spent.clear();
    for (auto _ : state) {
        const QString text = kSearches[rounds % kSearches.size()];
        const bool answerFirst = rounds % 2 == 0;
        const double answerBefore = answerFirst ? answerMs(f, text) : 0;
        const double keystroke = keystrokeMs(f, text, phases);
        const double answer = answerFirst ? answerBefore : answerMs(f, text);
        budgetRounds.add(keystroke, answer, kBudgetPauseMs + 1.5 * answer);
        answersAfterPause += answerAfterPauseMs(f, text);
        ++rounds;
    }
    budgetRounds.report(state, "keystroke");
    results()["keystroke"] = bench::median(budgetRounds.paths);
    results()["paired_answer"] = bench::median(budgetRounds.answers);
    results()["answer_after_pause"] = answersAfterPause / double(rounds);
    state.counters["rows"] = double(f.bloc->state().data->size());
    state.counters["query_inside_ms"] = phases.query / double(rounds);
    state.counters["phase_pause_ms"] = phases.pause / double(rounds);
    state.counters["phase_query_ms"] = phases.query / double(rounds);
    state.counters["phase_shown_ms"] = phases.shown / double(rounds);
    state.counters["phase_painted_ms"] = phases.painted / double(rounds);
    for (const auto &[kind, ms] : timedApp()->spent)
        state.counters[kind + "_ms"] = ms / double(rounds);
    for (const auto &[widget, ms] : timedApp()->paintsByWidget)
        std::fprintf(stderr, "%8.3f ms  %s\n", ms / double(rounds), widget.c_str());
}

// The screen's own part: handing the shown page to the table again (cells, colours, buttons), without a load.
void drawPageFromState(benchmark::State &state)
{
    Fixture &f = fixture();
    bool flip = false;
    for (auto _ : state) {
        JobsScreenInputs inputs = f.screen->inputs();
        flip = !flip;
        inputs.showIMEI = flip;
        f.screen->setInputs(inputs);
    }
}

// The repository alone: the same query, and the jobs read from its answer with their statuses.
void repositoryAnswer(benchmark::State &state)
{
    Fixture &f = fixture();
    AppwriteJobRepository repository(f.scope);
    JobQueryOptions options;
    options.showAllBranches = false;
    options.statusWhitelist = QStringList();
    double total = 0;
    qint64 rounds = 0;
    for (auto _ : state) {
        const QString text = kSearches[rounds++ % kSearches.size()];
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(await(repository.queryJobs(text, false, options)).first);
        total += millisecondsSince(start);
    }
    results()["repository"] = total / double(rounds);
}

// Target: keystroke_vs_budget of keystrokeToPaintedPage <= 1 (the median over the rounds of the keystroke against
// 150 ms + 1.5 x the answer of its own round; keystroke_vs_budget_p90 beside it). keystroke_vs_answer compares the
// median keystroke, pause included, with the answer of its own round; keystroke_vs_separate_answer with the
// answers of serverAnswer, measured at another moment. keystroke_vs_budget_after_pause takes for the answer the one
// asked after the same idle pause as the keystroke's query (answer_after_pause_ms); it is not the target, it shows
// how much of the keystroke is the wake-up after the pause rather than the list's work. query_inside_ms against
// repository_ms shows what else the main thread did while the query was out: client and server share the one
// thread here. The phase_*_ms counters of keystrokeToPaintedPage split the keystroke (pause, query, shown, painted),
// the other *_ms counters say where the main thread spent it (query_* while the page query was on its way).
void ratios(benchmark::State &state)
{
    for (auto _ : state) { }
    state.counters["answer_ms"] = results()["answer"];
    state.counters["paired_answer_ms"] = results()["paired_answer"];
    state.counters["repository_ms"] = results()["repository"];
    state.counters["keystroke_ms"] = results()["keystroke"];
    state.counters["keystroke_vs_answer"] = results()["keystroke"] / results()["paired_answer"];
    state.counters["pause_ms"] = kSearchDelayMs;
    // What the list adds after its pause, against the answer alone.
    state.counters["after_pause_vs_answer"] = (results()["keystroke"] - kSearchDelayMs) / results()["paired_answer"];
    state.counters["keystroke_vs_separate_answer"] = results()["keystroke"] / results()["answer"];
    state.counters["answer_after_pause_ms"] = results()["answer_after_pause"];
    state.counters["keystroke_vs_budget_after_pause"] = results()["keystroke"] /
        (kBudgetPauseMs + 1.5 * results()["answer_after_pause"]);
}

} // namespace

BENCHMARK(serverAnswer)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(repositoryAnswer)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeToPaintedPage)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(drawPageFromState)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(ratios)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", u"offscreen"_s).toUtf8());
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixtureSlot().reset();
    return 0;
}
