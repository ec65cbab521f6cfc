/*
 * Holds the loaner's logic that needs no backend: merging an edited history with the stored one,
 * the label and the CSV export. The merge compares whole entries by equality, so a changed entry
 * counts as one removed and one added.
 */
#include "repositories/loaner_repository/models/loaner.h"

#include "repositories/common/csv_header.h"

#include <algorithm>

namespace corvalind {

QList<JobHistorie> mergeLoanerHistory(const QList<JobHistorie> &stored, const QList<JobHistorie> &opened,
                                      const QList<JobHistorie> &edited)
{
    // Example: opened is [A, B], the editor saves [C, A] and stored is now [D, A, B]. The first
    // loop keeps C as new and A as still stored; the second adds D, which the editor never saw,
    // and leaves B out as removed.
    QList<JobHistorie> merged;
    for (const JobHistorie &entry : edited)
        if (!opened.contains(entry) || stored.contains(entry))
            merged << entry;
    for (const JobHistorie &entry : stored)
        if (!opened.contains(entry))
            merged << entry;
    std::stable_sort(merged.begin(), merged.end(),
                     [](const JobHistorie &a, const JobHistorie &b) { return a.datum > b.datum; });
    return merged;
}

QString Loaner::toString() const { return name + QStringLiteral("   ") + modell + QStringLiteral("   ") + imei; }

namespace {

// Joins the entries' JSON texts with commas but without enclosing brackets. A missing and an empty
// history both give an empty text.
QString historyText(const std::optional<QList<JobHistorie>> &historie)
{
    if (!historie)
        return {};
    QStringList entries;
    for (const JobHistorie &entry : *historie)
        entries << QString::fromStdString(entry.toJson().dump());
    return entries.join(QLatin1Char(','));
}

} // namespace

CsvRows Loaner::toCsvRows(const QList<Loaner> &loaners)
{
    // "hsitorie" is the column name existing exports and imports know; it stays as it is.
    CsvRows rows = {csvHeader(QStringLiteral("leihgeraet"),
                              {QStringLiteral("name"), QStringLiteral("gruppe"), QStringLiteral("hersteller"),
                               QStringLiteral("modell"), QStringLiteral("imei_sn"), QStringLiteral("auftrag"),
                               QStringLiteral("auftrag-ID"), QStringLiteral("hsitorie"), QStringLiteral("ausgegeben"),
                               QStringLiteral("id")})};
    // The cells must stay in the order of the ten header names above; a new column needs a change
    // in both places.
    for (const Loaner &loaner : loaners)
        rows << CsvRow{loaner.name,
                       loaner.group,
                       loaner.manufacturer,
                       loaner.modell,
                       loaner.imei,
                       loaner.connectedJob.value_or(QString()),
                       loaner.jobID.value_or(QString()),
                       historyText(loaner.historie),
                       csvYesNo(loaner.issued),
                       loaner.id};
    return rows;
}

} // namespace corvalind
