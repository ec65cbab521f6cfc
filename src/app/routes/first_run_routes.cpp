#include "app/routes/first_run_routes.h"

#include "features/migration/dialogs/migration_dialog.h"
#include "repositories/migration_repository/appwrite_migration_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"

namespace corvalind {

namespace {

QCoro::Task<> openMigration(QWidget *context, MigrationDialogInputs inputs)
{
    co_await showMigrationDialog(context, std::move(inputs));
}

} // namespace

std::function<QCoro::Task<>(QWidget *)> migrationHook(ScopePtr scope)
{
    return [scope](QWidget *context) {
        return openMigration(context,
                             {std::make_shared<AppwriteMigrationRepository>(scope),
                              std::make_shared<AppwriteStatisticsRepository>(scope)});
    };
}

} // namespace corvalind
