/*
 * Shows the loaners as a table and leads into their editor. Each state of the list bloc reaches
 * render, which hands the table its options and row callbacks, and listen, which reports the
 * outcome. The edit cell and the table's add action both end in openLoaner, which waits for the
 * editor page to close and then asks the list bloc to load again.
 */
#include "features/loaners/screens/loaners_screen.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalind {

// The table is built from m_inputs.environment, so m_inputs must stay declared before m_table in
// the class.
LoanersScreen::LoanersScreen(std::shared_ptr<LoanerBloc> bloc, LoanersScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
    , m_table(new CustomDataTable(m_inputs.environment, this))
{
    fillPageWithTable(this, m_table);
    connectBuilder(this, m_bloc, [this](const LoanerState &state) { render(state); });
    connectListener(this, m_bloc, [this](const LoanerState &state) { listen(state); });
}

LoanersScreen::~LoanersScreen() { m_bloc->close(); }

void LoanersScreen::listen(const LoanerState &state)
{
    showListOutcome(this, state, u"Leihgeräte"_s, record_list_texts::kUnknownFailure);
}

DataTableOptions LoanersScreen::tableOptions()
{
    // The label is captured by value below, so the column function does not depend on the screen.
    const QString serial = m_inputs.showIMEI ? u"IMEI / SN"_s : u"Seriennummer"_s;
    DataTableOptions options{
        .singular = u"Leihgerät"_s,
        .plural = u"Leihgeräte"_s,
        .showBackButton = true,
        .dataColumns =
            [serial] {
                // Order and number must match the list returned by cells(); the untitled last
                // column holds the edit icon.
                return QList<DataColumn>{{u"Name"_s, ColumnSize::Large},
                                         {u"Modell"_s, ColumnSize::Large},
                                         {serial, ColumnSize::Medium},
                                         {u"Auftrag"_s, ColumnSize::Small},
                                         {QString(), ColumnSize::Small, 50}};
            },
        .csvExport = csvExportAction<loaner_list::ExportCsvLoaner>(this, m_bloc),
    };
    setListRequests<loaner_list::LoadLoaner>(options, this, m_bloc);
    return options;
}

QList<DataCell> LoanersScreen::cells(const Loaner &loaner)
{
    // Becomes null when the screen is destroyed, so a tap that arrives later does nothing.
    QPointer<LoanersScreen> self(this);
    DataCell job{.text = loaner.connectedJob.value_or(QString())};
    // All three conditions are needed: a loaner with an empty jobID, or a screen without
    // routeToJob, gets the empty handler.
    if (loaner.jobID && !loaner.jobID->isEmpty() && m_inputs.routeToJob) {
        job.tooltip = u"Auftrag öffnen"_s;
        job.onTap = [self, jobId = *loaner.jobID] {
            if (self)
                self->m_inputs.routeToJob(self, JobRouteArguments{.jobId = jobId});
        };
    } else {
        job.onTap = [] {}; // a loaner in stock: its job cell opens nothing, not even the loaner
    }
    return {DataCell{.text = loaner.name}, DataCell{.text = loaner.modell}, DataCell{.text = loaner.imei}, job,
            DataCell{.icon = makeIcon(IconKind::Edit),
                     .alignment = Qt::AlignCenter,
                     .tooltip = u"Leihgerät bearbeiten"_s,
                     .onTap = [self, loaner] {
                         if (self)
                             self->openLoaner(loaner);
                     }}};
}

void LoanersScreen::render(const LoanerState &state)
{
    QPointer<LoanersScreen> self(this);
    m_table->showState(
        state, LoanerStatus::loading, tableOptions(),
        RecordCallbacks<Loaner>{
            .cellGenerator = [self](const Loaner &loaner) { return self ? self->cells(loaner) : QList<DataCell>(); },
            .addElement =
                [self](std::optional<Loaner> loaner) {
                    if (self)
                        self->openLoaner(std::move(loaner));
                }});
}

QCoro::Task<> LoanersScreen::openLoaner(std::optional<Loaner> loaner)
{
    // Without a page stack there is nowhere to show the editor, so no bloc is created.
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    QPointer<LoanersScreen> self(this);
    // The editor writes through the list's own repository object.
    auto bloc = std::make_shared<AddLoanerBloc>(std::move(loaner), m_inputs.devices, m_bloc->repository());
    bloc->add(add_loaner::LoadDevices{});
    co_await stack->push(new AddLoanerScreen(bloc, m_inputs.editor));
    // The screen may have been destroyed while the editor was open, and m_bloc with it. The reload
    // follows every return from the editor, whether or not something was saved.
    if (self)
        m_bloc->add(loaner_list::LoadLoaner{});
}

} // namespace corvalind
