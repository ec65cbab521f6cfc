/*
 * Describes the process table for CSV in both directions: the columns an import accepts and the
 * rows an export writes. Both use the labels Index, Bezeichnung, Standard and ID, so a change to
 * one list needs the same change in the other.
 */
#include "repositories/process_repository/models/process.h"
#include "repositories/common/csv_header.h"

namespace corvalind {

QList<CsvImportAttribute> Process::csvFields()
{
    using Type = CsvImportAttributeType;
    // The ID column is the only optional one of these four; index, name and main mark are
    // required.
    return withPresetColumns({
        {.label = QStringLiteral("Index"), .key = QStringLiteral("index"), .required = true, .type = Type::integer},
        {.label = QStringLiteral("Bezeichnung"),
         .key = QStringLiteral("name"),
         .required = true,
         .type = Type::generic},
        {.label = QStringLiteral("Standard"),
         .hint = QStringLiteral("Achten Sie darauf, dass Sie genau eine Auftragsabwicklung mit \"ja\" als "
                                "Standardabwicklung kennzeichnen"),
         .key = QStringLiteral("main"),
         .required = true,
         .type = Type::boolean,
         .secondaryAttribute = CsvSecondaryImportAttribute::singular},
        {.label = QStringLiteral("ID"), .key = QStringLiteral("$id"), .required = false, .type = Type::genericOptional},
    });
}

CsvRows Process::toCsvRows(const QList<Process> &processes)
{
    // The header names stand in the same order as the cells below. An empty list still gives the
    // header, and three processes give four entries.
    CsvRows rows = {csvHeader(
        QStringLiteral("abwicklung"),
        {QStringLiteral("Index"), QStringLiteral("Bezeichnung"), QStringLiteral("Standard"), QStringLiteral("ID")})};
    for (const Process &process : processes)
        rows << CsvRow{process.index, process.name, csvYesNo(process.main), process.id};
    return rows;
}

} // namespace corvalind
