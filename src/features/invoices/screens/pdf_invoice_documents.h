#pragma once

#include "features/invoices/blocs/invoice_documents.h"

#include <memory>

namespace corvalind {

namespace pdf {
class Launcher;
}

// The invoice documents over the document layer: saved into the Downloads folder, opened by the launcher.
class PdfInvoiceDocuments final : public InvoiceDocuments
{
public:
    explicit PdfInvoiceDocuments(std::shared_ptr<pdf::Launcher> launcher);

    QString generateInvoicePdf(QList<Invoice> invoices, Store store, bool onLetterPaper,
                               std::optional<QByteArray> letterPaper) override;
    QString saveDocument(QString fileName, QByteArray pdf) override;
    void openFile(QString path) override;

private:
    std::shared_ptr<pdf::Launcher> m_launcher;
};

} // namespace corvalind
