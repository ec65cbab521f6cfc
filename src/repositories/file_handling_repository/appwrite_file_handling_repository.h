#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/file_handling_repository/file_handling_repo.h"

#include <chrono>
#include <exception>
#include <map>
#include <optional>

namespace corvalind {

class AppwriteFileHandlingRepository : public FileHandlingRepository
{
public:
    // How the repository waits for the server's run: the pause before a read starts short and doubles up to
    // `interval`, so a small import is seen at once and a large one costs few reads; after `rounds` reads it
    // gives up.
    struct Polling
    {
        std::chrono::milliseconds interval{2000};
        int rounds = 300;
        std::chrono::milliseconds firstPause{100};
    };

    // The largest package text sent or asked for at once: well below the record-package bucket's 50 MiB.
    static constexpr qint64 kPartBytes = 32 * 1024 * 1024;

    explicit AppwriteFileHandlingRepository(ScopePtr scope);
    // `partBytes` is the size of a backup's parts both ways (the server keeps it within its own limits).
    AppwriteFileHandlingRepository(ScopePtr scope, Polling polling, qint64 partBytes = kPartBytes);

    QCoro::Task<CsvImportOutcome> uploadCsvFile(QString category, QString collectionId,
                                                QList<CsvImportAttribute> attributes, QStringList header,
                                                QList<QStringList> rows, bool overwrite, QString runId) override;
    QCoro::Task<void> uploadCvd(Json package, bool overwrite) override;
    QCoro::Task<qint64> countRecords(QString collectionId) override;
    QCoro::Task<ReplacedRecords> countReplaced(QString family, QSet<QString> inBackup) override;
    QCoro::Task<void> generateCvdFile(BackupSelection selection, Store store, BackupPartSink takePart) override;
    QCoro::Task<void> restoreBackup(BackupPartSource nextPart, std::function<void(int sent)> sent) override;
    QCoro::Task<void> importCatalogue(QString cvdId) override;
    QCoro::Task<QList<DeviceCategory>> getAllDeviceCategories() override;
    QCoro::Task<QList<ErrorCategory>> getAllErrorCategories() override;

private:
    QCoro::Task<QStringList> exportParts(QStringList keys);
    QCoro::Task<Json> takeExportedPart(QString fileId, QStringList keys);
    QCoro::Task<void> removeUploads(QStringList fileIds);
    QCoro::Task<std::map<QString, Json>> storedById(QString collectionId);
    QCoro::Task<bool> recountPartners();
    // How the server writes a package: one of its catalogues or an uploaded one, added or replacing the families
    // it holds; a file of customers replaces the customers alone, never the suppliers sharing their collection.
    // A run with an id is written at most once across its tries.
    struct PackageRun
    {
        bool fromCatalogue = false;
        bool overwrite = false;
        bool keepSuppliers = false;
        QString runId = QString();
    };
    QCoro::Task<void> processPackage(QString packageId, PackageRun run);
    // How a run of the record-package function was seen to end.
    struct RunEnd
    {
        QString executionId; // none when the server's answer to the start was lost
        std::optional<QString> errors; // the run's once it ended, "" when it was written; none while it went on
        std::exception_ptr failure; // set when the server could not be reached
    };
    // Starts an asynchronous run of the record-package function and watches it to its end.
    QCoro::Task<RunEnd> watchRun(Json body);
    // Throws UserMessage unless the run was written. A run named by `runId` whose end was not seen, or that
    // failed, is asked after (see settleRun()).
    QCoro::Task<void> finishRun(RunEnd end, QString runId);
    // What the user is told of a named run whose end was not seen or that failed: "" when it was written whole.
    QCoro::Task<QString> settleRun(QString runId, RunEnd end);
    // The named run's state as the server keeps it: "whole", "running" or "absent"; none when it cannot be asked.
    QCoro::Task<std::optional<QString>> runState(QString runId);
    Json runBody() const;
    QCoro::Task<QList<CatalogueCategory>> listCatalogues(QString collectionId, const char *countKey);
    QCoro::Task<QString> uploadPackage(Json package);
    QCoro::Task<QString> uploadText(QByteArray text);
    // The run's errors once it ended ("" when it was written); none while it goes on.
    QCoro::Task<std::optional<QString>> runErrors(QString executionId);
    QCoro::Task<std::optional<QString>> awaitRun(QString executionId);

    ScopePtr m_scope;
    Polling m_polling;
    qint64 m_partBytes;
};

} // namespace corvalind
