/*
 * Connects the invoice blocs' document interface to the PDF layer and the document opener.
 * Generating and saving hand their arguments on and turn a runtime error into a UserMessage, while
 * opening goes to the shared opener given at construction.
 */
#include "features/invoices/screens/pdf_invoice_documents.h"

#include "components/document_opener.h"
#include "pdf_api/document_files.h"
#include "pdf_api/pdf_api.h"
#include "repositories/common/user_message.h"

#include <stdexcept>

namespace corvalind {

PdfInvoiceDocuments::PdfInvoiceDocuments(std::shared_ptr<DocumentOpener> opener)
    : m_opener(std::move(opener))
{ }

// The document layer reports its failures in German; they reach the user as they stand.
QString PdfInvoiceDocuments::generateInvoicePdf(QList<Invoice> invoices, Store store, bool onLetterPaper,
                                                std::optional<QByteArray> letterPaper)
{
    // Only std::runtime_error and its subclasses are translated; another exception, such as
    // std::bad_alloc, leaves unchanged. The message text is read as UTF-8, which keeps umlauts
    // intact.
    try {
        pdf::InvoiceInput input{.invoices = std::move(invoices),
                                .store = std::move(store),
                                .letterPaper = {.draw = onLetterPaper, .pdf = std::move(letterPaper)}};
        return pdf::PDFApi::generateInvoicePdf(input);
    } catch (const std::runtime_error &error) {
        throw UserMessage(QString::fromStdString(error.what()));
    }
}

QString PdfInvoiceDocuments::saveDocument(QString fileName, QByteArray pdf)
{
    try {
        return pdf::saveDocument(fileName, pdf);
    } catch (const std::runtime_error &error) {
        throw UserMessage(QString::fromStdString(error.what()));
    }
}

void PdfInvoiceDocuments::openFile(QString path)
{
    // The opener may be null; the path is then dropped without an error.
    if (m_opener)
        m_opener->open(path);
}

} // namespace corvalind
