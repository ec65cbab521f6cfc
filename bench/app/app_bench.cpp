// Start-up of the application to the sign-in screen, and sign-in to the home screen, offscreen against the
// local server in-process. Targets: under 0.5 s and under 1 s.
#include "app/app_view.h"
#include "app/corvalind.h"
#include "app/startup.h"
#include "appwrite/client.h"
#include "components/custom_text_field.h"
#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "features/authentication/screens/sign_in_screen.h"
#include "features/home/screens/home_screen.h"
#include "features/shell/blocs/store_bloc.h"
#include "support/test_server.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <memory>

using namespace corvalind;

namespace {

testing::TestServer *localServer = nullptr;
testing::TestShop shop;

template <class W>
W *waitForContent(AppView &view)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        auto *gate = qobject_cast<Corvalind *>(view.pages()->root());
        if (auto *found = gate ? qobject_cast<W *>(gate->contentWidget()) : nullptr)
            return found;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return nullptr;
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
        appwrite::ClientSettings settings;
        settings.endpoint = localServer->endpoint();
        settings.projectId = localServer->projectId();
        scope = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(settings));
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

void StartUpToSignIn(benchmark::State &state)
{
    std::unique_ptr<Run> run;
    for (auto _ : state) {
        // The previous run is closed and the next one prepared outside the measurement.
        state.PauseTiming();
        run.reset();
        run = std::make_unique<Run>();
        state.ResumeTiming();
        run->start();
        if (!waitForContent<WelcomeScreen>(*run->view)) {
            state.SkipWithError("the sign-in screen did not appear");
            break;
        }
    }
}
BENCHMARK(StartUpToSignIn)->Unit(benchmark::kMillisecond)->Iterations(20);

void SignInToHome(benchmark::State &state)
{
    int staff = 0;
    std::unique_ptr<Run> run;
    for (auto _ : state) {
        state.PauseTiming();
        run.reset();
        // A new account each time: the server limits sign-ins per address.
        const QString email = QStringLiteral("bench%1@werkstatt.example").arg(++staff);
        const QString password = QStringLiteral("geheim-123");
        localServer->createStaff(shop, email, password, QStringLiteral("Bea Bench"), true);
        run = std::make_unique<Run>();
        run->start();
        WelcomeScreen *welcome = waitForContent<WelcomeScreen>(*run->view);
        if (!welcome) {
            state.SkipWithError("the sign-in screen did not appear");
            break;
        }
        welcome->form()->emailField()->lineEdit()->setText(email);
        welcome->form()->passwordField()->lineEdit()->setText(password);
        state.ResumeTiming();
        welcome->form()->signInButton()->click();
        if (!waitForContent<HomeScreen>(*run->view)) {
            state.SkipWithError("the home screen did not appear");
            break;
        }
    }
}
BENCHMARK(SignInToHome)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::TestServer local;
    localServer = &local;
    shop = local.createShop(QStringLiteral("Bank-Werkstatt"), QStringLiteral("inhaber@bench.example"),
                            QStringLiteral("geheim-123"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    localServer = nullptr;
    return 0;
}
