// Cost estimates and their options, the outside repairer's estimate, tracking data, copying and deleting.

#include "bloc/bloc_support.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_support.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"

namespace corvalind {

using namespace Qt::StringLiterals;
using add_job_support::pause;

namespace {

// Keeps the editor's state in step with estimates that arrive or are answered while a clerk is
// working, and resets it when a job is copied. followOutsideEstimates subscribes to a job's
// estimate link and turns its changes into events; onOutsideEstimateLinkChanged reads the estimate
// and holds it back until the current status is one at rest. Handlers suspend while the
// repositories answer, so the two that load estimates check afterwards that the editor still shows
// the same job. onGotTrackingData passes control back to the save or the notification that asked
// for the data.
QString copyFailed(const QString &reason)
{
    return u"Beim Kopieren des Auftrags ist ein Fehler aufgetreten ("_s + reason + u")"_s;
}

// Statuses whose reaction on the screen has run and holds nothing open: a new estimate may be taken in now
// without repeating a notice, closing an overlay or a dialog, or landing between a save and its answer.
bool restsAfterItsReaction(AddJobStatus status)
{
    switch (status) {
    case AddJobStatus::loaded:
    case AddJobStatus::error:
    case AddJobStatus::saved:
    case AddJobStatus::savedWithWarning:
    case AddJobStatus::created:
    case AddJobStatus::createdWithWarning:
    case AddJobStatus::emailSuccess:
    case AddJobStatus::downloadedImages:
    case AddJobStatus::loadedHistorieImages:
        return true;
    // Statuses not listed, such as loading, showKvaDialog or copy, count as busy. A newly added
    // status therefore delays estimates until it is listed above.
    default:
        return false;
    }
}

// Pause between two looks at a busy editor. If the editor comes to rest after 600 ms, the looks at
// about 0, 250 and 500 ms find it busy and the one at about 750 ms goes ahead.
constexpr std::chrono::milliseconds kBusyRetry{250};
constexpr int kOutsideEstimateLoad = 1;

} // namespace

QCoro::Task<> AddJobBloc::onLoadKvaInfos(add_job::LoadKvaInfos event)
{
    const bool showDialog = event.showDialog;
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        if (!state().job)
            throw UserMessage(u"Der Auftrag ist noch nicht gespeichert."_s);
        // Copied before the request, because the state's job may be another one, or none, when the
        // answer arrives.
        const QString jobId = state().job->id;
        const KvaRepository::Page page = co_await m_repositories.kvas->listJobKvas(jobId);
        if (!state().job || state().job->id != jobId)
            co_return; // the editor moved on to another job (a copy) meanwhile
        // Only the estimate list is replaced, in a copy of the job as it is now, so other changes
        // made to it during the request survive. newestEstimate later chooses from this list for
        // the customer's mail.
        Job job = *state().job;
        job.kvaData = page.second;
        emitState(
            state().copyWith({.status = showDialog ? AddJobStatus::showKvaDialog : AddJobStatus::loaded, .job = job}));
    } catch (...) {
        const QString text = caughtUserMessage(u"Fehler beim Laden der KVA Infos "_s).value_or(u"unbekannter Fehler"_s);
        emitState(state().failed(u"Fehler beim Laden der Kostenvoranschläge ("_s + text + u")"_s, true));
    }
}

// Lets at most one position per group be chosen, and choosing it again removes the choice. With
// flags false, true, false, index 0 gives true, false, false, while index 1 gives three times
// false. Other groups are left alone.
void AddJobBloc::onToggleKvaOptionSelection(const add_job::ToggleKvaOptionSelection &event)
{
    const std::optional<QList<KvaGroup>> &side = event.required ? state().selectedRequiredPositions
                                                                : state().selectedOptionalPositions;
    QList<KvaGroup> groups = side.value_or(QList<KvaGroup>());
    // Also covers a side that has no groups yet: it is read as an empty list, so every index is
    // out of range and the event changes nothing.
    if (event.groupIndex < 0 || event.groupIndex >= groups.size())
        return;
    KvaGroup &group = groups[event.groupIndex];
    for (int i = 0; i < group.size(); ++i)
        group[i].s = i == event.positionIndex ? !group[i].s : false;
    if (event.required)
        emitState(state().copyWith({.status = AddJobStatus::loaded, .selectedRequiredPositions = groups}));
    else
        emitState(state().copyWith({.status = AddJobStatus::loaded, .selectedOptionalPositions = groups}));
}

void AddJobBloc::onResetKvaOptionSelection(const add_job::ResetKvaOptionSelection &)
{
    // The fields must be given as cleared, since a field left out of copyWith keeps its value.
    // Afterwards both sides have no groups, and toggles are ignored until groups are set again.
    emitState(state().copyWith({.status = AddJobStatus::loaded,
                                .selectedRequiredPositions = cleared<QList<KvaGroup>>(),
                                .selectedOptionalPositions = cleared<QList<KvaGroup>>()}));
}

QCoro::Task<> AddJobBloc::onRespondToThirdPartyKva(add_job::RespondToThirdPartyKva event)
{
    const bool accepted = event.accepted;
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        if (!m_services.outsideEstimates || !state().job || !state().externalKva)
            throw UserMessage(u"Es liegt kein externer Kostenvoranschlag vor."_s);
        // The explicit optional keeps a refusal apart from no answer: false is a decision that has
        // been made, an empty optional is none.
        const ExternalKVA estimate = state().externalKva->copyWith({.accepted = std::optional<bool>(accepted)});
        const Job job = co_await m_services.outsideEstimates->respond(*state().job, estimate, accepted, m_store);
        emitState(state().copyWith({.status = AddJobStatus::saved, .job = job}));
    } catch (const OutsideDecisionUntold &untold) {
        // Stored all the same: answering again would tell the repairer twice.
        const QString cause = untold.reason.isEmpty() ? QString() : u" ("_s + untold.reason + u")"_s;
        emitState(state().copyWith({.status = AddJobStatus::savedWithWarning,
                                    .job = untold.answered,
                                    .message = u"Die Antwort wurde gespeichert, aber die E-Mail an die Werkstatt "
                                               u"konnte nicht gesendet werden"_s +
                                        cause}));
    } catch (...) {
        const QString text = caughtUserMessage(u"Fehler beim Antworten auf eine Third Party KVA im Auftrag "_s)
                                 .value_or(u"unbekannter Fehler"_s);
        emitState(state().failed(u"Fehler beim speichern der Antwort ("_s + text + u")"_s, true));
    }
}

// Safe to call repeatedly for the same job: the remembered id stops a second subscription.
void AddJobBloc::followOutsideEstimates(const QString &jobId)
{
    if (!m_services.outsideEstimates || jobId.isEmpty() || jobId == m_estimatesFollowedFor)
        return;
    std::shared_ptr<RecordStream<QString>> link = m_services.outsideEstimates->followEstimateLink(jobId);
    if (!link)
        return;
    // Remembered only once a stream exists, so a call that got none can be repeated later for the
    // same job.
    m_estimatesFollowedFor = jobId;
    // The captured shared pointer keeps the stream alive until the bloc closes. The listeners
    // below use only the raw pointer and depend on this.
    registerCloseable([link] { link->close(); });
    listenUntilClose(link.get(), &RecordStreamBase::changed, [this, jobId, stream = link.get()] {
        add(add_job::OutsideEstimateLinkChanged{.jobId = jobId, .estimateId = stream->latest()});
    });
    // An estimate sent between the job's load and the subscription being carried is found by reading once.
    listenUntilClose(link.get(), &RecordStreamBase::live,
                     [this, jobId] { add(add_job::OutsideEstimateLinkChanged{.jobId = jobId}); });
}

QCoro::Task<> AddJobBloc::onOutsideEstimateLinkChanged(add_job::OutsideEstimateLinkChanged event)
{
    // The ticket marks this run as the latest load of its kind. When another change arrives,
    // isLatest turns false for this run and it gives up without writing.
    const LoadTicket ticket = beginLoad(kOutsideEstimateLoad);
    const auto holdsTheJob = [this, &event] { return state().job && state().job->id == event.jobId; };
    if (!holdsTheJob())
        co_return;
    std::optional<ExternalKVA> waiting;
    // Only a present but empty id means that nothing is waiting, and then no request is made. A
    // missing id means the link is unknown, so the repository is asked, just as for a filled one.
    if (!event.estimateId || !event.estimateId->isEmpty()) {
        try {
            waiting = co_await m_services.outsideEstimates->mostRecentUndecided(event.jobId);
        } catch (...) {
            // The clerk did not ask for this load, so a failure is only logged and the estimate
            // already shown stays.
            logCaughtFailure(u"Fehler beim Laden des externen Kostenvoranschlags "_s);
            co_return;
        }
    }
    // The clerk's dialog, signature or save comes first; the estimate is shown once it is over.
    while (isLatest(ticket) && !restsAfterItsReaction(state().status))
        co_await pause(kBusyRetry);
    // Both conditions are checked again because the request and the waiting may have taken long
    // enough for a copy to replace the job.
    if (!isLatest(ticket) || !holdsTheJob())
        co_return;
    // The job's link and the estimate on display must both match before the event is dropped. If
    // the job already links to an estimate that is not yet shown, the state is still updated; if
    // nothing waits and nothing is shown or linked, nothing is emitted.
    const std::optional<QString> linked = waiting ? std::optional(waiting->id) : std::nullopt;
    const std::optional<QString> shownId = state().externalKva ? std::optional(state().externalKva->id) : std::nullopt;
    if (state().job->externalKvaId == linked && shownId == linked)
        co_return;
    // The outer optional says that the field is being set, the inner one carries the value. An
    // empty inner one removes the link, whereas an empty outer one would leave the old link in
    // place.
    const Job job = state().job->copyWith({.externalKvaId = std::optional<std::optional<QString>>(linked)});
    emitState(
        state().copyWith({.status = AddJobStatus::loaded, .job = job, .externalKva = Clearable<ExternalKVA>(waiting)}));
}

void AddJobBloc::onGotTrackingData(const add_job::GotTrackingData &event)
{
    // The flag has done its work either way: a later notification asks afresh.
    emitState(state().copyWith({.status = AddJobStatus::loaded,
                                .trackingNumber = event.trackingNumber,
                                .deliveryService = event.deliveryService,
                                .save = false}));
    if (event.save) {
        emitState(state().withStatus(AddJobStatus::gotTrackingDetails));
        return;
    }
    // The tracking number has to be in the state before this event is raised, or onNotifyCustomer
    // would ask for it again.
    add(add_job::NotifyCustomer{.store = m_store, .workerName = state().myUser.lastName});
}

QCoro::Task<> AddJobBloc::onCopyJob(add_job::CopyJob)
{
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        const Status first = co_await m_repositories.statuses->getFirstStatus();
        const std::optional<Device> device = state().device;
        // Without a device there is no group to narrow the search for a storage place.
        const std::optional<QString> group = device ? std::optional<QString>(device->group) : std::nullopt;
        const std::optional<StoragePlace> place = co_await firstFreePlace(
            group, std::nullopt, u"Fehler beim Laden eines Lagerfachs nach einem Kopiervorgang "_s);
        m_jobAwaitingPad.reset();
        // The copy is a new device at the counter: the original's pieces, delivery note and PIN stay with it.
        AddJobState copy = state().copyWith({.status = AddJobStatus::copy,
                                             .job = cleared<Job>(),
                                             .referencedJob = Clearable<Job>(state().job),
                                             .jobHistorie = QList<JobHistorie>(),
                                             .individualParts = QStringList(),
                                             .statusElement = first,
                                             .storagePlace = Clearable<StoragePlace>(place),
                                             .condition = cleared<Condition>(),
                                             .errors = QList<Error>(),
                                             .loaner = cleared<Loaner>(),
                                             .kvaData = cleared<Kva>(),
                                             .deliveryNote = cleared<DeliveryNote>(),
                                             .pin = cleared<qint64>(),
                                             .imageTrash = QStringList(),
                                             .jobHistorieImages = QMap<QString, QByteArray>(),
                                             .externalKva = cleared<ExternalKVA>()});
        // Shipping details belong to the original's parcel and would be mailed to the copy's customer.
        copy.trackingNumber.reset();
        copy.deliveryService.reset();
        // A store without a checklist of its own leaves the items carried over from the original.
        if (m_store.checklist)
            copy.checklistItems = *m_store.checklist;
        // The copy status is not one at rest, so an estimate that is waiting cannot overwrite it
        // before the pause is over and loaded follows. By then the job is cleared, and the
        // original's estimate no longer finds its job.
        emitState(copy.withRecordShown());
        co_await pause(std::chrono::milliseconds(100));
        emitState(state().withStatus(AddJobStatus::loaded));
    } catch (const UserMessage &failure) {
        emitState(state().failed(copyFailed(failure.message()), true));
    } catch (...) {
        emitState(state().failed(copyFailed(u"Der erste Status konnte nicht geladen werden."_s), true));
    }
}

QCoro::Task<> AddJobBloc::onDeleteJob(add_job::DeleteJob event)
{
    const Job job = event.job;
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        co_await m_repositories.jobs->deleteJob(job, state().myUser.lastName);
        // Emitted only after the repository call has returned. As deleted is not a status at rest,
        // a late estimate cannot put loaded in its place.
        emitState(state().withStatus(AddJobStatus::deleted));
    } catch (...) {
        const QString text = caughtUserMessage(u"Fehler beim Löschen eines Auftrags "_s)
                                 .value_or(u"Der Auftrag konnte nicht gelöscht werden."_s);
        emitState(state().failed(text, false));
    }
}

} // namespace corvalind
