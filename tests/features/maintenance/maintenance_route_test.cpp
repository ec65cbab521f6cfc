// The maintenance editor's route as the application fills it: the page pushed over the caller, read by id
// or shown from the given maintenance, its state holder closed with the page.
#include "app/routes/editor_routes.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "features/home/screens/home_screen.h"
#include "features/maintenance/maintenance_fixture.h"
#include "features/maintenance/screens/add_maintenance_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "support/route_stage.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs the maintenance fixture on a stage with a page stack, so the route pushes real pages and a
// test can watch the stack grow and shrink.
class MaintenanceRouteTest : public RouteStageTest<MaintenanceTest>
{
protected:
    RouteToMaintenance route()
    {
        // User and home state stay null here. The test that starts from the home screen builds a
        // full context of its own.
        return maintenanceRoute({.store = m_store, .myUser = nullptr, .home = nullptr, .scope = scope()});
    }

    // Waits until the editor is on top of the stack and has finished loading. Another page on top
    // gives a null cast and the wait goes on. After a timeout the result is null if no editor came
    // up, but an editor stuck in loading is still returned.
    AddMaintenanceScreen *openedPage()
    {
        AddMaintenanceScreen *page = nullptr;
        waitUntil([&] {
            page = qobject_cast<AddMaintenanceScreen *>(m_stack.top());
            return page && page->bloc()->isIdle() && page->bloc()->state().status != AddMaintenanceStatus::loading &&
                page->bloc()->state().status != AddMaintenanceStatus::initial;
        });
        return page;
    }
};

TEST_F(MaintenanceRouteTest, AScannedIdOpensTheStoredMaintenanceUntilThePageCloses)
{
    const Maintenance stored = storedMaintenance(60);
    Maintenance outdated = stored;
    // The altered serial number tells the two sources apart: had the route used the maintenance
    // handed in, the field would show this text.
    outdated.imei = u"veraltet"_s;
    // The id wins over a whole maintenance handed along with it.
    auto task = route()(m_root, {.maintenance = outdated, .maintenanceId = stored.id});
    AddMaintenanceScreen *page = openedPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->appBar()->title(), u"Wartung bearbeiten"_s);
    EXPECT_EQ(page->imeiField()->text(), stored.imei);
    EXPECT_EQ(page->customerField()->text(), m_customer.toString());
    // Holding the state holder keeps it alive past the page, so the test can still ask whether it
    // was closed.
    const std::shared_ptr<AddMaintenanceBloc> bloc = page->bloc();
    EXPECT_FALSE(task.isReady()) << "the route completes when the page is closed";

    QTest::keyClick(page, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    // Just the root page is left on the stack.
    EXPECT_EQ(m_stack.depth(), 1);
    EXPECT_TRUE(bloc->isClosed());
}

TEST_F(MaintenanceRouteTest, AScannedCodeOnTheHomeScreenOpensTheMaintenance)
{
    const Maintenance stored = storedMaintenance();
    auto myUser = std::make_shared<MyUserBloc>(std::make_shared<AppwriteUserRepository>(scope()));
    // The home screen waits for the user, so the request goes out before the screen is built.
    myUser->add(my_user::GetMyUser{});
    auto home = std::make_shared<HomeBloc>(JobCodeLookup{});
    const HomePageContext context{m_store, myUser, home, scope()};
    // As the application fills the home screen's hook.
    HomeScreenHooks hooks;
    hooks.openMaintenance = [route = maintenanceRoute(context)](QWidget *page, QString id) {
        return route(page, MaintenanceRouteArguments{.maintenanceId = id});
    };
    auto *screen = new HomeScreen(context, std::move(hooks));
    m_stack.pushPage(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isWaitingForUser(); }));

    screen->codeButton()->click();
    // The code is a prefix followed by the record's id. The editor must end up with the bare id,
    // as the check on its state shows.
    QTest::keyClicks(screen->codeField()->lineEdit(), u"wt-"_s + stored.id);
    QTest::keyClick(screen->codeField()->lineEdit(), Qt::Key_Return);
    AddMaintenanceScreen *page = openedPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bloc()->state().maintenance->id, stored.id);
    EXPECT_EQ(page->appBar()->title(), u"Wartung bearbeiten"_s);
    EXPECT_FALSE(home->state().maintenanceId.has_value()) << "the id is used once";
    page->appBar()->backPressed();
    ASSERT_TRUE(waitUntil([&] { return m_stack.top() == screen; }));
    m_stack.pop();
    // Pending deleteLater calls run now and not at some later turn of the event loop, so widgets
    // released by the pop are gone before the state holders they use are closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    home->close();
    myUser->close();
}

TEST_F(MaintenanceRouteTest, TheJobEditorsPrefillOpensANewMaintenance)
{
    // With neither a maintenance nor an id, the route starts a new maintenance and takes the given
    // values as its first input. The cycle was not given and shows the default of 365 days.
    auto task = route()(m_root, {.customer = m_customer, .device = m_device, .imei = u"12345"_s});
    AddMaintenanceScreen *page = openedPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->appBar()->title(), u"Wartung anlegen"_s);
    EXPECT_EQ(page->customerField()->text(), m_customer.toString());
    EXPECT_EQ(page->deviceField()->text(), m_device.toString());
    EXPECT_EQ(page->imeiField()->text(), u"12345"_s);
    EXPECT_EQ(page->cycleField()->text(), u"365"_s);
    EXPECT_TRUE(page->actionsPanel()->isHidden());
    // Closing the page lets the route's task finish within the test.
    page->appBar()->backPressed();
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
}

TEST_F(MaintenanceRouteTest, DeletingClosesThePageAtOnce)
{
    const Maintenance stored = storedMaintenance();
    auto task = route()(m_root, {.maintenance = stored});
    AddMaintenanceScreen *page = openedPage();
    ASSERT_NE(page, nullptr);
    page->deleteMaintenance();
    QDialog *dialog = nullptr;
    // The dialog opens from the event loop, so the test polls for it and keeps the pointer from
    // the successful round.
    ASSERT_TRUE(waitUntil([&] { return (dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())); }));
    dialog->accept();
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    EXPECT_EQ(m_stack.depth(), 1);
    // The page closes without waiting for the server, so the record may outlive it for a moment
    // and its absence has to be awaited.
    ASSERT_TRUE(waitUntil([&] { return storedMaintenances().isEmpty(); }));
}

} // namespace
