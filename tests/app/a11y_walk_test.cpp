// The main pages as a screen reader meets them in the demo shop: every control the keyboard reaches is announced
// by a name, read from the accessibility tree Qt hands to the platform's bridge.
#include "shell_fixture.h"

#include "app/corvalind.h"
#include "app/demo_seed/demo_seed.h"
#include "app/routes/editor_routes.h"
#include "components/custom_text_field.h"
#include "features/authentication/screens/sign_in_screen.h"
#include "features/customers/screens/add_customer_screen.h"
#include "features/home/screens/home_screen.h"
#include "features/invoices/screens/editor/add_invoice_screen.h"
#include "features/job_editor/screens/add_job/add_job_screen.h"
#include "features/jobs/screens/jobs_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "server/demo/demo_login.h"
#include "server/demo/demo_shop.h"
#include "support/accessible_walk.h"
#include "widgets/page_stack.h"

#include <QAbstractButton>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Walks the window page by page in one running application. Each page is opened, waited for until
// its content is there, and only then checked, since a walk that comes too early would miss
// controls still to be added.
class AccessibleWalkTest : public ShellTest
{
protected:
    // The demo shop and its records are in place before the test starts the application; the login
    // and the job it looks up later come from this data folder.
    void SetUp() override
    {
        ShellTest::SetUp();
        server::ensureDemoShop(server().backend(), server().dataFolder());
        await(seedDemoShopOf(server().clientSettings(), server().dataFolder()));
    }

    HomePageContext context() { return {storeBloc(), gate().myUserBloc(), gate().homeBloc(), scope()}; }

    // The window as a screen reader walks it; the controls it would announce without a name fail the test.
    void expectEveryControlNamed(const char *page)
    {
        // Let the page settle: a state arriving late may still add controls.
        waitUntil([] { return false; }, 300);
        // The walk starts at the whole window, so controls around the current page are checked
        // along with it.
        const QStringList missing = unnamedFocusables(&view());
        EXPECT_TRUE(missing.isEmpty()) << page << ": controls without a name:\n" << missing.join(u'\n').toStdString();
        // An empty walk would also report no missing names, so finding at least one control keeps
        // the check above from passing on nothing.
        EXPECT_FALSE(focusableNames(&view()).isEmpty()) << page << ": the walk found no control at all";
    }

    // Waits for a page of the given type on top of the stack and returns nullptr if none came in
    // time. It looks at the type alone: it neither waits for the page to be visible or loaded, nor
    // tells a new page from an older one of the same type.
    template <class Page>
    Page *waitForTop()
    {
        Page *found = nullptr;
        waitUntil([&] {
            found = qobject_cast<Page *>(view().pages()->top());
            return found != nullptr;
        });
        return found;
    }
};

TEST_F(AccessibleWalkTest, TheDaysPagesNameEveryControlTheKeyboardReaches)
{
    startApplication(1200);
    ASSERT_NE(waitForPage<WelcomeScreen>(), nullptr);
    expectEveryControlNamed("sign-in");

    const server::DemoLogin login = server::readDemoLogin(server().dataFolder());
    signInWithForm(login.email, login.password);
    auto *home = waitForPage<HomeScreen>();
    ASSERT_NE(home, nullptr);
    expectEveryControlNamed("home");

    gate().homeBloc()->add(home::HomeChangeMenu{.status = HomeStatus::jobs});
    JobsScreen *jobs = nullptr;
    // The wait ends only with jobs counted and no load running, so the walk reads a filled table.
    // It also leaves the found screen in jobs, which the editor routes below are opened from.
    ASSERT_TRUE(waitUntil([&] {
        jobs = home->findChild<JobsScreen *>();
        return jobs && jobs->isVisible() && jobs->table()->page().totalDocumentCount > 0 &&
            !jobs->table()->page().loading;
    }));
    expectEveryControlNamed("job list");

    // The full intake form of a new job.
    auto newJob = jobRoute(context())(jobs, {});
    auto *intake = waitForTop<AddJobScreen>();
    ASSERT_NE(intake, nullptr);
    // The editor being on top does not yet mean its form is shown; the visible status field is the
    // sign for that.
    ASSERT_TRUE(waitUntil([&] { return intake->field(u"status"_s)->isVisible(); }));
    expectEveryControlNamed("new job");
    view().pages()->pop();
    // The route's task finishes once its page is closed. Waiting for it here ends one editor
    // before the next is opened.
    ASSERT_TRUE(waitUntil([&] { return newJob.isReady(); }));

    auto newCustomer = customerRoute(context())(jobs, {});
    ASSERT_NE(waitForTop<AddCustomerScreen>(), nullptr);
    expectEveryControlNamed("customer editor");
    view().pages()->pop();
    ASSERT_TRUE(waitUntil([&] { return newCustomer.isReady(); }));

    // A stored job, and the invoice made from it.
    const std::optional<Job> stored = await(AppwriteJobRepository(scope()).getJobByReturnCard(u"RK-0001"_s));
    ASSERT_TRUE(stored.has_value());
    auto openJob = jobRoute(context())(jobs, {.jobId = stored->id});
    auto *editor = waitForTop<AddJobScreen>();
    ASSERT_NE(editor, nullptr);
    QAbstractButton *invoiceTile = nullptr;
    // The tile is looked up anew on each poll, as it may not exist yet when the editor comes up.
    ASSERT_TRUE(waitUntil([&] {
        invoiceTile = editor->tileButton(add_job_form::SecondaryTile::invoice);
        return invoiceTile && invoiceTile->isVisible();
    }));
    expectEveryControlNamed("stored job");
    // The invoice is opened by the tile itself rather than by calling its route, so the test holds
    // no task for it.
    invoiceTile->click();
    auto *invoice = waitForTop<AddInvoiceScreen>();
    ASSERT_NE(invoice, nullptr);
    ASSERT_TRUE(waitUntil([&] { return invoice->bloc()->isIdle(); }));
    expectEveryControlNamed("invoice from the job");
    // Two pages are stacked here: the first pop takes the invoice, the second the job's editor
    // below it, which lets openJob finish.
    view().pages()->pop();
    view().pages()->pop();
    ASSERT_TRUE(waitUntil([&] { return openJob.isReady(); }));
}

} // namespace
