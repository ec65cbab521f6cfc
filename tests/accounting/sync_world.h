#pragma once

#include "features/initial_sync/blocs/initial_sync_bloc.h"
#include "repositories/accounting_fixture.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/invoice_repository/appwrite_invoice_repository.h"
#include "repositories/lexoffice/lexoffice_invoice_service.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"

#include <memory>

namespace corvalind::testing {

// The record-package upload as the server sees it, counted: what a synchronisation sent is what reached here.
class CountingFiles : public FileHandlingRepository
{
public:
    explicit CountingFiles(std::shared_ptr<FileHandlingRepository> real)
        : m_real(std::move(real))
    { }
    QCoro::Task<CsvImportOutcome> uploadCsvFile(QString category, QString collectionId,
                                                QList<CsvImportAttribute> attributes, QStringList header,
                                                QList<QStringList> rows, bool overwrite, QString runId) override
    {
        return m_real->uploadCsvFile(std::move(category), std::move(collectionId), std::move(attributes),
                                     std::move(header), std::move(rows), overwrite, std::move(runId));
    }
    QCoro::Task<void> uploadCvd(Json package, bool overwrite) override
    {
        ++uploads;
        for (const auto &[family, entries] : package.items())
            sentEntries += qsizetype(entries.size());
        return m_real->uploadCvd(std::move(package), overwrite);
    }
    QCoro::Task<qint64> countRecords(QString collectionId) override
    {
        return m_real->countRecords(std::move(collectionId));
    }
    QCoro::Task<ReplacedRecords> countReplaced(QString family, QSet<QString> inBackup) override
    {
        return m_real->countReplaced(std::move(family), std::move(inBackup));
    }
    QCoro::Task<void> generateCvdFile(BackupSelection selection, Store store, BackupPartSink takePart) override
    {
        return m_real->generateCvdFile(std::move(selection), std::move(store), std::move(takePart));
    }
    QCoro::Task<void> restoreBackup(BackupPartSource nextPart, std::function<void(int sent)> sent) override
    {
        return m_real->restoreBackup(std::move(nextPart), std::move(sent));
    }
    QCoro::Task<void> importCatalogue(QString cvdId) override { return m_real->importCatalogue(std::move(cvdId)); }
    QCoro::Task<QList<DeviceCategory>> getAllDeviceCategories() override { return m_real->getAllDeviceCategories(); }
    QCoro::Task<QList<ErrorCategory>> getAllErrorCategories() override { return m_real->getAllErrorCategories(); }

    int uploads = 0;
    qsizetype sentEntries = 0;

private:
    std::shared_ptr<FileHandlingRepository> m_real;
};

// A connected shop with the synchronisation's repositories over the local server and the service's stand-in.
class InitialSyncTest : public AccountingTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new state holder over the shop's repositories; statistics as given, or the shop's own.
    std::shared_ptr<InitialSyncBloc> makeBloc(std::shared_ptr<StatisticsRepository> statistics = nullptr);
    // Sends the event and waits until the state holder is no longer loading.
    const InitialSyncState &run(const std::shared_ptr<InitialSyncBloc> &bloc, InitialSyncEvent event);
    // A contact at the service and its number there.
    QString addServiceContact(int i);
    // Writes records straight into the shop, as earlier work of the shop would have left them.
    void seedShop(const char *family, Json entries);
    Invoice serviceInvoice(const QString &contactId, double gross) const;

    std::shared_ptr<AppwritePartnerRepository> m_partners;
    PartnerConnection m_connection;
    std::shared_ptr<AppwriteCustomerRepository> m_customers;
    std::shared_ptr<lexoffice::LexofficeInvoiceService> m_serviceInvoices;
    std::shared_ptr<AppwriteInvoiceRepository> m_invoices;
    std::shared_ptr<CountingFiles> m_files;
    std::shared_ptr<AppwriteStatisticsRepository> m_statistics;
    std::vector<std::shared_ptr<InitialSyncBloc>> m_blocs;
};

} // namespace corvalind::testing
