/*
 * Runs the job list: events come in, handlers read the repositories, and each result goes out as a
 * changed copy of JobState. Filters, selection and sort order live in that state, and onLoadJob
 * builds its query from it, so handlers emit their change before they queue a LoadJob. Page and
 * customer loads carry tickets, so that a late answer cannot overwrite a newer one. The status
 * whitelist and the date order are also written to the cache and read back at construction.
 * Failures end as an error state with a German message.
 */
#include "features/jobs/blocs/job_bloc.h"

#include "bloc/bloc_support.h"
#include "core/cache.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/customer_repository/customer_repo.h"
#include "repositories/invoice_repository/job_invoice_figures.h"
#include "repositories/job_repository/job_repo.h"
#include "repositories/kva_repository/kva_repo.h"
#include "repositories/status_repository/appwrite_status_repository.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The load kinds whose older answers give way to newer ones.
enum class Load { page, customer };

// For fields that are optional themselves. An empty given means "not changed", so a field can be
// set or replaced this way but not emptied.
template <typename T>
void take(std::optional<T> &field, const std::optional<T> &given)
{
    if (given)
        field = given;
}

// For plain fields such as status or selectedJobs. Here an empty list is a real value: giving
// QStringList() clears the field, while giving nothing keeps it.
template <typename T>
void take(T &field, const std::optional<T> &given)
{
    if (given)
        field = *given;
}

// Without a cache entry the whitelist is empty, which lists every status.
QStringList persistedStatusSelection()
{
    return cache().get<QStringList>(cache_keys::selectedStatus).value_or(QStringList());
}

bool persistedSortDate() { return cache().get<bool>(cache_keys::sortDate).value_or(false); }

// The cache entry, then the preferences file; a failed write is logged and the state goes on without it.
void persistStatusSelection(const QStringList &ids)
{
    cache().put(cache_keys::selectedStatus, ids);
    try {
        saveCache();
    } catch (...) {
        logCaughtFailure(u"could not save status selection to cache "_s);
    }
}

void persistSortDate(bool sortDate)
{
    cache().put(cache_keys::sortDate, sortDate);
    try {
        saveCache();
    } catch (...) {
        logCaughtFailure(u"could not save sortDate to cache "_s);
    }
}

// "Text (detail)" when the failure carried a German detail, else the text alone.
QString withDetail(const QString &text, const std::optional<QString> &detail)
{
    return detail ? text + u" ("_s + *detail + u')' : text;
}

} // namespace

// Each field of Changes needs its own line here; one left out would compile and the change would
// be lost without notice. The receiver stays untouched, so callers can build on state() freely.
JobState JobState::copyWith(const Changes &changes) const
{
    JobState copy = *this;
    take(copy.status, changes.status);
    take(copy.data, changes.data);
    take(copy.totalDocumentCount, changes.totalDocumentCount);
    take(copy.offset, changes.offset);
    take(copy.paging, changes.paging);
    take(copy.query, changes.query);
    take(copy.showArchived, changes.showArchived);
    take(copy.showAllBranches, changes.showAllBranches);
    take(copy.branchId, changes.branchId);
    take(copy.showOnlyMyJobs, changes.showOnlyMyJobs);
    take(copy.worker, changes.worker);
    take(copy.branches, changes.branches);
    // The outer optional tells whether the field was given, the inner one is the new value. A
    // given but empty inner value therefore clears the customer, as onLoadCustomerDialog does
    // before it loads.
    if (changes.customerDialogData)
        copy.customerDialogData = *changes.customerDialogData;
    take(copy.jobId, changes.jobId);
    take(copy.selectedJobs, changes.selectedJobs);
    take(copy.invoiceCustomer, changes.invoiceCustomer);
    take(copy.positions, changes.positions);
    take(copy.csvData, changes.csvData);
    take(copy.availableStatus, changes.availableStatus);
    take(copy.selectedStatus, changes.selectedStatus);
    take(copy.sortDate, changes.sortDate);
    take(copy.message, changes.message);
    take(copy.messageOverride, changes.messageOverride);
    return copy;
}

// The first state already carries the persisted whitelist and date order, so the first load uses
// them. Each event type in JobEvent has its handler registered here; a new one needs its line too.
JobBloc::JobBloc(JobListRepositories repositories)
    : Bloc(JobState{.selectedStatus = persistedStatusSelection(), .sortDate = persistedSortDate()})
    , m_repositories(std::move(repositories))
{
    on(&JobBloc::onSubscribe);
    on(&JobBloc::onLoadBranches);
    on(&JobBloc::onLoadJob);
    on(&JobBloc::onLoadCustomerDialog);
    on(&JobBloc::onOpenJob);
    on(&JobBloc::onReceivedStatus);
    on(&JobBloc::onRouteToInvoice);
    on(&JobBloc::onSelectJob);
    on(&JobBloc::onExportCsv);
    on(&JobBloc::onLoadAvailableStatus);
    on(&JobBloc::onToggleStatusSelection);
    on(&JobBloc::onToggleSortDate);
}

void JobBloc::emitError(const QString &message, bool messageOverride)
{
    JobState::Changes changes{.status = JobStatus::error, .message = message};
    if (messageOverride)
        changes.messageOverride = true;
    emitState(state().copyWith(changes));
}

void JobBloc::onSubscribe(const jobs::JobSubscribe &)
{
    JobStream *stream = m_repositories.jobs->job();
    // The lambda holds its own shared pointer, which keeps the repository alive until the
    // subscription has been cancelled on close.
    registerCloseable([jobs = m_repositories.jobs] { jobs->cancelSubscription(); });
    // Whatever changed, the page on screen is read again where it is, with its search text.
    listenUntilClose(stream, &RecordStreamBase::changed, [this] {
        add(jobs::LoadJob{.turn = PageTurn::again, .query = state().query, .showArchived = state().showArchived});
    });
}

QCoro::Task<> JobBloc::onLoadBranches(jobs::LoadBranchesJob event)
{
    emitState(state().copyWith({.status = JobStatus::loading}));
    try {
        const auto page = co_await m_repositories.branches->listBranchs();
        emitState(state().copyWith({.branches = page.second}));
    } catch (...) {
        logCaughtFailure(u"Fehler beim Laden der Filialen "_s);
        emitError(job_texts::kBranchesNotLoaded);
        // Without the branches no jobs are requested, and the error state stays as the last one
        // this handler emits.
        co_return;
    }
    add(jobs::LoadJob{.showAllBranches = false, .branchId = event.branchId});
}

// Everything up to the first co_await runs in one go: the filters are merged into the state and
// then copied into the options. Changes made to the state while the page is being read do not
// reach this query.
QCoro::Task<> JobBloc::onLoadJob(jobs::LoadJob event)
{
    // Taken before anything else, so that this load outdates the page loads begun earlier.
    // Customer loads count separately and are not affected.
    const LoadTicket ticket = beginLoad(Load::page);
    if (event.reset) {
        // The reset has to come before the options are filled below. They then see no selection,
        // no whitelist and no date order, and so no limit to one customer either.
        emitState(state().copyWith({.status = JobStatus::loading,
                                    .selectedJobs = QList<Job>(),
                                    .selectedStatus = QStringList(),
                                    .sortDate = false}));
        // The help text of the status filter promises that resetting clears the choice for good.
        persistStatusSelection({});
        persistSortDate(false);
    }
    const bool archived = event.showArchived.value_or(state().showArchived);
    emitState(state().copyWith({.status = JobStatus::loading,
                                .query = event.query,
                                .showArchived = archived,
                                .showAllBranches = event.showAllBranches,
                                .branchId = event.branchId,
                                .showOnlyMyJobs = event.showOnlyMyJobs,
                                .worker = event.worker}));

    const QString text = state().query.value_or(QString());
    // Computed from the page still on screen; the emissions above leave data, offset and paging
    // alone. With neither turn nor offset, as in LoadJob{}, the target is the first page.
    const PageTarget target = pageTargetOf(event.turn, event.offset, shownPageOf(state()));
    JobQueryOptions options;
    options.showAllBranches = state().showAllBranches;
    options.branchId = state().branchId;
    options.showOnlyMyJobs = state().showOnlyMyJobs;
    options.workerId = state().worker;
    options.statusWhitelist = state().selectedStatus;
    options.sortUpdatedAt = state().sortDate;
    // All selected jobs share one customer, so the first one stands for the whole selection.
    if (!state().selectedJobs.isEmpty())
        options.customerId = state().selectedJobs.first().customerId;

    try {
        // A page past the end (jobs went away, or a stale offset) shows the last page there is.
        PageReader<Job> read = [jobs = m_repositories.jobs, text, archived, options](PageStart start) {
            // The reader can be called several times, for the page and again for the count. Each
            // call changes the start on its own copy, and the filters stay the same for all of
            // them.
            JobQueryOptions at = options;
            at.start = std::move(start);
            return jobs->queryJobs(text, archived, std::move(at));
        };
        ListedPage<Job> page = co_await readListPage(target, read);
        // A newer page load may have begun during the wait; its answer counts, and this one is
        // dropped without touching the state.
        if (!isLatest(ticket))
            co_return;
        emitState(state().copyWith({.status = JobStatus::loaded,
                                    .data = std::move(page.records),
                                    .totalDocumentCount = page.total,
                                    .offset = page.offset,
                                    .paging = page.paging}));
        // The page is already on screen when this runs, so the rows do not wait for the count. The
        // ticket is checked again because this wait, too, can be overtaken.
        const std::optional<ListPaging> counted = co_await pagingPastCount(page.paging, page.countOpen, read);
        if (counted && isLatest(ticket))
            emitState(state().copyWith({.paging = *counted}));
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Laden der Aufträge "_s);
        // A failure of an outdated load is not shown, since it would put an error over the newer
        // load's state.
        if (isLatest(ticket))
            emitError(detail.value_or(job_texts::kJobsNotLoaded));
    }
}

QCoro::Task<> JobBloc::onLoadCustomerDialog(jobs::LoadCustomerDialog event)
{
    // Its own load kind: a page reload in the meantime, for instance after a change in the
    // collection, does not discard the customer. The old customer is cleared at once, so it cannot
    // be taken for the one requested.
    const LoadTicket ticket = beginLoad(Load::customer);
    emitState(state().copyWith({.status = JobStatus::loading, .customerDialogData = std::optional<Customer>()}));
    try {
        const Customer customer = co_await m_repositories.customers->getCustomerById(event.customerId);
        if (isLatest(ticket))
            emitState(state().copyWith({.status = JobStatus::openCustomerDialog, .customerDialogData = customer}));
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(
            u"Fehler beim Laden eines Kunden in der Job Übersicht "_s);
        if (isLatest(ticket))
            emitError(detail.value_or(job_texts::kCustomerNotLoaded));
    }
}

void JobBloc::onOpenJob(const jobs::OpenJob &event)
{
    emitState(state().copyWith({.status = JobStatus::openJob, .jobId = event.jobId}));
}

// Ends the one-shot openJob. Opening the same job twice then runs openJob, loaded, openJob, so the
// second request is again a change of state.
void JobBloc::onReceivedStatus(const jobs::ReceivedStatus &)
{
    emitState(state().copyWith({.status = JobStatus::loaded}));
}

// Looks up the newest estimate job by job, in selection order, and leaves out jobs without one: of
// three jobs where the second has none, two go into the invoice. A failed lookup ends the whole
// run and reaches the caller's catch. The parameters are taken by value because the coroutine
// still needs them after it has been suspended.
QCoro::Task<QList<InvoicePosition>> JobBloc::positionsFromEstimates(QList<Job> jobs, bool showIMEI,
                                                                    std::optional<QString> serialLabel)
{
    QList<JobKva> estimates;
    for (const Job &job : jobs) {
        const std::optional<Kva> kva = co_await m_repositories.kvas->getMostRecentKva(job.id);
        if (kva)
            estimates.append({job, *kva});
    }
    const SerialLabel label{.imei = showIMEI, .custom = serialLabel};
    co_return co_await m_repositories.invoiceFigures->generateInvoicePositionsKvas(estimates, label);
}

QCoro::Task<> JobBloc::onRouteToInvoice(jobs::RouteToInvoice event)
{
    emitState(state().copyWith({.status = JobStatus::loading}));
    // A copy, so that taps during the waits below cannot change which jobs go on the invoice.
    const QList<Job> selected = state().selectedJobs;
    try {
        // The order of the checks matters: first() needs a non-empty list, and the customer id
        // must be present before it is read. Throwing inside the try sends this case through the
        // same catch as a failed request.
        if (selected.isEmpty() || !selected.first().customerId || selected.first().customerId->isEmpty())
            throw UserMessage(job_texts::kNoInvoiceCustomer);
        const Customer customer = co_await m_repositories.customers->getCustomerById(*selected.first().customerId);
        QList<InvoicePosition> positions;
        if (event.fromJobs) {
            const SerialLabel label{.imei = event.showIMEI, .custom = event.serialLabel};
            const JobPositions made = co_await m_repositories.invoiceFigures->generateInvoicePositionsJob(selected,
                                                                                                          label);
            positions = made.positions;
        } else {
            positions = co_await positionsFromEstimates(selected, event.showIMEI, event.serialLabel);
        }
        // Customer and positions go out together with openInvoice, so the screen finds both when
        // it answers the status.
        emitState(
            state().copyWith({.status = JobStatus::openInvoice, .invoiceCustomer = customer, .positions = positions}));
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Generieren einer multiplen Rechnung "_s);
        emitError(withDetail(job_texts::kPositionsNotMade, detail), true);
    }
}

// Toggles one job and keeps the rule that a selection belongs to one customer. Comparing with the
// first entry is enough, because each job added later has passed the same check. Two jobs without
// a customer count as equal here; onRouteToInvoice refuses them later.
void JobBloc::onSelectJob(const jobs::SelectJob &event)
{
    // Remembered before the change, since the state no longer shows afterwards whether this was
    // the first selection.
    const bool wasEmpty = state().selectedJobs.isEmpty();
    if (event.job) {
        QList<Job> selection = state().selectedJobs;
        const QString id = event.job->id;
        const auto sameId = [&id](const Job &job) { return job.id == id; };
        if (std::any_of(selection.cbegin(), selection.cend(), sameId)) {
            selection.removeIf(sameId);
        } else if (!wasEmpty && selection.first().customerId != event.job->customerId) {
            // One invoice goes to one customer; the list shows only that customer's jobs while selecting, but a
            // tap can come before that page has arrived.
            emitError(job_texts::kOtherCustomer);
            // Leaves the selection as it was and queues no load.
            return;
        } else {
            selection.append(*event.job);
        }
        emitState(state().copyWith({.status = JobStatus::loaded, .selectedJobs = selection}));
    }
    // The first selection limits the list to that customer's jobs; the last one going lifts the limit.
    if (wasEmpty || state().selectedJobs.isEmpty())
        add(jobs::LoadJob{});
}

QCoro::Task<> JobBloc::onExportCsv(jobs::ExportCsvJob)
{
    emitState(state().copyWith({.status = JobStatus::loading}));
    try {
        // The export is asked for without the list's filters or selection; neither is passed on.
        const CsvRows rows = co_await m_repositories.jobs->generateCsvRows();
        emitState(state().copyWith({.status = JobStatus::csvSuccess, .csvData = withoutFormulas(rows)}));
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Exportieren der Aufträge "_s);
        emitError(withDetail(job_texts::kCsvNotMade, detail));
    }
}

QCoro::Task<> JobBloc::onLoadAvailableStatus(jobs::LoadAvailableStatus)
{
    // A list already loaded is used again without any emission. An empty one does not count as
    // loaded and is requested again.
    if (state().availableStatus && !state().availableStatus->isEmpty())
        co_return;
    emitState(state().copyWith({.status = JobStatus::loading}));
    try {
        const QList<Status> statuses = co_await m_repositories.statuses->listAllStatus();
        // A status deleted since it was chosen could never be unticked again: it leaves the whitelist.
        QStringList kept = state().selectedStatus;
        // The selection is read after the wait, so choices made meanwhile are included. With a and
        // b chosen and just b still existing, b remains and the shorter list is persisted; an
        // unchanged list is not written again.
        kept.removeIf([&statuses](const QString &id) {
            return std::none_of(statuses.cbegin(), statuses.cend(), [&id](const Status &s) { return s.id == id; });
        });
        if (kept != state().selectedStatus)
            persistStatusSelection(kept);
        emitState(state().copyWith({.status = JobStatus::loaded, .availableStatus = statuses, .selectedStatus = kept}));
    } catch (...) {
        logCaughtFailure(u"Fehler beim Laden der verfügbaren Status "_s);
        emitError(job_texts::kStatusNotLoaded, true);
    }
}

// Persists and emits the new whitelist but queues no load itself: the choice reaches the query
// with the next LoadJob.
void JobBloc::onToggleStatusSelection(const jobs::ToggleStatusSelection &event)
{
    QStringList selection = state().selectedStatus;
    if (selection.contains(event.statusId))
        selection.removeAll(event.statusId);
    else
        selection.append(event.statusId);
    persistStatusSelection(selection);
    emitState(state().copyWith({.selectedStatus = selection}));
}

void JobBloc::onToggleSortDate(const jobs::ToggleSortDate &)
{
    const bool sortDate = !state().sortDate;
    persistSortDate(sortDate);
    emitState(state().copyWith({.sortDate = sortDate}));
    // The order is in the state by now, and onLoadJob takes it from there. An empty LoadJob starts
    // at the first page, because an offset from the old order would point at different jobs.
    add(jobs::LoadJob{});
}

} // namespace corvalind
