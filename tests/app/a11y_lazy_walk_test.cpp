// The application as a screen reader reads it while its pages change: a node's children counted once and asked
// for one index at a time, the application going on between two questions. Whatever changed meanwhile, every
// answer must be one a reader can use, and the process must live on.
#include "shell_fixture.h"

#include "app/corvalind.h"
#include "app/demo_seed/demo_seed.h"
#include "app/routes/editor_routes.h"
#include "components/custom_text_field.h"
#include "features/home/screens/home_screen.h"
#include "features/invoices/screens/editor/add_invoice_screen.h"
#include "features/job_editor/screens/add_job/add_job_screen.h"
#include "features/jobs/screens/jobs_screen.h"
#include "features/onboarding/screens/onboarding_page.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "server/demo/demo_login.h"
#include "server/demo/demo_shop.h"
#include "support/accessible_walk.h"
#include "widgets/page_stack.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class LazyWalkTest : public ShellTest
{
protected:
    // A reader is listening: the widgets tell the accessibility layer of their changes, as with a bridge.
    void SetUp() override
    {
        ShellTest::SetUp();
        QAccessible::setActive(true);
    }
    void TearDown() override
    {
        QAccessible::setActive(false);
        ShellTest::TearDown();
    }

    // Starts reading the window, makes the change at the reader's first question and reads on until it is
    // through. Every answer given meanwhile must be one a reader can use.
    void readAcross(const char *what, const std::function<void()> &change, const std::function<bool()> &through)
    {
        LazyAccessibleReader reader;
        QTimer::singleShot(0, &view(), change);
        ASSERT_TRUE(reader.readUntil(&view(), through)) << what << " did not happen; pages: " << pageNames();
        EXPECT_TRUE(reader.broken().isEmpty()) << what << ":\n" << reader.broken().join(u'\n').toStdString();
        m_stale += reader.staleQuestions();
    }

    std::string pageNames()
    {
        QStringList names;
        for (QWidget *page : view().pages()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            names << QString::fromLatin1(page->metaObject()->className()) + (page->isVisible() ? u"*"_s : u""_s);
        return names.join(u", "_s).toStdString();
    }

    // Questions for children a page took away while they were read: without any, nothing changed under the reader.
    int m_stale = 0;
};

TEST_F(LazyWalkTest, TheFirstRunWizardAnswersAReaderFromStepToStep)
{
    const TestShop shop = server().createShop(u"Lesender Laden"_s, u"lesender-laden@lazy-walk.example"_s,
                                              u"geheim-123"_s);
    startApplication();
    signInWithForm(shop.ownerEmail, shop.ownerPassword);
    OnboardingPage *wizard = waitForPage<OnboardingPage>(15000);
    ASSERT_NE(wizard, nullptr);
    const OnboardingStatus steps[] = {
        OnboardingStatus::generalLayout,
        OnboardingStatus::store,
        OnboardingStatus::numbers,
        OnboardingStatus::moreSettings,
        OnboardingStatus::selectDevicesToLoad,
        OnboardingStatus::selectErrorsToLoad,
        OnboardingStatus::numbers,
    };
    for (const OnboardingStatus step : steps) {
        readAcross(
            "a step of the wizard", [&] { wizard->bloc()->add(onboarding::MoveToScreen{step}); },
            [&] {
                const OnboardingState &state = wizard->bloc()->state();
                return state.status == step && !state.loading && wizard->forwardButton() &&
                    wizard->forwardButton()->isVisible();
            });
    }
    EXPECT_GT(m_stale, 0);
}

class DemoShopLazyWalkTest : public LazyWalkTest
{
protected:
    void SetUp() override
    {
        LazyWalkTest::SetUp();
        server::ensureDemoShop(server().backend(), server().dataFolder());
        await(seedDemoShopOf(server().clientSettings(), server().dataFolder()));
    }

    HomePageContext context() { return {storeBloc(), gate().myUserBloc(), gate().homeBloc(), scope()}; }

    template <class Page>
    std::function<bool()> onTop(Page *&found)
    {
        return [&found, this] {
            found = qobject_cast<Page *>(view().pages()->top());
            return found != nullptr && found->isVisible();
        };
    }
};

TEST_F(DemoShopLazyWalkTest, TheJobAndInvoiceEditorsAnswerAReaderAsTheyOpenNarrowAndClose)
{
    startApplication(1200);
    const server::DemoLogin login = server::readDemoLogin(server().dataFolder());
    signInWithForm(login.email, login.password);
    auto *home = waitForPage<HomeScreen>();
    ASSERT_NE(home, nullptr);
    JobsScreen *jobs = nullptr;
    readAcross(
        "the job list opening", [&] { gate().homeBloc()->add(home::HomeChangeMenu{.status = HomeStatus::jobs}); },
        [&] {
            jobs = home->findChild<JobsScreen *>();
            return jobs && jobs->isVisible() && jobs->table()->page().totalDocumentCount > 0 &&
                !jobs->table()->page().loading;
        });
    ASSERT_NE(jobs, nullptr);

    QCoro::Task<> newJob;
    AddJobScreen *intake = nullptr;
    readAcross(
        "a new job's editor opening", [&] { newJob = jobRoute(context())(jobs, {}); }, onTop(intake));
    ASSERT_NE(intake, nullptr);
    CustomTextField *device = intake->field(u"device"_s);
    ASSERT_NE(device, nullptr);
    view().activateWindow();
    readAcross(
        "the device suggestions opening", [&] { device->input()->setFocus(); },
        [&] { return device->suggestionsShown() && device->cachedResult().has_value(); });
    const int offered = device->rowCount();
    readAcross(
        "the device suggestions narrowing", [&] { QTest::keyClicks(device->input(), u"iPhone 1"_s); },
        [&] { return device->cachedResult().has_value() && device->rowCount() < offered; });
    readAcross(
        "a new job's editor closing", [&] { view().pages()->pop(); }, [&] { return newJob.isReady(); });

    const std::optional<Job> stored = await(AppwriteJobRepository(scope()).getJobByReturnCard(u"RK-0001"_s));
    ASSERT_TRUE(stored.has_value());
    QCoro::Task<> openJob;
    AddJobScreen *editor = nullptr;
    readAcross(
        "a stored job's editor opening", [&] { openJob = jobRoute(context())(jobs, {.jobId = stored->id}); },
        [&] { return onTop(editor)() && editor->tileButton(add_job_form::SecondaryTile::invoice); });
    // The invoice for the job, opened over its editor by the invoice route the editor's tile takes.
    QCoro::Task<> openInvoice;
    AddInvoiceScreen *invoice = nullptr;
    readAcross(
        "the invoice editor opening",
        [&] { openInvoice = invoiceRoute(context())(editor, {.jobs = {*stored}, .customer = std::nullopt}); },
        [&] { return onTop(invoice)() && invoice->bloc()->isIdle(); });
    readAcross(
        "the invoice editor closing", [&] { view().pages()->pop(); }, [&] { return openInvoice.isReady(); });
    readAcross(
        "the job's editor closing", [&] { view().pages()->pop(); }, [&] { return openJob.isReady(); });
    EXPECT_GT(m_stale, 0);
}

} // namespace
