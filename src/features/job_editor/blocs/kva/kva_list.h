#pragma once

#include "repositories/kva_repository/models/kva.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// One price shown for an estimate in the list, with the tooltip naming what it is.
struct KvaPriceChip
{
    double amount = 0.0;
    QString tooltip{};

    bool operator==(const KvaPriceChip &) const = default;
};

// The prices of an estimate in the list: while the customer has not decided, the range from the cheapest
// choice to the dearest (a single price when both are equal); once decided, what was chosen.
struct KvaPriceLine
{
    KvaPriceChip first{};
    std::optional<KvaPriceChip> top{};

    bool operator==(const KvaPriceLine &) const = default;
};
KvaPriceLine kvaPriceLine(const Kva &kva);

// The list's rows: the estimate not yet stored first, then the stored ones.
QList<Kva> kvaListRows(const std::optional<Kva> &pending, const QList<Kva> &stored);

// A new estimate may start only when none is waiting to be stored and the newest stored one is answered.
bool canStartNewKva(const std::optional<Kva> &pending, const QList<Kva> &stored);

// The colour of an estimate's status cell.
enum class KvaStatusTone { asked, accepted, declinedReturn, declined };
KvaStatusTone kvaStatusTone(StatusType type);
// The status cell's tooltip: the reason a customer gave for declining.
QString kvaStatusTooltip(const Kva &kva);

} // namespace corvalind
