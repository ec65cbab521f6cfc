#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/worker_repository/worker_repo.h"

namespace corvalind::appwrite {
class Client;
}

namespace corvalind {

class AppwriteWorkerRepository : public WorkerRepository
{
public:
    explicit AppwriteWorkerRepository(ScopePtr scope);

    QCoro::Task<std::pair<qint64, QList<Worker>>> listWorkers(Store store) override;
    QCoro::Task<Worker> createWorker(Worker worker, QString password, Store store, std::optional<Branch> branch,
                                     std::optional<QByteArray> picture) override;
    QCoro::Task<Worker> updateWorker(Worker worker, Store store, std::optional<Branch> branch, bool pictureRemoved,
                                     QString password, std::optional<QByteArray> picture) override;
    QCoro::Task<void> deleteWorker(Worker worker) override;

private:
    // Runs the user-management function; an answer with "error" fails with its text.
    QCoro::Task<Json> run(Json body);
    // The worker with its profile picture, from the cache or downloaded into it.
    QCoro::Task<Worker> withPicture(Worker worker, Store store);
    QCoro::Task<void> saveBlockedStatuses(Worker worker);
    // Deletes the stored picture and stores the new one, if any, with the store's index entry.
    QCoro::Task<Worker> replacePicture(Worker worker, Store store, std::optional<QByteArray> picture);
    // Deletes a picture file nothing names any more; one already gone counts as deleted, another failure is
    // only logged.
    QCoro::Task<void> dropPicture(QString fileId);
    QCoro::Task<QString> storePicture(QString workerId, QByteArray bytes);

    ScopePtr m_scope;
};

} // namespace corvalind
