/*
 * Builds the job editor's first state and derives each later one by copying. initialState fills
 * the fields from the job, or from the store's defaults when there is none. copyWith is const: it
 * copies the whole state and lays the given changes over it, through helpers that differ in
 * whether a field can be emptied. The text controllers are shared pointers that copyWith leaves
 * alone, so successive states refer to the same texts.
 */
#include "features/job_editor/blocs/add_job/add_job_state.h"

namespace corvalind {

namespace {

template <class T>
void keepOrTake(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

// Needed beside the overload above because T cannot be deduced there when the field itself is
// optional. An unset change keeps the value, so this form can set a field but never empty it.
template <class T>
void keepOrTake(std::optional<T> &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

// Tells three cases apart: an unset change keeps the field, cleared<T>() empties it, and a value
// replaces it.
template <class T>
void keepClearOrTake(std::optional<T> &field, const Clearable<T> &change)
{
    if (change)
        field = *change;
}

} // namespace

AddJobState AddJobState::initialState(const MyUser &user, const std::optional<Customer> &customer,
                                      const std::optional<Job> &job, const std::optional<QString> &jobId,
                                      bool quickMode, const Store &store)
{
    AddJobState state;
    state.job = job;
    state.jobId = jobId;
    state.customer = customer;
    state.myUser = user;
    state.quickMode = quickMode;
    state.imeiController = std::make_shared<EditorText>(job ? job->imei : QString());
    state.returnCardController = std::make_shared<EditorText>(job ? job->returnCard.value_or(QString()) : QString());
    if (!job) {
        state.checklistItems = store.checklist.value_or(QList<ChecklistItem>());
        return state;
    }
    state.jobHistorie = job->historie.value_or(QList<JobHistorie>());
    const QList<ChecklistItem> own = job->checklist.value_or(QList<ChecklistItem>());
    // An empty checklist counts as none: a job with 0 items in a store with 5 shows the store's 5,
    // while a job with 2 keeps its own 2.
    state.checklistItems = own.isEmpty() ? store.checklist.value_or(QList<ChecklistItem>()) : own;
    state.individualParts = job->usedParts;
    state.errors = job->error;
    state.deliveryNote = job->deliveryNote;
    state.pin = job->pin;
    state.jobSum = job->jobSum;
    return state;
}

// Fields not named in the changes carry over, except messageOverride, code, focusHistorie and
// fieldInError, which last for one copy unless given again.
AddJobState AddJobState::copyWith(const Changes &changes) const
{
    AddJobState next = *this;
    keepOrTake(next.status, changes.status);
    keepClearOrTake(next.job, changes.job);
    keepClearOrTake(next.referencedJob, changes.referencedJob);
    keepOrTake(next.jobHistorie, changes.jobHistorie);
    keepOrTake(next.checklistItems, changes.checklistItems);
    keepOrTake(next.individualParts, changes.individualParts);
    // Falls back to false while the message below is kept, so an old text can remain without its
    // override.
    next.messageOverride = changes.messageOverride.value_or(false);
    keepOrTake(next.message, changes.message);
    keepClearOrTake(next.customer, changes.customer);
    keepClearOrTake(next.statusElement, changes.statusElement);
    keepClearOrTake(next.storagePlace, changes.storagePlace);
    keepClearOrTake(next.device, changes.device);
    keepClearOrTake(next.condition, changes.condition);
    keepOrTake(next.errors, changes.errors);
    keepClearOrTake(next.loaner, changes.loaner);
    keepClearOrTake(next.process, changes.process);
    keepClearOrTake(next.worker, changes.worker);
    keepClearOrTake(next.kvaData, changes.kvaData);
    keepClearOrTake(next.deliveryNote, changes.deliveryNote);
    keepClearOrTake(next.pin, changes.pin);
    keepClearOrTake(next.jobSum, changes.jobSum);
    keepOrTake(next.kvaStatus, changes.kvaStatus);
    keepOrTake(next.firstStatus, changes.firstStatus);
    keepOrTake(next.quickMode, changes.quickMode);
    keepOrTake(next.showHistory, changes.showHistory);
    keepOrTake(next.imageTrash, changes.imageTrash);
    keepOrTake(next.jobHistorieToShow, changes.jobHistorieToShow);
    keepOrTake(next.jobHistorieImages, changes.jobHistorieImages);
    keepClearOrTake(next.jobToSign, changes.jobToSign);
    // A code lives in the one copy that brings it; an empty code keeps the one being set there.
    next.code = changes.code && !changes.code->isEmpty() ? changes.code : (changes.code ? code : std::nullopt);
    keepOrTake(next.trackingNumber, changes.trackingNumber);
    keepOrTake(next.deliveryService, changes.deliveryService);
    keepOrTake(next.save, changes.save);
    keepOrTake(next.invoices, changes.invoices);
    keepOrTake(next.positions, changes.positions);
    keepOrTake(next.maintenance, changes.maintenance);
    keepClearOrTake(next.externalKva, changes.externalKva);
    keepOrTake(next.askForExternalKva, changes.askForExternalKva);
    keepClearOrTake(next.selectedRequiredPositions, changes.selectedRequiredPositions);
    keepClearOrTake(next.selectedOptionalPositions, changes.selectedOptionalPositions);
    keepOrTake(next.jobMissing, changes.jobMissing);
    // Assigned directly, without a helper, so that an unset change clears the earlier focus and
    // field error.
    next.focusHistorie = changes.focusHistorie;
    next.fieldInError = changes.fieldInError;
    return next;
}

} // namespace corvalind
