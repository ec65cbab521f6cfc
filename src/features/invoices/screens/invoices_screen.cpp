/*
 * Builds the invoice list page around the shared data table. A new bloc state or new inputs lead
 * to render(), which hands the table the current state and callbacks for columns, cells, colours,
 * cards and buttons; a changed status or message also leads to react(), which shows notices, saves
 * the CSV or opens a customer. Searches and page turns go back to the bloc as events, while the
 * editor, customer and print pages are reached through the hooks. The narrow layout is fixed at
 * construction and decides which of these parts are filled.
 */
#include "features/invoices/screens/invoices_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/notifications.h"
#include "components/price_box.h"
#include "components/statistics_card.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "core/utils/number_format.h"
#include "features/invoices/screens/invoice_icons.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

const QColor kRed(0xF4, 0x43, 0x36);
const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kAmber(0xFF, 0xC1, 0x07);

// The payment state as a small coloured box with its icon.
QWidget *statusBadge(const Invoice &invoice)
{
    // The open state is the default. Cancellation is tested before payment, so an invoice that is
    // both cancelled and paid shows the red cross and not the green check mark; cellGenerator()
    // and colorGenerator() keep the same order.
    QColor background = currentScheme().primary;
    QColor foreground = currentScheme().onPrimary;
    InvoiceIcon icon = InvoiceIcon::Open;
    QString tooltip = u"Offen"_s;
    if (invoice.storno) {
        background = kRed;
        foreground = Qt::white;
        icon = InvoiceIcon::Cancelled;
        tooltip = u"Storniert"_s;
    } else if (invoice.open == false) {
        background = kGreen;
        foreground = Qt::white;
        icon = InvoiceIcon::Paid;
        tooltip = u"Bezahlt"_s;
    }
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    auto *box = new QLabel(cell);
    row->addWidget(box, 0, Qt::AlignCenter);
    cell->setToolTip(tooltip);
    box->setFixedSize(60, 30);
    box->setAlignment(Qt::AlignCenter);
    box->setPixmap(invoiceIcon(icon, foreground).pixmap(20, 20));
    box->setToolTip(tooltip);
    box->setAccessibleName(tooltip);
    box->setStyleSheet(u"background-color: %1; border-radius: 4px;"_s.arg(background.name()));
    return cell;
}

} // namespace

InvoicesScreen::InvoicesScreen(std::shared_ptr<InvoiceBloc> bloc, DataTableEnvironment environment,
                               InvoicesScreenHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_hooks(std::move(hooks))
    , m_mobile(environment.mobileMode)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The environment is moved away here; m_mobile took its copy of mobileMode in the initialiser
    // list, before this move.
    m_table = new CustomDataTable(std::move(environment), this);
    column->addWidget(m_table);

    // render() uses m_table without a check, so the table has to exist before the bloc is
    // connected.
    connectBuilder(this, m_bloc, [this](const InvoiceState &) { render(); });
    connectListener(
        this, m_bloc, [this](const InvoiceState &state) { react(state); },
        [](const InvoiceState &previous, const InvoiceState &next) {
            // A new state with the same status and message is not reacted to, so reloaded rows
            // alone do not repeat a notice or reopen a customer.
            return next.status != previous.status || next.message != previous.message;
        });
}

// The bloc is closed even if someone else still shares it, for example a print dialog that
// received the pointer from printPeriod().
InvoicesScreen::~InvoicesScreen() { m_bloc->close(); }

void InvoicesScreen::setInputs(InvoicesScreenInputs inputs)
{
    // Equal inputs end here and spare the table a rebuild.
    if (inputs == m_inputs)
        return;
    m_inputs = std::move(inputs);
    render();
}

// Order and number must match the cells of cellGenerator(): eight columns in the wide layout,
// seven in the narrow one, where the leading status column is dropped in both places.
QList<DataColumn> InvoicesScreen::dataColumns() const
{
    QList<DataColumn> columns;
    if (!m_mobile)
        columns.append({u""_s, ColumnSize::Medium, 70});
    columns.append({u"Datum"_s, ColumnSize::Small});
    columns.append({u"Nummer"_s, ColumnSize::Small});
    columns.append({u"Kunde"_s, ColumnSize::Large});
    columns.append({u"B2B"_s, ColumnSize::Medium, 50});
    columns.append({u"Summe"_s, ColumnSize::Medium, 100});
    columns.append({u"Offen"_s, ColumnSize::Medium, 100});
    columns.append({u""_s, ColumnSize::Medium, 50});
    return columns;
}

// Builds one row in the column order of dataColumns(); a cell added or moved here needs the same
// change there.
QList<DataCell> InvoicesScreen::cellGenerator(const Invoice &invoice)
{
    QList<DataCell> cells;
    if (!m_mobile)
        cells.append({.tooltip = invoice.storno ? u"Storniert"_s : (invoice.open == false ? u"Bezahlt"_s : u"Offen"_s),
                      .widget = [invoice] { return statusBadge(invoice); }});
    cells.append({.text = formatDate(invoice.date)});
    cells.append({.text = invoice.invoiceNumber});
    DataCell customer{.text = invoice.customer.toShortString()};
    // Without a customer id the cell stays plain text. With one, a tap only sends an event; the
    // page opens later, when react() sees openCustomerDialog together with the customer. The weak
    // pointer keeps the row's callback from prolonging the bloc's life.
    if (invoice.customerId && !invoice.customerId->isEmpty()) {
        std::weak_ptr<InvoiceBloc> weak = m_bloc;
        customer.onTap = [weak, id = *invoice.customerId] {
            if (const auto bloc = weak.lock())
                bloc->add(invoices::InvoiceLoadCustomerDialog{.customerId = id});
        };
    }
    cells.append(customer);
    const QColor iconColor = currentScheme().onSurface;
    // The cards of the narrow form show text lines, so the flag is written there.
    cells.append({.text = m_mobile ? (invoice.b2b ? u"Ja"_s : u"Nein"_s) : QString(),
                  .icon = invoiceIcon(invoice.b2b ? InvoiceIcon::Business : InvoiceIcon::Person, iconColor),
                  .tooltip = customerKindName(invoice.b2b)});
    const double gross = invoice.sumBrutto;
    cells.append(priceChipCell(gross));
    const double open = invoiceOpenAmount(invoice);
    cells.append(priceChipCell(open, {.activeColor = kRed}));
    // The edit callback carries its own copy of the invoice and looks the screen up again when
    // tapped, so a tap after the screen is gone does nothing.
    QPointer<InvoicesScreen> self(this);
    cells.append(
        {.icon = invoiceIcon(InvoiceIcon::Edit, iconColor), .tooltip = u"Rechnung öffnen"_s, .onTap = [self, invoice] {
             if (self)
                 self->openInvoice(invoice);
         }});
    return cells;
}

// The narrow layout has no status badge, so the colour carries the payment state there: red for
// cancelled, green for paid, none for open. In the wide layout the badge shows it and no colour is
// returned.
std::optional<QColor> InvoicesScreen::colorGenerator(const Invoice &invoice) const
{
    if (!m_mobile)
        return std::nullopt;
    if (invoice.storno)
        return kRed;
    if (invoice.open == false)
        return kGreen;
    return std::nullopt;
}

// Returns nothing in the narrow layout or until setInputs() has delivered statistics. The cards
// are created anew on each call and without a parent, so the caller has to take them over.
QList<QWidget *> InvoicesScreen::statisticElements() const
{
    if (m_mobile || !m_inputs.statistics)
        return {};
    const StatisticDocument &figures = *m_inputs.statistics;
    const QIcon clock = invoiceIcon(InvoiceIcon::Open, Qt::white);
    QList<QWidget *> cards;
    cards.append(new StatisticsCard({.title = u"Offene Rechnungen"_s,
                                     .number = double(figures.openInvoices),
                                     .wholeNumber = true,
                                     .color = kRed,
                                     .icon = clock}));
    cards.append(new StatisticsCard(
        {.title = u"Offener Betrag"_s, .number = figures.openSum, .euro = true, .color = kAmber, .icon = clock}));
    if (!m_inputs.connected) {
        // The sales list is read with January at index 0, so June looks at index 5. If the list
        // holds only five entries, the card shows 0 instead of reading past the end.
        const int month = Clock::today().month() - 1;
        const double sales = month < figures.sales.size() ? figures.sales.at(month) : 0.0;
        cards.append(new StatisticsCard(
            {.title = u"Umsatz diesen Monat"_s, .number = sales, .euro = true, .color = kGreen, .icon = clock}));
    }
    return cards;
}

QList<QWidget *> InvoicesScreen::extraAddButtons()
{
    if (m_mobile)
        return {};
    // The button may be pressed after the screen has gone, hence the guarded pointer instead of a
    // plain this.
    QPointer<InvoicesScreen> self(this);
    auto *print = new ContainerIconButton({.onPressed =
                                               [self] {
                                                   if (self)
                                                       self->printPeriod();
                                               },
                                           .tooltip = u"Zeitraum\ndrucken"_s,
                                           .icon = invoiceIcon(InvoiceIcon::Print, currentScheme().onPrimary),
                                           .horizontalPadding = 10,
                                           .expand = false});
    print->setAccessibleName(u"Zeitraum drucken"_s);
    return {print};
}

// Passes a complete new set of options and callbacks each time, so the table works with the
// current inputs and colours.
void InvoicesScreen::render()
{
    std::weak_ptr<InvoiceBloc> weak = m_bloc;
    auto send = [weak](invoices::LoadInvoice event) {
        if (const auto bloc = weak.lock())
            bloc->add(event);
    };
    // These callbacks hold a plain this, which relies on the table being a child of this widget. A
    // search sends only its text and leaves the page turn at its default; a page turn sends the
    // query along, with a missing query becoming an empty string.
    DataTableOptions options{
        .singular = u"Rechnung"_s,
        .plural = u"Rechnungen"_s,
        .article = u"einer"_s,
        .hideCsvButtons = true,
        .addEnabled = true,
        .dataColumns = [this] { return dataColumns(); },
        .extraAddButtons = [this] { return extraAddButtons(); },
        .statisticElements = [this] { return statisticElements(); },
        .queryData = [send](const QString &text, bool) { send({.query = text}); },
        .changePage =
            [send](PageTurn turn, std::optional<QString> query) {
                send({.turn = turn, .query = query.value_or(QString())});
            },
    };
    // An empty optional given to addElement travels on to the route arguments unchanged, so the
    // editor is opened without an invoice.
    RecordCallbacks<Invoice> callbacks{
        .cellGenerator = [this](const Invoice &invoice) { return cellGenerator(invoice); },
        .colorGenerator = [this](const Invoice &invoice, bool) { return colorGenerator(invoice); },
        .addElement = [this](std::optional<Invoice> invoice) { openInvoice(std::move(invoice)); },
    };
    m_table->showState(m_bloc->state(), InvoiceStatus::loading, std::move(options), std::move(callbacks));
}

// Customer and CSV data are optional in the state; a status that arrives without its data is
// passed over silently.
void InvoicesScreen::react(const InvoiceState &state)
{
    switch (state.status) {
    case InvoiceStatus::openCustomerDialog:
        if (state.customerDialogData)
            openCustomer(*state.customerDialogData);
        break;
    case InvoiceStatus::csvSuccess:
        if (state.csvData)
            saveCsv(*state.csvData);
        break;
    case InvoiceStatus::error:
        showErrorNotice(this, state.message);
        break;
    default:
        break;
    }
}

// Written first, reported after: success only for a file that is there.
void InvoicesScreen::saveCsv(const CsvRows &rows)
{
    try {
        saveCsvFile(u"Rechnungen"_s, rows);
        showNotice(this, u"Exportiert"_s, u"Die CSV Datei wurde im Downloads Ordner gespeichert"_s);
    } catch (const std::exception &error) {
        // The technical reason goes to the log only; the user gets a fixed German sentence.
        logger().error(u"Fehler beim Speichern der Rechnungs CSV "_s + QString::fromUtf8(error.what()));
        showErrorNotice(this, u"Die CSV Datei konnte nicht gespeichert werden"_s);
    }
}

// Without a hook a notice is shown and the list is not reloaded. Callers drop the returned task,
// and the coroutine still runs to its end.
QCoro::Task<> InvoicesScreen::openInvoice(std::optional<Invoice> invoice)
{
    if (!m_hooks.routeToInvoice) {
        showNotice(this, u"Hinweis"_s, u"Der Rechnungseditor ist in dieser Version noch nicht enthalten"_s);
        co_return;
    }
    // The editor can stay open for long, and the screen may be destroyed meanwhile. Both pointers
    // are therefore taken before the wait and tested after it, before anything is sent.
    QPointer<InvoicesScreen> self(this);
    std::weak_ptr<InvoiceBloc> weak = m_bloc;
    InvoiceRouteArguments arguments;
    arguments.invoice = std::move(invoice);
    co_await m_hooks.routeToInvoice(this, arguments);
    if (!self)
        co_return;
    // Back to the first page of the current search.
    if (const auto bloc = weak.lock())
        bloc->add(invoices::LoadInvoice{});
}

// Nothing of the screen is touched after the wait, so no guard is needed here. Unlike
// openInvoice(), returning from the customer does not reload the list.
QCoro::Task<> InvoicesScreen::openCustomer(Customer customer)
{
    if (!m_hooks.routeToCustomer) {
        showNotice(this, u"Hinweis"_s, u"Der Kundeneditor ist in dieser Version noch nicht enthalten"_s);
        co_return;
    }
    CustomerRouteArguments arguments;
    arguments.customer = std::move(customer);
    co_await m_hooks.routeToCustomer(this, arguments);
}

// Without a hook the print button does nothing and shows no notice.
QCoro::Task<> InvoicesScreen::printPeriod()
{
    if (!m_hooks.printPeriod)
        co_return;
    co_await m_hooks.printPeriod(this, m_bloc);
}

} // namespace corvalind
