#include "features/jobs/screens/jobs_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/notifications.h"
#include "components/predicted_revenue.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "core/utils/file_output.h"
#include "features/jobs/dialogs/customer_dialog.h"
#include "features/jobs/dialogs/filter_status_dialog.h"
#include "features/shell/blocs/home_bloc.h"
#include "widgets/data_icons.h"
#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

enum class FilterIcon { status, sortDate, archived, branches, mine, invoiceFromJobs, invoiceFromEstimates, speed };

// The line icons of the filter and extra buttons, drawn like the shared icon set.
QIcon filterIcon(FilterIcon kind, const QColor &color)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    switch (kind) {
    case FilterIcon::status: // a funnel
        path.moveTo(3, 5);
        path.lineTo(21, 5);
        path.lineTo(14, 13);
        path.lineTo(14, 20);
        path.lineTo(10, 18);
        path.lineTo(10, 13);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    case FilterIcon::sortDate: // a clock
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawLine(QPointF(12, 12), QPointF(12, 6.5));
        painter.drawLine(QPointF(12, 12), QPointF(16, 14));
        break;
    case FilterIcon::archived: // a box with a lid
        painter.drawRect(QRectF(3, 4, 18, 5));
        painter.drawRect(QRectF(5, 9, 14, 11));
        painter.drawLine(QPointF(10, 13), QPointF(14, 13));
        break;
    case FilterIcon::branches: // a shop front
        path.moveTo(3, 9);
        path.lineTo(5, 4);
        path.lineTo(19, 4);
        path.lineTo(21, 9);
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawRect(QRectF(5, 9, 14, 11));
        painter.drawRect(QRectF(10, 14, 4, 6));
        break;
    case FilterIcon::mine: // a person
        painter.drawEllipse(QPointF(12, 8), 4, 4);
        path.moveTo(4, 21);
        path.cubicTo(4, 14, 20, 14, 20, 21);
        painter.drawPath(path);
        break;
    case FilterIcon::invoiceFromJobs: // a receipt
    case FilterIcon::invoiceFromEstimates:
        path.moveTo(5, 3);
        path.lineTo(19, 3);
        path.lineTo(19, 21);
        path.lineTo(16, 19);
        path.lineTo(13, 21);
        path.lineTo(10, 19);
        path.lineTo(7, 21);
        path.lineTo(5, 19);
        path.closeSubpath();
        painter.drawPath(path);
        painter.drawLine(QPointF(8, 8), QPointF(16, 8));
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        if (kind == FilterIcon::invoiceFromEstimates)
            painter.drawText(QRectF(5, 12, 14, 8), Qt::AlignCenter, u"K"_s);
        break;
    case FilterIcon::speed: // a lightning bolt
        path.moveTo(13, 2);
        path.lineTo(5, 13);
        path.lineTo(11, 13);
        path.lineTo(10, 22);
        path.lineTo(19, 10);
        path.lineTo(13, 10);
        path.closeSubpath();
        painter.drawPath(path);
        break;
    }
    painter.end();
    return QIcon(pixmap);
}

QToolButton *filterToolButton(FilterIcon kind, const QString &tooltip, bool highlighted,
                              std::function<void()> onPressed)
{
    const ColorScheme &scheme = currentScheme();
    auto *button = new QToolButton;
    button->setIcon(filterIcon(kind, highlighted ? scheme.primary : QColor(Qt::gray)));
    button->setIconSize({24, 24});
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setCheckable(true);
    button->setChecked(highlighted);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, button, [button, highlighted, onPressed = std::move(onPressed)] {
        button->setChecked(highlighted); // the state decides, not the click
        onPressed();
    });
    return button;
}

// A square icon button in the primary colour (the invoice buttons and the extra add buttons).
QToolButton *primaryToolButton(FilterIcon kind, const QString &tooltip, std::function<void()> onPressed)
{
    const ColorScheme &scheme = currentScheme();
    auto *button = new QToolButton;
    button->setIcon(filterIcon(kind, scheme.onPrimary));
    button->setIconSize({22, 22});
    button->setFixedSize(40, 40);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QToolButton { background: %1; border: none; border-radius: %2px; }"
                          "QToolButton:hover { background: %3; }"_s.arg(scheme.primary.name())
                              .arg(kButtonRadius)
                              .arg(scheme.primary.lighter(115).name()));
    QObject::connect(button, &QToolButton::clicked, button, std::move(onPressed));
    return button;
}

// Opens the editor and keeps the hook alive until it is done, whatever happens to the screen meanwhile.
QCoro::Task<> pushEditor(RouteToJob route, QWidget *context, JobRouteArguments arguments)
{
    co_await route(context, std::move(arguments));
}

QCoro::Task<> requestExport(std::weak_ptr<JobBloc> bloc)
{
    if (const auto locked = bloc.lock())
        locked->add(jobs::ExportCsvJob{});
    co_return;
}

} // namespace

JobsScreen::JobsScreen(std::shared_ptr<JobBloc> bloc, std::weak_ptr<HomeBloc> home, DataTableEnvironment environment,
                       JobsScreenHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_home(std::move(home))
    , m_hooks(std::move(hooks))
{
    m_inputs.mobileMode = environment.mobileMode;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_table = new CustomDataTable(std::move(environment), this);
    column->addWidget(m_table);
    if (QTableView *view = m_table->tableView())
        view->setIconSize({60, 30}); // the branch chip is the widest picture of a row

    connectBuilder(this, m_bloc, [this](const JobState &state) { render(state); });
    connectListener(this, m_bloc, [this](const JobState &state) { react(state); });
    // A job asked for from elsewhere (a scanned code) is opened once and the request taken back.
    if (const auto homeBloc = m_home.lock()) {
        connectBuilder(this, homeBloc, [this](const HomeState &state) {
            if (!state.jobId)
                return;
            if (const auto locked = m_home.lock())
                locked->add(home::OpenedTarget{});
            m_bloc->add(jobs::OpenJob{.jobId = *state.jobId});
        });
    }
}

JobsScreen::~JobsScreen() { m_bloc->close(); }

void JobsScreen::setInputs(JobsScreenInputs inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = std::move(inputs);
    render(m_bloc->state());
}

QToolButton *JobsScreen::filterButton(const QString &tooltipStart) const
{
    for (QToolButton *button : m_table->filterRow()->findChildren<QToolButton *>())
        if (button->toolTip().startsWith(tooltipStart))
            return button;
    return nullptr;
}

QWidget *JobsScreen::extraButton(const QString &tooltip) const
{
    for (QToolButton *button : m_table->extraButtonRow()->findChildren<QToolButton *>())
        if (button->toolTip() == tooltip)
            return button;
    return nullptr;
}

void JobsScreen::render(const JobState &state)
{
    std::weak_ptr<JobBloc> weak = m_bloc;
    RecordCallbacks<Job> callbacks{
        .cellGenerator = [this](const Job &job) { return cellsFor(job); },
        .colorGenerator = [this](const Job &job, bool) { return colorFor(job); },
        .addElement = [this](std::optional<Job> job) { openEditor({.job = std::move(job)}); },
        .selectElement =
            [weak](const Job &job) {
                if (const auto bloc = weak.lock())
                    bloc->add(jobs::SelectJob{.job = job});
            },
        .isSelected =
            [selected = state.selectedJobs](const Job &job) {
                return std::any_of(selected.cbegin(), selected.cend(),
                                   [&job](const Job &chosen) { return chosen.id == job.id; });
            }};
    m_table->showState(state, JobStatus::loading, options(state), std::move(callbacks));
}

DataTableOptions JobsScreen::options(const JobState &state)
{
    std::weak_ptr<JobBloc> weak = m_bloc;
    const bool hasBranches = state.branches && !state.branches->isEmpty();
    const bool storagePlaces = m_inputs.useStoragePlaces;
    DataTableOptions options{
        .singular = u"Auftrag"_s,
        .plural = u"Aufträge"_s,
        .titlePrefix = state.showArchived ? u"Alle"_s : u"Offene"_s,
        .emptyHint = state.showAllBranches ? std::nullopt
                                           : std::optional(u"(u.U. ist der Auftrag in einer anderen Filiale)"_s),
        .showBackButton = false,
        .hideCsvButtons = false,
        .addEnabled = true,
        .selectable = true,
        .selectionActive = !state.selectedJobs.isEmpty(),
        .dataColumns = [hasBranches, storagePlaces] { return jobColumns(hasBranches, storagePlaces); },
        .filterButtonsGenerator = [this, state] { return filterButtons(state); },
        .extraAddButtons = [this] { return extraAddButtons(); },
        .statisticElements = [this] { return statistics(); },
        .queryData =
            [weak](const QString &text, bool reset) {
                if (const auto bloc = weak.lock())
                    bloc->add(jobs::LoadJob{
                        .query = text, .showArchived = reset ? std::optional(false) : std::nullopt, .reset = reset});
            },
        .changePage =
            [weak](int offset, std::optional<QString> query) {
                if (const auto bloc = weak.lock())
                    bloc->add(jobs::LoadJob{.offset = offset, .query = query.value_or(QString())});
            },
        // The statuses of the rows are read afresh instead of from their five-minute cache.
        .onReload = [] { cache().setNothing(cache_keys::status); },
        .csvExport = [weak] { return requestExport(weak); }};
    return options;
}

QList<DataCell> JobsScreen::cellsFor(const Job &job)
{
    const JobState &state = m_bloc->state();
    // On a coloured row the text takes black or white, whichever reads on that colour; a selected row is drawn
    // in the theme's grey and keeps the theme's text colour.
    const bool selected = std::any_of(state.selectedJobs.cbegin(), state.selectedJobs.cend(),
                                      [&job](const Job &chosen) { return chosen.id == job.id; });
    const std::optional<QColor> row = selected ? std::nullopt : visibleColor(colorFor(job));
    const std::optional<QColor> ink = row ? std::optional(inkOn(*row)) : std::nullopt;
    QList<DataCell> cells;
    const Qt::Alignment centred = Qt::AlignCenter;
    if (state.branches && !state.branches->isEmpty()) {
        const BranchChip chip = branchChipFor(job, *state.branches, m_inputs.userBranchId);
        cells.append({.icon = branchChipIcon(chip), .alignment = centred, .tooltip = chip.tooltip});
    }
    if (const std::optional<Worker> worker = workerOf(job, m_inputs.workers))
        cells.append({.icon = workerAvatarIcon(*worker),
                      .alignment = centred,
                      .tooltip = worker->firstName + u' ' + worker->lastName});
    else
        cells.append(DataCell{});
    cells.append({.text = job.number, .color = ink, .alignment = centred});
    cells.append({.text = job.modell, .color = ink});
    if (m_inputs.useStoragePlaces)
        cells.append({.text = job.storage, .color = ink, .alignment = centred});
    DataCell customer{.text = job.customer, .color = ink};
    if (job.customerId && !job.customerId->isEmpty()) {
        std::weak_ptr<JobBloc> weak = m_bloc;
        customer.onTap = [weak, id = *job.customerId] {
            if (const auto bloc = weak.lock())
                bloc->add(jobs::LoadCustomerDialog{.customerId = id});
        };
    }
    cells.append(customer);
    QPointer<JobsScreen> self(this);
    if (job.status) {
        cells.append({.text = job.status->name, .color = ink});
    } else {
        cells.append({.text = u"Unbekannt"_s,
                      .icon = unknownStatusIcon(),
                      .color = ink,
                      .tooltip = u"Versuchen Sie Ihre\nDaten zu migrieren"_s,
                      .onTap = [self] {
                          if (self)
                              self->runHook(self->m_hooks.openMigration, jobs_texts::kMigrationMissing);
                      }});
    }
    const bool external = job.externalKvaId && !job.externalKvaId->isEmpty();
    cells.append({.icon = editIcon(external, ink.value_or(currentScheme().onSurface)),
                  .alignment = centred,
                  .tooltip = external ? u"Third Party\nKostenvoranschlag"_s : QString(),
                  .onTap = [self, job] {
                      if (self)
                          self->openEditor({.job = job});
                  }});
    return cells;
}

std::optional<QColor> JobsScreen::colorFor(const Job &job) const
{
    return jobRowColor(job, m_inputs.showRepeatTime, m_inputs.repeatColor, Clock::now());
}

QList<QWidget *> JobsScreen::filterButtons(const JobState &state)
{
    std::weak_ptr<JobBloc> weak = m_bloc;
    auto send = [weak](jobs::LoadJob event) {
        return [weak, event] {
            if (const auto bloc = weak.lock())
                bloc->add(event);
        };
    };
    QPointer<JobsScreen> self(this);
    QList<QWidget *> buttons{
        filterToolButton(FilterIcon::status, u"Nach Status\nfiltern"_s, !state.selectedStatus.isEmpty(),
                         [self] {
                             if (self)
                                 self->openStatusFilter();
                         }),
        filterToolButton(FilterIcon::sortDate, u"Nach Änderungsdatum\nsortieren"_s, state.sortDate,
                         [weak] {
                             if (const auto bloc = weak.lock())
                                 bloc->add(jobs::ToggleSortDate{});
                         }),
        filterToolButton(FilterIcon::archived, u"Abgeschlossene\nanzeigen"_s, state.showArchived,
                         send({.showArchived = !state.showArchived})),
        filterToolButton(FilterIcon::branches, u"Alle Filialen\nanzeigen"_s, state.showAllBranches,
                         send({.showAllBranches = !state.showAllBranches, .branchId = m_inputs.userBranchId})),
        filterToolButton(FilterIcon::mine, u"Nur meine\nAufträge anzeigen"_s, state.showOnlyMyJobs,
                         send({.showOnlyMyJobs = !state.showOnlyMyJobs, .worker = m_inputs.userId}))};
    if (!state.selectedJobs.isEmpty()) {
        const QString count = QString::number(state.selectedJobs.size());
        const jobs::RouteToInvoice fromJobs{
            .fromJobs = true, .showIMEI = m_inputs.showIMEI, .serialLabel = m_inputs.serialLabel};
        const jobs::RouteToInvoice fromEstimates{
            .fromJobs = false, .showIMEI = m_inputs.showIMEI, .serialLabel = m_inputs.serialLabel};
        buttons.append(primaryToolButton(FilterIcon::invoiceFromJobs,
                                         u"Rechnung aus "_s + count + u"\nAufträgen erstellen"_s, [weak, fromJobs] {
                                             if (const auto bloc = weak.lock())
                                                 bloc->add(fromJobs);
                                         }));
        buttons.append(primaryToolButton(FilterIcon::invoiceFromEstimates,
                                         u"Rechnung aus "_s + count + u"\nKostenvoranschlägen erstellen"_s,
                                         [weak, fromEstimates] {
                                             if (const auto bloc = weak.lock())
                                                 bloc->add(fromEstimates);
                                         }));
    }
    return buttons;
}

QList<QWidget *> JobsScreen::extraAddButtons()
{
    if (m_inputs.mobileMode)
        return {};
    QPointer<JobsScreen> self(this);
    auto *price = primaryToolButton(FilterIcon::speed, u"Preis finden"_s, [self] {
        if (self)
            self->runHook(self->m_hooks.findPrice, jobs_texts::kPriceFinderMissing);
    });
    price->setIcon(makeDataIcon(DataIcon::Euro, currentScheme().onPrimary));
    auto *quick = primaryToolButton(FilterIcon::speed, u"Quick Mode"_s, [self] {
        if (self)
            self->openEditor({.quickMode = true});
    });
    return {price, quick};
}

QList<QWidget *> JobsScreen::statistics() const
{
    return m_inputs.projectedSales ? predictedRevenueStatistics(*m_inputs.projectedSales) : QList<QWidget *>{};
}

void JobsScreen::react(const JobState &state)
{
    switch (state.status) {
    case JobStatus::openJob:
        if (state.jobId)
            openJobById(*state.jobId);
        break;
    case JobStatus::openCustomerDialog:
        if (state.customerDialogData)
            openCustomerDialog(*state.customerDialogData);
        break;
    case JobStatus::openInvoice:
        openInvoice(state);
        break;
    case JobStatus::error:
        showErrorNotice(this, state.message);
        break;
    case JobStatus::csvSuccess:
        saveCsv(state.csvData.value_or(CsvRows()));
        break;
    case JobStatus::loading:
    case JobStatus::loaded:
        break;
    }
}

void JobsScreen::notAvailable(const QString &text) { showNotice(this, jobs_texts::kNotAvailableTitle, text); }

QCoro::Task<> JobsScreen::openEditor(JobRouteArguments arguments)
{
    if (!m_hooks.routeToJob) {
        notAvailable(jobs_texts::kEditorMissing);
        co_return;
    }
    QPointer<JobsScreen> self(this);
    const RouteToJob route = m_hooks.routeToJob;
    co_await route(this, std::move(arguments));
    // Back from the editor: the first page with the filters and search text as they are.
    if (self)
        self->m_bloc->add(jobs::LoadJob{});
}

void JobsScreen::openJobById(const QString &jobId)
{
    if (m_hooks.routeToJob) {
        // Pushed without waiting: the list is told at once that the job was taken.
        pushEditor(m_hooks.routeToJob, this, {.jobId = jobId});
    } else {
        notAvailable(jobs_texts::kEditorMissing);
    }
    m_bloc->add(jobs::ReceivedStatus{});
    if (const auto home = m_home.lock())
        home->add(home::ResetIds{});
}

QCoro::Task<> JobsScreen::openStatusFilter()
{
    QPointer<JobsScreen> self(this);
    m_bloc->add(jobs::LoadAvailableStatus{});
    co_await showFilterStatusDialog(this, m_bloc);
    // The first page with the whitelist as the dialog left it.
    if (self)
        self->m_bloc->add(jobs::LoadJob{});
}

QCoro::Task<> JobsScreen::openCustomerDialog(Customer customer)
{
    CustomerDialogInputs inputs{
        .customer = std::move(customer), .routeToCustomer = m_hooks.routeToCustomer, .openUrl = m_hooks.openUrl};
    co_await showCustomerDialog(this, std::move(inputs));
}

QCoro::Task<> JobsScreen::openInvoice(JobState state)
{
    if (!m_hooks.routeToInvoice) {
        notAvailable(jobs_texts::kInvoiceEditorMissing);
        co_return;
    }
    const RouteToInvoice route = m_hooks.routeToInvoice;
    InvoiceRouteArguments arguments{
        .jobs = state.selectedJobs, .customer = state.invoiceCustomer, .invoicePositions = state.positions};
    co_await route(this, std::move(arguments));
}

QCoro::Task<> JobsScreen::runHook(std::function<QCoro::Task<>(QWidget *)> hook, QString missing)
{
    if (!hook) {
        notAvailable(missing);
        co_return;
    }
    co_await hook(this);
}

void JobsScreen::saveCsv(const CsvRows &rows)
{
    try {
        saveCsvFile(u"Aufträge"_s, rows);
        showNotice(this, u"Exportiert"_s, jobs_texts::kCsvSaved);
    } catch (const std::exception &failure) {
        showErrorNotice(this, QString::fromUtf8(failure.what()));
    }
}

} // namespace corvalind
