#pragma once

#include "repositories/branch_repository/models/branch.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/worker_repository/models/worker.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace corvalind {

// The shop's staff: accounts through the user-management function, profile pictures in their bucket with
// the store's index, and the statuses each worker may not set.
class WorkerRepository
{
public:
    virtual ~WorkerRepository() = default;

    // (number of workers, workers with pictures and blocked statuses); a function answer with "error" fails
    // with its text (UserMessage).
    virtual QCoro::Task<std::pair<qint64, QList<Worker>>> listWorkers(Store store) = 0;
    // Failures, also the function's "error" text, reach the caller (as UserMessage for the latter).
    virtual QCoro::Task<Worker> createWorker(Worker worker, QString password, Store store, std::optional<Branch> branch,
                                             std::optional<QByteArray> picture) = 0;
    // An empty password keeps the old one.
    virtual QCoro::Task<Worker> updateWorker(Worker worker, Store store, std::optional<Branch> branch,
                                             bool pictureRemoved, QString password,
                                             std::optional<QByteArray> picture) = 0;
    virtual QCoro::Task<void> deleteWorker(Worker worker) = 0;
};

} // namespace corvalind
