/*
 * Shows the storage places held by the bloc's state as a table, and turns filter clicks, row
 * actions and the closing of the editor into events for that bloc. Control runs in a circle: a
 * click adds LoadStoragePlace with a changed filter, the bloc emits a state, and render repaints
 * the filter controls and the table from it. Branches and device groups arrive separately through
 * two coroutines started by the constructor, so the table has to work before either is there.
 * Callbacks handed to the table hold a QPointer to the screen, since they may be called after it
 * is gone.
 */
#include "features/storage_places/screens/storage_places_screen.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"
#include "components/theme.h"
#include "core/logger.h"
#include "features/storage_places/screens/add_storage_place_screen.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

QToolButton *filterSwitch(const QString &text, const QString &tooltip, const QString &objectName)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setToolTip(tooltip);
    button->setAccessibleName(text);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

// The look follows the filter in the state, not the click: a checkable button flips itself when
// clicked, and the next render sets it to what the bloc really holds. setChecked does not emit
// clicked, so painting starts no new load.
void paintSwitch(QToolButton *button, bool on)
{
    button->setChecked(on);
    const QColor color = on ? currentScheme().primary : QColor(Qt::gray);
    button->setStyleSheet(
        u"QToolButton { color: %1; font-weight: %2; }"_s.arg(color.name(), on ? u"bold"_s : u"normal"_s));
}

} // namespace

// The table is built from m_inputs, not from the parameter, which has been moved from by then.
// This relies on m_inputs being declared before m_table in the class.
StoragePlacesScreen::StoragePlacesScreen(std::shared_ptr<StoragePlaceBloc> bloc, StoragePlacesScreenInputs inputs,
                                         QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
    , m_table(new CustomDataTable(m_inputs.environment, this))
{
    fillPageWithTable(this, m_table);
    // The filter widgets must exist before connectBuilder and the two loaders run, because render
    // and loadGroups use them without a null check.
    buildFilters();
    connectBuilder(this, m_bloc, [this](const StoragePlaceState &state) { render(state); });
    connectListener(this, m_bloc, [this](const StoragePlaceState &state) { listen(state); });
    // QCoro tasks start at once and go on after the returned task is dropped, so neither load
    // holds up the constructor.
    loadBranches();
    loadGroups();
}

StoragePlacesScreen::~StoragePlacesScreen() { m_bloc->close(); }

void StoragePlacesScreen::buildFilters()
{
    m_branchSwitch = filterSwitch(u"Alle Filialen"_s, u"Alle Filialen\nanzeigen"_s, u"branchSwitch"_s);
    connect(m_branchSwitch, &QToolButton::clicked, this, [this] {
        // The flag is flipped from the filter in the state rather than read from the button. The
        // branch id is fetched anew on each click, in both directions, and becomes nullopt when no
        // userBranchId hook was given.
        changeFilter([this](StoragePlaceListFilter &filter) {
            filter.showAllBranches = !filter.showAllBranches;
            filter.branchId = m_inputs.userBranchId ? m_inputs.userBranchId() : std::nullopt;
        });
    });
    m_freeSwitch = filterSwitch(u"Nur freie"_s, u"Nur freie Lagerfächer\nanzeigen"_s, u"freeSwitch"_s);
    connect(m_freeSwitch, &QToolButton::clicked, this,
            [this] { changeFilter([](StoragePlaceListFilter &filter) { filter.onlyFree = !filter.onlyFree; }); });
    m_groupFilter = new QComboBox;
    m_groupFilter->setObjectName(u"groupFilter"_s);
    m_groupFilter->setAccessibleName(u"Gerätegruppe"_s);
    m_groupFilter->setToolTip(u"Nur Lagerfächer für diese Gerätegruppe anzeigen"_s);
    m_groupFilter->addItem(u"Alle Gerätegruppen"_s);
    // activated fires only on a choice by the user. The setCurrentIndex call in render therefore
    // does not come back here and cause another load.
    connect(m_groupFilter, &QComboBox::activated, this, [this](int index) {
        // Entry 0 is the fixed "Alle Gerätegruppen" and stands for no group filter; from index 1
        // on, the entry's text itself is the filter value.
        const std::optional<QString> group = index > 0 ? std::optional(m_groupFilter->itemText(index))
                                                       : std::optional<QString>();
        changeFilter([group](StoragePlaceListFilter &filter) { filter.group = group; });
    });
}

// Starts from a copy of the current filter, so a change to one field keeps the others. With
// onlyFree already true, picking a group requests the free places of that group. The copy reaches
// the state only through the bloc's own handling of the event.
void StoragePlacesScreen::changeFilter(const std::function<void(StoragePlaceListFilter &)> &change)
{
    StoragePlaceListFilter filter = m_bloc->state().filter;
    change(filter);
    m_bloc->add(storage_place_list::LoadStoragePlace{.filter = filter});
}

// Fills m_branches once and does nothing when no source was given. On failure the list stays
// empty, the table keeps its layout without badges, and the user gets a notice if the screen still
// exists.
QCoro::Task<> StoragePlacesScreen::loadBranches()
{
    if (!m_inputs.branches)
        co_return;
    // The screen can be destroyed while the coroutine is suspended, so each use of a member after
    // co_await must first check this pointer.
    QPointer<StoragePlacesScreen> self(this);
    try {
        QList<Branch> branches = co_await m_inputs.branches(QString());
        if (!self)
            co_return;
        m_branches = std::move(branches);
        m_branchesLoaded = true;
        // The bloc's state has not changed, so nothing else would trigger a repaint here; this
        // call makes the badge column appear.
        render(m_bloc->state());
    } catch (...) {
        logger().error(u"Fehler beim Laden der Filialen"_s);
        if (self)
            showErrorNotice(this, u"Filialen konnten nicht geladen werden"_s);
    }
}

// Appends the groups behind the fixed first entry, so index 0 keeps its meaning. A failure is only
// logged: the box then offers just "Alle Gerätegruppen" and the list remains usable.
QCoro::Task<> StoragePlacesScreen::loadGroups()
{
    if (!m_inputs.devices)
        co_return;
    QPointer<StoragePlacesScreen> self(this);
    try {
        const QStringList groups = co_await m_inputs.devices->listDeviceGroups();
        if (self)
            m_groupFilter->addItems(groups);
    } catch (...) {
        logger().error(u"Fehler beim Laden der Gerätegruppen"_s);
    }
}

void StoragePlacesScreen::listen(const StoragePlaceState &state)
{
    showListOutcome(this, state, u"Lagerfächer"_s, record_list_texts::kUnknownFailure);
}

// Built afresh for each render, because the columns depend on whether branches have arrived. The
// column list must match cells() in number and order: five with branches, four without.
DataTableOptions StoragePlacesScreen::tableOptions()
{
    const bool withBranches = !m_branches.isEmpty();
    DataTableOptions options{
        .singular = u"Lagerfach"_s,
        .plural = u"Lagerfächer"_s,
        .showBackButton = true,
        .dataColumns =
            [withBranches] {
                QList<DataColumn> columns;
                if (withBranches)
                    columns << DataColumn{u"#"_s, ColumnSize::Small, 70};
                columns << DataColumn{u"Index"_s, ColumnSize::Small} << DataColumn{u"Bezeichnung"_s, ColumnSize::Large}
                        << DataColumn{u"Auftrag"_s, ColumnSize::Small} << DataColumn{QString(), ColumnSize::Small, 50};
                return columns;
            },
        .filterButtonsGenerator =
            [self = QPointer(this)] {
                if (!self)
                    return QList<QWidget *>();
                // The same three widgets are handed out on each call, which keeps the pointers
                // that render paints valid for the new table options.
                return QList<QWidget *>{self->m_branchSwitch, self->m_freeSwitch, self->m_groupFilter};
            },
        .csvExport = csvExportAction<storage_place_list::ExportCsvStoragePlace>(this, m_bloc),
        .csvImport = csvImportAction(this, m_inputs.csvImport),
    };
    setListRequests<storage_place_list::LoadStoragePlace>(options, this, m_bloc);
    return options;
}

// Gives nullopt for a place with no branch id, with an empty one, or with an id that is not among
// the loaded branches. Before loadBranches has finished, that is the result for each place.
std::optional<Branch> StoragePlacesScreen::branchOf(const StoragePlace &place) const
{
    for (const Branch &branch : m_branches)
        if (place.branchID && !place.branchID->isEmpty() && branch.id == *place.branchID)
            return branch;
    return std::nullopt;
}

QString StoragePlacesScreen::badgeText(const StoragePlace &place) const
{
    const std::optional<Branch> branch = branchOf(place);
    return branch ? QString::number(branch->number) : u"-"_s;
}

QString StoragePlacesScreen::badgeTooltip(const StoragePlace &place) const
{
    const std::optional<Branch> branch = branchOf(place);
    return branch ? u"Lagerfach in der\nFiliale: "_s + branch->name : u"Lagerfach in keiner\nFiliale"_s;
}

// Builds a new widget without a parent on each call. The user's own branch is drawn in the primary
// colours, the others in neutral surface colours.
QWidget *StoragePlacesScreen::badge(const StoragePlace &place) const
{
    const ColorScheme &scheme = currentScheme();
    const std::optional<QString> own = m_inputs.userBranchId ? m_inputs.userBranchId() : std::nullopt;
    // Both ids must be present, so a user without a branch does not match a place without one.
    const bool ownBranch = own && place.branchID && *place.branchID == *own;
    QColor background = scheme.surfaceContainerHighest;
    QColor foreground = scheme.onSurface;
    if (ownBranch) {
        background = scheme.primary;
        foreground = scheme.onPrimary;
    }
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    auto *box = new QLabel(badgeText(place), cell);
    box->setObjectName(u"branchBadge"_s);
    // The label has a fixed size of 60 by 30, so it sits in a wrapper whose layout centres it in
    // the cell; the width fits the 70 given to the column.
    row->addWidget(box, 0, Qt::AlignCenter);
    box->setFixedSize(60, 30);
    box->setAlignment(Qt::AlignCenter);
    box->setToolTip(badgeTooltip(place));
    // The tooltip holds a line break for display, which is replaced by a space in the name read
    // out by assistive tools.
    box->setAccessibleName(badgeTooltip(place).replace(u'\n', u' '));
    box->setStyleSheet(
        u"background-color: %1; color: %2; border-radius: 4px;"_s.arg(background.name(), foreground.name()));
    return cell;
}

QList<DataCell> StoragePlacesScreen::cells(const StoragePlace &place)
{
    QPointer<StoragePlacesScreen> self(this);
    QList<DataCell> cells;
    // Same condition as in tableOptions: the badge cell may exist only when its column does,
    // otherwise the following cells would shift by one.
    if (!m_branches.isEmpty())
        cells << DataCell{.text = badgeText(place),
                          .alignment = Qt::AlignCenter,
                          .tooltip = badgeTooltip(place),
                          .widget = [self, place]() -> QWidget * { return self ? self->badge(place) : nullptr; }};
    cells << DataCell{.text = QString::number(place.index), .alignment = Qt::AlignCenter};
    cells << DataCell{.text = place.name};
    DataCell job{.text = place.connectedJob.value_or(QString())};
    // The cell becomes a link only if the place names a job and the application supplied a route
    // to it. The id is copied into the callback, since the place reference ends with this call.
    if (place.jobID && !place.jobID->isEmpty() && m_inputs.routeToJob) {
        job.tooltip = u"Auftrag öffnen"_s;
        job.onTap = [self, jobId = *place.jobID] {
            if (self)
                self->m_inputs.routeToJob(self, JobRouteArguments{.jobId = jobId});
        };
    } else {
        job.onTap = [] {}; // a free place's job cell opens nothing, not even the place
    }
    cells << job;
    cells << DataCell{.icon = makeIcon(IconKind::Edit),
                      .alignment = Qt::AlignCenter,
                      .tooltip = u"Lagerfach bearbeiten"_s,
                      .onTap = [self, place] {
                          if (self)
                              self->openStoragePlace(place);
                      }};
    return cells;
}

void StoragePlacesScreen::render(const StoragePlaceState &state)
{
    paintSwitch(m_branchSwitch, state.filter.showAllBranches);
    paintSwitch(m_freeSwitch, state.filter.onlyFree);
    // No group gives index 0. A group that is not in the box, for instance because loadGroups is
    // still running, gives -1 from findText, and the max below turns that into 0.
    const int groupIndex = state.filter.group ? m_groupFilter->findText(*state.filter.group) : 0;
    m_groupFilter->setCurrentIndex(std::max(groupIndex, 0));
    QPointer<StoragePlacesScreen> self(this);
    m_table->showState(state, StoragePlaceStatus::loading, tableOptions(),
                       RecordCallbacks<StoragePlace>{.cellGenerator =
                                                         [self](const StoragePlace &place) {
                                                             return self ? self->cells(place) : QList<DataCell>();
                                                         },
                                                     .addElement =
                                                         [self](std::optional<StoragePlace> place) {
                                                             if (self)
                                                                 self->openStoragePlace(std::move(place));
                                                         }});
}

// Does nothing outside a PageStack. The place is taken by value because the coroutine outlives the
// caller's argument.
QCoro::Task<> StoragePlacesScreen::openStoragePlace(std::optional<StoragePlace> place)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    QPointer<StoragePlacesScreen> self(this);
    const std::optional<Branch> branch = place ? branchOf(*place) : std::nullopt;
    // The editor gets its own bloc but shares this list's repository. The branch is looked up
    // beforehand so that the editor receives the whole record, not just the id.
    auto bloc = std::make_shared<AddStoragePlaceBloc>(m_inputs.devices, m_bloc->repository(), place, branch);
    bloc->add(add_storage_place::ListDeviceGroups{});
    auto *page = new AddStoragePlaceScreen(bloc, {.branches = m_inputs.branches});
    // Suspends until the editor page is finished; this screen may have gone by then, hence the
    // check before the reload.
    co_await stack->push(page);
    if (self)
        m_bloc->add(storage_place_list::LoadStoragePlace{});
}

} // namespace corvalind
