#pragma once

#include "features/invoices/blocs/invoice_documents.h"

#include <memory>

namespace corvalind {

class DocumentOpener;

// The invoice documents over the document layer: saved into the Downloads folder, opened over the page that
// printed them.
class PdfInvoiceDocuments final : public InvoiceDocuments
{
public:
    explicit PdfInvoiceDocuments(std::shared_ptr<DocumentOpener> opener);

    QString generateInvoicePdf(QList<Invoice> invoices, Store store, bool onLetterPaper,
                               std::optional<QByteArray> letterPaper) override;
    QString saveDocument(QString fileName, QByteArray pdf) override;
    void openFile(QString path) override;

private:
    std::shared_ptr<DocumentOpener> m_opener;
};

} // namespace corvalind
