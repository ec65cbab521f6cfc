#pragma once

#include "core/utils/file_output.h"
#include "repositories/common/csv_import_attribute.h"

#include <QDateTime>
#include <QString>

namespace corvalind {

// A device condition a job is handed in with.
struct Condition
{
    qint64 index = 0;
    QString name{};
    QString id{};
    QDateTime updatedAt{};
    QDateTime createdAt{};

    QString toString() const { return name; }

    static QList<CsvImportAttribute> csvFields();
    static CsvRows toCsvRows(const QList<Condition> &conditions);

    bool operator==(const Condition &) const = default;
};

} // namespace corvalind
