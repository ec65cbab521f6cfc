#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace corvalind {

// The parts of a shop's data a backup may hold, as the backups page offers them, each with the package keys
// it stands for. The order is the order of the page and of the file.
struct BackupCategory
{
    QString name;
    QStringList keys;
};

const QList<BackupCategory> &backupCategories();

// The package keys of a category; throws UserMessage "Unbekannte Kategorie: <name>" for any other name.
QStringList translateBackupCategory(const QString &name);

// Which categories to write or restore, in the page's order.
using BackupSelection = QList<std::pair<QString, bool>>;

// The package keys of the chosen categories, in the page's order. Throws UserMessage "Keine Auswahl für die
// Kategorie <name>" when the selection lacks a category.
QStringList chosenBackupKeys(const BackupSelection &selection);

// Every category chosen.
BackupSelection fullBackupSelection();

} // namespace corvalind
