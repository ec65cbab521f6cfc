/*
 * Reads and changes a store's yearly figures, kept in one Appwrite document per year, and the
 * counters kept in the store's own document. locate finds a year's document by cached id, then by
 * search, and makes it when it is the current year's. A step is a function from the current
 * document to the new value; changeYear gathers such functions and hands them to
 * updateDocumentConditionally, while setStatisticsValue writes a finished value directly.
 * loadStatisticDocument settles owed recounts before it reads. The repository holds at most one
 * live stream, in m_stream.
 */
#include "repositories/statistics_repository/appwrite_statistics_repository.h"

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/exception.h"
#include "appwrite/query.h"
#include "appwrite/realtime.h"
#include "core/cache.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "repositories/common/conditional_update.h"
#include "repositories/common/failures.h"
#include "repositories/statistics_repository/figure_recounts.h"
#include "repositories/store_repository/store_ids.h"

#include <map>
#include <stdexcept>

namespace corvalind {

using appwrite::Query;

namespace {

// The status Appwrite answers with when a document of the same id already exists.
constexpr int kConflict = 409;
// A cached id this close to its expiry is searched again, so it cannot go stale in the middle of a change.
constexpr qint64 kExpiryMarginSeconds = 300;

QString collection() { return QString::fromLatin1(AppwriteStatisticsRepository::kCollectionId); }

StatisticDocument documentOf(const Json &json)
{
    return StatisticDocument::fromEntity(StatisticDocumentEntity::fromJson(json));
}

// Gives nothing when the entry is missing, has no valid expiry or runs out within the margin. At
// 12:00 an entry that expires at 12:04 is refused and one that expires at 12:06 is used.
std::optional<QString> usableCachedId(int year)
{
    const auto cached = cache().get<CacheWrap<QString>>(cache_keys::statisticsId(year));
    if (!cached || !cached->expiresAt.isValid() || cached->expiresAt < Clock::now().addSecs(kExpiryMarginSeconds))
        return std::nullopt;
    return cached->value;
}

// Runs before any request, so a figure of the wrong kind fails without a write. The integer and
// the real steps both rely on it, because steppedValue itself looks only at whether the value is a
// list.
void requireKind(StatisticsCategory category, std::initializer_list<StatisticsValueKind> kinds)
{
    for (StatisticsValueKind kind : kinds) {
        if (statisticsValueKind(category) == kind)
            return;
    }
    throw std::invalid_argument("Statistikwert \"" + statisticsCategoryKey(category).toStdString() +
                                "\" kann so nicht geändert werden");
}

// QDate counts months from 1, the lists from 0: March gives 2. The date must be valid, since QDate
// gives month 0 for an invalid one.
int monthIndexOf(const QDate &date) { return date.month() - 1; }

// Adds `step` to the month's entry of a list value, or to a plain value.
Json steppedValue(const Json &value, double step, int month, bool integer)
{
    // A short list is filled with zeros up to the month: [4, 2] with month 3 and step 1 becomes
    // [4, 2, 0, 1]. For a plain value the month plays no part.
    if (value.is_array()) {
        Json list = value;
        while (qsizetype(list.size()) <= month)
            list.push_back(0);
        if (integer)
            list[month] = list[month].get<qint64>() + qint64(step);
        else
            list[month] = list[month].get<double>() + step;
        return list;
    }
    if (integer)
        return value.get<qint64>() + qint64(step);
    return value.get<double>() + step;
}

// One more job taken into repair by the worker `key` in the month.
Json withWorkerJob(const StatisticDocument &current, const QString &key, int month)
{
    // A worker without an entry starts with twelve zeros, so a first job in March gives [0, 0, 1,
    // 0, ...]. Indexing by month relies on the lists being padded to a full year on reading. The
    // result is the JSON text and not the map, because the document stores this figure as text.
    WorkerStatistics statistics = current.workerStatistics;
    QList<qint64> months = statistics.value(key, QList<qint64>(kMonthsPerYear, 0));
    months[month] += 1;
    statistics.insert(key, months);
    return Json(workerStatisticsText(statistics).toStdString());
}

} // namespace

QString statisticsDocumentId(int year) { return QStringLiteral("statistics_%1").arg(year); }

AppwriteStatisticsRepository::AppwriteStatisticsRepository(ScopePtr scope)
    : m_scope(std::move(scope))
{ }

// The stream is created without a parent here, so it has to be closed with the repository. In a
// destructor the virtual call runs this class's own version.
AppwriteStatisticsRepository::~AppwriteStatisticsRepository() { cancelSubscription(); }

QCoro::Task<StatisticDocument> AppwriteStatisticsRepository::loadStatisticDocument(
    std::optional<StatisticsCategory> category)
{
    // The recounts come first so that the document read afterwards already holds their results.
    // One that fails stays owed and does not stop the load.
    co_await recountOwed(this, m_scope->storeId());
    co_return co_await currentDocument(category);
}

QCoro::Task<StatisticDocument> AppwriteStatisticsRepository::currentDocument(std::optional<StatisticsCategory> category)
{
    const std::optional<StatisticDocument> document = co_await locate(Clock::today().year(), category);
    co_return *document; // the current year's document is always found or made
}

QCoro::Task<std::optional<StatisticDocument>> AppwriteStatisticsRepository::locate(
    int year, std::optional<StatisticsCategory> category)
{
    appwrite::Databases databases(m_scope->client());
    const QString database = m_scope->databaseId();
    std::optional<Json> found;
    // The cached id saves the search, but this way fetches the whole document, whatever category
    // was asked for.
    if (const std::optional<QString> cachedId = usableCachedId(year)) {
        try {
            found = co_await databases.getDocument(database, collection(), *cachedId);
        } catch (const NotFoundError &) {
            // A document deleted meanwhile is searched for like an uncached one.
        }
    }
    if (!found) {
        QStringList queries;
        // Only the one figure and the id are fetched, and the other figures then read as their
        // defaults. A caller that names a category must therefore not rely on any other figure of
        // the result.
        if (category)
            queries << Query::select({statisticsCategoryKey(*category), QStringLiteral("$id")});
        queries << Query::equal(QStringLiteral("year"), qint64(year)) << Query::limit(1);
        const appwrite::DocumentList list = co_await databases.listDocuments(database, collection(), queries);
        if (!list.documents.empty())
            found = list.documents.front();
    }
    // Only the current year's document is made on demand. For another year an empty search ends in
    // nullopt, and changeYear then drops its change.
    if (!found && year == Clock::today().year()) {
        Json data = Json::object();
        data["year"] = year;
        // co_await is not allowed inside a catch block, so the conflict is only noted there and
        // the other device's document is fetched afterwards. The fixed id makes it findable
        // without a new search.
        bool taken = false;
        try {
            found = co_await databases.createDocument(database, collection(), statisticsDocumentId(year), data);
        } catch (const appwrite::AppwriteException &error) {
            // Another device made the year's document in the same moment: use that one.
            if (error.code() != kConflict)
                throw;
            taken = true;
        }
        if (taken)
            found = co_await databases.getDocument(database, collection(), statisticsDocumentId(year));
    }
    if (!found)
        co_return std::nullopt;
    const StatisticDocument document = documentOf(*found);
    // Every successful look-up renews the entry for another 24 hours, of which usableCachedId uses
    // all but the last five minutes.
    cache().put(cache_keys::statisticsId(year), CacheWrap<QString>(CacheDuration::hours24, document.id));
    co_return document;
}

QCoro::Task<void> AppwriteStatisticsRepository::setStatisticsValue(StatisticsCategory category, Json value)
{
    Json data = Json::object();
    // Only this key is sent, so the other figures stay as they are. The value replaces the old one
    // without a look at it and must come in its stored form, which for workerStatistics is the
    // JSON text.
    data[statisticsCategoryKey(category).toStdString()] = value;
    appwrite::Databases databases(m_scope->client());
    // These figures belong to the store and not to a year, so no statistics document is looked up
    // or made for them.
    if (storedInStore(category)) {
        co_await databases.updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(), m_scope->storeId(),
                                          data);
        co_return;
    }
    // Not loadStatisticDocument: a recount writes through here.
    const StatisticDocument document = co_await currentDocument(category);
    co_await databases.updateDocument(m_scope->databaseId(), collection(), document.id, data);
}

QCoro::Task<void> AppwriteStatisticsRepository::changeYearValue(int year, StatisticsCategory category,
                                                                ValueChange change)
{
    YearChanges changes;
    changes.emplace_back(category, std::move(change));
    co_await changeYear(year, std::move(changes));
}

QCoro::Task<void> AppwriteStatisticsRepository::changeYear(int year, YearChanges changes)
{
    // The reference to changes holds because the parameter lives in the coroutine's frame until
    // both possible updates below have ended.
    const DocumentChange write = [&changes](const Json &current) {
        const StatisticDocument document = documentOf(current);
        Json data = Json::object();
        // Every change sees the same document, and the results are collected by key. Two changes
        // of one category in a single call would therefore not add up: the later one would replace
        // the earlier. Callers pass each category once.
        for (const auto &[category, change] : changes)
            data[statisticsCategoryKey(category).toStdString()] = change(document);
        return data;
    };
    const QString database = m_scope->databaseId();
    // The change reads the document anyway: a fresh cached id needs no look-up before it.
    if (const std::optional<QString> cachedId = usableCachedId(year)) {
        bool gone = false;
        try {
            co_await updateDocumentConditionally(m_scope, database, collection(), *cachedId, write);
        } catch (const NotFoundError &) {
            gone = true; // deleted meanwhile: searched for like an uncached one
        }
        if (!gone)
            co_return;
    }
    // Only the id of the located document is used below, so for a single change the search can do
    // with that one figure. The values themselves come from the document that write is handed.
    const std::optional<StatisticsCategory> only = changes.size() == 1 ? std::optional(changes.front().first)
                                                                       : std::nullopt;
    const std::optional<StatisticDocument> document = co_await locate(year, only);
    // A missing document of another year is no error: the change is logged and dropped, and the
    // caller's task ends normally.
    if (!document) {
        QStringList keys;
        for (const auto &change : changes)
            keys << statisticsCategoryKey(change.first);
        logger().info(
            QStringLiteral("Keine Statistik für %1: Änderung von %2 entfällt").arg(year).arg(keys.join(u", ")));
        co_return;
    }
    co_await updateDocumentConditionally(m_scope, database, collection(), document->id, write);
}

QCoro::Task<void> AppwriteStatisticsRepository::changeStoreCounter(StatisticsCategory category, qint64 step)
{
    const std::string key = statisticsCategoryKey(category).toStdString();
    const DocumentChange write = [&](const Json &store) {
        Json data = Json::object();
        // Computed from the store document handed in, with 0 as the fallback for the counter: a
        // stored 7 and a step of -1 give 6.
        data[key] = jsonInt(store, key, 0) + step;
        return data;
    };
    co_await updateDocumentConditionally(m_scope, store_ids::mainDatabase(), store_ids::storesCollection(),
                                         m_scope->storeId(), write);
}

QCoro::Task<void> AppwriteStatisticsRepository::incrementStatisticsValue(StatisticsCategory category, qint64 step,
                                                                         std::optional<QDate> date)
{
    requireKind(category, {StatisticsValueKind::integer, StatisticsValueKind::integerPerMonth});
    // A store counter has neither year nor month, so the date is not used on this path.
    if (storedInStore(category)) {
        co_await changeStoreCounter(category, step);
        co_return;
    }
    // The day picks both the document and the entry: 10 December 2023 changes index 11 of the 2023
    // document, even when the step is made in January 2024.
    const QDate day = date.value_or(Clock::today());
    const int month = monthIndexOf(day);
    // Captures by value and takes the old figure from its argument, so the step is added to the
    // document the update hands in and not to one read earlier.
    const ValueChange change = [=](const StatisticDocument &current) {
        return steppedValue(current.value(category), double(step), month, true);
    };
    co_await changeYearValue(day.year(), category, change);
}

QCoro::Task<void> AppwriteStatisticsRepository::decrementStatisticsValue(StatisticsCategory category,
                                                                         std::optional<QDate> date)
{
    co_await incrementStatisticsValue(category, -1, date);
}

QCoro::Task<void> AppwriteStatisticsRepository::incrementDoubleStatisticsValue(StatisticsCategory category,
                                                                               double amount, std::optional<QDate> date)
{
    // Whole-number figures are refused here, since adding as double would turn their entries into
    // real numbers. There is no branch for the store's counters: the amount goes to a year's
    // document.
    requireKind(category, {StatisticsValueKind::real, StatisticsValueKind::realPerMonth});
    const QDate day = date.value_or(Clock::today());
    const int month = monthIndexOf(day);
    const ValueChange change = [=](const StatisticDocument &current) {
        return steppedValue(current.value(category), amount, month, false);
    };
    co_await changeYearValue(day.year(), category, change);
}

QCoro::Task<void> AppwriteStatisticsRepository::decrementDoubleStatisticsValue(StatisticsCategory category,
                                                                               double amount)
{
    // No date is passed on, so the amount comes off today's month, whichever month it was added
    // to.
    co_await incrementDoubleStatisticsValue(category, -amount);
}

QCoro::Task<void> AppwriteStatisticsRepository::incrementStatisticsKeyValue(StatisticsCategory, QString key)
{
    const QDate today = Clock::today();
    const int month = monthIndexOf(today);
    // Whatever category is passed, the step goes to the worker map, with the key as worker id.
    const ValueChange change = [=](const StatisticDocument &current) { return withWorkerJob(current, key, month); };
    co_await changeYearValue(today.year(), StatisticsCategory::workerStatistics, change);
}

QCoro::Task<void> AppwriteStatisticsRepository::changeStatistics(StatisticsChanges changes)
{
    const QDate today = Clock::today();
    // Grouped by year so that changes of the same document share one update. On 5 January 2025 a
    // worker's job and a new job dated 20 December 2024 make two updates; without that earlier
    // date they would make one.
    std::map<int, YearChanges> byYear;
    if (changes.workerInRepair) {
        const QString worker = *changes.workerInRepair;
        const int month = monthIndexOf(today);
        byYear[today.year()].emplace_back(StatisticsCategory::workerStatistics, [=](const StatisticDocument &current) {
            return withWorkerJob(current, worker, month);
        });
    }
    if (changes.newJobs != 0) {
        const QDate day = changes.newJobsDate.value_or(today);
        const int month = monthIndexOf(day);
        const qint64 step = changes.newJobs;
        byYear[day.year()].emplace_back(StatisticsCategory::newJobs, [=](const StatisticDocument &current) {
            return steppedValue(current.value(StatisticsCategory::newJobs), double(step), month, true);
        });
    }
    // Unlike newJobs this is a finished figure and not a step: it replaces the stored one. Being
    // optional, it can also be set to 0, while a newJobs of 0 means no change.
    if (changes.warningParts) {
        const qint64 figure = *changes.warningParts;
        byYear[today.year()].emplace_back(StatisticsCategory::warningParts,
                                          [figure](const StatisticDocument &) { return Json(figure); });
    }
    // Years are written one after the other, earliest first. When a later one throws, the earlier
    // ones stay written.
    for (auto year = byYear.begin(); year != byYear.end(); ++year)
        co_await changeYear(year->first, std::move(year->second));
}

StatisticsStream *AppwriteStatisticsRepository::statistics()
{
    // A new call closes the stream given out before, so its holder must not go on using it. The
    // returned stream remains the repository's to delete.
    cancelSubscription();
    // The channel covers the whole collection and the decoder does not filter, so documents of
    // other years come through too; a listener has to look at the year.
    auto subscription = m_scope->client().realtime().subscribe(
        {collectionChannel(m_scope->databaseId(), collection())});
    m_stream = new StatisticsStream(std::move(subscription),
                                    [](const Json &payload) -> std::optional<StatisticDocument> {
                                        // A payload without an id or with a wrong type makes
                                        // documentOf throw. It becomes nullopt here, so that the
                                        // exception does not escape into the stream.
                                        try {
                                            return documentOf(payload);
                                        } catch (...) {
                                            return std::nullopt;
                                        }
                                    });
    return m_stream;
}

void AppwriteStatisticsRepository::cancelSubscription()
{
    // The QPointer is null once the stream has been deleted elsewhere. deleteLater lets a slot of
    // the stream that led here return before the object goes.
    if (m_stream) {
        m_stream->close();
        m_stream->deleteLater();
    }
    // The QPointer would clear itself only when the deferred deletion runs; until then a second
    // call would close the same stream again.
    m_stream = nullptr;
}

} // namespace corvalind
