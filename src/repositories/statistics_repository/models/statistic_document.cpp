/*
 * Turns a year's statistics document from JSON into typed figures and back. fromJson checks the
 * types, fills the monthly lists up to a year and works out the worker ranking; fromEntity and
 * toEntity carry the figures between the stored and the working form; value picks one category out
 * of the JSON form. The worker map is JSON text within the document, so it is decoded in a step of
 * its own on reading and written out as text again.
 */
#include "repositories/statistics_repository/models/statistic_document.h"

#include "core/utils/clock.h"
#include "repositories/common/document_reader.h"

#include <algorithm>

namespace corvalind {

namespace {

template <typename Number>
void padToYear(QList<Number> &months)
{
    // Only fills up: [5, 3] gains ten zeros, while a list longer than twelve keeps its extra
    // entries. Code that indexes by month relies on this.
    while (months.size() < kMonthsPerYear)
        months.append(Number{});
}

// Null stands for a missing list; a value that is not a list throws. The pointer leads into json,
// which must outlive its use.
const Json *listAt(const Json &json, std::string_view key)
{
    if (doc::isMissing(json, key))
        return nullptr;
    return &doc::requireArray(json, key);
}

QList<double> realMonths(const Json &json, std::string_view key)
{
    QList<double> months;
    if (const Json *list = listAt(json, key)) {
        for (const Json &entry : *list) {
            // Whole numbers pass as well, so 120 is read as 120.0; the text "120" throws.
            if (!entry.is_number())
                throw DocumentError("Dokumentfeld \"" + std::string(key) + "\": keine Zahl");
            months.append(entry.get<double>());
        }
    }
    padToYear(months);
    return months;
}

QList<qint64> integerList(const Json &list, std::string_view what)
{
    QList<qint64> months;
    for (const Json &entry : list) {
        // Stricter than for real figures: 3 passes, 3.0 throws.
        if (!entry.is_number_integer())
            throw DocumentError("Dokumentfeld \"" + std::string(what) + "\": keine ganze Zahl");
        months.append(entry.get<qint64>());
    }
    padToYear(months);
    return months;
}

QList<qint64> integerMonths(const Json &json, std::string_view key)
{
    const Json *list = listAt(json, key);
    return list ? integerList(*list, key) : integerList(Json::array(), key);
}

int currentMonthIndex() { return Clock::today().month() - 1; }

QStringList rankingOf(const WorkerStatistics &statistics)
{
    QStringList workers = statistics.keys();
    const int month = currentMonthIndex();
    // QMap gives its keys in ascending order and the sort is stable, so equal counts stay in order
    // of worker id: a with 2, b with 5 and c with 2 give b, a, c. The month is today's, whatever
    // year the document is for.
    std::stable_sort(workers.begin(), workers.end(), [&](const QString &a, const QString &b) {
        return statistics.value(a).value(month) > statistics.value(b).value(month);
    });
    return workers;
}

Json monthsToJson(const auto &months)
{
    Json list = Json::array();
    for (const auto value : months)
        list.push_back(value);
    return list;
}

} // namespace

WorkerStatistics workerStatisticsFromJson(const Json &map)
{
    if (!map.is_object())
        throw DocumentError("Dokumentfeld \"workerStatistics\": kein Objekt");
    WorkerStatistics statistics;
    for (const auto &[worker, months] : map.items()) {
        // One bad entry rejects the whole map, not just that worker.
        if (!months.is_array())
            throw DocumentError("Dokumentfeld \"workerStatistics\": keine Liste");
        statistics.insert(QString::fromStdString(worker), integerList(months, "workerStatistics"));
    }
    return statistics;
}

Json workerStatisticsToJson(const WorkerStatistics &statistics)
{
    Json map = Json::object();
    for (auto it = statistics.cbegin(); it != statistics.cend(); ++it)
        map[it.key().toStdString()] = monthsToJson(it.value());
    return map;
}

QString workerStatisticsText(const WorkerStatistics &statistics)
{
    return dumpJsonString(workerStatisticsToJson(statistics));
}

StatisticDocumentEntity StatisticDocumentEntity::fromJson(const Json &json)
{
    StatisticDocumentEntity entity;
    // A partial document fetched for one category carries no year and takes today's.
    entity.year = doc::intOr(json, "year", Clock::today().year());
    entity.openInvoices = doc::intOr(json, "openInvoices", 0);
    entity.openSum = doc::numberOr(json, "openSum", 0.0);
    entity.sales = realMonths(json, "sales");
    entity.projectedSales = doc::numberOr(json, "projectedSales", 0.0);
    entity.newCustomers = integerMonths(json, "newCustomers");
    entity.newJobs = integerMonths(json, "newJobs");
    entity.warningParts = doc::intOr(json, "warningParts", 0);
    entity.mostCommonPlz = doc::stringOr(json, "mostCommonPlz", QString());
    // The fallback is the text of an empty map, so a missing key goes through the same decoding
    // and gives no workers and an empty ranking.
    const QString workers = doc::stringOr(json, "workerStatistics", QStringLiteral("{}"));
    entity.workerStatistics = workerStatisticsFromJson(doc::decodeNested(workers, "workerStatistics"));
    entity.workerRanking = rankingOf(entity.workerStatistics);
    entity.id = doc::requireString(json, "$id");
    return entity;
}

Json StatisticDocumentEntity::toJson() const
{
    Json json = Json::object();
    json["year"] = year;
    json["openInvoices"] = openInvoices;
    json["openSum"] = openSum;
    json["sales"] = monthsToJson(sales);
    json["projectedSales"] = projectedSales;
    json["newCustomers"] = monthsToJson(newCustomers);
    json["newJobs"] = monthsToJson(newJobs);
    json["warningParts"] = warningParts;
    json["mostCommonPlz"] = corvalind::toJson(mostCommonPlz);
    json["workerStatistics"] = workerStatisticsText(workerStatistics).toStdString();
    return json;
}

bool StatisticDocumentEntity::operator==(const StatisticDocumentEntity &other) const
{
    // The ranking is compared although it is derived: the same figures read in different months
    // can rank differently.
    return year == other.year && openInvoices == other.openInvoices && openSum == other.openSum &&
        sales == other.sales && projectedSales == other.projectedSales && newCustomers == other.newCustomers &&
        newJobs == other.newJobs && warningParts == other.warningParts && mostCommonPlz == other.mostCommonPlz &&
        workerStatistics == other.workerStatistics && workerRanking == other.workerRanking;
}

StatisticDocument StatisticDocument::fromEntity(const StatisticDocumentEntity &e)
{
    // Filled by position, so the order must match the struct's fields. Neighbours of the same
    // type, such as newCustomers and newJobs, would compile unnoticed if swapped. A new field has
    // to be added here and in toEntity.
    return {e.year,           e.openInvoices,     e.openSum,       e.sales,
            e.projectedSales, e.newCustomers,     e.newJobs,       e.warningParts,
            e.mostCommonPlz,  e.workerStatistics, e.workerRanking, e.id};
}

StatisticDocumentEntity StatisticDocument::toEntity() const
{
    return {year,          openInvoices,     openSum,       sales, projectedSales, newCustomers, newJobs, warningParts,
            mostCommonPlz, workerStatistics, workerRanking, id};
}

Json StatisticDocument::value(StatisticsCategory category) const
{
    // toJson would give this figure as text, so the map is built directly.
    if (category == StatisticsCategory::workerStatistics)
        return workerStatisticsToJson(workerStatistics);
    // The result keeps the stored shape, by which steppedValue chooses its way: newJobs comes as a
    // list, openInvoices as a plain number.
    const Json json = toEntity().toJson();
    const auto found = json.find(statisticsCategoryKey(category).toStdString());
    return found == json.end() ? Json(nullptr) : *found;
}

} // namespace corvalind
