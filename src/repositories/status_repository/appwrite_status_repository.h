#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/status_repository/entities/status_entity.h"

namespace corvalind {

struct StatusRecords
{
    using Model = Status;
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kStatuses;
    static QStringList order() { return {appwrite::Query::orderAsc(QStringLiteral("index"))}; }
    static Status fromJson(const Json &json) { return StatusEntity::fromJson(json); }
    static Json toJson(const Status &status, const QString &storeId) { return StatusEntity::toJson(status, storeId); }
};

using StatusStream = RecordStream<Status>;

class AppwriteStatusRepository : public RecordRepository<StatusRecords>
{
public:
    using RecordRepository::RecordRepository;

    StatusStream *status() { return openStream(); }

    QCoro::Task<Status> getStatusById(QString id) { return getRecord(std::move(id)); }
    // The lowest and the highest index: a job's first and last status.
    QCoro::Task<Status> getFirstStatus();
    QCoro::Task<Status> getLastStatus();
    // The first status that asks the customer about a cost estimate.
    QCoro::Task<Status> getKVAStauts();
    QCoro::Task<QList<Status>> listAllStatus() { return wholeCollection(); }
    // `excludedIndexes`: the statuses the signed-in worker may not set.
    QCoro::Task<Page> queryStatus(QString text, QList<qint64> excludedIndexes = {}, PageStart start = {});
    QCoro::Task<CsvRows> generateCsvRows();

    QCoro::Task<Status> createStatus(Status status) { return createRecord(std::move(status)); }
    QCoro::Task<Status> updateStatus(Status status) { return updateRecord(std::move(status)); }
    QCoro::Task<void> deleteStatus(Status status) { return deleteRecord(status.id); }
};

// The condition that leaves the given indexes out, or nothing for none.
QStringList excludedIndexConditions(const QList<qint64> &indexes);

} // namespace corvalind
