// The catalogue pages as the application wires them: the settings page leads to each, and each list's import
// opens the wizard for its family on the page stack.
#include "app/pages/home_page_factory.h"
#include "app/routes/csv_import_route.h"
#include "components/custom_app_bar.h"
#include "features/conditions/screens/conditions_screen.h"
#include "features/csv_import/screens/csv_import_screen.h"
#include "features/devices/screens/devices_screen.h"
#include "features/errors/screens/errors_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/statuses/screens/status_screen.h"
#include "support/catalogue_fixture.h"
#include "widgets/page_stack.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

using testing::CatalogueTest;
using testing::waitUntil;

// Gives the tests one HomeBloc to watch. GoogleTest builds a new fixture object per test, so a
// status set by one test is not seen by the next.
class CataloguePagesTest : public CatalogueTest
{
protected:
    // Built anew on each call but over the same m_home, so a click on a page made from one context
    // shows up in the bloc the test reads.
    HomePageContext context() const { return {nullptr, nullptr, m_home, scope()}; }

    std::shared_ptr<HomeBloc> m_home = std::make_shared<HomeBloc>(JobCodeLookup{});
};

TEST_F(CataloguePagesTest, TheSettingsTilesLeadToTheCataloguePages)
{
    std::unique_ptr<QWidget> settings(createHomePage(HomeStatus::settings, context(), nullptr));
    const std::vector<std::pair<QString, HomeStatus>> tiles = {{u"Gerätedatenbank"_s, HomeStatus::devices},
                                                               {u"Fehlerdatenbank"_s, HomeStatus::errors},
                                                               {u"Zustandsdatenbank"_s, HomeStatus::conditions},
                                                               {u"Statusverwaltung"_s, HomeStatus::status}};
    // The clicks change the status in m_home and leave the settings widget standing, so the same
    // page serves for the next tile.
    for (const auto &[label, status] : tiles) {
        QWidget *tile = nullptr;
        // Tiles are found by their accessible name, the German label. With several matches the
        // last one wins, and with none tile stays null.
        for (QWidget *widget : settings->findChildren<QWidget *>())
            if (widget->accessibleName() == label)
                tile = widget;
        ASSERT_NE(tile, nullptr) << label.toStdString();
        QTest::mouseClick(tile, Qt::LeftButton);
        // The init capture makes an ordinary variable of the structured binding, which some
        // compilers refuse to capture directly.
        EXPECT_TRUE(waitUntil([&, status = status] { return m_home->state().status == status; }))
            << label.toStdString();
    }
    // And each of these is its page, no placeholder.
    std::unique_ptr<QWidget> devices(createHomePage(HomeStatus::devices, context(), nullptr));
    EXPECT_NE(qobject_cast<DevicesScreen *>(devices.get()), nullptr);
    std::unique_ptr<QWidget> conditions(createHomePage(HomeStatus::conditions, context(), nullptr));
    EXPECT_NE(qobject_cast<ConditionsScreen *>(conditions.get()), nullptr);
    std::unique_ptr<QWidget> statuses(createHomePage(HomeStatus::status, context(), nullptr));
    EXPECT_NE(qobject_cast<StatusScreen *>(statuses.get()), nullptr);
}

// Runs the route on a bare root widget instead of a list page, so the wizard's family and title
// come from the request alone.
TEST_F(CataloguePagesTest, TheImportRouteOpensTheWizardForItsFamily)
{
    PageStack stack;
    auto *root = new QWidget;
    stack.setRoot(root);
    stack.resize(1000, 800);
    stack.show();
    const auto route = csvImportRoute(
        context(),
        csvImportRequest("errors", backend_ids::collection::kFaults, "Fehler", "Fehler", Error::csvFields()));
    // The task is held and not awaited. The test goes by the stack instead, where depth 2 means
    // the root plus the wizard.
    QCoro::Task<> running = route(root);
    ASSERT_TRUE(waitUntil([&] { return stack.depth() == 2; }));
    auto *wizard = qobject_cast<CsvImportScreen *>(stack.top());
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->findChild<CustomAppBar *>()->title(), u"Fehler importieren"_s);
}

} // namespace
} // namespace corvalind
