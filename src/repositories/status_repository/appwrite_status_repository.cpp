/*
 * Supplies the status queries that go beyond the generic record repository: the first, last and
 * cost-estimate status, the filtered search and the CSV export. The single-status lookups differ
 * only in sort direction and filter and share firstOf, which gets the message for a shop without
 * such a status. The search combines the excluded indexes with the terms made from the text.
 */
#include "repositories/status_repository/appwrite_status_repository.h"

namespace corvalind {

using appwrite::Query;

QStringList excludedIndexConditions(const QList<qint64> &indexes)
{
    QStringList conditions;
    for (const qint64 index : indexes)
        conditions << Query::notEqual(QStringLiteral("index"), index);
    // Appwrite's "and" needs at least two conditions, so a single one goes out bare: {3} gives one
    // notEqual, {3, 7} one combined condition, and an empty list none.
    if (conditions.size() >= 2)
        return {Query::and_(conditions)};
    return conditions;
}

QCoro::Task<Status> AppwriteStatusRepository::getFirstStatus()
{
    const QStringList queries = {Query::limit(1), Query::orderAsc(QStringLiteral("index"))};
    co_return co_await firstOf(queries, QStringLiteral("Es ist kein Status angelegt."));
}

QCoro::Task<Status> AppwriteStatusRepository::getLastStatus()
{
    const QStringList queries = {Query::limit(1), Query::orderDesc(QStringLiteral("index"))};
    co_return co_await firstOf(queries, QStringLiteral("Es ist kein Status angelegt."));
}

QCoro::Task<Status> AppwriteStatusRepository::getKVAStauts()
{
    // Several statuses may have this type; sorting by index makes the lowest one win.
    const QStringList queries = {Query::limit(1), Query::orderAsc(QStringLiteral("index")),
                                 Query::equal(QStringLiteral("type"), int(StatusType::kvaAsked))};
    co_return co_await firstOf(queries, QStringLiteral("Es ist kein Status vom Typ \"KVA angefordert\" angelegt."));
}

QCoro::Task<AppwriteStatusRepository::Page> AppwriteStatusRepository::queryStatus(QString text,
                                                                                  QList<qint64> excludedIndexes,
                                                                                  PageStart start)
{
    co_return co_await pageOf(std::move(start), excludedIndexConditions(excludedIndexes), catalogueSearchTerms(text));
}

QCoro::Task<CsvRows> AppwriteStatusRepository::generateCsvRows()
{
    co_return Status::toCsvRows(co_await listAllStatus());
}

} // namespace corvalind
