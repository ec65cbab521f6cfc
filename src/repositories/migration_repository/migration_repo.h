#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace corvalind {

// The server's data migration of the signed-in shop, one category at a time, and the store's mark that its
// data has the present layout.
class MigrationRepository
{
public:
    virtual ~MigrationRepository() = default;

    // Starts the migration of a category (a German word such as "Aufträgen") and gives its run's id.
    virtual QCoro::Task<QString> startMigration(QString category) = 0;
    // Waits until the run has ended, whether it completed or failed.
    virtual QCoro::Task<void> awaitRun(QString executionId) = 0;
    // The run's error report, "" when the category was migrated; none when the check answered nothing.
    virtual QCoro::Task<std::optional<QString>> runErrors(QString executionId) = 0;
    // Marks the shop's data as migrated ("2Ready").
    virtual QCoro::Task<void> markMigrated() = 0;
};

} // namespace corvalind
