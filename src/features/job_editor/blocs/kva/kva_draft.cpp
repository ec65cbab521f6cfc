/*
 * Opens an estimate as a draft of typed texts and builds the record to save from it.
 * KvaDraft::open formats the prices as text and buildKva reads them back. Id and version are not
 * part of the draft, so buildKva needs the same estimate that open was given.
 */
#include "features/job_editor/blocs/kva/kva_draft.h"

#include "core/utils/number_format.h"

#include <algorithm>

namespace corvalind {
namespace {

QList<KvaDraftGroup> draftGroups(const QList<KvaGroup> &groups)
{
    QList<KvaDraftGroup> drafts;
    for (const KvaGroup &group : groups) {
        KvaDraftGroup draft;
        for (const KvaPosition &position : group)
            draft.append(KvaPositionDraft::fromPosition(position));
        drafts.append(draft);
    }
    return drafts;
}

} // namespace

bool isKvaEditable(const std::optional<Kva> &kva)
{
    // An estimate without an id has not been stored yet and stays editable whatever its status
    // says.
    if (!kva || !kva->id)
        return true;
    switch (kva->statusType) {
    case StatusType::kvaAccepted:
    case StatusType::kvaDeclinedReturn:
    case StatusType::kvaDeclinedTrash:
        return false;
    default:
        return true;
    }
}

qint64 nextKvaVersion(const QList<Kva> &stored)
{
    if (stored.isEmpty())
        return 0;
    // The highest version counts, not the number of estimates or their order: stored versions 2
    // and 0 give 3.
    const auto newest = std::max_element(stored.begin(), stored.end(),
                                         [](const Kva &a, const Kva &b) { return a.version < b.version; });
    return newest->version + 1;
}

qint64 shownKvaVersion(const std::optional<Kva> &kva, const QList<Kva> &stored)
{
    return (kva ? kva->version : nextKvaVersion(stored)) + 1;
}

KvaDraft KvaDraft::open(const std::optional<Kva> &kva, bool advancedKva)
{
    KvaDraft draft;
    draft.editable = isKvaEditable(kva);
    QList<KvaDraftGroup> required = kva ? draftGroups(kva->requiredPositions) : QList<KvaDraftGroup>{};
    if (kva) {
        draft.price = formatDecimal(kva->kvaPrice);
        draft.description = kva->kvaDescription;
        draft.netto = kva->kvaNetto;
    }
    // Only an estimate without required groups is filled in here; existing groups stay as they
    // are. A simple one priced 50 becomes one group with a single position of 50 and no second
    // price.
    if (advancedKva && required.isEmpty()) {
        // A new estimate's first price field starts empty, so the user types over nothing.
        if (kva)
            required.append({{kva->kvaDescription, formatDecimal(kva->kvaPrice), {}, false}});
        else
            required.append({KvaPositionDraft{}});
    }
    // Set after the step above, so it covers the group added there. Stored groups open the group
    // form even when advancedKva is off.
    draft.groupForm = !required.isEmpty();
    draft.required = KvaGroupModel(required, draft.editable);
    draft.optional = KvaGroupModel(kva ? draftGroups(kva->optionalPositions) : QList<KvaDraftGroup>{}, draft.editable);
    return draft;
}

// The draft's editable flag is not looked at: a decided estimate passed in would come out as asked
// again, so isKvaEditable has to be respected before the call.
Kva buildKva(const KvaDraft &draft, const std::optional<Kva> &given, const KvaJobContext &job, QDateTime now)
{
    Kva kva;
    kva.jobId = job.jobId;
    kva.customerId = job.customerId;
    kva.jobNumber = job.jobNumber;
    kva.kvaPrice = readDecimal(draft.price);
    kva.kvaDescription = draft.description;
    kva.requiredPositions = draft.required.positions();
    kva.optionalPositions = draft.optional.positions();
    kva.kvaNetto = draft.netto;
    kva.status = job.kvaStatus ? job.kvaStatus->name : QString();
    kva.statusType = StatusType::kvaAsked;
    kva.declineReason = std::nullopt;
    // Version and id go together: a given estimate keeps both, a new one gets the next free
    // version and no id.
    kva.version = given ? given->version : nextKvaVersion(job.stored);
    kva.id = given ? given->id : std::nullopt;
    kva.date = std::move(now);
    return kva;
}

bool offersKvaStatus(bool jobStored, const std::optional<Status> &chosenStatus)
{
    return jobStored && (!chosenStatus || chosenStatus->type != StatusType::kvaAsked);
}

} // namespace corvalind
