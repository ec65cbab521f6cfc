#pragma once

#include "repositories/invoice_repository/invoice_repo.h"
#include "repositories/lexoffice/renewing_connection.h"
#include "repositories/partner_repository/partner_repo.h"

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <memory>

namespace corvalind::lexoffice {

// The shop's invoices at the accounting service, over its connection. Every call renews the access token
// first when it is about to die and keeps the renewed connection for the next call.
class LexofficeInvoiceService : public InvoiceAccountingService
{
public:
    using UrlOpener = RenewingConnection::UrlOpener;

    LexofficeInvoiceService(std::shared_ptr<PartnerRepository> partners, PartnerConnection connection,
                            UrlOpener openUrl = {});

    QCoro::Task<Invoice> createInvoice(Invoice invoice, bool draft, bool vatFree) override;
    QCoro::Task<QStringList> findInvoices(Invoice invoice, bool draft) override;
    QCoro::Task<Invoice> takeInvoice(Invoice invoice, QString serviceId) override;

    QCoro::Task<QByteArray> getLexofficeInvoicePdf(QString invoiceId);
    // The invoices in the order of the ids; an id the service cannot give an invoice for is left out.
    QCoro::Task<QList<Invoice>> listLexofficeInvoiceDetails(QStringList invoiceIds);
    // Open, paid and voided invoices, the highest number first.
    QCoro::Task<QList<InvoiceOverview>> listLexofficeInvoiceOverviews();
    // Opens the invoice's page of the service in the browser; a failure is only logged.
    void openInvoiceInLexoffice(const QString &invoiceId);

    const PartnerConnection &connection() const { return m_link.connection(); }

private:
    RenewingConnection m_link;
};

} // namespace corvalind::lexoffice
