/*
 * Maps the category names of the backups page to the package keys they stand for, with one fixed
 * table behind every lookup. Looking up a single name, collecting the keys of a selection and
 * building the full selection all walk that table, so names and keys come out in its order
 * whatever order a caller gives. A name or selection the table cannot settle ends in a
 * UserMessage, not in a partial result.
 */
#include "repositories/file_handling_repository/backup_categories.h"

#include "repositories/common/user_message.h"

#include <algorithm>

namespace corvalind {

const QList<BackupCategory> &backupCategories()
{
    // Built on first use and not changed afterwards, so callers may keep the returned reference. A
    // category can own several keys, which are then chosen together: "Rechnungen" brings four.
    static const QList<BackupCategory> categories = {
        {QStringLiteral("Einstellungen"), {QStringLiteral("settings")}},
        {QStringLiteral("Kunden"), {QStringLiteral("customers")}},
        {QStringLiteral("Aufträge"), {QStringLiteral("jobs")}},
        {QStringLiteral("Kostenvoranschläge"), {QStringLiteral("kvas")}},
        {QStringLiteral("Rechnungen"),
         {QStringLiteral("invoices"), QStringLiteral("invoiceOpen"), QStringLiteral("invoicePayments"),
          QStringLiteral("storno")}},
        {QStringLiteral("Warenwirtschaft"), {QStringLiteral("partInfos"), QStringLiteral("individualParts")}},
        {QStringLiteral("Wartungen"), {QStringLiteral("maintenances")}},
        {QStringLiteral("Geräte"), {QStringLiteral("devices")}},
        {QStringLiteral("Status"), {QStringLiteral("status")}},
        {QStringLiteral("Lagerfächer"), {QStringLiteral("storagePlaces")}},
        {QStringLiteral("Auftragsabwicklungen"), {QStringLiteral("processes")}},
        {QStringLiteral("Zustände"), {QStringLiteral("conditions")}},
        {QStringLiteral("Fehler"), {QStringLiteral("errors")}},
        {QStringLiteral("Leihgeräte"), {QStringLiteral("loaners")}},
    };
    return categories;
}

QStringList translateBackupCategory(const QString &name)
{
    for (const BackupCategory &category : backupCategories()) {
        if (category.name == name)
            return category.keys;
    }
    throw UserMessage(QStringLiteral("Unbekannte Kategorie: ") + name);
}

QStringList chosenBackupKeys(const BackupSelection &selection)
{
    QStringList keys;
    for (const BackupCategory &category : backupCategories()) {
        // Entries that name no known category are passed over, and of two entries with the same
        // name the first counts.
        const auto chosen = std::ranges::find_if(selection,
                                                 [&](const auto &entry) { return entry.first == category.name; });
        if (chosen == selection.end())
            throw UserMessage(QStringLiteral("Keine Auswahl für die Kategorie ") + category.name);
        if (chosen->second)
            keys << category.keys;
    }
    return keys;
}

BackupSelection fullBackupSelection()
{
    BackupSelection selection;
    for (const BackupCategory &category : backupCategories())
        selection.append({category.name, true});
    return selection;
}

} // namespace corvalind
