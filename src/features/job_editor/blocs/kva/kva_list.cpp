/*
 * Pure functions that work out what the estimate list displays and allows, from the estimates
 * passed in alone; nothing here keeps state.
 */
#include "features/job_editor/blocs/kva/kva_list.h"

#include "repositories/common/money_sums.h"

#include <QtNumeric>

#include <algorithm>

namespace corvalind {

KvaPriceLine kvaPriceLine(const Kva &kva)
{
    if (kva.statusType != StatusType::kvaAsked)
        return {{calculateKvaSum(kva), QStringLiteral("Gesamtpreis")}, std::nullopt};
    const double min = kva.minSum();
    const double top = kva.topSum();
    // qFuzzyCompare compares relatively and does not work against 0, so both sums are shifted by
    // 1: 0 and 0 compare as 1 and 1 and give a single price, while 80 and 120 give a range.
    if (qFuzzyCompare(1.0 + min, 1.0 + top))
        return {{min, QStringLiteral("KVA Preis")}, std::nullopt};
    return {{min, QStringLiteral("Minimaler Preis")}, KvaPriceChip{top, QStringLiteral("Maximaler Preis")}};
}

QList<Kva> kvaListRows(const std::optional<Kva> &pending, const QList<Kva> &stored)
{
    QList<Kva> rows;
    if (pending)
        rows.append(*pending);
    rows.append(stored);
    return rows;
}

bool canStartNewKva(const std::optional<Kva> &pending, const QList<Kva> &stored)
{
    if (pending)
        return false;
    if (stored.isEmpty())
        return true;
    // The version decides which is newest, not the place in the list: with versions 1, 3, 2 only
    // the status of 3 counts. The list is not empty here, so the result can be dereferenced.
    const auto newest = std::max_element(stored.begin(), stored.end(),
                                         [](const Kva &a, const Kva &b) { return a.version < b.version; });
    return newest->statusType != StatusType::kvaAsked;
}

KvaStatusTone kvaStatusTone(StatusType type)
{
    switch (type) {
    case StatusType::kvaAsked:
        return KvaStatusTone::asked;
    case StatusType::kvaAccepted:
        return KvaStatusTone::accepted;
    case StatusType::kvaDeclinedReturn:
        return KvaStatusTone::declinedReturn;
    default:
        return KvaStatusTone::declined;
    }
}

QString kvaStatusTooltip(const Kva &kva)
{
    if (kva.declineReason && !kva.declineReason->isEmpty())
        return *kva.declineReason;
    return QStringLiteral("Kein Grund angegeben");
}

} // namespace corvalind
