/*
 * Forwards both accounting views to the shared service: the PDF request is awaited and its bytes
 * are returned unchanged, while opening the page hands no result back.
 */
#include "features/invoices/blocs/invoice_documents.h"

#include "repositories/lexoffice/lexoffice_invoice_service.h"

namespace corvalind {

LexofficeInvoiceViews::LexofficeInvoiceViews(std::shared_ptr<lexoffice::LexofficeInvoiceService> service)
    : m_service(std::move(service))
{ }

QCoro::Task<QByteArray> LexofficeInvoiceViews::invoicePdf(QString lexInvoiceId)
{
    co_return co_await m_service->getLexofficeInvoicePdf(lexInvoiceId);
}

void LexofficeInvoiceViews::openInvoice(QString lexInvoiceId) { m_service->openInvoiceInLexoffice(lexInvoiceId); }

} // namespace corvalind
