/*
 * Shows a bloc's maintenance records in a table, tints the rows by urgency and opens the editor
 * for one of them. Each state from the bloc takes two paths: render() rebuilds the table's options
 * and row callbacks, while listen() reports outcomes as notices. Tapping a row's edit icon or
 * adding an element leads to openMaintenance(), which waits for the editor route and then asks the
 * bloc to load again, so changes come back as a new state.
 */
#include "features/maintenance/screens/maintenances_screen.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "core/utils/clock.h"
#include "widgets/icons.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Translucent, so the text stays readable in the light and the dark theme.
const QColor kDueNow(0xe5, 0x39, 0x35, 0x8c);
const QColor kDueSoon(0xff, 0xb3, 0x00, 0x8c);

// Days and months keep their leading zero, so 5 March 2025 reads 05.03.2025.
QString dayText(const QDateTime &date) { return Clock::dateOf(date).toString(u"dd.MM.yyyy"_s); }

} // namespace

// The table takes its environment from m_inputs because the parameter has already been moved from;
// this relies on m_inputs being declared before m_table in the class.
MaintenancesScreen::MaintenancesScreen(std::shared_ptr<MaintenanceBloc> bloc, MaintenancesScreenInputs inputs,
                                       QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
    , m_table(new CustomDataTable(m_inputs.environment, this))
{
    fillPageWithTable(this, m_table);
    connectBuilder(this, m_bloc, [this](const MaintenanceState &state) { render(state); });
    connectListener(this, m_bloc, [this](const MaintenanceState &state) { listen(state); });
}

MaintenancesScreen::~MaintenancesScreen() { m_bloc->close(); }

// Urgency is measured against the clock at the moment of the call, so a row's tint can change
// between two calls with the same record. No value means the row gets no urgency colour.
std::optional<QColor> MaintenancesScreen::rowColor(const Maintenance &maintenance)
{
    switch (maintenanceUrgency(maintenance.nextMaintenance, Clock::now())) {
    case MaintenanceUrgency::dueNow:
        return kDueNow;
    case MaintenanceUrgency::dueSoon:
        return kDueSoon;
    case MaintenanceUrgency::later:
        break;
    }
    return std::nullopt;
}

void MaintenancesScreen::listen(const MaintenanceState &state)
{
    showListOutcome(this, state, u"Wartungen"_s, record_list_texts::kUnknownFailure);
}

DataTableOptions MaintenancesScreen::tableOptions()
{
    DataTableOptions options{
        .singular = u"Wartung"_s,
        .plural = u"Wartungen"_s,
        .article = u"einer"_s,
        .showBackButton = true,
        .dataColumns =
            [device = m_inputs.deviceLabel] {
                // The order must match the five cells built in render(); the untitled last column
                // holds the edit icon. The label is captured by value, so the lambda does not
                // depend on the screen's lifetime.
                return QList<DataColumn>{{u"Name"_s, ColumnSize::Large},
                                         {device, ColumnSize::Medium},
                                         {u"Nächste Wartung"_s, ColumnSize::Small},
                                         {u"Zyklus"_s, ColumnSize::Small},
                                         {QString(), ColumnSize::Small, 50}};
            },
        .csvExport = csvExportAction<maintenance_list::ExportCsvMaintenance>(this, m_bloc),
    };
    setListRequests<maintenance_list::LoadMaintenance>(options, this, m_bloc);
    return options;
}

void MaintenancesScreen::render(const MaintenanceState &state)
{
    // The callbacks handed to the table hold this guarded pointer, which turns null once the
    // screen is destroyed, and test it before opening the editor.
    QPointer<MaintenancesScreen> self(this);
    const auto cells = [self](const Maintenance &maintenance) {
        return QList<DataCell>{{.text = maintenance.customerSummary},
                               {.text = maintenance.deviceSummary},
                               {.text = dayText(maintenance.nextMaintenance)},
                               {.text = QString::number(maintenance.repeatTime)},
                               {.icon = makeIcon(IconKind::Edit),
                                .alignment = Qt::AlignCenter,
                                .tooltip = u"Wartung bearbeiten"_s,
                                .onTap = [self, maintenance] {
                                    if (self)
                                        self->openMaintenance(maintenance);
                                }}};
    };
    m_table->showState(state, MaintenanceStatus::loading, tableOptions(),
                       RecordCallbacks<Maintenance>{
                           .cellGenerator = cells,
                           .colorGenerator = [](const Maintenance &maintenance, bool) { return rowColor(maintenance); },
                           .addElement =
                               [self](std::optional<Maintenance> maintenance) {
                                   if (self)
                                       self->openMaintenance(std::move(maintenance));
                               }});
}

QCoro::Task<> MaintenancesScreen::openMaintenance(std::optional<Maintenance> maintenance)
{
    // Calling an empty std::function would throw, so a missing route ends here with a notice and
    // no reload.
    if (!m_inputs.routeToMaintenance) {
        showNotice(this, u"Nicht verfügbar"_s, u"Der Wartungs-Editor ist noch nicht Teil der Anwendung."_s);
        co_return;
    }
    QPointer<MaintenancesScreen> self(this);
    // The copy lives in the coroutine frame, so the callable outlasts the screen if that is
    // destroyed while the editor is open.
    const RouteToMaintenance route = m_inputs.routeToMaintenance;
    MaintenanceRouteArguments arguments{.maintenance = std::move(maintenance)};
    co_await route(this, std::move(arguments));
    // The screen may have gone during the wait, so the guard is tested before m_bloc is touched.
    // The reload runs whether or not anything was edited.
    if (self)
        m_bloc->add(maintenance_list::LoadMaintenance{});
}

} // namespace corvalind
