/*
 * Holds the calculations on estimates that need no database: the price range a customer can end up
 * with, the newest version per job, and the change a new version makes to the projected sales. The
 * repository calls the last two with the records it has read.
 */
#include "repositories/kva_repository/models/kva.h"

#include "core/utils/number_format.h"

#include <algorithm>
#include <limits>

namespace corvalind {

Kva Kva::copyWith(const Changes &c) const
{
    Kva copy = *this;
    // A field left unset in the changes keeps its value, while an empty list that is set does
    // clear the groups. Price, version and id come over from the copy above.
    copy.requiredPositions = c.requiredPositions.value_or(requiredPositions);
    copy.optionalPositions = c.optionalPositions.value_or(optionalPositions);
    copy.status = c.status.value_or(status);
    copy.statusType = c.statusType.value_or(statusType);
    return copy;
}

double Kva::minSum() const
{
    if (requiredPositions.isEmpty())
        return kvaPrice;
    double sum = 0.0;
    for (const KvaGroup &group : requiredPositions) {
        // An empty group has no cheapest position; without this skip its infinity would end up in
        // the sum.
        if (group.isEmpty())
            continue;
        double lowest = std::numeric_limits<double>::infinity();
        for (const KvaPosition &position : group)
            lowest = std::min(lowest, position.p);
        // Groups priced {30, 50} and {20} add up to 30 + 20 = 50.
        sum += lowest;
    }
    return sum;
}

double Kva::topSum() const
{
    const auto highest = [](const KvaGroup &group) {
        // Starting at 0 lets an empty group add nothing.
        double top = 0.0;
        for (const KvaPosition &position : group)
            top = std::max(top, position.p);
        return top;
    };
    // With no required groups, a price of 80 and one optional group {10, 25}, the result is 80 +
    // 25 = 105.
    double sum = requiredPositions.isEmpty() ? kvaPrice : 0.0;
    for (const KvaGroup &group : requiredPositions)
        sum += highest(group);
    for (const KvaGroup &group : optionalPositions)
        sum += highest(group);
    return sum;
}

QString Kva::toString() const
{
    return QStringLiteral("Kostenvoranschlag zu Auftrag ") + jobNumber + QStringLiteral(" über ") +
        formatEuro(topSum());
}

bool countsAsPotentialSale(const Kva &kva)
{
    return kva.statusType == StatusType::kvaAsked || kva.statusType == StatusType::kvaAccepted;
}

QList<Kva> newestKvaPerJob(const QList<Kva> &kvas)
{
    QList<Kva> kept;
    for (const Kva &kva : kvas) {
        // A higher version overwrites the kept one in place: job A version 1, job B version 1, job
        // A version 2 gives A version 2, then B version 1.
        const auto same = std::find_if(kept.begin(), kept.end(), [&kva](const Kva &k) { return k.jobId == kva.jobId; });
        if (same == kept.end())
            kept.append(kva);
        else if (kva.version > same->version)
            *same = kva;
    }
    return kept;
}

double projectedSalesChangeOnCreate(const Kva &created, const std::optional<Kva> &previousNewest)
{
    // With version 1 asked at 100 and version 2 at 120, the change is 20. If version 1 was
    // declined, its price has already left the figure and the change is the full 120.
    const bool replacesCounted = previousNewest && previousNewest->jobId == created.jobId &&
        previousNewest->version < created.version && countsAsPotentialSale(*previousNewest);
    return created.kvaPrice - (replacesCounted ? previousNewest->kvaPrice : 0.0);
}

} // namespace corvalind
