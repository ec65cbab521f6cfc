/*
 * Lists a job's invoices as cards, with a button above them that starts a new one, and hands
 * either choice to the hook that opens the invoice editor. Both paths end in route(): a card
 * brings its own invoice, while the button first waits for positions generated from the job. The
 * dialog stays open meanwhile and can be destroyed while a coroutine is suspended, so the code
 * after an await works on locals and checks a QPointer before it touches a member. The busy
 * overlay doubles as the lock against a second start.
 */
#include "features/job_editor/dialogs/invoice_selection/invoice_selection_dialog.h"

#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/price_box.h"
#include "components/styles.h"
#include "components/tappable_card.h"
#include "components/theme.h"
#include "features/job_editor/blocs/job_dialogs/invoice_selection_rules.h"
#include "features/job_editor/dialogs/job_dialog_frame.h"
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

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

constexpr int kDialogWidth = 800;
const QColor kPaidGreen(0x4C, 0xAF, 0x50);

// The paid look is the starting value and the two branches replace it, so a standing that is
// neither cancelled nor open gets the green check box.
QLabel *standingIcon(job_dialogs::InvoiceStanding standing, QWidget *parent)
{
    IconKind kind = IconKind::CheckBox;
    QColor colour = kPaidGreen;
    if (standing == job_dialogs::InvoiceStanding::cancelled) {
        kind = IconKind::Cancel;
        colour = QColor::fromRgba(kMaterialRed);
    } else if (standing == job_dialogs::InvoiceStanding::open) {
        kind = IconKind::Repeat;
        colour = currentScheme().primary;
    }
    auto *icon = new QLabel(parent);
    icon->setObjectName(u"standing"_s);
    icon->setPixmap(makeIcon(kind, colour).pixmap(28, 28));
    icon->setToolTip(job_dialogs::standingText(standing));
    return icon;
}

} // namespace

InvoiceSelectionDialog::InvoiceSelectionDialog(InvoiceSelectionInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    // The close callback emits closed() before it rejects the window. Without a surrounding dialog
    // rejectDialog() does nothing, and the signal is then the only sign that the user closed it.
    QVBoxLayout *column = job_dialogs::dialogColumn(
        this, u"Bestehende Rechnungen"_s,
        u"Wählen Sie eine bestehende Rechnung aus\num Details zu sehen oder legen Sie eine neue an."_s, [this] {
            Q_EMIT closed();
            job_dialogs::rejectDialog(this);
        });
    auto *plus = new QToolButton(this);
    plus->setObjectName(u"newInvoiceButton"_s);
    plus->setIcon(makeIcon(IconKind::Add, currentScheme().onPrimary));
    plus->setIconSize(QSize(24, 24));
    plus->setToolTip(u"Neue Rechnung erstellen"_s);
    plus->setStyleSheet(
        u"QToolButton { background: %1; border-radius: 10px; padding: 8px; }"_s.arg(currentScheme().primary.name()));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // Task object.
    connect(plus, &QToolButton::clicked, this, [this] { createInvoice(); });
    m_newInvoice = plus;
    column->addWidget(plus, 0, Qt::AlignLeft);

    for (const Invoice &invoice : m_inputs.invoices) {
        QWidget *card = makeCard(invoice);
        m_cards << card;
        column->addWidget(card);
    }
    column->addStretch(1);
    // The overlay is not part of the column, so no layout gives it a size; createInvoice() does
    // that each time before showing it.
    m_busy = new LoadingOverlay(this);
    m_busy->hide();
}

QWidget *InvoiceSelectionDialog::makeCard(const Invoice &invoice)
{
    // The callback keeps its own copy of the invoice, because the reference parameter is only good
    // for this call while the click comes later.
    auto *card = new TappableCard([this, invoice] { openInvoice(invoice); }, this);
    card->setObjectName(u"invoiceCard"_s);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(15, 10, 15, 10);
    row->setSpacing(15);
    row->addWidget(standingIcon(job_dialogs::invoiceStanding(invoice), card), 0, Qt::AlignVCenter);

    auto *text = new QVBoxLayout;
    auto *number = new QLabel(u"Rechnung "_s + invoice.invoiceNumber, card);
    number->setObjectName(u"invoiceNumber"_s);
    QFont bold = number->font();
    bold.setBold(true);
    number->setFont(bold);
    text->addWidget(number);
    QLabel *positions = job_dialogs::greyText(job_dialogs::positionLines(invoice).join(u'\n'), card);
    positions->setObjectName(u"positions"_s);
    text->addWidget(positions);
    row->addLayout(text, 1);

    PriceBox *gross = priceBox(invoice.sumBrutto, {}, card);
    gross->setObjectName(u"grossSum"_s);
    gross->setToolTip(u"Brutto"_s);
    row->addWidget(gross, 0, Qt::AlignVCenter);
    const QColor red = QColor::fromRgba(kMaterialRed);
    // The amount still open is set apart from the gross sum by red on a darkened red; the gross
    // box keeps the default colours.
    PriceBox *open = priceBox(job_dialogs::openAmount(invoice),
                              {.activeColor = red, .backgroundColor = darkenColor(red, 0.3)}, card);
    open->setObjectName(u"openSum"_s);
    open->setToolTip(u"Offen"_s);
    row->addWidget(open, 0, Qt::AlignVCenter);
    return card;
}

// QWidget::isVisible() also requires visible ancestors, so this is false while the dialog itself
// is not on screen.
bool InvoiceSelectionDialog::isBusy() const { return m_busy->isVisible(); }

// Common end of both paths. Without a hook the user gets a notice and editorClosed() is not
// emitted, since no editor was opened.
QCoro::Task<> InvoiceSelectionDialog::route(InvoiceRouteArguments arguments)
{
    if (!m_inputs.routeToInvoice) {
        showNotice(this, u"Nicht verfügbar"_s, u"Der Rechnungseditor ist in dieser Version noch nicht enthalten."_s);
        co_return;
    }
    QPointer<InvoiceSelectionDialog> self(this);
    // The hook is copied into the coroutine frame because m_inputs goes away with the dialog,
    // while the callable has to last until the awaited editor is done.
    const RouteToInvoice hook = m_inputs.routeToInvoice;
    co_await hook(this, std::move(arguments));
    // The dialog may have been destroyed while the editor was open; the signal is emitted only if
    // it still exists.
    if (self)
        Q_EMIT self->editorClosed();
}

// The invoice is taken by value so that the coroutine owns it and can move it into the arguments.
QCoro::Task<> InvoiceSelectionDialog::openInvoice(Invoice invoice)
{
    InvoiceRouteArguments arguments;
    arguments.invoice = std::move(invoice);
    arguments.customer = m_inputs.customer;
    co_await route(std::move(arguments));
}

QCoro::Task<> InvoiceSelectionDialog::createInvoice()
{
    // A second click while positions are being generated ends here, so one editor at most comes
    // out of a run.
    if (isBusy())
        co_return;
    QPointer<InvoiceSelectionDialog> self(this);
    // The size is taken at this moment, as the dialog may have been resized since the last run;
    // raise() puts the overlay above the cards.
    m_busy->setGeometry(rect());
    m_busy->show();
    m_busy->raise();
    // Devices are looked up by id. A job without a device passes an empty map, otherwise the map
    // has exactly one entry.
    QMap<QString, Device> devices;
    if (m_inputs.device)
        devices.insert(m_inputs.device->id, *m_inputs.device);
    // What the awaited call uses is copied into locals first, so it stays valid if the dialog and
    // its m_inputs are destroyed during the wait.
    const std::shared_ptr<JobInvoiceFigures> figures = m_inputs.figures;
    const QList<Job> jobs{m_inputs.job};
    const SerialLabel label = job_dialogs::serialLabelOf(m_inputs.store);
    // After the try block exactly one of these two is set: the handler fills failure even when the
    // exception has no text for the user. That is why proposal is read further down without a
    // check.
    std::optional<JobPositions> proposal;
    std::optional<QString> failure;
    try {
        proposal = co_await figures->generateInvoicePositionsJob(jobs, label, devices);
    } catch (...) {
        failure = caughtUserMessage(u"Fehler beim Generieren der Rechnungspositionen "_s)
                      .value_or(u"Die Rechnungspositionen konnten nicht erstellt werden."_s);
    }
    // The user may have closed the dialog meanwhile: then no editor opens.
    if (!self)
        co_return;
    // Success and failure both pass here, so the overlay is gone before a notice or the editor
    // appears.
    m_busy->hide();
    if (failure) {
        showErrorNotice(this, failure);
        co_return;
    }
    // The invoice member stays unset here, in contrast to openInvoice(); the job and the proposed
    // positions are passed instead.
    InvoiceRouteArguments arguments;
    arguments.jobs = jobs;
    arguments.customer = m_inputs.customer;
    arguments.invoicePositions = proposal->positions;
    co_await route(std::move(arguments));
}

QCoro::Task<bool> showInvoiceSelectionDialog(QWidget *context, InvoiceSelectionInputs inputs)
{
    // The accepted or rejected result is dropped, so callers get false however the dialog was
    // closed.
    co_await job_dialogs::runJobDialog(context, new InvoiceSelectionDialog(std::move(inputs)), kDialogWidth);
    co_return false;
}

} // namespace corvalind
