#pragma once

#include "repositories/invoice_repository/models/invoice.h"
#include "repositories/partner_repository/models/partner_connection.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind::lexoffice {

// The accounting service's invoices. Each call uses the connection's access token as it is: the caller
// renews it first. Failures reach the caller as UserMessage.
class LexInvoiceHandler
{
public:
    // The given invoice with the service's number, invoice id, status and contact.
    static QCoro::Task<Invoice> createInvoice(PartnerConnection connection, Invoice invoice, bool draft, bool vatFree);
    // The given invoice with what the service holds of its invoice of that id: number, status, contact.
    static QCoro::Task<Invoice> withServiceInvoice(PartnerConnection connection, Invoice invoice, QString serviceId);
    // The ids of the service's invoices that match the invoice as it is sent (contact, date, gross sum) in the
    // statuses a new one has: open and paid, or draft.
    static QCoro::Task<QStringList> findInvoices(PartnerConnection connection, Invoice invoice, bool draft);
    // Nothing when the service's invoice names no contact.
    static QCoro::Task<std::optional<Invoice>> getInvoice(PartnerConnection connection, QString invoiceId);
    static QCoro::Task<QByteArray> downloadPdf(PartnerConnection connection, QString invoiceId);
    static QCoro::Task<QList<InvoiceOverview>> listInvoiceOverviews(PartnerConnection connection,
                                                                    QString voucherStatus);
};

} // namespace corvalind::lexoffice
