#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/file_handling_repository/file_handling_repo.h"

#include <chrono>
#include <exception>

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

    explicit AppwriteFileHandlingRepository(ScopePtr scope);
    AppwriteFileHandlingRepository(ScopePtr scope, Polling polling);

    QCoro::Task<void> uploadCsvFile(QString category, QList<CsvImportAttribute> attributes, QStringList header,
                                    QList<QStringList> rows, bool overwrite, QString runId) override;
    QCoro::Task<void> uploadCvd(Json package, bool overwrite) override;
    QCoro::Task<qint64> countRecords(QString collectionId) override;
    QCoro::Task<Json> generateCvdFile(BackupSelection selection, Store store) override;
    QCoro::Task<void> importCatalogue(QString cvdId) override;
    QCoro::Task<QList<DeviceCategory>> getAllDeviceCategories() override;
    QCoro::Task<QList<ErrorCategory>> getAllErrorCategories() override;

private:
    QCoro::Task<Json> exportCollections(QStringList keys);
    QCoro::Task<void> processPackage(QString packageId, bool fromCatalogue, bool overwrite, QString runId);
    struct RunEnd
    {
        QString errors; // the run's, "" when it was written
        std::exception_ptr failure; // set when its end was not seen
    };
    // Starts the run and watches it to its end.
    QCoro::Task<RunEnd> watchRun(QString body);
    // What the user is told of a run whose end was not seen (`errors` of the run, if any): "" when it was
    // written whole.
    QCoro::Task<QString> settleRun(QString runId, QString errors);
    QCoro::Task<QList<CatalogueCategory>> listCatalogues(QString collectionId, const char *countKey);
    QCoro::Task<QString> uploadPackage(Json package);
    QCoro::Task<QString> awaitRun(QString executionId);

    ScopePtr m_scope;
    Polling m_polling;
};

} // namespace corvalind
