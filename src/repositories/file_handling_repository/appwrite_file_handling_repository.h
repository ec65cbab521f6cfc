#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/file_handling_repository/file_handling_repo.h"

#include <chrono>
#include <map>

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

    QCoro::Task<CsvImportOutcome> uploadCsvFile(QString category, QString collectionId,
                                                QList<CsvImportAttribute> attributes, QStringList header,
                                                QList<QStringList> rows, bool overwrite) override;
    QCoro::Task<void> uploadCvd(Json package, bool overwrite) override;
    QCoro::Task<qint64> countRecords(QString collectionId) override;
    QCoro::Task<Json> generateCvdFile(BackupSelection selection, Store store) override;
    QCoro::Task<void> importCatalogue(QString cvdId) override;
    QCoro::Task<QList<DeviceCategory>> getAllDeviceCategories() override;
    QCoro::Task<QList<ErrorCategory>> getAllErrorCategories() override;

private:
    QCoro::Task<Json> exportCollections(QStringList keys);
    QCoro::Task<std::map<QString, Json>> storedById(QString collectionId);
    QCoro::Task<bool> recountPartners();
    // How the server writes a package: one of its catalogues or an uploaded one, added or replacing the families
    // it holds; a file of customers replaces the customers alone, never the suppliers sharing their collection.
    struct PackageRun
    {
        bool fromCatalogue = false;
        bool overwrite = false;
        bool keepSuppliers = false;
    };
    QCoro::Task<void> processPackage(QString packageId, PackageRun run);
    QCoro::Task<QList<CatalogueCategory>> listCatalogues(QString collectionId, const char *countKey);
    QCoro::Task<QString> uploadPackage(Json package);
    QCoro::Task<QString> awaitRun(QString executionId);

    ScopePtr m_scope;
    Polling m_polling;
};

} // namespace corvalind
