#pragma once

#include "core/utils/file_output.h"
#include "core/utils/json.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace corvalind {

// The rows of a customer's evaluation: four rows of 16 cells with the figures, then for the released and
// arrived jobs of the manufacturer and of the others a block of an empty row, a title row and one row per
// job number. Counts stay whole numbers, sums are texts with a decimal point ("0.0", "12.5").
CsvRows customerStatisticsRows(const Json &statistics, const QString &manufacturer);

// The file's bytes: the UTF-8 byte-order mark, then the rows as CSV.
QByteArray customerStatisticsBytes(const CsvRows &rows);

// "<customer number>_statistics_<dd_MM_yyyy>.csv"; the number is outside text and cannot lead out of the
// folder the file is written to.
QString customerStatisticsFileName(const QString &customerNumber, const QDate &today);

} // namespace corvalind
