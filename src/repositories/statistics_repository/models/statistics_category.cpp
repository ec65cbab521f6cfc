/*
 * Keeps the document key, German label and value kind of each statistics category in one constant
 * table and answers lookups from it. Going from a category to its data is a direct index by enum
 * value, while going from a key back to a category scans the rows. The rows therefore have to
 * stand in the order of the enumeration. Whether a figure lives on the store document is decided
 * outside the table.
 */
#include "repositories/statistics_repository/models/statistics_category.h"

namespace corvalind {

namespace {
struct CategoryInfo
{
    StatisticsCategory category;
    const char *key;
    const char *label;
    StatisticsValueKind kind;
};

// In the order of the enumeration.
const CategoryInfo kCategories[] = {
    {StatisticsCategory::openInvoices, "openInvoices", "Offene Rechnungen", StatisticsValueKind::integer},
    {StatisticsCategory::openSum, "openSum", "Offener Betrag", StatisticsValueKind::real},
    {StatisticsCategory::sales, "sales", "Umsatz", StatisticsValueKind::realPerMonth},
    {StatisticsCategory::projectedSales, "projectedSales", "Umsatzprojektion", StatisticsValueKind::real},
    {StatisticsCategory::newCustomers, "newCustomers", "Neue Kunden", StatisticsValueKind::integerPerMonth},
    {StatisticsCategory::newJobs, "newJobs", "Neue Aufträge", StatisticsValueKind::integerPerMonth},
    {StatisticsCategory::warningParts, "warningParts", "Teilebestand grenzwärtig", StatisticsValueKind::integer},
    {StatisticsCategory::mostCommonPlz, "mostCommonPlz", "Häufigste Postleitzahl", StatisticsValueKind::text},
    {StatisticsCategory::mostCommonError, "mostCommonError", "Häufigster Fehler", StatisticsValueKind::none},
    {StatisticsCategory::mostCommonManufacturer, "mostCommonManufacturer", "Häufigster Hersteller",
     StatisticsValueKind::none},
    {StatisticsCategory::customerCount, "customerCount", "Kundenanzahl", StatisticsValueKind::integer},
    {StatisticsCategory::supplierCount, "supplierCount", "Lieferantenanzahl", StatisticsValueKind::integer},
    {StatisticsCategory::workerStatistics, "workerStatistics", "Mitarbeiter Statistiken",
     StatisticsValueKind::workerMap},
};

// The enum value is the row number: sales has the value 2 and reads kCategories[2]. A category
// added or moved in the enumeration needs its row at the same position, or the lookups return
// another category's data.
const CategoryInfo &infoOf(StatisticsCategory category) { return kCategories[static_cast<int>(category)]; }
} // namespace

QList<StatisticsCategory> allStatisticsCategories()
{
    QList<StatisticsCategory> categories;
    for (const CategoryInfo &info : kCategories)
        categories << info.category;
    return categories;
}

QString statisticsCategoryKey(StatisticsCategory category) { return QLatin1String(infoOf(category).key); }

std::optional<StatisticsCategory> statisticsCategoryFromKey(const QString &key)
{
    // The comparison is exact and case-sensitive, so an unknown or empty key runs through the
    // whole table and ends in nullopt.
    for (const CategoryInfo &info : kCategories) {
        if (key == QLatin1String(info.key))
            return info.category;
    }
    return std::nullopt;
}

// Labels hold umlauts and are decoded as UTF-8; the keys are plain ASCII, for which Latin-1 is
// enough.
QString attributeToGerman(StatisticsCategory category) { return QString::fromUtf8(infoOf(category).label); }

bool storedInStore(StatisticsCategory category)
{
    return category == StatisticsCategory::customerCount || category == StatisticsCategory::supplierCount;
}

StatisticsValueKind statisticsValueKind(StatisticsCategory category) { return infoOf(category).kind; }

} // namespace corvalind
