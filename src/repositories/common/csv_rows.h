#pragma once

#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>

namespace corvalind {

// A CSV table as the exports build it: a header row of German column keys, then one row per record.
// Cells keep their kind (text, number) so the writer can quote texts and leave numbers bare.
using CsvRow = QVariantList;
using CsvRows = QList<CsvRow>;

inline QString csvYesNo(bool value) { return value ? QStringLiteral("ja") : QStringLiteral("nein"); }

} // namespace corvalind

namespace corvalind {

// The header row of an export: each German column key after the family's word and a hyphen.
inline CsvRow csvHeader(const QString &prefix, const QStringList &columns)
{
    CsvRow header;
    for (const QString &column : columns)
        header << QString(prefix + QLatin1Char('-') + column);
    return header;
}

} // namespace corvalind
