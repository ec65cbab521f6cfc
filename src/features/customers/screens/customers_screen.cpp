/*
 * Shows the customers as a table with search, paging, a supplier filter and CSV export and import.
 * Each new state makes render hand fresh options and callbacks to the table; their handlers turn
 * user actions into LoadCustomer events, whose results arrive as the next state. Errors and
 * finished exports are handled in listen. Editors are opened through route functions in the
 * inputs, and a notice appears when one is not set.
 */
#include "features/customers/screens/customers_screen.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "components/theme.h"
#include "widgets/icons.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QPointer>
#include <QToolButton>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

QString text(const std::optional<QString> &value) { return value.value_or(QString()); }

// The mobile number wins. An empty one counts as missing, so mobile "" with telephone "0301" gives
// "0301".
QString phoneOf(const Customer &customer)
{
    return !text(customer.mobile).isEmpty() ? *customer.mobile : text(customer.telephone);
}

} // namespace

// Set part by part instead of parsed from one string, so a "?" or "#" in the value stays in the
// path. The scheme "tel" with " 0301 " gives "tel:0301".
QUrl contactUrl(const QString &scheme, const QString &value)
{
    QUrl url;
    url.setScheme(scheme);
    url.setPath(value.trimmed());
    return url;
}

CustomersScreen::CustomersScreen(std::shared_ptr<CustomerBloc> bloc, CustomersScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(bloc)
    , m_inputs(std::move(inputs))
    , m_table(new CustomDataTable(m_inputs.environment, this))
{
    fillPageWithTable(this, m_table);
    connectBuilder(this, bloc, [this](const CustomerState &state) { render(state); });
    connectListener(this, bloc, [this](const CustomerState &state) { listen(state); });
}

// The bloc ends with the screen, even if another holder still has a pointer to it.
CustomersScreen::~CustomersScreen() { m_bloc->close(); }

// The thirteen columns match the cells of cellsOf by position. The four without a title hold the
// kind, the number of parents, the new job and the edit icon; a change here needs the same change
// there.
QList<DataColumn> CustomersScreen::dataColumns()
{
    return {{u"Nummer"_s, ColumnSize::Small},   {QString(), ColumnSize::Small, 50}, {QString(), ColumnSize::Small, 50},
            {u"Vorname"_s, ColumnSize::Medium}, {u"Nachname"_s, ColumnSize::Large}, {u"Firma"_s, ColumnSize::Medium},
            {u"Straße"_s, ColumnSize::Medium},  {u"Plz"_s, ColumnSize::Small},      {u"Stadt"_s, ColumnSize::Medium},
            {u"E-Mail"_s, ColumnSize::Large},   {u"Telefon"_s, ColumnSize::Medium}, {QString(), ColumnSize::Small, 50},
            {QString(), ColumnSize::Small, 50}};
}

QList<DataCell> CustomersScreen::cellsOf(const Customer &customer)
{
    QList<DataCell> cells;
    cells << DataCell{.text = customer.number};
    if (customer.code)
        cells << DataCell{
            .text = u"B2B"_s, .bold = true, .alignment = Qt::AlignCenter, .tooltip = customerKindName(true)};
    else
        cells << DataCell{
            .icon = makeIcon(IconKind::Person), .alignment = Qt::AlignCenter, .tooltip = customerKindName(false)};
    // A customer without parents still gets an empty cell; leaving it out would move all later
    // cells one column to the left.
    if (customer.parentCustomers.isEmpty())
        cells << DataCell{};
    else
        cells << DataCell{.text = QString::number(customer.parentCustomers.size()),
                          .bold = true,
                          .alignment = Qt::AlignCenter,
                          .tooltip = QString::number(customer.parentCustomers.size()) + u" Übergeordnete\nKunden"_s};
    cells << DataCell{.text = customer.firstName} << DataCell{.text = customer.lastName}
          << DataCell{.text = text(customer.firm)} << DataCell{.text = customer.street}
          << DataCell{.text = customer.plz} << DataCell{.text = customer.city};
    const QString email = text(customer.email);
    const QString phone = phoneOf(customer);
    // Only on mobile does a tap try to open the mail or phone application, so only there does a
    // filled cell get the link colour. The shade follows the dark or light theme.
    const bool mobile = m_table->isMobile();
    const QColor link = currentScheme().dark ? QColor(0x90, 0xCA, 0xF9) : QColor(0x15, 0x65, 0xC0);
    QPointer<CustomersScreen> self(this);
    cells << DataCell{.text = email,
                      .color = mobile && !email.isEmpty() ? std::optional<QColor>(link) : std::nullopt,
                      .onTap = [self, email] {
                          if (self)
                              self->copyOrOpen(email, u"mailto"_s,
                                               u"Die E-Mail Adresse wurde in die Zwischenablage kopiert"_s);
                      }};
    cells << DataCell{.text = phone,
                      .color = mobile && !phone.isEmpty() ? std::optional<QColor>(link) : std::nullopt,
                      .onTap = [self, phone] {
                          if (self)
                              self->copyOrOpen(phone, u"tel"_s,
                                               u"Die Telefonnummer wurde in die Zwischenablage kopiert"_s);
                      }};
    // The handler keeps its own copy of the customer, so it still works when a newer state has
    // replaced the list.
    cells << DataCell{.icon = makeIcon(IconKind::Add),
                      .alignment = Qt::AlignCenter,
                      .tooltip = u"Auftrag für\nKunde erstellen"_s,
                      .onTap = [self, customer] {
                          if (self)
                              self->openJobFor(customer);
                      }};
    cells << DataCell{.icon = makeIcon(IconKind::Edit), .alignment = Qt::AlignCenter, .onTap = [self, customer] {
                          if (self)
                              self->openCustomer(customer);
                      }};
    return cells;
}

// Called for each state and again after a palette change. The handlers hold a guarded pointer,
// since the table may keep them longer than one call.
void CustomersScreen::render(const CustomerState &state)
{
    // Captured by value below: the button belongs to the state it was drawn for and asks for the
    // opposite, so with suppliers shown a click loads showSuppliers = false.
    const bool suppliers = state.filter.showSuppliers;
    QPointer<CustomersScreen> self(this);
    DataTableOptions options{
        .singular = u"Kunde"_s,
        .plural = u"Kunden"_s,
        .dataColumns = [] { return dataColumns(); },
        .filterButtonsGenerator =
            [self, suppliers] {
                auto *button = new QToolButton;
                button->setAutoRaise(true);
                button->setToolTip(u"Lieferanten\nanzeigen"_s);
                button->setAccessibleName(u"Lieferanten anzeigen"_s);
                button->setCheckable(true);
                button->setChecked(suppliers);
                button->setIcon(makeIcon(IconKind::Receipt, suppliers ? currentScheme().primary : QColor(Qt::gray)));
                button->setIconSize(QSize(26, 26));
                QObject::connect(button, &QToolButton::clicked, button, [self, suppliers] {
                    if (self)
                        self->load({.showSuppliers = !suppliers, .store = self->store()});
                });
                if (self)
                    self->m_supplierButton = button;
                return QList<QWidget *>{button};
            },
        .queryData =
            [self](const QString &query, bool reset) {
                if (!self)
                    return;
                // Only a reset names the kind and goes back to customers; an ordinary search
                // leaves showSuppliers at the event's default.
                customer_list::LoadCustomer event{.query = query, .store = self->store()};
                if (reset)
                    event.showSuppliers = false;
                self->load(std::move(event));
            },
        .changePage =
            [self](PageTurn turn, std::optional<QString> query) {
                // Turning a page passes the search text along; a missing one becomes an empty
                // string.
                if (self)
                    self->load({.turn = turn, .query = query.value_or(QString()), .store = self->store()});
            },
        .csvExport = csvExportAction<customer_list::ExportCsvCustomer>(this, m_bloc),
        .csvImport = csvImportAction(this, m_inputs.csvImport),
    };
    m_table->showState(state, CustomerStatus::loading, std::move(options),
                       RecordCallbacks<Customer>{.cellGenerator =
                                                     [self](const Customer &customer) {
                                                         // Without the screen there is nothing to build cells
                                                         // from, so the row stays empty.
                                                         return self ? self->cellsOf(customer) : QList<DataCell>{};
                                                     },
                                                 .addElement =
                                                     [self](std::optional<Customer> customer) {
                                                         if (self)
                                                             self->openCustomer(std::move(customer));
                                                     }});
}

void CustomersScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icons of the cells are drawn in the theme's colours: a new theme draws the page anew.
    if (event->type() == QEvent::PaletteChange)
        render(m_bloc->state());
}

void CustomersScreen::listen(const CustomerState &state)
{
    // A csvSuccess state without data is passed over in silence, as are all other states.
    if (state.status == CustomerStatus::error) {
        showErrorNotice(this, state.message);
    } else if (state.status == CustomerStatus::csvSuccess && state.csvData) {
        saveExportedCsv(this, u"Kunden"_s, *state.csvData);
    }
}

void CustomersScreen::load(customer_list::LoadCustomer event) { m_bloc->add(std::move(event)); }

// Read anew for every load, so a changed shop takes effect with the next event. No hook or no shop
// gives a default Store.
Store CustomersScreen::store() const
{
    if (m_inputs.store)
        if (std::optional<Store> shop = m_inputs.store())
            return *shop;
    return Store{};
}

QCoro::Task<> CustomersScreen::openCustomer(std::optional<Customer> customer)
{
    if (!m_inputs.routeToCustomer) {
        showNotice(this, u"Nicht verfügbar"_s, u"Der Kunden-Editor ist noch nicht Teil der Anwendung."_s);
        co_return;
    }
    QPointer<CustomersScreen> self(this);
    // The copy lives in the coroutine's frame and survives the wait even if the screen and its
    // inputs are destroyed while the editor is open.
    const RouteToCustomer route = m_inputs.routeToCustomer;
    CustomerRouteArguments arguments{.customer = std::move(customer)};
    co_await route(this, std::move(arguments));
    // Back from the editor: the first page of the kind shown, the search kept.
    if (self)
        self->load({.store = self->store()});
}

void CustomersScreen::openJobFor(const Customer &customer)
{
    if (!m_inputs.routeToJob) {
        showNotice(this, u"Nicht verfügbar"_s, u"Der Auftrags-Editor ist noch nicht Teil der Anwendung."_s);
        return;
    }
    JobRouteArguments arguments{.customer = customer};
    // Not awaited: the list stays usable while the job editor is open.
    m_inputs.routeToJob(this, std::move(arguments));
}

// An empty value does nothing, so a tap on an empty cell neither changes the clipboard nor shows a
// notice.
void CustomersScreen::copyOrOpen(const QString &value, const QString &scheme, const QString &copiedMessage)
{
    if (value.isEmpty())
        return;
    // The condition stops at isMobile, so on a desktop no application is opened. When openUrl
    // reports failure on mobile, the value is copied instead.
    if (m_table->isMobile() && QDesktopServices::openUrl(contactUrl(scheme, value)))
        return;
    QApplication::clipboard()->setText(value);
    showNotice(this, u"Kopiert"_s, copiedMessage);
}

} // namespace corvalind
