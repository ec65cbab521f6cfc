#pragma once

#include "core/utils/json.h"
#include "repositories/common/csv_import_attribute.h"
#include "repositories/file_handling_repository/backup_categories.h"
#include "repositories/file_handling_repository/catalogue_category.h"
#include "repositories/store_repository/models/store.h"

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
    // with the German reason; nothing is written when the conversion or the server refuses. `runId` names the
    // import across its tries (made before the first): a retry of a run the server wrote answers as written and
    // writes nothing again. A run whose end was not seen is asked after, and the message tells whether it was
    // written whole or not at all.
    virtual QCoro::Task<void> uploadCsvFile(QString category, QList<CsvImportAttribute> attributes, QStringList header,
                                            QList<QStringList> rows, bool overwrite, QString runId) = 0;
    // Uploads a package and has the server write it; returns once the server says it was written.
    virtual QCoro::Task<void> uploadCvd(Json package, bool overwrite) = 0;
    // The number of records of a collection of the shop: what an overwrite would delete.
    virtual QCoro::Task<qint64> countRecords(QString collectionId) = 0;

    // The backup package of the chosen categories: the store's settings (without ids, counters, files and
    // secrets) under "settings" and every document of each chosen collection, as the backend gives it.
    // Throws UserMessage when the selection lacks a category.
    virtual QCoro::Task<Json> generateCvdFile(BackupSelection selection, Store store) = 0;
    // Has the server import one of its ready-made catalogues into the shop; existing records stay.
    virtual QCoro::Task<void> importCatalogue(QString cvdId) = 0;
    virtual QCoro::Task<QList<DeviceCategory>> getAllDeviceCategories() = 0;
    virtual QCoro::Task<QList<ErrorCategory>> getAllErrorCategories() = 0;
};

} // namespace corvalind
