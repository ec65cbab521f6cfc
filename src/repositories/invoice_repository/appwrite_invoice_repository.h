#pragma once

#include "appwrite/databases.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/record_repository.h"
#include "repositories/invoice_repository/entities/invoice_entity.h"
#include "repositories/invoice_repository/invoice_repo.h"

#include <memory>

namespace corvalind {

struct InvoiceRecords
{
    using Model = Invoice;
    // The name every record family's traits give it, which the shared repository reads.
    // NOLINTNEXTLINE(readability-identifier-naming)
    static constexpr const char *collectionId = backend_ids::collection::kInvoices;
    static QStringList order()
    {
        return {appwrite::Query::orderDesc(QStringLiteral("date")),
                appwrite::Query::orderDesc(QStringLiteral("$createdAt"))};
    }
    static Invoice fromJson(const Json &json) { return InvoiceEntity::fromJson(json); }
    static Json toJson(const Invoice &invoice, const QString &storeId)
    {
        return InvoiceEntity::toJson(invoice, storeId);
    }
};

// The invoice family on the backend. Without an accounting service the store's counter numbers the invoices.
class AppwriteInvoiceRepository
    : public RecordRepository<InvoiceRecords>
    , public InvoiceRepository
{
public:
    using Page = InvoiceRepository::Page;

    explicit AppwriteInvoiceRepository(ScopePtr scope, std::shared_ptr<InvoiceAccountingService> accounting = {});

    QCoro::Task<Invoice> createInvoice(Invoice invoice, bool draft, bool vatFree) override;
    QCoro::Task<qint64> getNextInvoiceNumber() override;
    QCoro::Task<void> updateInvoiceNumber(qint64 lastUsed) override;

    QCoro::Task<QDateTime> stornoInvoice(Invoice invoice) override;
    QCoro::Task<void> closeInvoice(QString invoiceId) override;
    QCoro::Task<InvoicePayment> addInvoicePayment(InvoicePayment payment, bool close) override;

    QCoro::Task<Invoice> getInvoiceById(QString id) override;
    QCoro::Task<QList<Invoice>> loadInvoiceStatusDetails(QList<Invoice> invoices,
                                                         bool onlyCheckStorno = false) override;
    QCoro::Task<QList<InvoicePayment>> getInvoicePayments(QString invoiceId) override;
    QCoro::Task<bool> getInvoiceOpen(QString invoiceId) override;
    QCoro::Task<std::optional<QDateTime>> getInvoiceStorno(QString invoiceId) override;

    QCoro::Task<Page> queryInvoices(QString search, int offset, int count = 25) override;
    QCoro::Task<QList<Invoice>> listAllJobInvoices(QString jobId) override;
    QCoro::Task<QList<Invoice>> listInvoicesInDateRange(QDateTime from, QDateTime to, bool includeCancelled) override;
    QCoro::Task<QList<Invoice>> listAllOpenInvoices() override;
    QCoro::Task<QList<InvoiceOverview>> listAllInvoiceOverviews() override;
    QCoro::Task<QList<double>> calculateSalesPerMonth() override;

    InvoiceStream *invoice() override;
    void cancelSubscription() override { RecordRepository::cancelSubscription(); }

private:
    QCoro::Task<appwrite::DocumentList> listOf(QString collectionId, QStringList queries);
    // Every invoice matching the conditions (which carry their own order), page by page.
    QCoro::Task<QList<Invoice>> allInvoices(QStringList conditions);
    // Creates the invoice's cancellation or open marker and gives the stored document; none when one exists already.
    QCoro::Task<std::optional<Json>> createMarker(QString collectionId, QString invoiceId, Json data);
    // Books the pieces of each line onto the stored invoice.
    QCoro::Task<void> bookParts(QList<InvoicePosition> positions, Invoice stored);
    QCoro::Task<void> closeInvoiceOf(QString invoiceId, QDate invoiceDay);
    QCoro::Task<Invoice> withStatusDetails(Invoice invoice, bool onlyCheckStorno);
    // What a cancellation takes out of the open sum.
    static double openAmountAtCancellation(const Invoice &invoice);

    std::shared_ptr<InvoiceAccountingService> m_accounting;
};

} // namespace corvalind
