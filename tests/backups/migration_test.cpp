// The data migration dialog against the local server: a run to its end, a refused run and its retry.

#include "components/container_icon_button.h"
#include "core/utils/app_paths.h"
#include "features/migration/dialogs/migration_dialog.h"
#include "repositories/common/store_scope.h"
#include "repositories/migration_repository/appwrite_migration_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "support/await_task.h"
#include "support/test_server.h"
#include "support/wait_until.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class MigrationTest : public ::testing::Test
{
protected:
    std::shared_ptr<MigrationBloc> migrationOf(std::shared_ptr<StoreScope> scope)
    {
        return std::make_shared<MigrationBloc>(std::make_shared<AppwriteMigrationRepository>(scope, 20ms),
                                               std::make_shared<AppwriteStatisticsRepository>(scope));
    }

    // A shop from before the data layout changed, whose data awaits the migration.
    TestShop olderShop(const QString &name, const QString &email)
    {
        const TestShop shop = m_server.createShop(name, email, u"geheim-123"_s);
        m_server.markAsOlderShop(shop);
        return shop;
    }

    bool migrated(const std::shared_ptr<StoreScope> &scope)
    {
        AppwriteStoreRepository stores(scope);
        return await(stores.getStoreById(scope->storeId())).dataMigrated;
    }

    ScopedAppPaths m_paths;
    TestServer m_server;
};

TEST_F(MigrationTest, TheDialogRunsThroughEveryCategoryToDone)
{
    const auto scope = m_server.ownerScope(olderShop(u"Alte Werkstatt"_s, u"alt@migration.example"_s));
    ASSERT_FALSE(migrated(scope));
    auto bloc = migrationOf(scope);
    QStringList shown;
    auto subscription = bloc->subscribe(nullptr, [&](const MigrationState &, const MigrationState &next) {
        if (next.isRunning && !next.statusText.isEmpty() && (shown.isEmpty() || shown.last() != next.statusText))
            shown << next.statusText;
    });
    MigrationDialog dialog(bloc);
    dialog.resize(700, 800);
    dialog.show();
    EXPECT_TRUE(dialog.startButton()->isActive());
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().isDone || bloc->state().hasError; }, 60000));
    ASSERT_TRUE(bloc->state().isDone) << bloc->state().statusText.toStdString();

    QStringList expected;
    for (const QString &category : migration_texts::kCategories)
        expected << u"Migrieren von "_s + category + u"..."_s;
    expected << u"Berechnung von Statistiken..."_s;
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(dialog.doneRow()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.runningRow()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.startButton()->isActive());
    EXPECT_TRUE(migrated(scope));
    // "Starten" does nothing more in this dialog.
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(shown, expected) << "a finished run was started again";
    EXPECT_TRUE(bloc->state().isDone);
}

// The function works only on the caller's own shop: a scope naming another shop's database is refused, the run
// stops at its first category and marks nothing; "Starten" then begins again with the first category.
TEST_F(MigrationTest, ARefusedCategoryStopsTheRunAndMarksNothing)
{
    const TestShop own = olderShop(u"Eigene"_s, u"eigen@migration.example"_s);
    const TestShop other = olderShop(u"Fremde"_s, u"fremd@migration.example"_s);
    const auto ownScope = m_server.ownerScope(own);
    TestShop confused = own;
    confused.databaseId = other.databaseId;
    const auto confusedScope = m_server.ownerScope(confused);

    auto bloc = migrationOf(confusedScope);
    MigrationDialog dialog(bloc);
    dialog.show();
    int starts = 0;
    auto subscription = bloc->subscribe(nullptr, [&](const MigrationState &previous, const MigrationState &next) {
        if (!previous.isRunning && next.isRunning)
            ++starts;
        if (next.isRunning && !next.statusText.isEmpty()) {
            EXPECT_EQ(next.statusText, u"Migrieren von Aufträgen..."_s);
        }
    });
    for (int run = 1; run <= 2; ++run) {
        QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return starts == run && bloc->state().hasError; }, 30000));
        EXPECT_EQ(bloc->state().statusText,
                  u"Migrieren von Aufträgen fehlgeschlagen:\nKein Zugriff auf diese Datenbank."_s);
        EXPECT_EQ(dialog.failureText()->text(), bloc->state().statusText);
        EXPECT_TRUE(dialog.startButton()->isActive());
    }
    EXPECT_FALSE(migrated(ownScope));
}

// The server's own migration, whose error check answers something the application cannot read: what the server
// says of an ended run is the only word that it succeeded.
class UnreadableErrorCheck : public AppwriteMigrationRepository
{
public:
    using AppwriteMigrationRepository::AppwriteMigrationRepository;
    QCoro::Task<std::optional<QString>> runErrors(QString) override { co_return std::nullopt; }
};

// A category whose error check cannot be read is not taken as migrated: the run stops there, says so, and marks
// nothing.
TEST_F(MigrationTest, AnUnreadableErrorCheckStopsTheRunAndMarksNothing)
{
    const auto scope = m_server.ownerScope(olderShop(u"Unlesbar"_s, u"unlesbar@migration.example"_s));
    auto bloc = std::make_shared<MigrationBloc>(std::make_shared<UnreadableErrorCheck>(scope, 20ms),
                                                std::make_shared<AppwriteStatisticsRepository>(scope));
    MigrationDialog dialog(bloc);
    dialog.show();
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().isDone || bloc->state().hasError; }, 60000));
    EXPECT_TRUE(bloc->state().hasError) << "an unread check counted as migrated";
    EXPECT_EQ(bloc->state().statusText,
              u"Migrieren von Aufträgen fehlgeschlagen:\n"_s + migration_texts::kUnknownFailure);
    EXPECT_FALSE(migrated(scope));
}

// A dialog closed during a run takes the run with it: the categories after the one under way are not run and the
// shop is not marked as migrated.
TEST_F(MigrationTest, ClosingTheDialogStopsTheRun)
{
    const auto scope = m_server.ownerScope(olderShop(u"Abbruch"_s, u"abbruch@migration.example"_s));
    auto bloc = migrationOf(scope);
    {
        MigrationDialog dialog(bloc);
        dialog.show();
        QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return bloc->state().statusText == u"Migrieren von Fußzeilen..."_s; }, 20000));
    }
    EXPECT_TRUE(bloc->isClosed());
    waitUntil([] { return false; }, 1500);
    EXPECT_FALSE(migrated(scope));
}

} // namespace
