/*
 * Shows the page on which products are collected and saved, either as a delivery with supplier,
 * dates and note, or as a plain list of products. The entries live in the bloc's state, not in the
 * widgets: user actions become events, render redraws the page from each state, and listen answers
 * with notices or opens a label file. Supplier and note number are the exception, as they stay in
 * their text fields until save reads them. Dialogs and pickers are awaited, so the page may be
 * gone when they finish; a QPointer is checked before the page is touched again.
 */
#include "features/inventory/screens/add_part_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/date_picker.h"
#include "components/document_opener.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/utils/clock.h"
#include "core/utils/number_format.h"
#include "features/inventory/dialogs/part_form_dialog.h"
#include "features/inventory/screens/inventory_icons.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// These bounds apply to the default day picker only; a pickDate function passed in through the
// inputs receives just the context and the starting day.
const QDate kEarliestDate(2023, 1, 1);
const QDate kLatestDate(2100, 1, 1);

// The file dialog returns an empty path when it is cancelled, which is turned into none here so
// that callers need not test for an empty string.
QCoro::Task<std::optional<QString>> pickPdf(QWidget *context)
{
    const QString path = QFileDialog::getOpenFileName(context, u"Lieferschein"_s, QString(), u"PDF (*.pdf)"_s);
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<std::optional<QDate>> pickDeliveryDay(QWidget *context, QDate start)
{
    co_return co_await showDayPicker(context, u"Datum wählen"_s, kEarliestDate, kLatestDate, start);
}

QLabel *boldLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(u"font-weight: bold;"_s);
    return label;
}

// Leaves out the editable flag, as a double click would otherwise open Qt's in-place editor and
// change text that the bloc knows nothing of.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// The order matters: missing inputs get their defaults first, so later code can call them without
// a null check, and build creates the widgets before the bloc is connected, because render and
// listen write to them.
AddPartScreen::AddPartScreen(std::shared_ptr<AddPartBloc> bloc, AddPartScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
{
    if (!m_inputs.pickNote)
        m_inputs.pickNote = pickPdf;
    if (!m_inputs.pickDate)
        m_inputs.pickDate = pickDeliveryDay;
    if (!m_inputs.launcher)
        m_inputs.launcher = std::make_shared<DesktopLauncher>();
    setAutoFillBackground(true);
    build();
    connectBuilder(this, m_bloc, [this](const AddPartState &state) { render(state); });
    connectListener(this, m_bloc, [this](const AddPartState &state) { listen(state); });
}

// The bloc is closed with the page even if someone else still holds the shared pointer, so its
// working life is bound to this screen.
AddPartScreen::~AddPartScreen() { m_bloc->close(); }

// The delivery flag is read once to decide which widgets exist. The supplier, note and date
// widgets are created only for a delivery, so render, save and listen test the flag before using
// them and rely on it keeping the value it had here.
void AddPartScreen::build()
{
    const bool delivery = m_bloc->state().delivery;
    const QString noun = delivery ? u"Lieferung"_s : u"Produkte"_s;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_appBar = editorAppBar(this, noun + u" anlegen"_s, {}, [this] { leavePage(this, {}); });
    column->addWidget(m_appBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 10, 20, 20);
    body->setSpacing(12);
    if (delivery)
        body->addWidget(buildDeliveryData());

    auto *addRow = new QHBoxLayout;
    // The handlers below hold this guarded pointer and do nothing once the page has been
    // destroyed.
    QPointer<AddPartScreen> self(this);
    auto *add = new ContainerIconButton({.onPressed =
                                             [self] {
                                                 if (self)
                                                     self->editEntry(std::nullopt);
                                             },
                                         .tooltip = u"Produkt hinzufügen"_s,
                                         .icon = makeIcon(IconKind::Add, currentScheme().onPrimary),
                                         .horizontalPadding = 7,
                                         .expand = false});
    add->setObjectName(u"addEntry"_s);
    addRow->addWidget(add);
    addRow->addWidget(
        boldLabel(delivery ? u"Produkte in der Lieferung:"_s : u"Produkte die hinzugefügt werden sollen:"_s), 1);
    body->addLayout(addRow);

    // Columns 0 to 3 show the entry's text, 4 the edit icon and 5 the delete button, which is why
    // the last two headers are empty. The column numbers recur in the click handler below and in
    // render.
    m_table = new QTableWidget(0, 6);
    m_table->setHorizontalHeaderLabels(
        {u"Produktnummer"_s, u"Produktbezeichnung"_s, u"Qualität"_s, u"Anzahl"_s, QString(), QString()});
    m_table->verticalHeader()->hide();
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setMouseTracking(true);
    QHeaderView *header = m_table->horizontalHeader();
    styleTableHeader(header);
    // This call sets the mode of all sections, so it has to come before the loop that fixes the
    // two icon columns; the other way round they would stretch as well.
    header->setSectionResizeMode(QHeaderView::Stretch);
    for (int fixed : {4, 5}) {
        header->setSectionResizeMode(fixed, QHeaderView::Fixed);
        m_table->setColumnWidth(fixed, 50);
    }
    // A click on any column but the delete column opens the entry, so the edit icon needs no
    // handler of its own. The table row can serve as the entry's index because render fills the
    // rows in the order of the state's list.
    connect(m_table, &QTableWidget::cellClicked, this, [self](int row, int tapped) {
        if (self && tapped != 5)
            self->editEntry(row);
    });
    body->addWidget(m_table, 1);

    auto *saveButton = new ContainerIconButton({.onPressed =
                                                    [self] {
                                                        if (self)
                                                            self->save();
                                                    },
                                                .label = noun,
                                                .saveSuffix = true,
                                                .showSaveIcon = true});
    saveButton->setObjectName(u"save"_s);
    body->addWidget(saveButton);
    column->addLayout(body, 1);
    // Created after the layouts have given their widgets to the page, so it is the page's newest
    // child and is stacked above them. It stays hidden until render reports loading.
    m_overlay = new LoadingOverlay(this);
    m_overlay->hide();
}

// Builds the part of the page that exists only for a delivery. The two date labels start out empty
// here, as render fills them from the state.
QWidget *AddPartScreen::buildDeliveryData()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    m_supplier = new CustomTextField({.label = u"Lieferant"_s});
    m_noteNumber = new CustomTextField({.label = u"Lieferscheinnummer"_s});
    column->addWidget(m_supplier);
    column->addWidget(m_noteNumber);

    QPointer<AddPartScreen> self(this);
    // Makes either date button. The flag is copied into the click handler, where it tells pickDate
    // which of the two dates to change, and it also selects the object name.
    auto dateButton = [self](const QString &tooltip, bool ordered) {
        auto *button = new ContainerIconButton(
            {.onPressed =
                 [self, ordered] {
                     if (self)
                         self->pickDate(ordered);
                 },
             .tooltip = tooltip,
             .icon = inventoryIcon(InventoryIcon::calendar, currentScheme().onPrimary),
             .horizontalPadding = 7,
             .expand = false});
        button->setObjectName(ordered ? u"orderedOn"_s : u"deliveredOn"_s);
        return button;
    };
    auto *dates = new QHBoxLayout;
    m_orderedOn = new QLabel;
    m_deliveredOn = new QLabel;
    dates->addWidget(dateButton(u"Bestelldatum\nfestlegen"_s, true));
    dates->addWidget(boldLabel(u"Bestellt am:"_s));
    dates->addWidget(m_orderedOn);
    dates->addSpacing(30);
    dates->addWidget(dateButton(u"Lieferdatum\nfestlegen"_s, false));
    dates->addWidget(boldLabel(u"Geliefert am:"_s));
    dates->addWidget(m_deliveredOn);
    dates->addStretch(1);
    column->addLayout(dates);

    auto *note = new QHBoxLayout;
    auto *upload = new ContainerIconButton({.onPressed =
                                                [self] {
                                                    if (self)
                                                        self->pickNote();
                                                },
                                            .tooltip = u"Lieferschein hochladen"_s,
                                            .icon = makeIcon(IconKind::Upload, currentScheme().onPrimary),
                                            .horizontalPadding = 7,
                                            .expand = false});
    upload->setObjectName(u"uploadNote"_s);
    note->addWidget(upload);
    note->addWidget(boldLabel(u"Lieferschein:"_s));
    auto *hint = new QLabel(u"Laden Sie hier eine PDF-Version des Lieferscheins hoch\nund sichern Sie diesen für "
                            u"einen Garantiefall (max. 1 MB)"_s);
    setMutedText(hint);
    note->addWidget(hint);
    // Whether this label is seen is decided in render by the presence of the note's bytes in the
    // state, not by the user having picked a file.
    m_noteChosen = new QLabel(u"Lieferschein ausgewählt"_s);
    m_noteChosen->setStyleSheet(u"color: #4CAF50;"_s);
    note->addWidget(m_noteChosen);
    note->addStretch(1);
    column->addLayout(note);
    return box;
}

// Read anew for every dialog, so the form gets the tax rates the state holds at that moment. The
// count field stays on and the serial number rule unset, as those members keep their defaults.
PartFormInputs AddPartScreen::formInputs() const
{
    return {.taxes = m_bloc->state().taxes,
            .devices = m_bloc->deviceRepository(),
            .parts = m_bloc->partRepository(),
            .routeToDevice = m_inputs.routeToDevice};
}

// Opens the product form for a new entry when there is no index, or for the entry at that index.
// The same index goes back with the event, so the bloc can tell a change from an addition. A
// cancelled dialog sends nothing.
QCoro::Task<> AddPartScreen::editEntry(std::optional<int> index)
{
    QPointer<AddPartScreen> self(this);
    std::optional<PartFormResult> entry;
    // The three lists run in parallel: index 1 takes the second product, its count and its
    // devices. They are copied into the entry before the wait, so the reference to the state is
    // not used after it, when the state may have been replaced.
    const AddPartState &state = m_bloc->state();
    if (index && *index >= 0 && *index < state.parts.size())
        entry = PartFormResult{state.parts[*index], state.partsCount[*index], state.devices[*index]};
    std::optional<PartFormResult> result = co_await showPartInfoDialog(this, formInputs(), std::move(entry));
    // The page is checked first, since m_bloc belongs to it and must not be reached once the page
    // is gone.
    if (!self || !result)
        co_return;
    m_bloc->add(add_part::PartChanged{.part = std::move(result->part),
                                      .count = result->count,
                                      .devices = std::move(result->devices),
                                      .index = index});
}

QCoro::Task<> AddPartScreen::pickDate(bool ordered)
{
    QPointer<AddPartScreen> self(this);
    // Worked out before the awaited call: g++ 12 read the stored date after it was gone when the choice stood
    // inside the awaited expression.
    const std::optional<QDateTime> orderDate = m_bloc->state().orderedOn;
    // Both buttons start from the order date. If it is set to 3 May, the picker for the delivery
    // date opens on 3 May too; without an order date it opens on today.
    const QDate start = orderDate ? Clock::dateOf(*orderDate) : Clock::today();
    const std::optional<QDate> day = co_await m_inputs.pickDate(this, start);
    if (!self || !day)
        co_return;
    // The state keeps full date-times while the picker yields only a day, so the present moment is
    // passed along with it. The event then names just the one date being changed.
    const QDateTime moment = Clock::onDay(Clock::now(), *day);
    if (ordered)
        m_bloc->add(add_part::ChangeData{.orderedOn = moment});
    else
        m_bloc->add(add_part::ChangeData{.deliveredOn = moment});
}

QCoro::Task<> AddPartScreen::pickNote()
{
    QPointer<AddPartScreen> self(this);
    std::optional<QString> path = co_await m_inputs.pickNote(this);
    // Unlike a cancelled date, a cancelled file choice is sent on as well, as an event without a
    // path.
    if (self)
        m_bloc->add(add_part::ChangedDeliveryNotePdf{.path = std::move(path)});
}

// The products are already in the bloc, so only the two typed texts travel with the event. Outside
// a delivery their fields were never created, and empty strings are sent instead.
void AddPartScreen::save()
{
    const bool delivery = m_bloc->state().delivery;
    m_bloc->add(add_part::AddDelivery{.supplier = delivery ? m_supplier->text() : QString(),
                                      .deliveryNoteNumber = delivery ? m_noteNumber->text() : QString()});
}

// Rebuilds the whole table from the state each time, so nothing kept in a cell or a row number
// outlives a change of the list.
void AddPartScreen::render(const AddPartState &state)
{
    if (state.delivery) {
        // With no date in the state the label shows the current day. This is display only: the
        // state is not changed by it.
        m_orderedOn->setText(formatDate(state.orderedOn.value_or(Clock::now())));
        m_deliveredOn->setText(formatDate(state.deliveredOn.value_or(Clock::now())));
        m_noteChosen->setVisible(state.deliveryNoteBytes.has_value());
    }
    const bool loading = state.status == AddPartStatus::loading;
    // While loading the table is emptied and the loop below is skipped, so no row can be clicked
    // until the entries are drawn again.
    m_table->setRowCount(loading ? 0 : int(state.parts.size()));
    QPointer<AddPartScreen> self(this);
    for (int row = 0; !loading && row < state.parts.size(); ++row) {
        const Part &part = state.parts[row];
        m_table->setItem(row, 0, cell(part.partNumber));
        m_table->setItem(row, 1, cell(part.name));
        // A service has neither quality nor a piece count to show: it gets a dash here and an icon
        // with a tooltip in place of the number.
        m_table->setItem(row, 2, cell(part.service ? u"-"_s : part.quality));
        QTableWidgetItem *count = cell(part.service ? QString() : QString::number(state.partsCount[row]));
        if (part.service) {
            count->setIcon(inventoryIcon(InventoryIcon::service));
            count->setToolTip(u"Dienstleistung"_s);
        }
        m_table->setItem(row, 3, count);
        QTableWidgetItem *edit = cell(QString());
        edit->setIcon(makeIcon(IconKind::Edit));
        m_table->setItem(row, 4, edit);
        auto *remove = new QToolButton;
        remove->setAutoRaise(true);
        remove->setIcon(makeIcon(IconKind::Delete, QColor(0xF4, 0x43, 0x36)));
        remove->setToolTip(u"Produkt aus der Lieferung/\nBestellung löschen"_s);
        remove->setAccessibleName(u"Produkt aus der Lieferung löschen"_s);
        // The row number is captured by value and stays right because the buttons are made anew on
        // each render. When three entries become two, rows 0 and 1 get new buttons carrying 0 and
        // 1.
        connect(remove, &QToolButton::clicked, this, [self, row] {
            if (self)
                self->m_bloc->add(add_part::RemovePartFromDelivery{.index = row});
        });
        m_table->setCellWidget(row, 5, remove);
    }
    m_overlay->setLoading(loading);
}

// Handles what should happen once per state change rather than be drawn: a failure message, the
// notice after saving, and opening the label file.
void AddPartScreen::listen(const AddPartState &state)
{
    const bool delivery = state.delivery;
    if (state.status == AddPartStatus::error) {
        showSaveFailure(this, delivery ? u"Lieferung"_s : u"Produkte"_s, state.message, state.messageOverride,
                        u"der"_s);
    } else if (state.status == AddPartStatus::saved) {
        showNotice(this, u"Gespeichert"_s,
                   (delivery ? u"die Lieferung"_s : u"die Produkte"_s) + u" wurde erfolgreich gespeichert"_s);
        // A new delivery starts: the page's own texts go with the entries.
        if (delivery) {
            // These fields are cleared by hand because their text is not part of the state, so
            // render would leave the previous delivery's values standing.
            m_supplier->setText(QString());
            m_noteNumber->setText(QString());
        }
    } else if (state.status == AddPartStatus::loaded && state.labelFile) {
        // Reached only when a loaded state carries a label file; other loaded states need no
        // reaction. The launcher is set by now, as the constructor supplies one if the inputs had
        // none.
        openDocument(this, m_inputs.launcher, *state.labelFile);
    }
}

} // namespace corvalind
