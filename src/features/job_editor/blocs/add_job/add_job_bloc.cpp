/*
 * Sets up the job editor's state holder and contains the parts its handlers share. The constructor
 * builds the first state from the opening data and ties the event handlers to the bloc. The other
 * methods end the editor in a fixed order, decide whether a save may start, prepare forms for
 * comparison and look up a free storage place.
 */
#include "features/job_editor/blocs/add_job/add_job_bloc.h"

#include "bloc/bloc_support.h"
#include "features/job_editor/blocs/add_job/add_job_support.h"

#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace corvalind {

using namespace Qt::StringLiterals;

namespace add_job_support {

// The timer lives in the coroutine's frame, so it lasts through the wait while the event loop
// keeps running.
QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

QString quoted(const QString &text) { return u'"' + text + u'"'; }

// A job without stored history yields an empty list, so callers can append or edit without testing
// for a value.
QList<JobHistorie> workingHistory(const std::optional<QList<JobHistorie>> &stored)
{
    return stored.value_or(QList<JobHistorie>());
}

} // namespace add_job_support

// The base class is initialised first and reads opening.store for the initial state; only
// afterwards is the store moved into m_store.
AddJobBloc::AddJobBloc(Opening opening, AddJobRepositories repositories, AddJobServices services)
    : Bloc(AddJobState::initialState(opening.myUser, opening.customer, opening.job, opening.jobId, opening.quickMode,
                                     opening.store))
    , m_repositories(std::move(repositories))
    , m_services(std::move(services))
    , m_store(std::move(opening.store))
{
    on(&AddJobBloc::onLoadData);
    on(&AddJobBloc::onLoadedJob);
    on(&AddJobBloc::onAddErrorToList);
    on(&AddJobBloc::onReloadCustomer);
    on(&AddJobBloc::onChangeData);
    on(&AddJobBloc::onNotifyCustomer);
    on(&AddJobBloc::onGotTrackingData);
    on(&AddJobBloc::onToggleHistorie);
    on(&AddJobBloc::onAddHistorie);
    on(&AddJobBloc::onEditHistorie);
    on(&AddJobBloc::onRemoveHistorie);
    on(&AddJobBloc::onShowHistorieImages);
    on(&AddJobBloc::onAddImagesToTrash);
    on(&AddJobBloc::onDownloadImages);
    on(&AddJobBloc::onEditChecklist);
    on(&AddJobBloc::onCopyJob);
    on(&AddJobBloc::onRequestReturnCard);
    on(&AddJobBloc::onEditJob);
    on(&AddJobBloc::onChangeToKvaStatus);
    on(&AddJobBloc::onRequestSave);
    on(&AddJobBloc::onRequestCode);
    on(&AddJobBloc::onRequestSignature);
    on(&AddJobBloc::onProcessSignature);
    on(&AddJobBloc::onSkipRequestSignature);
    on(&AddJobBloc::onCodeGiven);
    on(&AddJobBloc::onCancelSignature);
    on(&AddJobBloc::onCancelCode);
    on(&AddJobBloc::onLoadKvaInfos);
    on(&AddJobBloc::onLoadInvoices);
    on(&AddJobBloc::onGenerateJobPdf);
    on(&AddJobBloc::onGenerateHistoriePdf);
    on(&AddJobBloc::onGenerateJobLables);
    on(&AddJobBloc::onGenerateKvaPdf);
    on(&AddJobBloc::onGenerateDeliveryNotePdf);
    on(&AddJobBloc::onRespondToThirdPartyKva);
    on(&AddJobBloc::onOutsideEstimateLinkChanged);
    on(&AddJobBloc::onToggleKvaOptionSelection);
    on(&AddJobBloc::onResetKvaOptionSelection);
    on(&AddJobBloc::onAddJob);
    on(&AddJobBloc::onDeleteJob);

    // Whatever else ends the state holder stops following the pad; the repository outlives this object.
    registerCloseable([signatures = m_repositories.signatures] {
        // The callback holds its own pointer to the repository and not this, so it needs no member
        // of the bloc when it runs.
        if (signatures)
            signatures->cancelSubscription();
    });
}

// Taking the shared pointer by value keeps the bloc alive across the wait, even if the screen lets
// go of it. A null or already closed bloc ends at once.
QCoro::Task<> AddJobBloc::closeEditor(std::shared_ptr<AddJobBloc> bloc)
{
    if (!bloc || bloc->isClosed())
        co_return;
    // The request is copied because the state may change while the withdrawal is awaited.
    if (const std::optional<JobToSign> request = bloc->state().jobToSign) {
        try {
            co_await bloc->m_repositories.signatures->cancelRequest(*request);
        } catch (...) {
            logCaughtFailure(u"Unterschrift Anfrage konnte nicht zurückgenommen werden "_s);
        }
    }
    bloc->stopFollowingPad();
    bloc->close();
}

JobEditorForm AddJobBloc::comparableForm(JobEditorForm form) const
{
    // Works on its own copy, so the real form keeps these values. Two forms that differ only in
    // updatedAt come out equal and do not count as changed.
    form.job.createdAt = form.job.updatedAt = {};
    form.job.kvaData.reset();
    form.job.externalKvaId.reset();
    if (form.quickCustomer)
        form.quickCustomer->createdAt = form.quickCustomer->updatedAt = {};
    return form;
}

bool AddJobBloc::refusesSave()
{
    // A missing job is reported to the user through a failed state, whereas a second save during a
    // running one is only logged. This method reads m_saving but does not set it.
    if (state().jobMissing) {
        emitState(state().failed(u"Der Auftrag konnte nicht geladen werden. Bitte laden Sie ihn neu, bevor Sie "
                                 u"speichern."_s,
                                 true));
        return true;
    }
    if (m_saving) {
        logBlocError(u"Ein zweites Speichern während eines laufenden Speicherns wurde ignoriert"_s);
        return true;
    }
    return false;
}

// Takes the first entry of the first page of free places. An empty result can mean that none is
// free or that the query failed; only the log tells them apart, so a failure here does not stop
// the caller.
QCoro::Task<std::optional<StoragePlace>> AddJobBloc::firstFreePlace(std::optional<QString> group,
                                                                    std::optional<QString> currentJobId,
                                                                    QString failureLog)
{
    const std::optional<Branch> branch = state().myUser.branch;
    const std::optional<QString> branchId = branch ? std::optional<QString>(branch->id) : std::nullopt;
    StoragePlaceQueryOptions options;
    options.showOnlyFree = true;
    options.specificGroup = group;
    options.currentJobId = currentJobId;
    try {
        // The third argument is true when the user has no branch, in which case the branch id is
        // empty as well.
        const StoragePlaceRepository::Page page = co_await m_repositories.storagePlaces->queryStoragePlaces(
            QString(), branchId, !branch, options);
        if (!page.second.isEmpty())
            co_return page.second.first();
    } catch (...) {
        logCaughtFailure(failureLog);
    }
    co_return std::nullopt;
}

} // namespace corvalind
