#pragma once

#include "features/shell/blocs/route_hooks.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/invoice_repository/job_invoice_figures.h"
#include "repositories/invoice_repository/models/invoice.h"
#include "repositories/store_repository/models/store.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;

namespace corvalind {

class LoadingOverlay;

struct InvoiceSelectionInputs
{
    QList<Invoice> invoices{}; // the job's invoices, in the order shown
    Job job{};
    std::optional<Customer> customer{};
    std::optional<Device> device{};
    Store store{};
    std::shared_ptr<JobInvoiceFigures> figures{};
    RouteToInvoice routeToInvoice{}; // empty while the invoice editor is not part of the application
};

// The invoices of a job, each opening the invoice editor, and a button that starts another one. The dialog
// stays open beneath the editor.
class InvoiceSelectionDialog : public QWidget
{
    Q_OBJECT
public:
    explicit InvoiceSelectionDialog(InvoiceSelectionInputs inputs, QWidget *parent = nullptr);

    QList<QWidget *> cards() const { return m_cards; }
    QWidget *newInvoiceButton() const { return m_newInvoice; }
    bool isBusy() const;

    // What the plus button does: positions for the job, then the editor for a new invoice.
    QCoro::Task<> createInvoice();
    QCoro::Task<> openInvoice(Invoice invoice);

Q_SIGNALS:
    void closed();
    // The editor opened from here has closed again.
    void editorClosed();

private:
    QWidget *makeCard(const Invoice &invoice);
    QCoro::Task<> route(InvoiceRouteArguments arguments);

    InvoiceSelectionInputs m_inputs;
    QList<QWidget *> m_cards;
    QWidget *m_newInvoice = nullptr;
    LoadingOverlay *m_busy = nullptr;
};

// Completes when the dialog is closed; it has no answer.
QCoro::Task<bool> showInvoiceSelectionDialog(QWidget *context, InvoiceSelectionInputs inputs);

} // namespace corvalind
