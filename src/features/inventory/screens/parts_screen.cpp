/*
 * Shows the shop's products in a table and turns switches, typing and paging into events for the
 * PartBloc. States come back on two paths: render redraws the table from the state, while listen
 * acts on its status with notices, CSV files or a page to open. Pages are opened through the hooks
 * by coroutines, which watch the screen with a QPointer across a wait and reload the list once the
 * page has closed. A target found in the home state is handed to the same bloc, so its page opens
 * through listen as well.
 */
#include "features/inventory/screens/parts_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/notifications.h"
#include "components/price_box.h"
#include "components/record_list_page.h"
#include "components/theme.h"
#include "features/inventory/screens/inventory_icons.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/record_list/record_list_state.h"
#include "widgets/icons.h"

#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kRed(0xF4, 0x43, 0x36);

// The status notAvailable breaks out to the return below the switch, so the red cross is also the
// answer for a value outside the enumerators. With no default label, the compiler can warn when a
// new status is left out here.
DataCell availabilityCell(PartAvailabilityStatus status)
{
    switch (status) {
    case PartAvailabilityStatus::available:
        return {.icon = rememberedIcon(IconKind::Check, kGreen),
                .alignment = Qt::AlignCenter,
                .tooltip = u"Genügend Teile\nauf Lager"_s};
    case PartAvailabilityStatus::warning:
        return {.icon = inventoryIcon(InventoryIcon::warning, kAmber),
                .alignment = Qt::AlignCenter,
                .tooltip = u"Nicht genügend Teile\nauf Lager"_s};
    case PartAvailabilityStatus::notAvailable:
        break;
    }
    return {.icon = rememberedIcon(IconKind::Close, kRed),
            .alignment = Qt::AlignCenter,
            .tooltip = u"Keine Teile\nauf Lager"_s};
}

DataCell stockCell(const Part &part)
{
    // Tested before the count, because for a service the icon takes the place of the number.
    if (part.service)
        return {.icon = inventoryIcon(InventoryIcon::service),
                .alignment = Qt::AlignCenter,
                .tooltip = u"Dienstleistung"_s};
    return {.text = QString::number(part.availableCount), .alignment = Qt::AlignCenter};
}

// A switch of the search panel: primary while `active`, grey otherwise.
QToolButton *filterSwitch(const QIcon &icon, const QString &tooltip, bool active)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    // The tooltip is broken over two lines, while the accessible name has to read as one. The copy
    // is needed because replace changes the string it is called on.
    button->setAccessibleName(QString(tooltip).replace(u'\n', u' '));
    button->setCheckable(true);
    button->setChecked(active);
    button->setIcon(icon);
    button->setIconSize(QSize(26, 26));
    return button;
}

QColor switchColor(bool active) { return active ? currentScheme().primary : QColor(Qt::gray); }

} // namespace

PartsScreen::PartsScreen(std::shared_ptr<PartBloc> bloc, std::weak_ptr<HomeBloc> home, DataTableEnvironment environment,
                         PartsScreenHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_home(std::move(home))
    , m_hooks(std::move(hooks))
    , m_table(new CustomDataTable(std::move(environment), this))
{
    fillPageWithTable(this, m_table);
    // Drawing and one-time reactions are kept apart: render may run again for the same state
    // without harm, while a repeated listen would show a notice or save a file twice.
    connectBuilder(this, m_bloc, [this](const PartState &state) { render(state); });
    connectListener(this, m_bloc, [this](const PartState &state) { listen(state); });
    // A piece scanned on the home screen ("pt-" code) comes here once; the home state forgets it at once, so a
    // later rebuild opens nothing.
    if (const auto homeBloc = m_home.lock())
        connectBuilder(this, homeBloc, [this](const HomeState &state) {
            // A home state with neither a piece nor a delivery number has nothing to open. This
            // test also ends the round started by OpenedTarget below, once both fields are empty.
            if (!state.individualPartId && !state.deliveryNoteNumber)
                return;
            // The home bloc is locked anew for this call instead of being captured, since a
            // captured shared pointer would keep it alive as long as the connection.
            if (const auto locked = m_home.lock())
                locked->add(home::OpenedTarget{});
            m_bloc->add(part_list::OpenDeliveryNote{.deliveryNoteNumber = state.deliveryNoteNumber,
                                                    .individualPartId = state.individualPartId});
        });
}

PartsScreen::~PartsScreen() { m_bloc->close(); }

// Runs after an opened page has closed, because the products may have been changed there.
void PartsScreen::reload() { m_bloc->add(part_list::LoadPart{}); }

void PartsScreen::listen(const PartState &state)
{
    if (state.status == PartStatus::error) {
        showErrorNotice(this, state.message.value_or(record_list_texts::kUnknownFailure));
    } else if (state.status == PartStatus::csvSuccess && state.csvData && !state.csvData->isEmpty()) {
        // The first entry becomes the product file. The second, present only in some exports,
        // holds the single pieces and becomes a file of its own.
        saveExportedCsv(this, u"Produkte"_s, state.csvData->first());
        if (state.csvData->size() > 1)
            saveExportedCsv(this, u"Produkte_Einzelteile"_s, state.csvData->at(1));
    } else if (state.status == PartStatus::openPart) {
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle, so listen does not wait for the page to close.
        openTarget(state.partToOpen, std::nullopt);
    } else if (state.status == PartStatus::openDeliveryNote) {
        openTarget(std::nullopt, state.deliveryNoteNumber);
    }
}

// A part takes precedence over a delivery number. openDetails reloads the list itself, so the
// reload here serves only the delivery branch.
QCoro::Task<> PartsScreen::openTarget(std::optional<Part> part, std::optional<QString> deliveryNoteNumber)
{
    if (part) {
        co_await openDetails(std::move(*part));
    } else if (deliveryNoteNumber && m_hooks.openDelivery) {
        // The screen may be deleted while the page is open. The QPointer is then null, and nothing
        // after the wait may touch a member.
        QPointer<PartsScreen> self(this);
        co_await m_hooks.openDelivery(this, *deliveryNoteNumber);
        if (self)
            self->reload();
    }
}

QCoro::Task<> PartsScreen::openEntry(bool delivery)
{
    if (!m_hooks.openEntry) {
        showNotice(this, u"Nicht verfügbar"_s, u"Die Lieferung ist noch nicht Teil der Anwendung."_s);
        co_return;
    }
    QPointer<PartsScreen> self(this);
    co_await m_hooks.openEntry(this, delivery, m_bloc->state().taxes);
    if (self)
        self->reload();
}

// The part is taken by value because the coroutine frame has to own it while the page is open; a
// reference into the list could die with a reload.
QCoro::Task<> PartsScreen::openDetails(Part part)
{
    if (!m_hooks.openDetails) {
        showNotice(this, u"Nicht verfügbar"_s, u"Die Produktdetails sind noch nicht Teil der Anwendung."_s);
        co_return;
    }
    QPointer<PartsScreen> self(this);
    co_await m_hooks.openDetails(this, std::move(part), m_bloc->state().taxes);
    if (self)
        self->reload();
}

// Hiding and showing end in the same ToggleVisibility event; only the way there differs, by the
// question in front of hiding.
QCoro::Task<> PartsScreen::toggleVisibility(Part part)
{
    if (!part.hidden) {
        QPointer<PartsScreen> self(this);
        components::QuestionTexts question{
            .heading = u"Produkt wirklich ausblenden?"_s,
            .message = u"Wenn Sie das Produkt ausblenden wird es standardmäßig nicht mehr in der Übersicht "
                       u"angezeigt. Wird das Produkt wieder geliefert, wird es automatisch wieder eingeblendet."_s,
            .confirm = u"Ausblenden"_s,
            .cancel = u"Abbrechen"_s,
            .confirmName = u"hideProduct"_s};
        // The null test has to come before m_bloc is used below, since the screen may have gone
        // while the question was open.
        const bool hide = co_await showQuestionDialog(this, std::move(question));
        if (!self || !hide)
            co_return;
    }
    m_bloc->add(part_list::ToggleVisibility{std::move(part)});
}

// Builds the ten cells of a row in the order of the ten columns in tableOptions. A cell added,
// dropped or moved here needs the same change there.
QList<DataCell> PartsScreen::cells(const Part &part)
{
    QPointer<PartsScreen> self(this);
    DataCell hide;
    // Only a sold-out product can be hidden or shown again. In other rows the cell stays empty but
    // is still returned, because leaving it out would shift the edit cell by one column.
    if (part.partStatus == PartAvailabilityStatus::notAvailable) {
        hide.icon = inventoryIcon(part.hidden ? InventoryIcon::eyeOff : InventoryIcon::eye);
        hide.alignment = Qt::AlignCenter;
        hide.tooltip = part.hidden ? u"Produkt einblenden"_s : u"Produkt ausblenden"_s;
        // The tap happens long after this call, so the handler keeps its own copy of the part and
        // a QPointer instead of a bare this.
        hide.onTap = [self, part] {
            if (self)
                self->toggleVisibility(part);
        };
    }
    // A missing and an empty colour both show as "-". The colour is dereferenced only when its
    // text is not empty, and so only when it is set.
    return {availabilityCell(part.partStatus),
            {.text = part.partNumber},
            {.text = part.name},
            {.text = part.color.value_or(QString()).isEmpty() ? u"-"_s : *part.color},
            priceChipCell(part.priceNettoB2B),
            priceChipCell(part.priceBruttoB2C),
            stockCell(part),
            {.text = part.storage},
            std::move(hide),
            {.icon = rememberedIcon(IconKind::Edit),
             .alignment = Qt::AlignCenter,
             .tooltip = u"Produkt bearbeiten"_s,
             .onTap = [self, part] {
                 if (self)
                     self->openDetails(part);
             }}};
}

// The switches and buttons are made once and handed back at every update, so a keystroke builds no controls.
QList<QWidget *> PartsScreen::filterSwitches()
{
    // A QPointer turns null when its button is deleted. If either is gone, both are made anew, and
    // the remembered values are cleared so that the icons, empty at first, are set below.
    if (!m_soldOutSwitch || !m_hiddenSwitch) {
        m_soldOutShown.reset();
        m_hiddenShown.reset();
        m_soldOutSwitch = filterSwitch(QIcon(), u"Nicht verfügbare\nProdukte anzeigen"_s, false);
        // A click asks for the opposite of what the state says at that moment. With
        // showOnlyAvailable true it loads with false; the next pass then finds soldOut true and
        // colours the switch primary.
        connect(m_soldOutSwitch, &QToolButton::clicked, this,
                [this] { m_bloc->add(part_list::LoadPart{.showOnlyAvailable = !m_bloc->state().showOnlyAvailable}); });
        m_hiddenSwitch = filterSwitch(QIcon(), u"Ausgeblendete\nProdukte anzeigen"_s, false);
        connect(m_hiddenSwitch, &QToolButton::clicked, this,
                [this] { m_bloc->add(part_list::LoadPart{.showHidden = !m_bloc->state().showHidden}); });
    }
    // This switch means the inverse of its state field, while the one for hidden products follows
    // its field directly.
    const bool soldOut = !m_bloc->state().showOnlyAvailable;
    const bool hidden = m_bloc->state().showHidden;
    // An empty optional differs from both true and false, so a new button gets its check and icon
    // on the first pass. After that the icon is drawn again only when the value changes.
    if (m_soldOutShown != soldOut) {
        m_soldOutShown = soldOut;
        m_soldOutSwitch->setChecked(soldOut);
        m_soldOutSwitch->setIcon(inventoryIcon(InventoryIcon::archive, switchColor(soldOut)));
    }
    if (m_hiddenShown != hidden) {
        m_hiddenShown = hidden;
        m_hiddenSwitch->setChecked(hidden);
        m_hiddenSwitch->setIcon(inventoryIcon(InventoryIcon::eye, switchColor(hidden)));
    }
    return {m_soldOutSwitch, m_hiddenSwitch};
}

QList<QWidget *> PartsScreen::extraButtons()
{
    if (!m_sheetButton || !m_productsButton) {
        QPointer<PartsScreen> self(this);
        // The export handler needs only the bloc and holds it weakly, so a button does not prolong
        // its life.
        std::weak_ptr<PartBloc> weak = m_bloc;
        m_sheetButton = new ContainerIconButton(
            {.onPressed =
                 [weak] {
                     if (const auto bloc = weak.lock())
                         bloc->add(part_list::ExportCsvInventory{});
                 },
             .tooltip = u"CSV für Inventur"_s,
             .icon = inventoryIcon(InventoryIcon::stockTaking, currentScheme().onPrimary),
             .horizontalPadding = 7,
             .expand = false});
        m_productsButton = new ContainerIconButton({.onPressed =
                                                        [self] {
                                                            // Passes false for new products only; a whole
                                                            // delivery is entered through the table's own add
                                                            // button, handled in render.
                                                            if (self)
                                                                self->openEntry(false);
                                                        },
                                                    .tooltip = u"Neue Produkte\nanlegen"_s,
                                                    .icon = makeIcon(IconKind::Add, currentScheme().onPrimary),
                                                    .horizontalPadding = 7,
                                                    .expand = false});
    }
    return {m_sheetButton, m_productsButton};
}

// The state goes unused here because the generators read the bloc when the table calls them, and
// so see the values of that moment.
DataTableOptions PartsScreen::tableOptions(const PartState &)
{
    QPointer<PartsScreen> self(this);
    std::weak_ptr<PartBloc> weak = m_bloc;
    DataTableOptions options{
        .singular = u"Produkt"_s,
        .plural = u"Produkte"_s,
        .title = u"Warenwirtschaft"_s,
        .addLabel = u"Lieferung"_s,
        .dataColumns =
            [] {
                // Ten columns, matched by position with the list that cells returns. The untitled
                // ones hold the availability, hide and edit icons.
                return QList<DataColumn>{
                    {QString(), ColumnSize::Small, 50},           {u"Nummer"_s, ColumnSize::Small, {}, 4},
                    {u"Bezeichnung"_s, ColumnSize::Large, {}, 4}, {u"Farbe"_s, ColumnSize::Small, {}, 4},
                    {u"B2B (Netto)"_s, ColumnSize::Medium, 100},  {u"B2C (Brutto)"_s, ColumnSize::Medium, 100},
                    {u"Verfügbar"_s, ColumnSize::Small, {}, 2},   {u"Lager"_s, ColumnSize::Small, {}, 4},
                    {QString(), ColumnSize::Small, 50},           {QString(), ColumnSize::Small, 50}};
            },
        .filterButtonsGenerator = [self] { return self ? self->filterSwitches() : QList<QWidget *>{}; },
        .extraAddButtons = [self] { return self ? self->extraButtons() : QList<QWidget *>{}; },
        .csvExport = csvExportAction<part_list::ExportCsvPart>(this, m_bloc),
    };
    // Typing searches the first page with the switches kept; paging keeps the search.
    options.queryData = [weak](const QString &query, bool) {
        if (const auto bloc = weak.lock())
            bloc->add(part_list::LoadPart{.query = query});
    };
    options.changePage = [weak](PageTurn turn, std::optional<QString> query) {
        if (const auto bloc = weak.lock())
            bloc->add(part_list::LoadPart{.turn = turn, .query = query.value_or(QString())});
    };
    return options;
}

void PartsScreen::render(const PartState &state)
{
    QPointer<PartsScreen> self(this);
    m_table->showState(
        state, PartStatus::loading, tableOptions(state),
        RecordCallbacks<Part>{
            .cellGenerator = [self](const Part &part) { return self ? self->cells(part) : QList<DataCell>{}; },
            .addElement =
                [self](std::optional<Part> part) {
                    // A call with a part comes from a product and opens its details; a call
                    // without one means a new entry and opens the delivery page.
                    if (!self)
                        return;
                    if (part)
                        self->openDetails(std::move(*part));
                    else
                        self->openEntry(true);
                }});
}

} // namespace corvalind
