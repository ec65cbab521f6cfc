#pragma once

#include "appwrite/databases.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/awaiting.h"
#include "repositories/common/kept_undos.h"
#include "repositories/common/record_repository.h"
#include "repositories/invoice_repository/entities/invoice_entity.h"
#include "repositories/invoice_repository/invoice_repo.h"
#include "repositories/statistics_repository/models/statistics_category.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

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

// The pieces of failed invoice saves that the backend refused to give back, kept until it takes them (one for the
// process, for every shop).
KeptUndos &unsavedInvoicePieces();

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

    QCoro::Task<Page> queryInvoices(QString search, PageStart start, int count = 25) override;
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
    // The document of that id, or none when it does not exist.
    QCoro::Task<std::optional<Json>> findDocument(QString collectionId, QString documentId);
    // Creates the document under our id. A failed create whose document exists all the same (its answer was
    // lost, or an earlier attempt wrote it) gives that document.
    QCoro::Task<Json> createNamedDocument(QString collectionId, QString documentId, Json data);

    // The steps of an invoice's save, its document last; each step before it leaves its inverse in the ledger.
    QCoro::Task<Invoice> invoiceSteps(Invoice invoice, bool draft, bool vatFree, UndoLedger *ledger);
    // The invoice with its number: the service's, or one reserved from the store's counter.
    QCoro::Task<Invoice> numberedInvoice(Invoice invoice, bool draft, bool vatFree, UndoLedger *ledger);
    // The invoice at the accounting service, created once per local invoice id.
    QCoro::Task<Invoice> atService(Invoice invoice, bool draft, bool vatFree);
    // The service invoice an unanswered creation of this invoice made, when the service holds one no stored
    // invoice names.
    QCoro::Task<std::optional<Invoice>> madeUnanswered(Invoice invoice, bool draft);
    // Books the pieces of each line onto the invoice.
    QCoro::Task<void> bookParts(QList<InvoicePosition> positions, Invoice numbered, UndoLedger *ledger);
    // Frees the pieces while they are still booked on the unsaved invoice; kept and tried again while refused.
    std::function<QCoro::Task<void>()> freeing(QString invoiceId, QStringList pieces) const;
    QCoro::Task<void> raiseOpenFigures(Invoice numbered, UndoLedger *ledger);
    // Adds to a figure and leaves the inverse in the ledger; either failing owes the figure a recount.
    QCoro::Task<void> changeAmount(StatisticsCategory category, double amount, QDate day, UndoLedger *ledger);
    // Counts anew the figures an earlier failed save may have left wrong (figure_recounts.h).
    QCoro::Task<void> recountOwedFigures();
    // Counts the payment into the figures and writes its document; a failure gives the figures back.
    QCoro::Task<InvoicePayment> recordPayment(InvoicePayment payment, QDate invoiceDay);
    QCoro::Task<InvoicePayment> paymentSteps(InvoicePayment payment, QDate invoiceDay, UndoLedger *ledger);

    QCoro::Task<void> closeInvoiceOf(QString invoiceId, QDate invoiceDay);
    QCoro::Task<Invoice> withStatusDetails(Invoice invoice, bool onlyCheckStorno);
    // What a cancellation takes out of the open sum.
    static double openAmountAtCancellation(const Invoice &invoice);

    std::shared_ptr<InvoiceAccountingService> m_accounting;
    // The service's invoices made by saves that then failed, by local invoice id, for the retry to take.
    std::map<QString, Invoice> m_atService;
    // Local invoice ids whose creation at the service was sent without an answer telling what it made.
    std::set<QString> m_unanswered;
};

} // namespace corvalind
