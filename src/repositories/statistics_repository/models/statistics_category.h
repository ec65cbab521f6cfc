#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// The running figures of the dashboard; the name is the document key.
enum class StatisticsCategory {
    openInvoices,
    openSum,
    sales,
    projectedSales,
    newCustomers,
    newJobs,
    warningParts,
    mostCommonPlz,
    mostCommonError,
    mostCommonManufacturer,
    customerCount,
    supplierCount,
    workerStatistics,
};

// What a category's value is, which decides the operations that may change it.
enum class StatisticsValueKind { integer, integerPerMonth, real, realPerMonth, text, workerMap, none };

QList<StatisticsCategory> allStatisticsCategories();
// The document key ("openInvoices", …).
QString statisticsCategoryKey(StatisticsCategory category);
std::optional<StatisticsCategory> statisticsCategoryFromKey(const QString &key);
// The German label the statistics screens show.
QString attributeToGerman(StatisticsCategory category);
// customerCount and supplierCount live on the store document, every other category in the year's document.
bool storedInStore(StatisticsCategory category);
StatisticsValueKind statisticsValueKind(StatisticsCategory category);

} // namespace corvalind
