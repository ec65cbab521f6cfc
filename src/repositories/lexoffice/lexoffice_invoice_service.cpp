/*
 * Runs the shop's invoice calls against the accounting service: each asynchronous method first
 * awaits the link for a current connection and then passes it to the static LexInvoiceHandler. The
 * two list methods add work of their own, since they make several requests over one connection and
 * combine the results. Opening an invoice's page needs no token and skips the renewal.
 */
#include "repositories/lexoffice/lexoffice_invoice_service.h"

#include "core/logger.h"
#include "repositories/lexoffice/accounting_api.h"
#include "repositories/lexoffice/lex_invoice_handler.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace corvalind::lexoffice {

LexofficeInvoiceService::LexofficeInvoiceService(std::shared_ptr<PartnerRepository> partners,
                                                 PartnerConnection connection, UrlOpener openUrl)
    : m_link(std::move(partners), std::move(connection), std::move(openUrl))
{ }

QCoro::Task<Invoice> LexofficeInvoiceService::createInvoice(Invoice invoice, bool draft, bool vatFree)
{
    const PartnerConnection connection = co_await m_link.current();
    co_return co_await LexInvoiceHandler::createInvoice(connection, std::move(invoice), draft, vatFree);
}

QCoro::Task<QStringList> LexofficeInvoiceService::findInvoices(Invoice invoice, bool draft)
{
    const PartnerConnection connection = co_await m_link.current();
    co_return co_await LexInvoiceHandler::findInvoices(connection, std::move(invoice), draft);
}

// Fills the given invoice from one the service already holds, for example under an id that
// findInvoices returned, instead of creating another there.
QCoro::Task<Invoice> LexofficeInvoiceService::takeInvoice(Invoice invoice, QString serviceId)
{
    const PartnerConnection connection = co_await m_link.current();
    co_return co_await LexInvoiceHandler::withServiceInvoice(connection, std::move(invoice), std::move(serviceId));
}

QCoro::Task<QByteArray> LexofficeInvoiceService::getLexofficeInvoicePdf(QString invoiceId)
{
    const PartnerConnection connection = co_await m_link.current();
    co_return co_await LexInvoiceHandler::downloadPdf(connection, invoiceId);
}

QCoro::Task<QList<Invoice>> LexofficeInvoiceService::listLexofficeInvoiceDetails(QStringList invoiceIds)
{
    const PartnerConnection connection = co_await m_link.current();
    QList<Invoice> invoices;
    for (const QString &id : invoiceIds) {
        std::optional<Invoice> invoice = co_await LexInvoiceHandler::getInvoice(connection, id);
        // Only an empty result is skipped, which is what an invoice without a contact gives. An
        // exception from the handler ends the whole listing, and the invoices read so far are
        // lost.
        if (!invoice)
            continue;
        invoices.append(std::move(*invoice));
        // Spaces the requests out: 10 invoices found add 2 seconds in all, as the wait also
        // follows the last one. A skipped id moves on without it.
        co_await pause(200ms);
    }
    co_return invoices;
}

QCoro::Task<QList<InvoiceOverview>> LexofficeInvoiceService::listLexofficeInvoiceOverviews()
{
    const PartnerConnection connection = co_await m_link.current();
    QList<InvoiceOverview> overviews;
    for (const QString &status : {QStringLiteral("open"), QStringLiteral("paid"), QStringLiteral("voided")})
        overviews.append(co_await LexInvoiceHandler::listInvoiceOverviews(connection, status));
    // The sort is stable, so overviews with the same voucher number stay in the order they were
    // fetched: open, then paid, then voided.
    std::stable_sort(overviews.begin(), overviews.end(), [](const InvoiceOverview &a, const InvoiceOverview &b) {
        return a.voucherNumber > b.voucherNumber;
    });
    co_return overviews;
}

void LexofficeInvoiceService::openInvoiceInLexoffice(const QString &invoiceId)
{
    m_link.openPage(QStringLiteral("/permalink/invoices/view/"), invoiceId);
}

} // namespace corvalind::lexoffice
