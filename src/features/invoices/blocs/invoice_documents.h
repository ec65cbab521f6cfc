#pragma once

#include "repositories/invoice_repository/models/invoice.h"
#include "repositories/store_repository/models/store.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvalind {

namespace lexoffice {
class LexofficeInvoiceService;
}

// The invoice documents as the editor and the list need them. The document layer brings Qt Widgets along,
// which a state-holder library may not link, so the screens' side implements this over it (and tests
// implement it over the same layer).
class InvoiceDocuments
{
public:
    virtual ~InvoiceDocuments() = default;

    // One file for the invoices in list order, saved into the Downloads folder; gives its path. Throws with a
    // German message when nothing could be written.
    virtual QString generateInvoicePdf(QList<Invoice> invoices, Store store, bool onLetterPaper,
                                       std::optional<QByteArray> letterPaper) = 0;
    // A finished PDF (the accounting service's rendering) saved under the name; gives its path.
    virtual QString saveDocument(QString fileName, QByteArray pdf) = 0;
    virtual void openFile(QString path) = 0;
};

// What the editor reads of the accounting service beyond creating invoices: its own rendering of an invoice
// and its web page.
class AccountingInvoiceViews
{
public:
    virtual ~AccountingInvoiceViews() = default;

    virtual QCoro::Task<QByteArray> invoicePdf(QString lexInvoiceId) = 0;
    // Opens the service's page of the invoice in the browser; its failures are only logged.
    virtual void openInvoice(QString lexInvoiceId) = 0;
};

// The views over the shop's connection.
class LexofficeInvoiceViews final : public AccountingInvoiceViews
{
public:
    explicit LexofficeInvoiceViews(std::shared_ptr<lexoffice::LexofficeInvoiceService> service);

    QCoro::Task<QByteArray> invoicePdf(QString lexInvoiceId) override;
    void openInvoice(QString lexInvoiceId) override;

private:
    std::shared_ptr<lexoffice::LexofficeInvoiceService> m_service;
};

} // namespace corvalind
