#pragma once

#include "core/utils/file_output.h"
#include "repositories/common/csv_import_attribute.h"

#include <QDateTime>
#include <QString>

namespace corvalind {

// A way the shop handles a job; at most one process is the main one, which new jobs get.
struct Process
{
    qint64 index = 0;
    QString name{};
    bool main = false;
    QString id{};
    QDateTime updatedAt{};
    QDateTime createdAt{};

    QString toString() const { return name; }

    static QList<CsvImportAttribute> csvFields();
    static CsvRows toCsvRows(const QList<Process> &processes);

    bool operator==(const Process &) const = default;
};

} // namespace corvalind
