#pragma once

#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/invoice_repository/models/invoice.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// Every message of the invoice list's channels (invoices, payments, open markers): the invoice, or none for a
// payment, a marker or an unreadable document. Each message is a reason to reload.
using InvoiceStream = RecordStream<Invoice>;

// The accounting service's side of invoicing, used when the store has a connection to it.
class InvoiceAccountingService
{
public:
    virtual ~InvoiceAccountingService() = default;

    // Creates the invoice at the service (renewing the connection's token first when needed) and gives it back
    // with the service's number, invoice id, status, contact id and customer id.
    virtual QCoro::Task<Invoice> createInvoice(Invoice invoice, bool draft, bool vatFree) = 0;
    // The service's invoices that match the invoice as `createInvoice` sends it, for a creation whose answer
    // never came: the service may hold it although we never learned its id.
    virtual QCoro::Task<QStringList> findInvoices(Invoice invoice, bool draft) = 0;
    // The invoice with what the service holds of its invoice `serviceId`, as `createInvoice` gives it.
    virtual QCoro::Task<Invoice> takeInvoice(Invoice invoice, QString serviceId) = 0;
};

// The store's invoices: numbering, creation with the stock and statistics bookings, cancellation, closing,
// payments and the joined payment and cancellation state of each loaded invoice.
class InvoiceRepository
{
public:
    using Page = RecordPage<Invoice>;

    virtual ~InvoiceRepository() = default;

    // Numbered by the accounting service when connected, else by the store's counter.
    virtual QCoro::Task<Invoice> createInvoice(Invoice invoice, bool draft, bool vatFree) = 0;
    // The number the next local invoice would get; the counter itself is only moved by a creation.
    virtual QCoro::Task<qint64> getNextInvoiceNumber() = 0;
    // Sets the counter: the last number used, so the next local invoice gets the one after it.
    virtual QCoro::Task<void> updateInvoiceNumber(qint64 lastUsed) = 0;

    // Gives the cancellation time. An invoice already cancelled is refused with a UserMessage.
    virtual QCoro::Task<QDateTime> stornoInvoice(Invoice invoice) = 0;
    // Closing an invoice that is no longer open changes nothing.
    virtual QCoro::Task<void> closeInvoice(QString invoiceId) = 0;
    virtual QCoro::Task<InvoicePayment> addInvoicePayment(InvoicePayment payment, bool close) = 0;

    virtual QCoro::Task<Invoice> getInvoiceById(QString id) = 0;
    // Fills storno, open, payments and openSum of each invoice.
    virtual QCoro::Task<QList<Invoice>> loadInvoiceStatusDetails(QList<Invoice> invoices,
                                                                 bool onlyCheckStorno = false) = 0;
    virtual QCoro::Task<QList<InvoicePayment>> getInvoicePayments(QString invoiceId) = 0;
    virtual QCoro::Task<bool> getInvoiceOpen(QString invoiceId) = 0;
    virtual QCoro::Task<std::optional<QDateTime>> getInvoiceStorno(QString invoiceId) = 0;

    // Newest first; every word must match the number or the customer.
    virtual QCoro::Task<Page> queryInvoices(QString search, PageStart start, int count = 25) = 0;
    virtual QCoro::Task<QList<Invoice>> listAllJobInvoices(QString jobId) = 0;
    // Local invoices dated from `from` to `to`, by number.
    virtual QCoro::Task<QList<Invoice>> listInvoicesInDateRange(QDateTime from, QDateTime to,
                                                                bool includeCancelled) = 0;
    virtual QCoro::Task<QList<Invoice>> listAllOpenInvoices() = 0;
    virtual QCoro::Task<QList<InvoiceOverview>> listAllInvoiceOverviews() = 0;
    // The payments received in each month of the current year, January first.
    virtual QCoro::Task<QList<double>> calculateSalesPerMonth() = 0;

    virtual InvoiceStream *invoice() = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
