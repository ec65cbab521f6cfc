/*
 * Draws the job list from the job bloc's states and turns presses in the table back into events
 * for that bloc. The builder connection leads to build and render, which hand the table fresh
 * options and callbacks; the listener connection leads to react, which answers one-shot statuses
 * such as an opened job or a finished CSV export. A load over a page already drawn is held back by
 * a single-shot timer, so build, showBusy and render have to be changed together. Editors and
 * dialogs run as coroutines that can outlast the screen, so code after a co_await checks a
 * QPointer before touching it.
 */
#include "features/jobs/screens/jobs_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "core/utils/file_output.h"
#include "features/jobs/dialogs/customer_dialog.h"
#include "features/jobs/dialogs/filter_status_dialog.h"
#include "features/jobs/screens/job_list_controls.h"
#include "features/shell/blocs/home_bloc.h"
#include "widgets/icons.h"

#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Opens the editor and keeps the hook alive until it is done, whatever happens to the screen meanwhile.
QCoro::Task<> pushEditor(RouteToJob route, QWidget *context, JobRouteArguments arguments)
{
    // Both the hook and the arguments are by-value parameters and so live in the coroutine's own
    // frame. A reference to the screen's member would dangle if the screen were destroyed while
    // the editor is open.
    co_await route(context, std::move(arguments));
}

// The picture under `key` as looked up before on this page, or made now and kept for the page's other rows.
template <typename Key, typename Make>
QIcon pageIcon(QHash<Key, QIcon> &icons, const Key &key, Make make)
{
    if (const auto found = icons.constFind(key); found != icons.constEnd())
        return *found;
    // The picture is made only on a miss. It is returned by value, so a later insert that
    // rearranges the hash cannot invalidate what the caller holds.
    return *icons.insert(key, make());
}

// Nothing is awaited here; the co_return makes this a coroutine so that it can serve as the
// table's csvExport, which expects a task. The end of the task therefore says nothing about the
// file: that is written by saveCsv when react sees csvSuccess.
QCoro::Task<> requestExport(std::weak_ptr<JobBloc> bloc)
{
    if (const auto locked = bloc.lock())
        locked->add(jobs::ExportCsvJob{});
    co_return;
}

} // namespace

// m_controls is initialised from controlActions, which reads m_bloc, so m_bloc has to stay
// declared before m_controls in the class. Members are initialised in the order of their
// declaration, whatever order this list shows.
JobsScreen::JobsScreen(std::shared_ptr<JobBloc> bloc, std::weak_ptr<HomeBloc> home, DataTableEnvironment environment,
                       JobsScreenHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_home(std::move(home))
    , m_hooks(std::move(hooks))
    , m_controls(std::make_unique<JobListControls>(controlActions()))
{
    // Read here because the environment is moved into the table a few lines below.
    m_inputs.mobileMode = environment.mobileMode;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_table = new CustomDataTable(std::move(environment), this);
    column->addWidget(m_table);
    if (QTableView *view = m_table->tableView())
        view->setIconSize({60, 30}); // the branch chip is the widest picture of a row

    m_busyDelay = new QTimer(this);
    m_busyDelay->setSingleShot(true);
    m_busyDelay->setInterval(kJobsBusyDelayMs);
    connect(m_busyDelay, &QTimer::timeout, this, &JobsScreen::showBusy);
    // build uses both the table and the delay timer, so these two must exist before the first
    // state can arrive.
    connectBuilder(this, m_bloc, [this](const JobState &state) { build(state); });
    connectListener(this, m_bloc, [this](const JobState &state) { react(state); });
    // A job asked for from elsewhere (a scanned code) is opened once and the request taken back.
    if (const auto homeBloc = m_home.lock()) {
        // States without a job id are passed over, and the home bloc is looked up again through
        // the weak pointer, so this screen does not keep it alive.
        connectBuilder(this, homeBloc, [this](const HomeState &state) {
            if (!state.jobId)
                return;
            if (const auto locked = m_home.lock())
                locked->add(home::OpenedTarget{});
            m_bloc->add(jobs::OpenJob{.jobId = *state.jobId});
        });
    }
}

// The bloc is held by a shared pointer, so dropping this reference need not end it. It is closed
// explicitly for that reason.
JobsScreen::~JobsScreen() { m_bloc->close(); }

void JobsScreen::setInputs(JobsScreenInputs inputs)
{
    // The comparison is the defaulted one of JobsScreenInputs, so a field added to that struct
    // takes part without a change here.
    if (inputs == m_inputs)
        return;
    m_inputs = std::move(inputs);
    // Goes through build rather than render: while a load is pending over a shown page the new
    // inputs are merely stored, and they appear when the answer or the busy delay draws the page.
    build(m_bloc->state());
}

QToolButton *JobsScreen::filterButton(const QString &tooltipStart) const
{
    // Uses isHidden and not isVisible, because isVisible is also false for a button whose window
    // has not been shown yet. The first match in child order wins, and null means that no shown
    // button starts with the text.
    for (QToolButton *button : m_table->filterRow()->findChildren<QToolButton *>())
        if (!button->isHidden() && button->toolTip().startsWith(tooltipStart))
            return button;
    return nullptr;
}

// Unlike filterButton this wants the whole tooltip to match, and it also finds hidden buttons.
// Null when there is none.
QWidget *JobsScreen::extraButton(const QString &tooltip) const
{
    for (QToolButton *button : m_table->extraButtonRow()->findChildren<QToolButton *>())
        if (button->toolTip() == tooltip)
            return button;
    return nullptr;
}

void JobsScreen::build(const JobState &state)
{
    // The first state builds the page, busy or not; later loads leave the rows and controls as they are until
    // the answer comes, or until the delay says the answer is slow. The delay runs from the first of several
    // loads in a row, so typing on while the server is slow still brings the busy bar.
    const bool waiting = state.status == JobStatus::loading && m_shown && !m_table->page().loading;
    if (waiting) {
        // A running timer is not restarted. With loads at 0 ms and 60 ms, showBusy comes at 100 ms
        // and not at 160 ms.
        if (!m_busyDelay->isActive())
            m_busyDelay->start();
        return;
    }
    // Whatever is drawn now replaces the pending busy display, so a timer started for an earlier
    // load must not fire over the answer.
    m_busyDelay->stop();
    render(state);
}

void JobsScreen::showBusy()
{
    // Calls render directly, because build would judge the same state as waiting again, restart
    // the timer and never draw the busy bar. The status is checked once more in case the bloc has
    // moved on by the time the timer fires.
    if (m_bloc->state().status == JobStatus::loading)
        render(m_bloc->state());
}

void JobsScreen::render(const JobState &state)
{
    m_shown = true;
    std::weak_ptr<JobBloc> weak = m_bloc;
    // Both row callbacks share this one object, which lives as long as the table keeps either of
    // them. A new render starts with a new time and empty picture caches, so a changed worker or
    // colour is not drawn from an old page's cache.
    const auto page = std::make_shared<PageRows>(pageRows());
    RecordCallbacks<Job> callbacks{
        .cellGenerator = [this, page](const Job &job) { return cells(job, *page); },
        .colorGenerator = [this, page](const Job &job, bool) { return rowColor(job, page->now); },
        .addElement =
            [this](std::optional<Job> job) {
                // The editor would save the unread keys as empty over the stored ones.
                if (job && job->unreadable) {
                    showErrorNotice(this, jobs_texts::kJobUnreadable);
                    return;
                }
                openEditor({.job = std::move(job)});
            },
        .selectElement =
            [weak](const Job &job) {
                // Keeps unreadable jobs out of the selection, which is also the list of jobs that
                // openInvoice hands to the invoice editor.
                if (job.unreadable)
                    return;
                if (const auto bloc = weak.lock())
                    bloc->add(jobs::SelectJob{.job = job});
            },
        .isSelected =
            [selected = state.selectedJobs](const Job &job) {
                // Compared by id, since the selected copy can differ in other fields from the row
                // as loaded now. The list is captured by value and belongs to the state being
                // drawn.
                return std::any_of(selected.cbegin(), selected.cend(),
                                   [&job](const Job &chosen) { return chosen.id == job.id; });
            }};
    m_table->showState(state, JobStatus::loading, options(state), std::move(callbacks));
}

DataTableOptions JobsScreen::options(const JobState &state)
{
    std::weak_ptr<JobBloc> weak = m_bloc;
    // The same two conditions decide which cells are appended in cells and unreadableCells. If one
    // place changed alone, the later cells of a row would slide under the wrong headings; with
    // both true there are eight columns, with both false six.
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
        .filterButtonsGenerator = [this, state] { return m_controls->filterButtons(state); },
        .extraAddButtons = [this] { return m_controls->extraAddButtons(m_inputs.mobileMode); },
        .statisticElements = [this] { return m_controls->statistics(m_inputs.projectedSales); },
        .queryData =
            [weak](const QString &text, bool reset) {
                // An ordinary search leaves showArchived unset, so that filter stays as it is. A
                // reset sends an explicit false and thereby returns to the open jobs.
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

// The row of a document that could not be read: its number, marked, with the reason as tooltip; nothing to open.
QList<DataCell> JobsScreen::unreadableCells(const Job &job) const
{
    const JobState &state = m_bloc->state();
    QList<DataCell> cells;
    // The empty cells hold the places of the columns that cannot be filled, in the same order as
    // in cells.
    if (state.branches && !state.branches->isEmpty())
        cells.append(DataCell{});
    cells.append(DataCell{});
    cells.append({.text = job.number, .alignment = Qt::AlignCenter});
    cells.append(DataCell{});
    if (m_inputs.useStoragePlaces)
        cells.append(DataCell{});
    // The message stands in the customer column. The status and edit cells after it stay empty, so
    // the row has nothing to tap.
    cells.append({.text = jobs_texts::kJobUnreadable,
                  .icon = unknownStatusIcon(),
                  .tooltip = job.unreadable.value_or(QString())});
    cells.append(DataCell{});
    cells.append(DataCell{});
    return cells;
}

QList<DataCell> JobsScreen::cellsFor(const Job &job)
{
    // A fresh PageRows for a single call: neither the time nor the pictures are shared with the
    // page the table is showing.
    PageRows page = pageRows();
    return cells(job, page);
}

// Appends exactly one cell for each column that jobColumns was asked for, in the same order. A
// missing value still gets a cell. The page argument is changed along the way, as avatars and edit
// pictures are added to its caches.
QList<DataCell> JobsScreen::cells(const Job &job, PageRows &page)
{
    if (job.unreadable)
        return unreadableCells(job);
    const JobState &state = m_bloc->state();
    // On a coloured row the text takes black or white, whichever reads on that colour; a selected row is drawn
    // in the theme's grey and keeps the theme's text colour.
    const bool selected = std::any_of(state.selectedJobs.cbegin(), state.selectedJobs.cend(),
                                      [&job](const Job &chosen) { return chosen.id == job.id; });
    // Selection is decided before colour, so a selected row has no row colour here and hence no
    // ink. An empty ink leaves the cells without a colour of their own.
    const std::optional<QColor> row = selected ? std::nullopt : visibleColor(rowColor(job, page.now));
    const std::optional<QColor> ink = row ? std::optional(inkOn(*row)) : std::nullopt;
    QList<DataCell> cells;
    cells.reserve(8);
    const Qt::Alignment centred = Qt::AlignCenter;
    if (state.branches && !state.branches->isEmpty()) {
        const BranchChip chip = branchChipFor(job, *state.branches, m_inputs.userBranchId);
        cells.append({.icon = branchChipIcon(chip), .alignment = centred, .tooltip = chip.tooltip});
    }
    // The picture is cached by worker id, so several jobs of one worker on a page share it.
    // Without a worker the cell is still appended to keep the later columns in place.
    if (const std::optional<Worker> worker = workerOf(job, m_inputs.workers))
        cells.append({.icon = pageIcon(page.avatars, worker->id, [&] { return workerAvatarIcon(*worker); }),
                      .alignment = centred,
                      .tooltip = worker->firstName + u' ' + worker->lastName});
    else
        cells.append({.spoken = u"Kein Mitarbeiter"_s});
    cells.append({.text = job.number, .color = ink, .alignment = centred});
    cells.append({.text = job.modell, .color = ink});
    if (m_inputs.useStoragePlaces)
        cells.append({.text = job.storage, .color = ink, .alignment = centred});
    DataCell customer{.text = job.customer, .color = ink};
    // An empty id counts like a missing one: the name is shown, but the cell cannot be tapped.
    if (job.customerId && !job.customerId->isEmpty()) {
        std::weak_ptr<JobBloc> weak = m_bloc;
        customer.onTap = [weak, id = *job.customerId] {
            if (const auto bloc = weak.lock())
                bloc->add(jobs::LoadCustomerDialog{.customerId = id});
        };
    }
    cells.append(customer);
    // The tap callbacks below are stored in cells handed to the table, so they check this pointer
    // instead of relying on a bare this.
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
    const QColor pencil = ink.value_or(currentScheme().onSurface);
    // Packs colour and estimate mark into one number: the 32 colour bits move up by one and the
    // lowest bit is the mark. Opaque black gives 0x1FE000000 without an estimate and 0x1FE000001
    // with one. The widening to 64 bits has to come before the shift, or the top bit of the alpha
    // value would be lost.
    const quint64 pencilKey = (quint64(pencil.rgba()) << 1) | quint64(external);
    cells.append(
        {.icon = pageIcon(page.editIcons, pencilKey, [&] { return editIcon(external, pencil); }),
         .alignment = centred,
         .tooltip = external ? u"Kostenvoranschlag\nFremdwerkstatt"_s : QString(),
         .spoken = external ? u"Auftrag bearbeiten, Kostenvoranschlag einer Fremdwerkstatt"_s : u"Auftrag bearbeiten"_s,
         .onTap = [self, job] {
             // The callback carries its own copy of the job, so the editor gets the job of the row
             // that was tapped even if the bloc's list has been replaced since.
             if (self)
                 self->openEditor({.job = job});
         }});
    return cells;
}

// Reads the clock anew for each call and takes no account of selection, which cells does.
std::optional<QColor> JobsScreen::colorFor(const Job &job) const { return rowColor(job, pageRows().now); }

std::optional<QColor> JobsScreen::rowColor(const Job &job, const QDateTime &now) const
{
    return jobRowColor(job, m_inputs.showRepeatTime, m_inputs.repeatColor, now);
}

// The shop's local time is worked out once for a page and only where the row colours depend on it: asked twice per
// row it cost more than the rest of the row's cells.
JobsScreen::PageRows JobsScreen::pageRows() const
{
    // With repeat colours off, the time stays an invalid QDateTime. rowColor passes the same
    // setting on to jobRowColor, so the two must keep depending on the same flag.
    return {.now = m_inputs.showRepeatTime ? Clock::now() : QDateTime()};
}

// Called from the constructor's member list, when m_table and m_busyDelay are not set up yet. The
// body therefore takes only pointers, and the lambdas read the inputs and hooks when a button is
// pressed.
JobListActions JobsScreen::controlActions()
{
    std::weak_ptr<JobBloc> weak = m_bloc;
    // Each action reads the list's state when pressed: the controls stay while the state changes.
    const auto send = [weak](std::function<jobs::LoadJob(const JobState &)> event) {
        // The event is built from the state at the time of the press. A toggle made from a
        // captured state would send the same value on each press instead of switching back and
        // forth.
        return [weak, event = std::move(event)] {
            if (const auto bloc = weak.lock())
                bloc->add(event(bloc->state()));
        };
    };
    QPointer<JobsScreen> self(this);
    return {.filterStatus =
                [self] {
                    if (self)
                        self->openStatusFilter();
                },
            .toggleSortDate =
                [weak] {
                    if (const auto bloc = weak.lock())
                        bloc->add(jobs::ToggleSortDate{});
                },
            .toggleArchived = send(
                [](const JobState &state) { return jobs::LoadJob{.showArchived = !state.showArchived}; }),
            .toggleAllBranches = send([self](const JobState &state) {
                // The user's branch is sent along whichever way the filter is switched, and it is
                // read from the inputs at the press because setInputs may have changed it.
                return jobs::LoadJob{.showAllBranches = !state.showAllBranches,
                                     .branchId = self ? self->m_inputs.userBranchId : std::nullopt};
            }),
            .toggleOnlyMine = send([self](const JobState &state) {
                return jobs::LoadJob{.showOnlyMyJobs = !state.showOnlyMyJobs,
                                     .worker = self ? std::optional(self->m_inputs.userId) : std::nullopt};
            }),
            .invoice =
                [self, weak](bool fromJobs) {
                    // Both are needed: the screen for the shop's settings and the bloc to receive
                    // the event. The local shared pointer keeps the bloc alive until the event is
                    // added.
                    const auto bloc = weak.lock();
                    if (!self || !bloc)
                        return;
                    bloc->add(jobs::RouteToInvoice{.fromJobs = fromJobs,
                                                   .showIMEI = self->m_inputs.showIMEI,
                                                   .serialLabel = self->m_inputs.serialLabel});
                },
            .findPrice =
                [self] {
                    if (self)
                        self->runHook(self->m_hooks.findPrice, jobs_texts::kPriceFinderMissing);
                },
            .quickMode =
                [self] {
                    if (self)
                        self->openEditor({.quickMode = true});
                }};
}

// Handles what should happen once for a state, while build draws it. The switch has no default, so
// a compiler can warn when a new JobStatus is not dealt with here.
void JobsScreen::react(const JobState &state)
{
    switch (state.status) {
    case JobStatus::openJob:
        if (state.jobId)
            openJobById(*state.jobId);
        break;
    case JobStatus::openCustomerDialog:
        // The returned task is not awaited: QCoro starts it at once and lets it run on without its
        // task object, so react returns while the dialog is open. The customer is passed by value
        // because the state reference is good only for this call.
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
    // A copy of the hook in the coroutine frame, so that the function being run survives the
    // screen. The member would be destroyed with it.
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
    // Sent with or without an editor, otherwise the request would stay open after the notice. The
    // id is copied into the route arguments before this, since jobId refers into the state that
    // the event may replace.
    m_bloc->add(jobs::ReceivedStatus{});
    if (const auto home = m_home.lock())
        home->add(home::ResetIds{});
}

QCoro::Task<> JobsScreen::openStatusFilter()
{
    QPointer<JobsScreen> self(this);
    // Asked for before the dialog opens. The dialog is given the same bloc, so the statuses can
    // reach it while it is on screen.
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

// The state is taken by value, so the jobs, customer and positions stay those of the request even
// if the bloc emits further states meanwhile.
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

// The hook is a by-value parameter for the same reason as the copies in the other openers. Nothing
// of the screen is touched after the wait, so no QPointer is needed.
QCoro::Task<> JobsScreen::runHook(std::function<QCoro::Task<>(QWidget *)> hook, QString missing)
{
    if (!hook) {
        notAvailable(missing);
        co_return;
    }
    co_await hook(this);
}

void JobsScreen::saveCsv(const CsvRows &rows) { saveExportedCsv(this, u"Aufträge"_s, rows); }

} // namespace corvalind
