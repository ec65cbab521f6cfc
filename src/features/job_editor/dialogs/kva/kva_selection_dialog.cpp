/*
 * Lists a job's estimates and opens an editor or starts an invoice from them. The rows combine the
 * pending estimate with the stored ones and are redrawn after loading or editing. These actions
 * are coroutines that check a guarded pointer after waiting, because the dialog may be gone by
 * then, and m_open keeps a second editor or invoice from starting meanwhile. Edits gather in one
 * result, signalled when an editor returns, so the caller has it even if the list is later just
 * closed.
 */
#include "features/job_editor/dialogs/kva/kva_selection_dialog.h"

#include "components/custom_dialog.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/price_box.h"
#include "components/styles.h"
#include "components/tappable_card.h"
#include "components/theme.h"
#include "features/job_editor/blocs/kva/kva_list.h"
#include "features/job_editor/dialogs/kva/kva_dialog_parts.h"
#include "features/shell/blocs/caught_failure.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {
namespace {

constexpr int kDialogWidth = 800;
const QString kNewTooltip = QStringLiteral("Neuen Kostenvoranschlag erstellen");
const QString kNewLockedTooltip = QStringLiteral("Nur verfügbar wenn alle\nbisherigen KVAs beantwortet sind");

QWidget *chip(const KvaPriceChip &price, const QString &name, QWidget *parent)
{
    PriceBox *box = priceBox(price.amount, {}, parent);
    box->setObjectName(name);
    box->setToolTip(price.tooltip);
    return box;
}

} // namespace

KVASelectionDialog::KVASelectionDialog(KVASelectionDialogInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    QToolButton *close = kva_ui::addTitleRow(column, this, QStringLiteral("Bestehende Kostenvoranschläge"));
    connect(close, &QToolButton::clicked, this, &KVASelectionDialog::closeRequested);
    kva_ui::addGreyText(column, this,
                        QStringLiteral("Wählen Sie einen bestehenden Kostenvoranschlag aus\num Details zu sehen oder "
                                       "legen Sie einen neuen an."));
    m_new = new QToolButton(this);
    m_new->setObjectName(QStringLiteral("newButton"));
    m_new->setIcon(makeIcon(IconKind::Add, currentScheme().primary));
    m_new->setIconSize(QSize(24, 24));
    // Passing true makes an editor closed without a result clear the pending estimate, while a row
    // passes false and leaves it alone. The returned task can be dropped: a QCoro task starts at
    // once and runs on without its Task object.
    connect(m_new, &QToolButton::clicked, this, [this] { openEstimate(m_inputs.editor.pending, true); });
    column->addWidget(m_new, 0, Qt::AlignLeft);
    m_rowsColumn = new QVBoxLayout;
    m_rowsColumn->setSpacing(8);
    column->addLayout(m_rowsColumn);
    column->addStretch(1);
    rebuildRows();
}

// Returns a reference, so a job without a list needs the static empty one to refer to. Do not hold
// the reference across a wait, because load replaces the list.
const QList<Kva> &KVASelectionDialog::stored() const
{
    static const QList<Kva> none;
    return m_inputs.editor.job.kvaData ? *m_inputs.editor.job.kvaData : none;
}

bool KVASelectionDialog::busy() const { return m_overlay != nullptr; }

// The overlay pointer is itself the busy flag. Repeating a state does nothing, and calls are not
// counted: one setBusy(false) ends the busy state however often true was set. The pointer is
// cleared at once, though the overlay is deleted later.
void KVASelectionDialog::setBusy(bool busy)
{
    if (busy && !m_overlay) {
        m_overlay = new LoadingOverlay(this);
        m_overlay->show();
    } else if (!busy && m_overlay) {
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
}

QCoro::Task<> KVASelectionDialog::load()
{
    // Without a repository or a job id the rows drawn by the constructor from the given kvaData
    // stay.
    if (!m_inputs.kvaRepository || m_inputs.editor.job.id.isEmpty())
        co_return;
    QPointer<KVASelectionDialog> self(this);
    // Local copies keep the repository and the id alive in the coroutine while it waits, even if
    // the dialog and its members are destroyed.
    std::shared_ptr<KvaRepository> repository = m_inputs.kvaRepository;
    const QString jobId = m_inputs.editor.job.id;
    setBusy(true);
    try {
        KvaRepository::Page page = co_await repository->listJobKvas(jobId);
        if (!self)
            co_return;
        m_inputs.editor.job.kvaData = page.second;
        rebuildRows();
    } catch (...) {
        // A failed read leaves the earlier list and rows in place. The general sentence is used
        // when caughtUserMessage has no text of its own.
        const QString message = caughtUserMessage(QStringLiteral("Fehler beim Laden der Kostenvoranschläge "))
                                    .value_or(QStringLiteral("Die Kostenvoranschläge konnten nicht geladen werden"));
        if (self)
            showErrorNotice(self, message);
    }
    if (self)
        setBusy(false);
}

// Recomputes the state of the new button together with the rows, since both depend on the pending
// and the stored estimates. Call it after changing either one.
void KVASelectionDialog::rebuildRows()
{
    const bool canStart = canStartNewKva(m_inputs.editor.pending, stored());
    m_new->setEnabled(canStart);
    m_new->setToolTip(canStart ? kNewTooltip : kNewLockedTooltip);
    for (QWidget *row : std::as_const(m_rows)) {
        // Deletion waits for the event loop, so the old rows are hidden first; otherwise they
        // would keep their place in the layout beside the new ones. The delay also spares a row
        // whose own click may still be running.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const QList<Kva> rows = kvaListRows(m_inputs.editor.pending, stored());
    for (int i = 0; i < rows.size(); ++i) {
        QWidget *row = buildRow(rows[i], i);
        m_rowsColumn->addWidget(row);
        m_rows.append(row);
    }
}

// Builds one row whose handlers capture their own copy of the estimate, so a click does not depend
// on the list that load or an edit may replace. The inner object names repeat in each row; only
// the cell's name carries the index, so look children up through their row.
QWidget *KVASelectionDialog::buildRow(const Kva &kva, int index)
{
    auto *cell = new TappableCard([this, kva] { openEstimate(kva, false); }, this);
    cell->setObjectName(QStringLiteral("kvaRow%1").arg(index));
    auto *line = new QHBoxLayout(cell);
    line->setContentsMargins(12, 8, 8, 8);
    line->setSpacing(8);

    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    // Versions count from zero in the data and from one on screen: version 0 is shown as "Version
    // 1".
    auto *version = new QLabel(QStringLiteral("Version %1").arg(kva.version + 1), cell);
    version->setObjectName(QStringLiteral("version"));
    version->setFont(scaledFont(font(), 1.0, true));
    left->addWidget(version);
    auto *description = new QLabel(cell);
    description->setObjectName(QStringLiteral("description"));
    // Without a fixed format QLabel guesses, and a description that looks like markup would be
    // rendered as such.
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    setMutedText(description);
    // At most three lines; the rest is cut with an ellipsis.
    QStringList lines = kva.kvaDescription.split(u'\n');
    if (lines.size() > 3) {
        lines = lines.mid(0, 3);
        lines.last() += QStringLiteral("…");
    }
    const QString shown = lines.join(u'\n');
    // The cut by lines does not shorten one very long line, so the length is capped too: 300
    // characters stay whole, while 301 become 299 plus the ellipsis, again 300.
    description->setText(shown.size() > 300 ? shown.left(299) + QStringLiteral("…") : shown);
    description->setToolTip(kva.kvaDescription);
    left->addWidget(description);
    auto *prices = new QHBoxLayout;
    const KvaPriceLine priceLine = kvaPriceLine(kva);
    prices->addWidget(chip(priceLine.first, QStringLiteral("firstPrice"), cell));
    if (priceLine.top) {
        auto *dash = new QLabel(QStringLiteral("  -  "), cell);
        dash->setFont(scaledFont(font(), 1.0, true));
        prices->addWidget(dash);
        prices->addWidget(chip(*priceLine.top, QStringLiteral("topPrice"), cell));
    }
    prices->addStretch(1);
    left->addLayout(prices);
    line->addLayout(left, 2);

    auto *status = new QLabel(kva.status, cell);
    status->setObjectName(QStringLiteral("status"));
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(true);
    status->setToolTip(kvaStatusTooltip(kva));
    const QColor tone = kva_ui::statusToneColor(kvaStatusTone(kva.statusType));
    status->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 6px; }")
                              .arg(tone.name(), kva_ui::statusTextColor(tone).name()));
    line->addWidget(status, 1);

    auto *invoice = new QToolButton(cell);
    invoice->setObjectName(QStringLiteral("invoiceButton"));
    invoice->setIcon(makeIcon(IconKind::Receipt, currentScheme().onSurface));
    invoice->setIconSize(QSize(24, 24));
    invoice->setAutoRaise(true);
    invoice->setToolTip(QStringLiteral("Rechnung aus\nKVA erstellen"));
    connect(invoice, &QToolButton::clicked, this, [this, kva] { invoiceFrom(kva); });
    line->addWidget(invoice);
    return cell;
}

// Opens the editor on a copy of the inputs and folds its outcome into m_result. Closing a listed
// estimate without a result leaves the pending value as it was.
QCoro::Task<> KVASelectionDialog::openEstimate(std::optional<Kva> kva, bool isNew)
{
    // A click while something is already open is dropped, not queued.
    if (m_open)
        co_return;
    QPointer<KVASelectionDialog> self(this);
    m_open = true;
    KVADialogInputs editor = m_inputs.editor;
    editor.kva = std::move(kva);
    const KVADialogResult result = co_await showKVADialog(this, editor);
    if (!self)
        co_return;
    m_open = false;
    // The outer optional says whether the pending estimate changed, the inner one holds it.
    // Assigning an empty std::optional<Kva> therefore means "clear it", whereas std::nullopt would
    // mean "unchanged".
    if (result.action == KVADialogResult::Action::saved)
        m_result.pending = std::optional<Kva>(result.kva);
    else if (result.action == KVADialogResult::Action::discarded || isNew)
        // A new estimate closed without a result leaves nothing pending either.
        m_result.pending = std::optional<Kva>();
    // Once the user has agreed to the status change in one editor, a later one without that answer
    // does not take it back.
    m_result.changeToKvaStatus = m_result.changeToKvaStatus || result.changeToKvaStatus;
    if (m_result.pending)
        m_inputs.editor.pending = *m_result.pending;
    // Sent before the check for acceptance, so the caller also learns of changes that leave the
    // list open.
    Q_EMIT resultChanged(m_result);
    if (result.accepted()) {
        m_result.accepted = true;
        Q_EMIT finished(m_result);
        co_return;
    }
    rebuildRows();
}

// Makes invoice positions from one estimate and passes them to the invoice route. Both refusals
// come before m_open is set, so their early returns have nothing to reset.
QCoro::Task<> KVASelectionDialog::invoiceFrom(Kva kva)
{
    if (m_open)
        co_return;
    if (!m_inputs.routeToInvoice) {
        showErrorNotice(this,
                        QStringLiteral("Rechnungen können hier noch nicht erstellt werden: der Rechnungseditor "
                                       "ist nicht Teil dieser Anwendung."));
        co_return;
    }
    // Until the customer chose, the estimate names no positions to bill.
    if (kva.statusType == StatusType::kvaAsked) {
        showErrorNotice(this,
                        QStringLiteral("Der Kostenvoranschlag ist noch nicht beantwortet: Eine Rechnung lässt "
                                       "sich erst erstellen, wenn der Kunde ihn angenommen oder abgelehnt hat."));
        co_return;
    }
    QPointer<KVASelectionDialog> self(this);
    m_open = true;
    setBusy(true);
    // Copied before the wait, so that the generation and the route arguments do not depend on
    // members of a dialog that may be gone.
    std::shared_ptr<JobInvoiceFigures> figures = m_inputs.invoiceFigures;
    const Job job = m_inputs.editor.job;
    const SerialLabel label = m_inputs.serialLabel;
    std::optional<QList<InvoicePosition>> positions;
    try {
        QList<JobKva> estimates{JobKva{job, kva}};
        positions = co_await figures->generateInvoicePositionsKvas(estimates, label);
    } catch (...) {
        const QString message =
            caughtUserMessage(QStringLiteral("Fehler beim Generieren der Rechnungspositionen aus einem KVA "))
                .value_or(
                    QStringLiteral("Aus dem Kostenvoranschlag konnten keine Rechnungspositionen erstellt werden"));
        if (self)
            showErrorNotice(self, message);
    }
    if (!self)
        co_return;
    setBusy(false);
    // Empty only when the generation failed, which was already reported. A successful but empty
    // list of positions still opens the invoice route.
    if (positions) {
        InvoiceRouteArguments arguments;
        arguments.jobs = {job};
        arguments.customer = m_inputs.editor.customer;
        arguments.invoicePositions = positions;
        arguments.b2b = kva.kvaNetto;
        // The copy lives in the coroutine, so the callable outlasts the dialog while its task is
        // awaited.
        RouteToInvoice route = m_inputs.routeToInvoice;
        co_await route(this, arguments);
    }
    // The lock holds until the route has finished, not just until the positions are made.
    if (self)
        m_open = false;
}

QCoro::Task<KVASelectionDialogResult> showKVASelectionDialog(QWidget *parent, KVASelectionDialogInputs inputs)
{
    auto *content = new KVASelectionDialog(std::move(inputs));
    auto *window = new DialogWindow(parent, new CustomDialog(content), kDialogWidth);
    auto outcome = std::make_shared<KVASelectionDialogResult>();
    QObject::connect(content, &KVASelectionDialog::finished, window,
                     [window, outcome](const KVASelectionDialogResult &chosen) {
                         *outcome = chosen;
                         window->accept();
                     });
    // Keeps the latest state without closing the window. If an edit is followed by the close icon,
    // the caller still receives the pending value and the status wish, with accepted left false.
    QObject::connect(content, &KVASelectionDialog::resultChanged, window,
                     [outcome](const KVASelectionDialogResult &now) { *outcome = now; });
    QObject::connect(content, &KVASelectionDialog::closeRequested, window, &QDialog::reject);
    // Started without waiting, after the signals are connected, so the window opens while the
    // estimates are still being read.
    content->load();
    co_await runDialog(window);
    co_return *outcome;
}

} // namespace corvalind
