#pragma once

#include "repositories/kva_repository/models/kva_position.h"

#include <QList>

namespace corvalind {

// The customer's choice among an accepted estimate's positions: at most one position per group.
struct KvaOptionSelection
{
    QList<KvaGroup> required{};
    QList<KvaGroup> optional{};

    // Ticks the position and unticks the rest of its group; ticking a ticked position leaves the group
    // without a choice. Other groups stay; indexes outside the groups change nothing.
    void toggle(bool requiredGroup, int group, int position);
    // Every required group has exactly one position chosen; optional groups may stay empty.
    bool requiredComplete() const;

    bool operator==(const KvaOptionSelection &) const = default;
};

inline const QString kKvaSelectionIncomplete = QStringLiteral(
    "Die Auswahl für die technisch notwendigen Reparaturen ist fehlerhaft");

} // namespace corvalind
