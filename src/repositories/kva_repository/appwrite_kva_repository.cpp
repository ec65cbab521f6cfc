/*
 * Stores cost estimates and books what each write means for the projected sales. A write first
 * goes to the estimate's document and only then to the statistics, so a write that throws books
 * nothing. What is booked is a difference, which is why the earlier estimate or price is read
 * before it is overwritten or superseded.
 */
#include "repositories/kva_repository/appwrite_kva_repository.h"

#include "repositories/statistics_repository/appwrite_statistics_repository.h"

#include <stdexcept>

namespace corvalind {

using appwrite::Query;

namespace {

bool isDeclined(StatusType type)
{
    return type == StatusType::kvaDeclinedReturn || type == StatusType::kvaDeclinedTrash;
}

} // namespace

QCoro::Task<std::optional<Kva>> AppwriteKvaRepository::getMostRecentKva(QString jobId)
{
    // One row is enough because KvaRecords::order() sorts by falling version.
    const Page page = co_await listJobKvas(std::move(jobId), 1);
    if (page.second.isEmpty())
        co_return std::nullopt;
    co_return page.second.first();
}

QCoro::Task<AppwriteKvaRepository::Page> AppwriteKvaRepository::listJobKvas(QString jobId, int count)
{
    const QStringList conditions = {Query::equal(QStringLiteral("jobId"), jobId)};
    co_return co_await pageOf(0, conditions, QStringList(), count);
}

QCoro::Task<Kva> AppwriteKvaRepository::createKva(Kva kva)
{
    // A new version takes the place of the job's estimate before it in the projected sales.
    const std::optional<Kva> previous = co_await getMostRecentKva(kva.jobId);
    // The previous estimate must be read before this call; afterwards the job's newest one would
    // be the new estimate itself.
    const Kva stored = co_await createRecord(std::move(kva));
    co_await changeProjectedSales(projectedSalesChangeOnCreate(stored, previous));
    co_return stored;
}

QCoro::Task<void> AppwriteKvaRepository::changeProjectedSales(double amount)
{
    AppwriteStatisticsRepository statistics(scope());
    // The statistics take a positive amount and a direction: -30 becomes a decrement by 30. Zero
    // goes through the increment.
    if (amount < 0)
        co_await statistics.decrementDoubleStatisticsValue(StatisticsCategory::projectedSales, -amount);
    else
        co_await statistics.incrementDoubleStatisticsValue(StatisticsCategory::projectedSales, amount);
}

QCoro::Task<Kva> AppwriteKvaRepository::replace(Kva kva)
{
    // Without an id there is no document to write to, and reading the empty optional below would
    // be undefined.
    if (!kva.id)
        throw std::invalid_argument("Der Kostenvoranschlag ist noch nicht gespeichert.");
    appwrite::Databases databases(client());
    const Json document = co_await databases.updateDocument(databaseId(), collection(), *kva.id,
                                                            KvaEntity::toJson(kva));
    co_return KvaEntity::fromJson(document);
}

QCoro::Task<Kva> AppwriteKvaRepository::updateKva(Kva kva, QString id)
{
    if (!kva.id)
        throw std::invalid_argument("Der Kostenvoranschlag ist noch nicht gespeichert.");
    // The old price is read through `id`, but replace() writes to kva.id, so both must name the
    // same estimate. The read has to come first, or the old price would be gone.
    const Kva before = co_await getRecord(id);
    const Kva stored = co_await replace(std::move(kva));
    // A change from 100 to 80 books -20; an unchanged price spares the statistics call.
    if (stored.kvaPrice != before.kvaPrice)
        co_await changeProjectedSales(stored.kvaPrice - before.kvaPrice);
    co_return stored;
}

QCoro::Task<Kva> AppwriteKvaRepository::changeKvaStatus(Kva kva, Status status)
{
    const double price = kva.kvaPrice;
    // Only the two status fields change, so the document is written back with the price that may
    // be booked out below.
    const Kva changed = kva.copyWith({.status = status.name, .statusType = status.type});
    const Kva stored = co_await replace(changed);
    if (isDeclined(status.type))
        co_await changeProjectedSales(-price);
    co_return stored;
}

QCoro::Task<QList<Kva>> AppwriteKvaRepository::listAllPotentialKvas()
{
    // These are the same two types that countsAsPotentialSale accepts; a change to one belongs in
    // the other too.
    const QString potential = Query::or_({Query::equal(QStringLiteral("statusType"), int(StatusType::kvaAsked)),
                                          Query::equal(QStringLiteral("statusType"), int(StatusType::kvaAccepted))});
    const QStringList conditions(potential);
    const QList<Kva> all = co_await everyRecord(conditions);
    // Declined versions were already filtered out by the query, so a job with version 2 asked and
    // version 3 declined yields version 2.
    co_return newestKvaPerJob(all);
}

} // namespace corvalind
