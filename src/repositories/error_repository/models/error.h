#pragma once

#include "core/utils/file_output.h"
#include "repositories/common/csv_import_attribute.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace corvalind {

// A fault of the shop's repair catalogue. The usage counter takes no part in the comparison.
struct Error
{
    qint64 index = 0;
    QString name{};
    qint64 timesUsed = 0;
    QString id{};
    QDateTime updatedAt{};
    QDateTime createdAt{};

    struct Changes
    {
        std::optional<qint64> timesUsed{};
    };
    Error copyWith(const Changes &changes) const;

    QString toString() const { return name; }

    static CsvRows toCsvRows(const QList<Error> &faults);
    static QList<CsvImportAttribute> csvFields();

    bool operator==(const Error &other) const;
};

} // namespace corvalind
