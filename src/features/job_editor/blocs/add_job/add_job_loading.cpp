// Loading the job editor: the job and everything around it, each lookup failing on its own.

#include "bloc/bloc_support.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_support.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"

namespace corvalind {

using namespace Qt::StringLiterals;
using add_job_support::pause;
using add_job_support::workingHistory;

namespace {

// Runs a lookup; a failure is logged with `description` and gives none.
template <class T>
QCoro::Task<std::optional<T>> lookup(QCoro::Task<T> task, QString description)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        if (!description.isEmpty())
            logCaughtFailure(description);
    }
    co_return std::nullopt;
}

// A lookup that has nothing to look up.
template <class T>
QCoro::Task<std::optional<T>> nothing()
{
    co_return std::nullopt;
}

// A lookup whose answer may be none; a failure is logged and gives none.
template <class T>
QCoro::Task<std::optional<T>> lookupOptional(QCoro::Task<std::optional<T>> task, QString description)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        logCaughtFailure(description);
    }
    co_return std::nullopt;
}

bool hasText(const std::optional<QString> &text) { return text && !text->isEmpty(); }

// Logs a failed lookup of what every new job needs and says in German what is missing: `missing` when the
// shop has none, `unreadable` (with the cause, when it has a German one) when it could not be read.
QString newJobLookupFailure(const QString &log, const QString &missing, const QString &unreadable)
{
    try {
        throw;
    } catch (const UserMessage &) {
        logCaughtFailure(log);
        return missing;
    } catch (...) {
        const std::optional<QString> cause = caughtUserMessage(log);
        return cause ? unreadable + u" ("_s + *cause + u")"_s : unreadable;
    }
}

std::optional<Worker> workerWithId(const QList<Worker> &workers, const QString &id)
{
    for (const Worker &worker : workers)
        if (worker.id == id)
            return worker;
    return std::nullopt;
}

} // namespace

QCoro::Task<> AddJobBloc::onLoadData(add_job::LoadData load)
{
    emitState(state().withStatus(AddJobStatus::loading));
    // The customer comes only from what the editor was opened for: a customer made elsewhere earlier (the
    // customer list, another editor) would slip into this job unseen and book it to the wrong person.
    std::optional<Customer> candidate;

    const std::optional<Status> kvaStatus = co_await lookup(m_repositories.statuses->getKVAStauts(),
                                                            u"Fehler beim Laden des kvaStatus "_s);
    emitState(state().copyWith({.kvaStatus = kvaStatus}));
    if (!kvaStatus) {
        AddJobState next = state();
        next.kvaStatus.reset();
        emitState(next);
    }

    if (load.maintenance) {
        candidate = co_await lookup(m_repositories.customers->getCustomerById(load.maintenance->customerID), {});
        const std::optional<Device> device = co_await lookup(
            m_repositories.devices->getDeviceById(load.maintenance->deviceID), {});
        state().imeiController->setText(load.maintenance->imei);
        emitState(state().copyWith({.customer = Clearable<Customer>(candidate),
                                    .device = Clearable<Device>(device),
                                    .maintenance = load.maintenance}));
    }

    std::optional<Job> job = state().job;
    const bool firstLoad = !job;
    if (const std::optional<QString> jobId = state().jobId) {
        try {
            const Job loaded = co_await m_repositories.jobs->getJobById(*jobId);
            job = loaded;
            // The form's texts began empty without the job: they take its stored values, or a save clears them.
            state().imeiController->setText(loaded.imei);
            state().returnCardController->setText(loaded.returnCard.value_or(QString()));
            emitState(state().copyWith({.jobMissing = false}));
        } catch (...) {
            logCaughtFailure(u"Fehler beim Laden des Initial Auftrags "_s);
            // Never a new-job form in place of a job that exists: saving stays refused until a reload works.
            const QString text = u"Fehler beim Laden des Auftrags (Der Auftrag konnte nicht gelesen werden. "
                                 u"Bitte laden Sie ihn neu.)"_s;
            emitState(
                state()
                    .copyWith(
                        {.status = AddJobStatus::error, .messageOverride = true, .message = text, .jobMissing = true})
                    .withRecordShown());
            co_return;
        }
    }
    if (!job) {
        co_await loadNewJob(load, candidate);
        co_return;
    }
    co_await loadExistingJob(load, *job, candidate, firstLoad);
}

QCoro::Task<> AddJobBloc::loadNewJob(add_job::LoadData event, std::optional<Customer> candidate)
{
    // Status and process are looked up one by one, so the message names the one that is missing; the form gets
    // whatever was found, and a quick intake needs no process.
    std::optional<Status> first;
    std::optional<Process> mainProcess;
    std::optional<QString> missing;
    try {
        first = co_await m_repositories.statuses->getFirstStatus();
    } catch (...) {
        missing = newJobLookupFailure(u"Fehler beim Laden des ersten Status "_s, add_job::kNoStatus,
                                      add_job::kStatusesNotLoaded);
    }
    try {
        mainProcess = co_await m_repositories.processes->getMainProcess();
    } catch (...) {
        const QString text = newJobLookupFailure(u"Fehler beim Laden der Main Auftragsabwicklung "_s,
                                                 add_job::kNoProcess, add_job::kProcessesNotLoaded);
        missing = missing ? *missing + u"\n"_s + text : text;
    }
    const std::optional<StoragePlace> place = co_await firstFreePlace(
        std::nullopt, std::nullopt, u"Fehler bei der initialen automatischen Lagerfachauswahl "_s);
    const std::optional<Worker> worker = workerWithId(event.workers, state().myUser.id);
    const std::optional<Customer> customer = state().customer ? state().customer : candidate;
    AddJobState next = state().copyWith({.status = AddJobStatus::loaded,
                                         .customer = Clearable<Customer>(customer),
                                         .statusElement = Clearable<Status>(first),
                                         .storagePlace = Clearable<StoragePlace>(place),
                                         .process = Clearable<Process>(mainProcess),
                                         .worker = Clearable<Worker>(worker)});
    if (missing)
        next = next.failed(*missing, true);
    emitState(next.withRecordShown());
}

QCoro::Task<> AddJobBloc::loadExistingJob(add_job::LoadData event, Job job, std::optional<Customer> candidate,
                                          bool firstLoad)
{
    // The lookups are independent of each other: they run side by side, and each failure stays its own.
    auto customerLookup = hasText(job.customerId) ? lookup(m_repositories.customers->getCustomerById(*job.customerId),
                                                           u"Fehler beim Laden des Auftrags Kunden "_s)
                                                  : nothing<Customer>();
    auto statusLookup = (job.status || job.statusId)
        ? lookup(m_repositories.statuses->getStatusById(job.status ? job.status->id : *job.statusId),
                 u"Fehler beim Laden des Auftrags Status "_s)
        : nothing<Status>();
    auto firstLookup = lookup(m_repositories.statuses->getFirstStatus(), u"Fehler beim Laden des firstStatus "_s);
    auto placeLookup = hasText(job.storagePlaceId)
        ? lookup(m_repositories.storagePlaces->getStoragePlaceById(*job.storagePlaceId),
                 u"Fehler beim Laden des Lagerfachs "_s)
        : nothing<StoragePlace>();
    auto deviceLookup = hasText(job.deviceID)
        ? lookup(m_repositories.devices->getDeviceById(*job.deviceID), u"Fehler beim Laden des Auftrags Geräts "_s)
        : nothing<Device>();
    auto conditionLookup = hasText(job.conditionID)
        ? lookup(m_repositories.conditions->getConditionById(*job.conditionID),
                 u"Fehler beim Laden des Auftrags Zustands "_s)
        : nothing<Condition>();
    auto loanerLookup = !job.loanerID.isEmpty()
        ? lookup(m_repositories.loaners->getLoanerById(job.loanerID), u"Fehler beim Laden des Auftrags Leihgeräts "_s)
        : nothing<Loaner>();
    auto processLookup = hasText(job.process) ? lookup(m_repositories.processes->getProcessById(*job.process),
                                                       u"Fehler beim Laden der Auftrags Abwicklung "_s)
                                              : lookup(m_repositories.processes->getMainProcess(), QString());
    // An outside estimate that cannot be read leaves the editor without one, never stuck loading.
    auto outsideLookup = m_services.outsideEstimates
        ? lookupOptional(m_services.outsideEstimates->mostRecentUndecided(job.id),
                         u"Fehler beim Laden des externen Kostenvoranschlags "_s)
        : nothing<ExternalKVA>();

    std::optional<Customer> found = co_await std::move(customerLookup);
    if (hasText(job.customerId))
        candidate = found;
    const std::optional<Status> status = co_await std::move(statusLookup);
    const std::optional<Status> first = co_await std::move(firstLookup);
    const std::optional<StoragePlace> place = co_await std::move(placeLookup);
    const std::optional<Device> device = co_await std::move(deviceLookup);
    const std::optional<Condition> condition = co_await std::move(conditionLookup);
    const std::optional<Loaner> loaner = co_await std::move(loanerLookup);
    const std::optional<Process> process = co_await std::move(processLookup);
    const std::optional<ExternalKVA> outside = co_await std::move(outsideLookup);
    std::optional<Worker> worker;
    if (hasText(job.worker)) {
        worker = workerWithId(event.workers, *job.worker);
        if (!worker)
            logBlocError(u"Fehler beim Laden des Auftrags Mitarbeiters "_s + *job.worker);
    }

    AddJobStatus next = AddJobStatus::loaded;
    if (firstLoad || event.reload)
        next = AddJobStatus::initial;
    if (event.reload && event.afterSave)
        next = event.warning ? AddJobStatus::savedWithWarning : AddJobStatus::saved;

    AddJobState::Changes changes{.status = next,
                                 .job = Clearable<Job>(job),
                                 .jobHistorie = workingHistory(job.historie),
                                 .customer = Clearable<Customer>(candidate),
                                 .statusElement = Clearable<Status>(status),
                                 .storagePlace = Clearable<StoragePlace>(place),
                                 .device = Clearable<Device>(device),
                                 .condition = Clearable<Condition>(condition),
                                 .loaner = Clearable<Loaner>(loaner),
                                 .process = Clearable<Process>(process),
                                 .worker = Clearable<Worker>(worker),
                                 .firstStatus = first,
                                 .externalKva = Clearable<ExternalKVA>(outside)};
    if (!job.error.isEmpty())
        changes.errors = job.error;
    if (!job.usedParts.isEmpty())
        changes.individualParts = job.usedParts;
    if (firstLoad) {
        // Opened by its id: the values the editor keeps beside the job come from it, as when it is opened with
        // the job; else the next save would drop the agreed price, the PIN and the delivery note.
        changes.jobSum = Clearable<double>(job.jobSum);
        changes.pin = Clearable<qint64>(job.pin);
        changes.deliveryNote = Clearable<DeliveryNote>(job.deliveryNote);
    }
    if (event.warning) {
        changes.message = event.warning;
        changes.messageOverride = true;
    }
    AddJobState loaded = state().copyWith(changes);
    if (!first)
        loaded.firstStatus.reset();
    emitState(loaded.withRecordShown());
    followOutsideEstimates(job.id);
    // The estimates are asked for at once; the outside estimate's offer ends a moment later on its own.
    add(add_job::LoadKvaInfos{.showDialog = false});

    co_await pause(std::chrono::milliseconds(50));
    emitState(state().copyWith({.askForExternalKva = false}));
}

} // namespace corvalind
