#pragma once

#include "core/utils/app_paths.h"
#include "features/backups/blocs/backup_bloc.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "support/await_task.h"
#include "support/test_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvalind::testing {

// The server's runs are short here: the repository looks again after a few milliseconds.
inline AppwriteFileHandlingRepository::Polling quickPolling()
{
    using namespace std::chrono_literals;
    return {.interval = 100ms, .rounds = 600, .firstPause = 20ms};
}

inline std::shared_ptr<AppwriteFileHandlingRepository> fileHandling(
    std::shared_ptr<StoreScope> scope, qint64 partBytes = AppwriteFileHandlingRepository::kPartBytes)
{
    return std::make_shared<AppwriteFileHandlingRepository>(std::move(scope), quickPolling(), partBytes);
}

inline Store storeOf(const std::shared_ptr<StoreScope> &scope)
{
    AppwriteStoreRepository stores(scope);
    return await(stores.getStoreById(scope->storeId()));
}

// A backups state holder of one shop, driven as the page drives it.
class BackupDriver
{
public:
    // `partBytes`: the size of the backup's parts both ways.
    explicit BackupDriver(std::shared_ptr<StoreScope> scope,
                          qint64 partBytes = AppwriteFileHandlingRepository::kPartBytes)
        : m_scope(std::move(scope))
        , m_bloc(std::make_shared<BackupBloc>(fileHandling(m_scope, partBytes)))
    { }
    ~BackupDriver() { m_bloc->close(); }

    const std::shared_ptr<BackupBloc> &bloc() const { return m_bloc; }
    const BackupState &state() const { return m_bloc->state(); }

    // Makes a backup of the chosen categories (all when none are named) and gives the final state.
    BackupState create(const QStringList &only = {})
    {
        m_bloc->add(backup::SelectBackupType{BackupType::createBackup});
        if (!only.isEmpty()) {
            for (const BackupCategory &category : backupCategories())
                m_bloc->add(backup::ChangeSelection{category.name, only.contains(category.name)});
        }
        m_bloc->add(backup::CreateBackup{storeOf(m_scope)});
        return finished();
    }

    BackupState read(const QString &path)
    {
        m_bloc->add(backup::SelectBackupType{BackupType::loadBackup});
        m_bloc->add(backup::SelectedFile{path});
        EXPECT_TRUE(waitUntil([&] { return state().file == path && state().status != BackupStatus::loading; }));
        return m_bloc->stateSnapshot();
    }

    // Reads the file, leaves the categories out and presses "Backup hochladen": the state once the question what
    // the restore replaces stands, or the failure.
    BackupState ask(const QString &path, const QStringList &leaveOut = {})
    {
        const BackupState read = this->read(path);
        if (read.status == BackupStatus::error)
            return read;
        for (const QString &category : leaveOut)
            m_bloc->add(backup::ChangeSelection{category, false});
        m_bloc->add(backup::LoadBackup{});
        EXPECT_TRUE(waitUntil(
            [&] { return state().status == BackupStatus::confirmRestore || state().status == BackupStatus::error; },
            60000))
            << "the question was not asked";
        return m_bloc->stateSnapshot();
    }

    // The same, and the question answered with yes.
    BackupState restore(const QString &path, const QStringList &leaveOut = {})
    {
        const BackupState asked = ask(path, leaveOut);
        if (asked.status != BackupStatus::confirmRestore)
            return asked;
        m_bloc->add(backup::LoadBackup{.confirmed = true});
        return finished();
    }

private:
    // Until the last operation has ended in success or failure.
    BackupState finished()
    {
        EXPECT_TRUE(waitUntil(
            [&] { return state().status == BackupStatus::success || state().status == BackupStatus::error; }, 60000))
            << "the backup did not finish";
        return m_bloc->stateSnapshot();
    }

    std::shared_ptr<StoreScope> m_scope;
    std::shared_ptr<BackupBloc> m_bloc;
};

} // namespace corvalind::testing
