#pragma once

#include "features/job_editor/dialogs/kva/kva_dialog.h"
#include "features/shell/blocs/route_hooks.h"
#include "repositories/invoice_repository/job_invoice_figures.h"
#include "repositories/kva_repository/kva_repo.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QVBoxLayout;
class QToolButton;

namespace corvalind {

class LoadingOverlay;

struct KVASelectionDialogInputs
{
    // The job, its customer and the editor's values, as the estimate editor opened from the list needs them.
    KVADialogInputs editor{};
    // Reads the job's stored estimates when the list opens; without it the list shows `editor.job.kvaData`.
    std::shared_ptr<KvaRepository> kvaRepository{};
    // Makes invoice positions from an estimate.
    std::shared_ptr<JobInvoiceFigures> invoiceFigures{};
    SerialLabel serialLabel{};
    // Opens the invoice editor; empty while the invoice editor is not part of the application.
    RouteToInvoice routeToInvoice{};
};

struct KVASelectionDialogResult
{
    // True when the list closed after an estimate was saved or discarded: the editor then saves the job.
    bool accepted = false;
    // The editor's pending estimate when the list changed it: a value to hold, or none to clear it.
    std::optional<std::optional<Kva>> pending{};
    // The user agreed to put the job into the shop's status for an asked estimate.
    bool changeToKvaStatus = false;
};

// The job's estimates, newest first after the one not yet stored: version, description, price range or total
// and status; from here an estimate opens in the editor, a new one starts, or an estimate becomes an invoice.
class KVASelectionDialog : public QWidget
{
    Q_OBJECT
public:
    explicit KVASelectionDialog(KVASelectionDialogInputs inputs, QWidget *parent = nullptr);

    // Reads the stored estimates (when a repository is given) and draws the rows.
    QCoro::Task<> load();
    int rowCount() const { return int(m_rows.size()); }
    QWidget *row(int index) const { return m_rows.value(index); }
    QToolButton *newButton() const { return m_new; }
    const QList<Kva> &stored() const;
    bool busy() const;

Q_SIGNALS:
    // The list closes after an estimate was saved or discarded.
    void finished(KVASelectionDialogResult result);
    // What the caller must take over changed, also while the list stays open.
    void resultChanged(KVASelectionDialogResult result);
    void closeRequested();

private:
    void rebuildRows();
    QWidget *buildRow(const Kva &kva, int index);
    QCoro::Task<> openEstimate(std::optional<Kva> kva, bool isNew);
    QCoro::Task<> invoiceFrom(Kva kva);
    void setBusy(bool busy);

    KVASelectionDialogInputs m_inputs;
    KVASelectionDialogResult m_result;
    QVBoxLayout *m_rowsColumn = nullptr;
    QToolButton *m_new = nullptr;
    QList<QWidget *> m_rows;
    LoadingOverlay *m_overlay = nullptr;
    bool m_open = false; // an estimate editor or the invoice editor is open above the list
};

QCoro::Task<KVASelectionDialogResult> showKVASelectionDialog(QWidget *parent, KVASelectionDialogInputs inputs);

} // namespace corvalind
