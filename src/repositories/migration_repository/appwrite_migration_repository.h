/*
 * Carries out the migration steps with the client and ids of one store scope. The object holds
 * just that scope and the pause used by awaitRun, so a shorter pause can be passed in where five
 * seconds are too long.
 */
#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/migration_repository/migration_repo.h"

#include <chrono>

namespace corvalind {

class AppwriteMigrationRepository : public MigrationRepository
{
public:
    // The pause between two reads of a run.
    explicit AppwriteMigrationRepository(ScopePtr scope,
                                         std::chrono::milliseconds pollInterval = std::chrono::seconds(5));

    QCoro::Task<QString> startMigration(QString category) override;
    QCoro::Task<void> awaitRun(QString executionId) override;
    QCoro::Task<std::optional<QString>> runErrors(QString executionId) override;
    QCoro::Task<void> markMigrated() override;

private:
    ScopePtr m_scope;
    std::chrono::milliseconds m_pollInterval;
};

} // namespace corvalind
