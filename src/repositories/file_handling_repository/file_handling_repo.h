#pragma once

#include "core/utils/json.h"
#include "repositories/common/csv_import_attribute.h"
#include "repositories/file_handling_repository/backup_categories.h"
#include "repositories/file_handling_repository/backup_package.h"
#include "repositories/file_handling_repository/catalogue_category.h"
#include "repositories/store_repository/models/store.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvalind {

// What an import that wrote its rows tells besides.
struct CsvImportOutcome
{
    // False when the shop's customer and supplier counts could not be recounted after the rows were written;
    // they are owed a recount then, which a later save or the statistics page makes.
    bool figuresRecounted = true;
};

// Moves whole sets of records between files and the backend: the CSV import turns a file into a record
// package, which the record-package function on the server writes in one go.
class FileHandlingRepository
{
public:
    virtual ~FileHandlingRepository() = default;

    // Converts the rows by the attributes into a package under `category` ("customers", "devices", ...) of the
    // collection `collectionId`, has the server write it and recalculates the shop's customer and supplier
    // counts. Throws UserMessage with the German reason; nothing is written when the conversion or the server
    // refuses. A failed recount does not make the written rows a failure: the outcome tells it. `runId` names the
    // import across its tries (made before the first; a new one for none): a retry of a run the server wrote
    // answers as written and writes nothing again. A run whose end was not seen is asked after, and the message
    // tells whether it was written whole, not at all, or is still being written.
    virtual QCoro::Task<CsvImportOutcome> uploadCsvFile(QString category, QString collectionId,
                                                        QList<CsvImportAttribute> attributes, QStringList header,
                                                        QList<QStringList> rows, bool overwrite, QString runId) = 0;
    // Uploads a package and has the server write it; returns once the server says it was written.
    virtual QCoro::Task<void> uploadCvd(Json package, bool overwrite) = 0;
    // The number of records of a collection of the shop that an overwrite would delete: of the collection customers
    // and suppliers share, the customers.
    virtual QCoro::Task<qint64> countRecords(QString collectionId) = 0;

    // What a restore of a backup's family replaces: the shop's records of the family now, and how many of them the
    // backup does not hold, which the restore deletes.
    struct ReplacedRecords
    {
        qint64 current = 0;
        qint64 notInBackup = 0;

        bool operator==(const ReplacedRecords &) const = default;
    };
    // Counts the shop's records of a backup's family ("customers", "jobs", ...; of customers with the suppliers
    // sharing their collection, as a restore replaces both) past the backend's cap; `inBackup` holds the ids the
    // backup has of the family.
    virtual QCoro::Task<ReplacedRecords> countReplaced(QString family, QSet<QString> inBackup) = 0;

    // One part of a backup: a package, its place (from 1) and how many parts the backup has.
    struct BackupPart
    {
        Json package;
        int index = 1;
        int count = 1;
    };
    using BackupPartSink = std::function<void(BackupPart part)>;
    // The backup of the chosen categories, handed to `takePart` part by part as it arrives: the store's settings
    // (without ids, counters, files and secrets) under "settings" in the first part, and every document of each
    // chosen collection, as the backend gives it. A backup has at least one part. Throws UserMessage when the
    // selection lacks a category, the server refuses (a backup past its limits) or `takePart` does.
    virtual QCoro::Task<void> generateCvdFile(BackupSelection selection, Store store, BackupPartSink takePart) = 0;
    // The packages of a backup to restore, one after the other, none after the last; may throw UserMessage. Called
    // off the event loop, one call at a time, while the packages before upload.
    using BackupPartSource = std::function<std::optional<BackupPackage>()>;
    // Restores a backup into the shop, replacing the families its packages hold: each package is uploaded as its
    // text (cut at documents into pieces the upload takes, and packed for the way) and `sent` is told how many packages
    // are up; then the server writes them all in one run and raises the number counters past the restored numbers.
    // Nothing is written when anything fails, and what was uploaded is taken away again. Throws UserMessage with the
    // German reason.
    virtual QCoro::Task<void> restoreBackup(BackupPartSource nextPart, std::function<void(int sent)> sent) = 0;
    // Has the server import one of its ready-made catalogues into the shop; existing records stay.
    virtual QCoro::Task<void> importCatalogue(QString cvdId) = 0;
    virtual QCoro::Task<QList<DeviceCategory>> getAllDeviceCategories() = 0;
    virtual QCoro::Task<QList<ErrorCategory>> getAllErrorCategories() = 0;
};

} // namespace corvalind
