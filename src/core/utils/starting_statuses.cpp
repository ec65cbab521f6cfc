/*
 * Keeps the starting job statuses in a constant table and returns a view of it, which stays valid
 * for the whole run without copying.
 */
#include "core/utils/starting_statuses.h"

namespace corvalind {

namespace {

// The numbers of StatusType, which lives above this layer.
constexpr int kDefault = 0, kKvaAsked = 1, kKvaAccepted = 2, kKvaDeclinedReturn = 3, kInRepair = 5,
              kCreatedExternally = 6;

// Several rows share kDefault, so the type does not identify a row. Colours are 0xAARRGGBB, all
// opaque.
const StartingStatus kStatuses[] = {
    {u"Angenommen", kDefault, 0xff1e88e5},
    {u"KVA angefordert", kKvaAsked, 0xfffb8c00},
    {u"KVA angenommen", kKvaAccepted, 0xff43a047},
    {u"KVA abgelehnt", kKvaDeclinedReturn, 0xffe53935},
    {u"In Reparatur", kInRepair, 0xff8e24aa},
    {u"Wartet auf Ersatzteil", kDefault, 0xfffdd835},
    {u"Extern angelegt", kCreatedExternally, 0xff00897b},
    {u"Abholbereit", kDefault, 0xff7cb342},
    {u"Abgeholt", kDefault, 0xff757575, true},
};

} // namespace

std::span<const StartingStatus> startingStatuses() { return kStatuses; }

} // namespace corvalind
