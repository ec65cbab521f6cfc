#pragma once

#include "core/utils/file_output.h"

#include <QStringList>

namespace corvalind {

inline QString csvYesNo(bool value) { return value ? QStringLiteral("ja") : QStringLiteral("nein"); }

// The header row of an export: each German column key after the family's word and a hyphen.
inline CsvRow csvHeader(const QString &prefix, const QStringList &columns)
{
    CsvRow header;
    for (const QString &column : columns)
        header << QString(prefix + QLatin1Char('-') + column);
    return header;
}

} // namespace corvalind
