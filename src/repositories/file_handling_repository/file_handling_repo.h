#pragma once

#include "core/utils/json.h"
#include "repositories/common/csv_import_attribute.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace corvalind {

// Moves whole sets of records between files and the backend: the CSV import turns a file into a record
// package, which the record-package function on the server writes in one go.
class FileHandlingRepository
{
public:
    virtual ~FileHandlingRepository() = default;

    // Converts the rows by the attributes into a package under `category` ("customers", "devices", ...),
    // has the server write it and recalculates the shop's customer and supplier counts. Throws UserMessage
    // with the German reason; nothing is written when the conversion or the server refuses.
    virtual QCoro::Task<void> uploadCsvFile(QString category, QList<CsvImportAttribute> attributes, QStringList header,
                                            QList<QStringList> rows, bool overwrite) = 0;
    // Uploads a package and has the server write it; returns once the server says it was written.
    virtual QCoro::Task<void> uploadCvd(Json package, bool overwrite) = 0;
    // The number of records of a collection of the shop: what an overwrite would delete.
    virtual QCoro::Task<qint64> countRecords(QString collectionId) = 0;
};

} // namespace corvalind
