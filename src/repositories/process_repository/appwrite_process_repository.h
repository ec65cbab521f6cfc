/*
 * Gives access to the shop's processes by binding the general record repository to the process
 * collection. ProcessRecords tells the base class which model, collection, order and conversions
 * to use, and the repository's short methods forward to the base. Creating and updating go through
 * extra code that looks after the main mark.
 */
#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/process_repository/entities/process_entity.h"

namespace corvalind {

// The compile-time description that RecordRepository takes as its template argument; its member
// names are what the base class looks up.
struct ProcessRecords
{
    using Model = Process;
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kProcesses;
    static QStringList order() { return {appwrite::Query::orderAsc(QStringLiteral("index"))}; }
    static Process fromJson(const Json &json) { return ProcessEntity::fromJson(json); }
    // The store id comes in separately because a Process does not hold one.
    static Json toJson(const Process &process, const QString &storeId)
    {
        return ProcessEntity::toJson(process, storeId);
    }
};

using ProcessStream = RecordStream<Process>;

class AppwriteProcessRepository : public RecordRepository<ProcessRecords>
{
public:
    using RecordRepository::RecordRepository;

    ProcessStream *process() { return openStream(); }

    QCoro::Task<Process> getProcessById(QString id) { return getRecord(std::move(id)); }
    // The main process; without a readable one, the process with the lowest index.
    QCoro::Task<Process> getMainProcess();
    // The processes marked as main; saving through this class aims at one at most, but the result
    // is a list so that surplus marks can be cleared.
    QCoro::Task<QList<Process>> getMainProcesses();
    QCoro::Task<Page> listProcesses(PageStart start) { return pageOf(std::move(start)); }
    QCoro::Task<Page> queryProcesses(QString text, PageStart start = {})
    {
        return pageOf(std::move(start), {}, catalogueSearchTerms(text));
    }
    QCoro::Task<QList<Process>> listAllProcesses() { return wholeCollection(); }
    QCoro::Task<CsvRows> generateCsvRows();

    // Saving a main process takes the mark from every other process first.
    QCoro::Task<Process> createProcess(Process process);
    QCoro::Task<Process> updateProcess(Process process);
    QCoro::Task<void> deleteProcess(Process process) { return deleteRecord(process.id); }

private:
    // Clears the mark on the main processes found, except the one whose id is `keptId`.
    QCoro::Task<void> unmarkMainProcesses(QString keptId);
};

} // namespace corvalind
