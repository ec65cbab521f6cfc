/*
 * Lets the user compare customers and invoices from Lexware Office with those held locally and
 * choose which to take over. The state drives the page by two routes: build draws the rows, and
 * listen shows passing notices. Clicks change no rows themselves; they add events to the bloc, and
 * the next state brings the result back. build first tries updateSelectionOnly and replaces both
 * sections only when more than ticks has changed. That shortcut relies on m_built and the two box
 * maps matching the widgets on the page, so they have to change together.
 */
#include "features/initial_sync/screens/initial_sync_screen.h"
#include "components/theme.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

using initial_sync::CustomerRow;
using initial_sync::InvoiceRow;

const QString kIntroduction =
    u"Damit die Lexware Office Integration in Corvalind optimal funktionieren kann, empfehlen wir Ihnen Ihre Daten "
    "aus Lexware Office mit Corvalind zu synchronisieren.\nAufgrund technischer Einschränkungen ist leider nur die "
    "Synchronisation von Lexware Office Kunden und Rechnungen in Corvalind möglich aber nicht andersherum.\nSollten "
    "Sie bereits Daten in Corvalind haben, empfehlen wir vor der Synchronisation ein Backup zu erstellen "
    "(Einstellungen > Backups)"_s;

// One value line of a column: green where both sides agree, red where not.
QLabel *line(const QString &text, bool same, bool bold = false)
{
    // The label is made without a parent; the layout it is added to hands it to the column widget,
    // which then deletes it.
    auto *label = new QLabel(text);
    // With same and bold both true this gives "color: #2e7d32; font-weight: bold;". Without bold,
    // the second placeholder becomes empty.
    label->setStyleSheet(
        u"color: %1;%2"_s.arg(same ? u"#2e7d32"_s : u"#c62828"_s, bold ? u" font-weight: bold;"_s : QString()));
    return label;
}

// Maps an absent value to an empty string, so a field absent on one side and empty on the other
// counts as equal and is shown green.
QString text(const std::optional<QString> &value) { return value.value_or(QString()); }

QLabel *heading(const QString &title)
{
    auto *label = new QLabel(title);
    setMutedText(label);
    return label;
}

QString person(const Customer &c)
{
    QString shown = u"Person:"_s;
    // An absent and an empty salutation are both skipped, which avoids a double space: "Person:
    // Herr Max Muster" or "Person: Max Muster".
    if (c.anrede && !c.anrede->isEmpty())
        shown += u' ' + *c.anrede;
    return shown + u' ' + c.firstName + u' ' + c.lastName;
}

// Draws one side of a customer row. addRows calls it twice with the roles of shown and other
// swapped, so a differing field turns red in both columns. Without a counterpart all the value
// lines are red.
QWidget *customerColumn(const QString &title, const Customer &shown, const std::optional<Customer> &other)
{
    auto *column = new QWidget;
    auto *lines = new QVBoxLayout(column);
    lines->addWidget(heading(title));
    // Testing other first keeps it from being dereferenced when empty. The captures are
    // references, so this helper must not outlive the call.
    const auto same = [&](auto field) { return other && field(shown) == field(*other); };
    lines->addWidget(line(u"Kundennummer: "_s + shown.number, same([](const Customer &c) { return c.number; }), true));
    // The three name fields share one line and one colour. The separator keeps shifted names
    // apart: "Anna|Maria Berg" differs from "Anna Maria|Berg", though both would read the same
    // when joined by spaces.
    lines->addWidget(line(person(shown), same([](const Customer &c) {
                              return text(c.anrede) + u'|' + c.firstName + u'|' + c.lastName;
                          })));
    lines->addWidget(line(u"Straße: "_s + shown.street, same([](const Customer &c) { return c.street; })));
    // Postcode and city are judged together, so a difference in either one turns the whole line
    // red.
    lines->addWidget(line(u"Ort: "_s + shown.plz + u' ' + shown.city,
                          same([](const Customer &c) { return c.plz + u'|' + c.city; })));
    lines->addWidget(line(u"E-Mail: "_s + text(shown.email), same([](const Customer &c) { return text(c.email); })));
    lines->addWidget(
        line(u"Telefon: "_s + text(shown.telephone), same([](const Customer &c) { return text(c.telephone); })));
    lines->addWidget(line(u"Mobil: "_s + text(shown.mobile), same([](const Customer &c) { return text(c.mobile); })));
    return column;
}

// The German locale writes 1234.5 as "1.234,50"; removing the dots drops only the grouping and
// leaves "1234,50 €", as the decimal sign is a comma.
QString money(double amount) { return QLocale(QLocale::German).toString(amount, 'f', 2).remove(u'.') + u" €"_s; }

// The invoice counterpart of customerColumn. Numbers are compared by numberKey and not by their
// text, so two spellings with the same key are green although they read differently.
QWidget *invoiceColumn(const QString &title, const InvoiceOverview &shown, const std::optional<InvoiceOverview> &other)
{
    auto *column = new QWidget;
    auto *lines = new QVBoxLayout(column);
    lines->addWidget(heading(title));
    lines->addWidget(line(
        u"Rechnungsnummer: "_s + shown.voucherNumber,
        other && initial_sync::numberKey(other->voucherNumber) == initial_sync::numberKey(shown.voucherNumber), true));
    // Sums are compared as the displayed text, not as doubles. 10.001 and 10.0 both become "10,00
    // €" and agree, so rounding noise below a cent never shows as red.
    lines->addWidget(
        line(u"Summe: "_s + money(shown.sumBrutto), other && money(other->sumBrutto) == money(shown.sumBrutto)));
    lines->addWidget(line(u"Kunde: "_s + shown.contactName, other && other->contactName == shown.contactName));
    return column;
}

// The caller passes the noun with its article because the gender differs: "kein Kunde" but "keine
// Rechnung".
QLabel *missing(const QString &what, const QString &number)
{
    return new QLabel(u"In Corvalind ist "_s + what + u"\nmit der Nummer "_s + number + u" gespeichert"_s);
}

QLabel *warning(const QString &tooltip)
{
    auto *icon = new QLabel(u"⚠"_s);
    icon->setObjectName(u"syncWarning"_s);
    icon->setStyleSheet(u"color: #ffa000; font-size: 20px;"_s);
    icon->setToolTip(tooltip);
    return icon;
}

std::optional<QString> customerWarning(const CustomerRow &row)
{
    if (!row.localItem)
        return std::nullopt;
    // The link is checked before the version, so a customer failing both tests gets only the text
    // about the missing connection. Through text(), an absent id equals an empty one.
    if (text(row.lexItem.lexContactId) != text(row.localItem->lexContactId))
        return u"Dieser Kunde sollte synchronisiert werden.\n(Die Daten sind gleich, aber es\nbesteht keine Verbindung "
               "zwischen dem\nKunde in Lexware Office und Corvalind)"_s;
    if (row.lexItem.version != row.localItem->version)
        return u"Dieser Kunde sollte synchronisiert werden.\n(Die Daten sind gleich, aber die gespeicherte\nVersion "
               "untercheidet sich. Dies führt zu\nFehlern beim Bearbeiten des Kunden)"_s;
    return std::nullopt;
}

} // namespace

InitialSyncScreen::InitialSyncScreen(std::shared_ptr<InitialSyncBloc> bloc, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
{
    setObjectName(u"initialSyncScreen"_s);
    setWindowTitle(u"Lexware Office Synchronisieren"_s);
    auto *outer = new QVBoxLayout(this);
    auto *title = new QLabel(u"Lexware Office Synchronisieren"_s, this);
    title->setStyleSheet(u"font-size: 20px; font-weight: bold;"_s);
    outer->addWidget(title);
    m_overlay = new QLabel(this);
    m_overlay->setObjectName(u"loadingOverlay"_s);
    m_overlay->setStyleSheet(u"font-weight: bold;"_s);
    outer->addWidget(m_overlay);
    auto *scroll = new QScrollArea(this);
    // Lets the body follow the width of the viewport, which the word wrap of the introduction
    // needs.
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    auto *introduction = new QLabel(kIntroduction, body);
    introduction->setWordWrap(true);
    column->addWidget(introduction);
    // The sections get a layout of their own, so build can empty it completely without touching
    // the introduction above or the stretch below.
    m_sections = new QVBoxLayout;
    column->addLayout(m_sections);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    // Subscribed last, because build writes to m_sections and m_overlay and both must exist by
    // then.
    connectBuilder<InitialSyncBloc>(this, m_bloc, [this](const InitialSyncState &state) { build(state); });
    connectListener<InitialSyncBloc>(this, m_bloc, [this](const InitialSyncState &state) { listen(state); });
}

// Reports the outcome of an action once, next to the lasting display made by build. States other
// than failure and the two successes pass silently. For invoices a message means a success with a
// remark: it is appended, and the word "erfolgreich" is left out.
void InitialSyncScreen::listen(const InitialSyncState &state)
{
    if (state.status == InitialSyncStatus::failure)
        showErrorNotice(this, state.message);
    else if (state.status == InitialSyncStatus::successCustomer)
        showNotice(this, u"Synchronisiert"_s, u"Die Kunden wurden erfolgreich synchronisiert"_s);
    else if (state.status == InitialSyncStatus::successInvoice)
        showNotice(this, u"Synchronisiert"_s,
                   state.message ? u"Die Rechnungen wurden synchronisiert. "_s + *state.message
                                 : u"Die Rechnungen wurden erfolgreich synchronisiert"_s);
}

namespace {

// Whether two lists hold the same rows in the same order, their boxes aside.
template <typename Row>
bool sameRowsButSelection(const QList<Row> &built, const QList<Row> &next)
{
    // Equal sizes are settled first, since the loop reads both lists with the same position and
    // at() must stay in range.
    if (built.size() != next.size())
        return false;
    for (qsizetype i = 0; i < built.size(); ++i) {
        const Row &a = built.at(i);
        const Row &b = next.at(i);
        // The selection is left out of this test on purpose; including it would make each tick a
        // full rebuild.
        if (a.index != b.index || a.isEqual != b.isEqual || !(a.lexItem == b.lexItem) || a.localItem != b.localItem)
            return false;
    }
    return true;
}

// Sets the boxes whose selection differs between the two lists. Both must have the same length and
// order, which sameRowsButSelection has to confirm beforehand, as positions are compared directly.
template <typename Row>
void setBoxes(const QList<Row> &built, const QList<Row> &next, const QHash<int, QCheckBox *> &boxes)
{
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (built.at(i).selected == next.at(i).selected)
            continue;
        // Equal rows that are hidden have no box, so the lookup can give a null pointer and the
        // row is skipped.
        if (QCheckBox *box = boxes.value(next.at(i).index)) {
            // Without the blocker, setChecked would emit toggled and send the bloc another
            // ChangeSelection for a change that came from the bloc.
            const QSignalBlocker quiet(box);
            box->setChecked(next.at(i).selected);
        }
    }
}

} // namespace

// Returns false without touching a widget when a rebuild is needed, and true once the boxes are up
// to date. Status and message are compared too, because they decide which controls are enabled and
// what the overlay says.
bool InitialSyncScreen::updateSelectionOnly(const InitialSyncState &state)
{
    // Before the first build m_built is empty, and this first test stops the later ones from
    // reading it.
    if (!m_built || m_built->status != state.status || m_built->message != state.message ||
        m_built->showConflictCustomers != state.showConflictCustomers ||
        m_built->showConflictInvoices != state.showConflictInvoices ||
        !sameRowsButSelection(m_built->customers, state.customers) ||
        !sameRowsButSelection(m_built->invoices, state.invoices))
        return false;
    setBoxes(m_built->customers, state.customers, m_customerBoxes);
    setBoxes(m_built->invoices, state.invoices, m_invoiceBoxes);
    // The next comparison must start from what the boxes now show. If the old state were kept,
    // ticking and then unticking a row would look like no change, and the box would stay ticked.
    m_built = state;
    return true;
}

void InitialSyncScreen::build(const InitialSyncState &state)
{
    if (updateSelectionOnly(state))
        return;
    // The maps hold plain pointers to boxes that are deleted just below, so they are emptied first
    // and refilled by addRows.
    m_customerBoxes.clear();
    m_invoiceBoxes.clear();
    while (QLayoutItem *item = m_sections->takeAt(0)) {
        // takeAt hands over only the layout item. Deleting the item does not delete its widget, so
        // the section, with its rows and boxes, is deleted separately.
        delete item->widget();
        delete item;
    }
    m_sections->addWidget(customerSection(state));
    m_sections->addWidget(invoiceSection(state));
    const bool loading = state.status == InitialSyncStatus::loading;
    m_overlay->setVisible(loading);
    m_overlay->setText(state.message.value_or(QString()));
    // Stored last, when the page really shows this state; updateSelectionOnly measures the
    // following one against it.
    m_built = state;
}

namespace {

// The wording that differs between the two sections. The callers fill it by position, so the order
// of the fields matters.
struct SectionTexts
{
    QString heading;
    QString load;
    QString loadTip;
    QString syncTip;
    QString name; // object names of the section's parts
};

// The heading with its toggle, then the rows or the load button, then the synchronise button.
QWidget *section(const SectionTexts &texts, qsizetype rows, bool showAll, bool loading,
                 const std::function<void(QVBoxLayout *)> &addRows, std::function<void()> toggle,
                 std::function<void()> load, std::function<void()> sync)
{
    // Both kinds of record share this frame. The count in the heading covers all rows, including
    // equal ones that are currently hidden.
    auto *box = new QWidget;
    box->setObjectName(texts.name + u"Section"_s);
    auto *column = new QVBoxLayout(box);
    auto *head = new QHBoxLayout;
    auto *heading = new QLabel(texts.heading + u" ("_s + QString::number(rows) + u")"_s);
    heading->setStyleSheet(u"font-weight: bold; font-size: 150%;"_s);
    head->addWidget(heading);
    head->addStretch();
    column->addLayout(head);
    // Creates a button that is disabled while loading, so no second action can be started from the
    // page. Using the button as the connection's context ends the connection with it.
    const auto button = [&](const QString &label, const QString &tip, std::function<void()> action) {
        auto *pushButton = new QPushButton(label);
        pushButton->setToolTip(tip);
        pushButton->setEnabled(!loading);
        QObject::connect(pushButton, &QPushButton::clicked, pushButton, std::move(action));
        return pushButton;
    };
    // Nothing loaded yet and a load that found nothing look the same here: the heading shows (0)
    // and only the load button follows, without toggle or synchronise button.
    if (rows == 0) {
        column->addWidget(button(texts.load, texts.loadTip, std::move(load)));
        return box;
    }
    // The heading row is already part of the column but can still be filled; added after its
    // stretch, the toggle sits at the right edge.
    head->addWidget(
        button(showAll ? u"Konfliktlose ausblenden"_s : u"Konfliktlose einblenden"_s, {}, std::move(toggle)));
    addRows(column);
    column->addWidget(button(u"Synchronisieren"_s, texts.syncTip, std::move(sync)));
    return box;
}

template <typename Row>
QCheckBox *selectionBox(const Row &row, bool isCustomer, const std::shared_ptr<InitialSyncBloc> &bloc, bool loading)
{
    auto *check = new QCheckBox;
    // Set before the signal is connected, so the starting value is not reported to the bloc as a
    // user's tick.
    check->setChecked(row.selected);
    // A row that is already equal cannot be chosen, and during loading no row can.
    check->setEnabled(!row.isEqual && !loading);
    // The box does not keep the bloc alive; a tick after the bloc is gone is dropped. The index is
    // copied into the handler because row refers into a state that may be replaced before the
    // click.
    std::weak_ptr<InitialSyncBloc> weak = bloc;
    QObject::connect(check, &QCheckBox::toggled, check, [weak, index = row.index, isCustomer](bool value) {
        if (auto holder = weak.lock())
            holder->add(initial_sync::ChangeSelection{value, index, isCustomer});
    });
    return check;
}

// Bundles what differs between customers and invoices, so one addRows serves both: how to draw a
// column, the note for a missing record, and the warning. isCustomer travels with each selection
// event, since an index alone does not tell which list it belongs to.
template <typename Column, typename Missing, typename Warning>
struct RowParts
{
    Column column;
    Missing missing;
    Warning warning;
    bool isCustomer;
    std::shared_ptr<InitialSyncBloc> bloc;
    bool loading;
    QHash<int, QCheckBox *> *boxes; // filled with each shown row's box
};

// Spelled out for compilers without deduction for aggregates (the style check's clang).
template <typename Column, typename Missing, typename Warning>
RowParts(Column, Missing, Warning, bool, std::shared_ptr<InitialSyncBloc>, bool, QHash<int, QCheckBox *> *)
    -> RowParts<Column, Missing, Warning>;

} // namespace

namespace {

// The visible rows of a section: the service's column, the shop's column (or the note that the shop lacks the
// record), the warning where there is one, and the row's box.
template <typename Row, typename Column, typename Missing, typename Warning>
void addRows(QVBoxLayout *column, const QList<Row> &rows, bool showAll, const RowParts<Column, Missing, Warning> &parts)
{
    for (const Row &row : rows) {
        // A hidden row also gets no entry in the box map, which setBoxes allows for.
        if (row.isEqual && !showAll)
            continue;
        auto *line = new QHBoxLayout;
        // Both halves have stretch 1 and share the width evenly, so the columns line up from row
        // to row.
        line->addWidget(parts.column(u"Lexware Office"_s, row.lexItem, row.localItem), 1);
        if (row.localItem)
            line->addWidget(parts.column(u"Corvalind"_s, *row.localItem, row.lexItem), 1);
        else
            line->addWidget(parts.missing(row.lexItem), 1);
        if (const std::optional<QString> tip = parts.warning(row))
            line->addWidget(warning(*tip));
        QCheckBox *box = selectionBox(row, parts.isCustomer, parts.bloc, parts.loading);
        // Keyed by the row's own index and not its position on the page, which differs as soon as
        // equal rows are hidden.
        parts.boxes->insert(row.index, box);
        line->addWidget(box);
        column->addLayout(line);
    }
}

std::optional<QString> invoiceWarning(const InvoiceRow &row)
{
    // Only the ids matter here; unlike customerWarning there is no version test. An invoice
    // without a local counterpart gets no warning, as its row already carries the missing note.
    if (!row.localItem || text(row.lexItem.id) == text(row.localItem->id))
        return std::nullopt;
    return u"Diese Rechnung sollte synchronisiert werden.\n(Die Daten sind gleich, aber es\nbesteht keine Verbindung "
           "zwischen der\nRechnung in Lexware Office und Corvalind)"_s;
}

} // namespace

QWidget *InitialSyncScreen::customerSection(const InitialSyncState &state)
{
    const bool loading = state.status == InitialSyncStatus::loading;
    const RowParts parts{&customerColumn,  [](const Customer &c) { return missing(u"kein Kunde"_s, c.number); },
                         &customerWarning, true,
                         m_bloc,           loading,
                         &m_customerBoxes};
    // Captures parts and state by reference, which holds because section calls it before returning
    // and does not store it.
    auto rows = [&](QVBoxLayout *column) { addRows(column, state.customers, state.showConflictCustomers, parts); };
    // The button handlers outlive this call, so they capture a copy of the shared pointer by
    // value.
    std::shared_ptr<InitialSyncBloc> bloc = m_bloc;
    return section(
        {u"Kunden"_s, u"Kunden laden"_s, u"Lädt die Kunden aus lexoffice\nund zeigt ein Vergleich an"_s,
         u"Synchronisiert alle ausgegewählten\nKunden mit Corvalind"_s, u"customer"_s},
        state.customers.size(), state.showConflictCustomers, loading, rows,
        [bloc] { bloc->add(initial_sync::ToggleConflictCustomers{}); },
        [bloc] { bloc->add(initial_sync::LoadCustomers{}); }, [bloc] { bloc->add(initial_sync::SyncCustomers{}); });
}

QWidget *InitialSyncScreen::invoiceSection(const InitialSyncState &state)
{
    const bool loading = state.status == InitialSyncStatus::loading;
    // The same assembly as for customers; false marks the selection events as meant for the
    // invoice list, and the boxes go into their own map.
    const RowParts parts{
        &invoiceColumn,  [](const InvoiceOverview &i) { return missing(u"keine Rechnung"_s, i.voucherNumber); },
        &invoiceWarning, false,
        m_bloc,          loading,
        &m_invoiceBoxes};
    auto rows = [&](QVBoxLayout *column) { addRows(column, state.invoices, state.showConflictInvoices, parts); };
    std::shared_ptr<InitialSyncBloc> bloc = m_bloc;
    return section(
        {u"Rechnungen"_s, u"Rechnungen laden"_s, u"Lädt die Rechnungen aus lexoffice\nund zeigt ein Vergleich an"_s,
         u"Synchronisiert alle ausgegewählten\nRechnungen mit Corvalind"_s, u"invoice"_s},
        state.invoices.size(), state.showConflictInvoices, loading, rows,
        [bloc] { bloc->add(initial_sync::ToggleConflictInvoices{}); },
        [bloc] { bloc->add(initial_sync::LoadInvoices{}); }, [bloc] { bloc->add(initial_sync::SyncInvoices{}); });
}

} // namespace corvalind
