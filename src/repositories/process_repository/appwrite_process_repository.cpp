/*
 * Keeps the mark of the main process unique by clearing it from other processes before a marked
 * one is saved, and finds the main process again for readers. The record access itself comes from
 * the RecordRepository base.
 */
#include "repositories/process_repository/appwrite_process_repository.h"

#include "core/logger.h"

namespace corvalind {

using appwrite::Query;

namespace {
QString mainIsTrue() { return Query::equal(QStringLiteral("main"), true); }
} // namespace

QCoro::Task<Process> AppwriteProcessRepository::getMainProcess()
{
    // The text is carried out of the handler because C++ allows no co_await inside a catch block,
    // and the fallback query has to wait for the server.
    QString failure;
    try {
        const QStringList mainOnly = {mainIsTrue()};
        co_return co_await firstOf(mainOnly, QStringLiteral("Keine Abwicklung ist als Standard markiert."));
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    logger().error(QStringLiteral("Kein Main Abwicklung gefunden ") + failure);
    const QStringList lowestIndex = {Query::orderAsc(QStringLiteral("index")), Query::limit(1)};
    co_return co_await firstOf(lowestIndex, QStringLiteral("Es ist keine Abwicklung angelegt."));
}

QCoro::Task<QList<Process>> AppwriteProcessRepository::getMainProcesses()
{
    // Reads a single page, so at most kWholeCollectionPageSize marked processes are returned.
    const QStringList queries = {Query::limit(kWholeCollectionPageSize), mainIsTrue()};
    co_return (co_await listRecords(queries)).second;
}

QCoro::Task<void> AppwriteProcessRepository::unmarkMainProcesses(QString keptId)
{
    // The updates run one after another; a failing one ends the loop and reaches the caller, with
    // the earlier ones already stored.
    for (Process other : co_await getMainProcesses()) {
        if (other.id == keptId)
            continue;
        other.main = false;
        co_await updateRecord(std::move(other));
    }
}

QCoro::Task<Process> AppwriteProcessRepository::createProcess(Process process)
{
    // A new process has no stored record to spare. Unmarking comes first, so a failure there stops
    // the creation.
    if (process.main)
        co_await unmarkMainProcesses(QString());
    co_return co_await createRecord(std::move(process));
}

QCoro::Task<Process> AppwriteProcessRepository::updateProcess(Process process)
{
    // The process's own record is skipped, as the save below writes it anyway.
    if (process.main)
        co_await unmarkMainProcesses(process.id);
    co_return co_await updateRecord(std::move(process));
}

QCoro::Task<CsvRows> AppwriteProcessRepository::generateCsvRows()
{
    co_return Process::toCsvRows(co_await listAllProcesses());
}

} // namespace corvalind
