// Start-up of the application to the painted sign-in screen, and sign-in to the painted home screen, offscreen
// against the local server in-process. The sign-in is set against the server's own answer to the sign-in request,
// asked in the same round through a client of the same kind: target home <= 2 x that answer + 50 ms
// (home_vs_budget <= 1, the median of the rounds; home_vs_budget_p90 beside it). The server runs as a program of
// its own, as at the counter: in this process it would serve its requests on the thread that builds the screens. The
// start as a process on a real display is startup_paint_bench.
#include "app/app_view.h"
#include "app/corvalind.h"
#include "app/startup.h"
#include "appwrite/account.h"
#include "appwrite/client.h"
#include "components/custom_text_field.h"
#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "corvalind/backend_ids.h"
#include "features/authentication/screens/sign_in_screen.h"
#include "features/home/screens/home_screen.h"
#include "features/shell/blocs/store_bloc.h"
#include "server/server_app.h"
#include "server/services/provisioning.h"
#include "support/await_task.h"
#include "support/bench_figures.h"
#include "support/server_process.h"
#include "support/test_server.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace corvalind;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 30;
const QString kPassword = QStringLiteral("geheim-123");

testing::ServerProcess *serverProcess = nullptr;

// The account that signs in in the given round: a new one each round, since the server limits sign-ins.
QString staffEmail(int round) { return QStringLiteral("bench%1@werkstatt.example").arg(round); }

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

appwrite::ClientSettings clientSettings()
{
    appwrite::ClientSettings settings;
    settings.endpoint = serverProcess->endpoint();
    settings.projectId = QString::fromLatin1(backend_ids::kProject);
    return settings;
}

// Notes the first paint pass in which a widget that `painted` accepts is drawn: a screen counts as shown once it
// has been painted, not once it exists.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(std::function<bool(QObject *)> painted)
        : m_painted(std::move(painted))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool seen() const { return m_seen; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && m_painted(watched))
            m_seen = true;
        return false;
    }

private:
    std::function<bool(QObject *)> m_painted;
    bool m_seen = false;
};

template <class W>
W *gateContent(AppView &view)
{
    auto *gate = qobject_cast<Corvalind *>(view.pages()->root());
    return gate ? qobject_cast<W *>(gate->contentWidget()) : nullptr;
}

// Turns the event loop until `done` holds; false when it did not within ten seconds.
bool turnUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool isInside(QObject *watched, const QWidget *screen)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && (widget == screen || screen->isAncestorOf(widget));
}

// Until the sign-in screen has been painted.
WelcomeScreen *waitForPaintedSignIn(AppView &view)
{
    PaintWatch watch([&view](QObject *watched) {
        WelcomeScreen *welcome = gateContent<WelcomeScreen>(view);
        return welcome && isInside(watched, welcome);
    });
    if (!turnUntil([&watch] { return watch.seen(); }))
        return nullptr;
    return gateContent<WelcomeScreen>(view);
}

// Until the home screen has been painted with its page, not the bar it shows while the user is read.
bool waitForPaintedHome(AppView &view)
{
    PaintWatch watch([&view](QObject *watched) {
        HomeScreen *home = gateContent<HomeScreen>(view);
        return home && !home->isWaitingForUser() && isInside(watched, home);
    });
    return turnUntil([&watch] { return watch.seen(); });
}

// One run of the application: its client, root store state and window, closed in the order main() does.
struct Run
{
    ScopedAppPaths paths;
    std::shared_ptr<StoreScope> scope;
    std::shared_ptr<StoreBloc> store;
    std::unique_ptr<AppView> view;

    Run()
    {
        cache().clearForTests();
        scope = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(clientSettings()));
    }
    void start()
    {
        store = createStoreBloc(scope);
        view = createAppView(scope, store);
        view->resize(1200, 800);
        view->show();
    }
    ~Run()
    {
        view.reset();
        if (store)
            store->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void startUpToSignIn(benchmark::State &state)
{
    std::unique_ptr<Run> run;
    for (auto _ : state) {
        // The previous run is closed and the next one prepared outside the measurement.
        state.PauseTiming();
        run.reset();
        run = std::make_unique<Run>();
        state.ResumeTiming();
        run->start();
        if (!waitForPaintedSignIn(*run->view)) {
            state.SkipWithError("the sign-in screen was not painted");
            break;
        }
    }
}
BENCHMARK(startUpToSignIn)->Unit(benchmark::kMillisecond)->Iterations(20);

// The server's answer to the sign-in the screen sends, through a client of its own with the same settings.
double signInAnswerMs(const QString &email, const QString &password)
{
    appwrite::Client client(clientSettings());
    appwrite::Account account(client);
    const auto start = Clock::now();
    testing::await(account.createEmailPasswordSession(email, password));
    return millisecondsSince(start);
}

// Each sign-in is paired with the server's answer for the same account in the same round, in turn before and
// after it, so both sides meet the same load of the machine.
void signInToHome(benchmark::State &state)
{
    int staff = 0;
    bench::BudgetRounds rounds;
    std::unique_ptr<Run> run;
    for (auto _ : state) {
        state.PauseTiming();
        run.reset();
        const QString email = staffEmail(++staff);
        const QString &password = kPassword;
        const bool answerFirst = staff % 2 == 0;
        const double answerBefore = answerFirst ? signInAnswerMs(email, password) : 0;
        run = std::make_unique<Run>();
        run->start();
        WelcomeScreen *welcome = waitForPaintedSignIn(*run->view);
        if (!welcome) {
            state.SkipWithError("the sign-in screen was not painted");
            break;
        }
        welcome->form()->emailField()->lineEdit()->setText(email);
        welcome->form()->passwordField()->lineEdit()->setText(password);
        state.ResumeTiming();
        const auto start = Clock::now();
        welcome->form()->signInButton()->click();
        if (!waitForPaintedHome(*run->view)) {
            state.SkipWithError("the home screen was not painted");
            break;
        }
        const double home = millisecondsSince(start);
        state.PauseTiming();
        const double answer = answerFirst ? answerBefore : signInAnswerMs(email, password);
        rounds.add(home, answer, 2 * answer + 50);
        state.ResumeTiming();
    }
    rounds.report(state, "home");
    state.counters["home_vs_answer"] = bench::median(rounds.paths) / bench::median(rounds.answers);
}
BENCHMARK(signInToHome)->Unit(benchmark::kMillisecond)->Iterations(kRounds);

// A shop at work, past its first-run wizard (which would otherwise open over the home screen), with an account
// for each round, written into `folder` by a server in this process that is gone when this returns.
void seedShop(const QString &folder)
{
    server::CorvalindServer backend(folder);
    const server::ShopInfo shop = backend.provisioning().createShop(QStringLiteral("Bank-Werkstatt"),
                                                                    QStringLiteral("inhaber@bench.example"), kPassword);
    for (int round = 1; round <= kRounds; ++round)
        backend.provisioning().createStaff(shop.teamId, staffEmail(round), kPassword, QStringLiteral("Bea Bench"),
                                           true);
    testing::writeStoreKeys(backend, shop.storeId, Json{{"FirstTime", false}});
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    seedShop(folder.path());
    testing::ServerProcess server(
        QStringLiteral(CORVALIND_SERVER_EXE),
        {QStringLiteral("--data"), folder.path(), QStringLiteral("--port"), QStringLiteral("0")},
        QProcess::ForwardedErrorChannel);
    serverProcess = &server;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    serverProcess = nullptr;
    return 0;
}
