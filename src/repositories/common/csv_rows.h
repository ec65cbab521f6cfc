#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace corvalind {

// A CSV table as the exports build it: a header row of German column keys, then one row per record.
// Cells keep their kind (text, number) so the writer can quote texts and leave numbers bare.
using CsvRow = QVariantList;
using CsvRows = QList<CsvRow>;

inline QString csvYesNo(bool value) { return value ? QStringLiteral("ja") : QStringLiteral("nein"); }

} // namespace corvalind
