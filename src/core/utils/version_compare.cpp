/*
 * Splits both dotted texts into numbers and compares them part by part from the left, where the
 * first difference decides.
 */
#include "core/utils/version_compare.h"

#include "corvalind/version.h"

#include <QList>

#include <optional>

namespace corvalind {

namespace {
std::optional<QList<qulonglong>> versionParts(const QString &text)
{
    QList<qulonglong> parts;
    for (const QString &piece : text.split(QLatin1Char('.'))) {
        bool digitsOnly = !piece.isEmpty();
        // toULongLong alone would also take "+2" or " 2", so each character is checked first.
        for (const QChar c : piece)
            digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
        bool ok = false;
        const qulonglong value = piece.toULongLong(&ok);
        // A digits-only piece too large for qulonglong leaves ok false and makes the whole text
        // unorderable.
        if (!digitsOnly || !ok)
            return std::nullopt;
        parts.append(value);
    }
    return parts;
}
} // namespace

int compareVersions(const QString &version) { return compareVersions(version, QString::fromLatin1(kVersion)); }

int compareVersions(const QString &version, const QString &current)
{
    const auto given = versionParts(version);
    const auto own = versionParts(current);
    if (!given || !own)
        return 0;
    for (qsizetype i = 0; i < given->size(); ++i) {
        if (i >= own->size() || given->at(i) > own->at(i))
            return 1;
        if (given->at(i) < own->at(i))
            return -1;
    }
    return given->size() < own->size() ? -1 : 0;
}

} // namespace corvalind
