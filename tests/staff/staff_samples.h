#pragma once

#include "repositories/branch_repository/models/branch.h"

#include <QDir>
#include <QDirIterator>
#include <QString>

namespace corvalind::testing {

// A branch with every field the editor requires, in `city`.
inline Branch sampleBranch(qint64 number, const QString &name, const QString &city = QStringLiteral("Berlin"))
{
    Branch branch;
    branch.number = number;
    branch.name = name;
    branch.street = QStringLiteral("Hauptstraße 1");
    branch.plz = QStringLiteral("10115");
    branch.city = city;
    branch.email = QStringLiteral("filiale@example.com");
    branch.telephoneNumber = QStringLiteral("030123456");
    return branch;
}

// The files a server keeps in its data folder, of every shop it holds.
inline int storedFileCount(const QString &dataFolder)
{
    int count = 0;
    QDirIterator files(QDir(dataFolder).filePath(QStringLiteral("files")), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

} // namespace corvalind::testing
