#pragma once

#include "core/utils/file_output.h"
#include "repositories/common/csv_import_attribute.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// A numbered shelf compartment in which a job's device waits while the job is open.
struct StoragePlace
{
    qint64 index = 0; // lists are ordered by it
    QString name;
    std::optional<QString> connectedJob; // number of the job stored here
    std::optional<QString> jobID; // document id of that job
    QStringList allowedGroups; // device groups that may be stored here; empty means every group
    std::optional<QString> branchID; // none or empty means every branch
    QString id;
    QDateTime updatedAt;
    QDateTime createdAt;

    // Free while neither a job id nor a job number is held (an empty text counts as none).
    bool isFree() const;

    // The place as it shows after a forced release: the job link cleared, everything else kept.
    StoragePlace copyWith() const;

    // The label in pick lists.
    QString toString() const { return name; }

    static QList<CsvImportAttribute> csvFields();
    static CsvRows toCsvRows(const QList<StoragePlace> &places);

    bool operator==(const StoragePlace &) const = default;
};

} // namespace corvalind
