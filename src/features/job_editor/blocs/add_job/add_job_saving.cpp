// Saving the job editor: creating a job, the checks of a change and the small edits of the form.

#include "bloc/bloc_support.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_support.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"

#include "core/logger.h"

namespace corvalind {

using namespace Qt::StringLiterals;
using add_job_support::pause;
using add_job_support::quoted;
using add_job_support::workingHistory;

namespace {

// Shown when a failed change has no German text of its own.
const QString kSaveFailed = u"Der Auftrag konnte nicht gespeichert werden."_s;
// Used by both ways of saving: a change throws it as a UserMessage, a creation refuses with it and
// names the customer field.
const QString kChooseCustomer = u"Bitte wählen Sie einen Kunden für den Auftrag aus."_s;
const QString kChooseDevice = u"Bitte wählen Sie ein Gerät für den Auftrag aus."_s;
// These two warnings belong to saves that did succeed, so they go with their own warning statuses
// and not with a failure.
const QString kNotifiedWarning = u"Der Auftrag wurde gespeichert, aber die Benachrichtigung des Kunden konnte nicht "
                                 u"versendet werden."_s;
const QString kCreatedNotNotifiedWarning = u"Der Auftrag wurde angelegt, aber die Auftragsbestätigung an den Kunden "
                                           u"konnte nicht versendet werden."_s;

// Marks a save as running for as long as it lives.
class SaveRunning
{
public:
    // Keeps a reference, so the flag must outlive the guard. In a coroutine the guard lives in the
    // frame, and the flag stays set while the save waits for the backend.
    explicit SaveRunning(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    // Runs on every way out, an early co_return or an exception included, so no path can leave the
    // editor marked as saving.
    ~SaveRunning() { m_flag = false; }
    // A copy would clear the flag when the first of the two ends, with the save still running.
    SaveRunning(const SaveRunning &) = delete;
    SaveRunning &operator=(const SaveRunning &) = delete;

private:
    bool &m_flag;
};

// The fields the editor neither shows nor edits come from the stored job, so a save never wipes what the
// kiosk, the outside repairer or the back office wrote; the branch stays the job's own.
Job withKeptFields(Job job, const Job &stored)
{
    // The stored values win even when they are empty. A field the form does not carry must be
    // added here, or a save writes the form's empty value over it.
    job.kvaFrom = stored.kvaFrom;
    job.internalNotes = stored.internalNotes;
    job.storedParts = stored.storedParts;
    job.rabatt = stored.rabatt;
    job.externalKvaId = stored.externalKvaId;
    job.branchID = stored.branchID;
    return job;
}

QString blockedText(const Status &status, const Worker &worker)
{
    return u"Der Status "_s + quoted(status.name) + u" ist für den Mitarbeiter "_s + quoted(worker.lastName) +
        u" gesperrt."_s;
}

} // namespace

// Checks a change step by step and ends early when the user has to answer something first:
// tracking number, loaner, signature or estimate choice. Nothing is written until every check has
// passed. The next EditJob runs all checks from the top, and what it carries or what the state now
// holds lets it get past the one that stopped before.
QCoro::Task<> AddJobBloc::onEditJob(add_job::EditJob edit)
{
    if (refusesSave())
        co_return;
    // When a check ends the save, the flag clears with it, so the EditJob that brings the answer
    // does not find it still set.
    SaveRunning running(m_saving);
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        if (!state().job)
            throw UserMessage(u"Der Auftrag ist noch nicht angelegt."_s);
        // Copied, because the state can change during the wait below and the id is compared with
        // it afterwards.
        const Job stored = *state().job;
        const std::optional<Status> chosen = state().statusElement;
        // Both sides are optional: no chosen status and no stored id count as unchanged, a chosen
        // status on a job without one as changed.
        const bool statusChanged = (chosen ? std::optional<QString>(chosen->id) : std::nullopt) != stored.statusId;
        // Only a change into a blocked status is refused; a job already in one can still be edited
        // by this worker. The block list holds the status index, not its id.
        if (statusChanged && chosen && edit.worker.blockedStatuses.contains(chosen->index)) {
            emitState(state().failed(blockedText(*chosen, edit.worker), true));
            co_return;
        }
        // Asked before anything is written, because writeChangedJob passes the tracking number on
        // with the same update.
        if (statusChanged && chosen && chosen->type == StatusType::deviceSend && !state().trackingNumber) {
            emitState(state().copyWith({.status = AddJobStatus::awaitingTrackingDetails, .save = true}));
            co_return;
        }
        const Status last = co_await m_repositories.statuses->getLastStatus();
        if (!state().job || state().job->id != stored.id)
            co_return; // the editor holds another job now (a copy); this save has nothing left to do
        // Only an unasked question stops the save. The answer `keptOut` passes here and reaches
        // the repository as `loanerStaysOut`.
        if (edit.job.status == last && state().loaner && edit.loaner == job_dialogs::LoanerAnswer::unasked) {
            emitState(state().withStatus(AddJobStatus::loanerNotReturned));
            co_return;
        }
        const bool statusIdChanged = edit.job.statusId != stored.statusId;
        // Moving a job into the last status archives it, which needs a signature first. The
        // request carries the job, store, worker and loaner answer of this save, so they are not
        // lost while the customer signs.
        if (statusIdChanged && edit.job.statusId == last.id && !edit.signatureDone) {
            add(add_job::RequestSignature{.job = edit.job,
                                          .customer = std::nullopt,
                                          .type = SignatureType::jobArchived,
                                          .store = edit.store,
                                          .worker = edit.worker,
                                          .loaner = edit.loaner});
            co_return;
        }
        const std::optional<QList<KvaGroup>> chosenRequired = state().selectedRequiredPositions;
        // Asked only on the step into an accepted status and only while no required group is
        // chosen. An empty choice counts as none.
        if (m_store.advancedKva && statusIdChanged && edit.job.status &&
            edit.job.status->type == StatusType::kvaAccepted && (!chosenRequired || chosenRequired->isEmpty())) {
            const QList<Kva> estimates = state().job->kvaData.value_or(QList<Kva>());
            if (estimates.isEmpty())
                throw UserMessage(u"Für diesen Auftrag gibt es keinen Kostenvoranschlag, der angenommen werden "
                                  u"könnte."_s);
            // An estimate without required groups has nothing to choose: the save goes on.
            if (!estimates.first().requiredPositions.isEmpty()) {
                // The first estimate's groups go into the state as a preset. With them there, the
                // next save finds a choice and does not stop here again.
                emitState(state().copyWith(
                    {.status = AddJobStatus::kvaSelectOptions,
                     .selectedRequiredPositions = Clearable<QList<KvaGroup>>(estimates.first().requiredPositions),
                     .selectedOptionalPositions = Clearable<QList<KvaGroup>>(estimates.first().optionalPositions)}));
                co_return;
            }
        }
        co_await writeChangedJob(edit, last);
    } catch (...) {
        const QString text = caughtUserMessage(u"Fehler beim Bearbeiten eines Auftrags "_s).value_or(kSaveFailed);
        emitState(state().failed(text, false));
    }
}

// Writes the checked change and then starts a reload. Its exceptions are left to onEditJob, which
// turns them into the message; only a failed notification is handled here, because the job is
// stored by then.
QCoro::Task<> AddJobBloc::writeChangedJob(add_job::EditJob event, Status last)
{
    // One snapshot feeds the whole update, so its parts belong to the same moment.
    const AddJobState before = stateSnapshot();
    if (!before.job)
        throw UserMessage(u"Der Auftrag ist noch nicht angelegt."_s);
    if (!before.customer)
        throw UserMessage(kChooseCustomer);
    Job job = withKeptFields(event.job, *before.job);
    // Derived anew with each save: moving a job out of the last status takes it out of the archive
    // again.
    job.archived = job.statusId == last.id;
    // The id comes from the job the editor holds, so the write goes to that job whatever id the
    // form's copy carries.
    job.id = before.job->id;
    JobUpdate update{.worker = event.worker.lastName,
                     .previous = *before.job,
                     .customer = *before.customer,
                     .store = event.store,
                     .carrier = before.deliveryService,
                     .imageTrash = before.imageTrash,
                     .trackingNumber = before.trackingNumber,
                     .kva = before.kvaData,
                     .selectedRequiredPositions = before.selectedRequiredPositions,
                     .selectedOptionalPositions = before.selectedOptionalPositions,
                     .loanerStaysOut = event.loaner == job_dialogs::LoanerAnswer::keptOut};
    std::optional<Job> stored;
    std::optional<QString> warning;
    try {
        stored = co_await m_repositories.jobs->updateJob(job, update);
    } catch (const NotificationFailed &) {
        // The job is stored with every booking; only the mail failed. Read it back instead of saving it again.
        logCaughtFailure(u"Fehler beim Benachrichtigen des Kunden nach dem Speichern "_s);
        warning = kNotifiedWarning;
    }
    // Empty only when updateJob ended in NotificationFailed and so returned no job.
    if (!stored)
        stored = co_await m_repositories.jobs->getJobById(job.id);
    // The update has used up the estimate, the picture trash and the chosen groups; left in the
    // state, they would go out again with the next save.
    emitState(state().copyWith({.job = Clearable<Job>(*stored),
                                .jobHistorie = workingHistory(stored->historie),
                                .kvaData = cleared<Kva>(),
                                .imageTrash = QStringList(),
                                .selectedRequiredPositions = cleared<QList<KvaGroup>>(),
                                .selectedOptionalPositions = cleared<QList<KvaGroup>>()}));
    // loadExistingJob looks for the job's worker in this list only. Without the current worker in
    // it, the reload would log an error and show none.
    QList<Worker> workers;
    if (state().worker)
        workers << *state().worker;
    // No success is reported here: the reload ends in `saved`, or in `savedWithWarning` when a
    // warning comes along.
    add(add_job::LoadData{.workers = workers, .reload = true, .afterSave = true, .warning = warning});
}

// Creates the job, in quick mode with its customer first. Unlike onEditJob it needs no reload, as
// the state takes the stored job from the answer.
QCoro::Task<> AddJobBloc::onAddJob(add_job::AddJob creation)
{
    if (refusesSave())
        co_return;
    SaveRunning running(m_saving);
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        // Fetched before the customer is created, so a failure here leaves no new customer behind.
        const Status last = co_await m_repositories.statuses->getLastStatus();
        Job job = creation.job;
        std::optional<Customer> customer = state().customer;
        if (state().quickMode && creation.customer) {
            try {
                const Customer created = co_await m_repositories.customers->createCustomer(*creation.customer);
                // From here the editor holds the customer, so a retry after a failed job reuses it.
                emitState(state().copyWith({.customer = created, .quickMode = false}));
                customer = created;
            } catch (...) {
                // Has its own handler so the message names the customer as the cause; the job is
                // not attempted.
                const QString text = caughtUserMessage(u"Fehler beim Erstellen eines Kunden im Quick Mode "_s)
                                         .value_or(u"Der Kunde konnte nicht angelegt werden."_s);
                emitState(
                    state().failed(u"Beim erstellen des Kunden ist ein Fehler aufgetreten ("_s + text + u")"_s, true));
                co_return;
            }
        }
        if (!customer) {
            emitState(state().refused(kChooseCustomer, u"customer"_s));
            co_return;
        }
        // A customer made just above stays in the state when the device is missing, so the next
        // attempt goes straight to the job.
        if (!state().device) {
            emitState(state().refused(kChooseDevice, u"device"_s));
            co_return;
        }
        // Every job starts in a status: the shop's first, also when the form did not show the status field.
        if (!job.status) {
            const Status first = co_await m_repositories.statuses->getFirstStatus();
            // The three fields describe one status and must change together; `archived` and the
            // state's `statusElement` below are taken from `job.status`.
            job.status = first;
            job.statusName = first.name;
            job.statusId = first.id;
        }
        job.customerId = customer->id;
        const std::optional<Branch> branch = state().myUser.branch;
        // A new job takes the user's branch, or an empty id without one; later changes keep it
        // through withKeptFields.
        job.branchID = branch ? branch->id : QString();
        logger().info(u"Creating new job with returnCard "_s + job.returnCard.value_or(u"null"_s));
        job.archived = job.status == last;
        // A failed mail comes back as a flag here, not as an exception as from updateJob, so the
        // created job is at hand in both cases.
        const CreatedJob created = co_await m_repositories.jobs->createAndNotify(
            job, *customer, state().device, creation.worker.lastName, creation.store, state().imageTrash);
        const Job &stored = created.job;
        // Only after the job is stored; a failed creation leaves it as it was.
        m_jobAwaitingPad.reset();
        const bool warned = created.notificationFailed;
        emitState(state()
                      .copyWith({.status = warned ? AddJobStatus::createdWithWarning : AddJobStatus::created,
                                 .job = stored,
                                 .jobHistorie = workingHistory(stored.historie),
                                 .messageOverride = warned,
                                 .message = warned ? std::optional(kCreatedNotNotifiedWarning) : std::nullopt,
                                 .customer = *customer,
                                 .statusElement = Clearable<Status>(job.status),
                                 .kvaData = cleared<Kva>(),
                                 .quickMode = false,
                                 .imageTrash = QStringList()})
                      .withRecordShown());
        followOutsideEstimates(stored.id);
    } catch (...) {
        const QString text = caughtUserMessage(u"Fehler beim Erstellen eines Auftrags "_s)
                                 .value_or(u"Der Auftrag konnte nicht angelegt werden."_s);
        emitState(state().failed(text, false));
    }
}

// Takes over edits of the form and keeps storage place and device matched. If the held place
// allows groups A and B, a device of group C starts a search for another place, while one of group
// A leaves it alone. A place without groups takes any device.
QCoro::Task<> AddJobBloc::onChangeData(add_job::ChangeData change)
{
    Clearable<StoragePlace> place = change.storagePlace;
    const std::optional<StoragePlace> held = state().storagePlace;
    // The outer value tells whether the change touches the device, the inner one whether there is
    // a device; taking the device away starts no search.
    if (change.device && *change.device && held && !held->allowedGroups.isEmpty() &&
        !held->allowedGroups.contains((*change.device)->group)) {
        const std::optional<QString> jobId = state().job ? std::optional<QString>(state().job->id) : std::nullopt;
        std::optional<StoragePlace> fitting = co_await firstFreePlace(
            (*change.device)->group, jobId, u"Fehler bei der automatischen Auswahl eines Lagerfachs "_s);
        if (!fitting)
            logBlocError(u"Fehler bei der automatischen Auswahl eines Lagerfachs kein freies Lagerfach gefunden"_s);
        // Built in place so that it counts as set even when `fitting` is empty: without a free
        // place the unsuitable one is cleared, not kept.
        place = Clearable<StoragePlace>(std::in_place, fitting);
    }
    AddJobState::Changes changes{.status = AddJobStatus::loaded,
                                 .individualParts = change.individualParts,
                                 .customer = change.customer,
                                 .statusElement = change.statusElement,
                                 .storagePlace = place,
                                 .device = change.device,
                                 .condition = change.condition,
                                 .loaner = change.loaner,
                                 .process = change.process,
                                 .worker = change.worker,
                                 .kvaData = change.kvaData,
                                 .deliveryNote = change.deliveryNote,
                                 .pin = change.pin,
                                 .jobSum = change.jobSum};
    // Reads the state again after the possible wait, so edits made during the search are not
    // undone.
    emitState(state().copyWith(changes));
}

// Works as a switch: an error whose name is already listed is taken out, another is appended.
// Names are compared without outer spaces but with case, so "Display " removes "Display" and
// "display" does not.
void AddJobBloc::onAddErrorToList(const add_job::AddErrorToList &event)
{
    QList<Error> errors = state().errors;
    const QString name = event.error.name.trimmed();
    const auto found = std::find_if(errors.begin(), errors.end(),
                                    [&](const Error &error) { return error.name.trimmed() == name; });
    if (found != errors.end())
        errors.erase(found);
    else
        errors << event.error;
    emitState(state().copyWith({.status = AddJobStatus::loaded, .errors = errors}));
}

QCoro::Task<> AddJobBloc::onReloadCustomer(add_job::ReloadCustomer event)
{
    const QString id = event.customerId;
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        const Customer customer = co_await m_repositories.customers->getCustomerById(id);
        // Replaced only after a successful read; on failure the editor keeps the customer it had.
        emitState(state().copyWith({.status = AddJobStatus::loaded, .customer = customer}));
    } catch (...) {
        const QString text = caughtUserMessage(u"Fehler beim Neuladen eines Kunden "_s)
                                 .value_or(u"Der Kunde konnte nicht neu geladen werden."_s);
        emitState(state().failed(text, false));
    }
}

QCoro::Task<> AddJobBloc::onChangeToKvaStatus(add_job::ChangeToKVAStatus)
{
    std::optional<Status> status = state().kvaStatus;
    // The status is normally there from loading the editor; it is looked up again only when that
    // found none.
    if (!status) {
        try {
            status = co_await m_repositories.statuses->getKVAStauts();
        } catch (...) {
            logCaughtFailure(u"Fehler beim Laden des Kostenvoranschlag Status "_s);
            emitState(state().failed(u"Es konnte kein Status für "_s + quoted(u"Kostenvoranschlag angelegt"_s) +
                                         u" gefunden werden."_s,
                                     true));
            co_return;
        }
    }
    // Changes the form alone; the job gets the status with the next save.
    emitState(state().copyWith({.status = AddJobStatus::loaded, .statusElement = *status}));
}

void AddJobBloc::onLoadedJob(const add_job::LoadedJob &) { emitState(state().withStatus(AddJobStatus::loaded)); }

QCoro::Task<> AddJobBloc::onRequestSave(add_job::RequestSave)
{
    // The status is set on whatever state holds after the half second, so edits made meanwhile
    // stay. This handler does not save; it only emits the request.
    co_await pause(std::chrono::milliseconds(500));
    emitState(state().withStatus(AddJobStatus::requestSave));
}

} // namespace corvalind
