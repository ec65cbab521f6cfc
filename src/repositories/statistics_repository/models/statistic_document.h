#pragma once

#include "core/utils/json.h"
#include "repositories/statistics_repository/models/statistics_category.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace corvalind {

inline constexpr int kMonthsPerYear = 12;

// Worker id to 12 monthly counts of jobs taken into repair.
using WorkerStatistics = QMap<QString, QList<qint64>>;

// One year's running figures, as stored. Monthly lists have 12 entries, January first.
struct StatisticDocumentEntity
{
    qint64 year = 0;
    qint64 openInvoices = 0;
    double openSum = 0.0;
    QList<double> sales;
    double projectedSales = 0.0;
    QList<qint64> newCustomers;
    QList<qint64> newJobs;
    qint64 warningParts = 0;
    QString mostCommonPlz;
    WorkerStatistics workerStatistics;
    QStringList workerRanking; // never stored
    QString id;

    // Also reads partial documents holding one key and "$id": missing keys take their defaults, short
    // monthly lists are padded with zeros. Throws DocumentError without "$id" or on a wrong type.
    static StatisticDocumentEntity fromJson(const Json &json);
    // Every stored key; "workerStatistics" as a JSON text.
    Json toJson() const;

    // Compared without the id.
    bool operator==(const StatisticDocumentEntity &other) const;
};

struct StatisticDocument
{
    qint64 year = 0;
    qint64 openInvoices = 0;
    double openSum = 0.0;
    QList<double> sales;
    double projectedSales = 0.0;
    QList<qint64> newCustomers;
    QList<qint64> newJobs;
    qint64 warningParts = 0;
    QString mostCommonPlz;
    WorkerStatistics workerStatistics;
    QStringList workerRanking; // workers by their count of the current month, highest first
    QString id;

    static StatisticDocument fromEntity(const StatisticDocumentEntity &entity);
    StatisticDocumentEntity toEntity() const;

    // The category's value as stored; the map itself for workerStatistics; null for the categories
    // this document does not hold.
    Json value(StatisticsCategory category) const;

    bool operator==(const StatisticDocument &) const = default;
};

// The JSON text of the worker map, as "workerStatistics" stores it.
QString workerStatisticsText(const WorkerStatistics &statistics);
WorkerStatistics workerStatisticsFromJson(const Json &map);
Json workerStatisticsToJson(const WorkerStatistics &statistics);

} // namespace corvalind
