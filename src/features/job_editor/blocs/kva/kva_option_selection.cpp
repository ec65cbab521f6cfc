/*
 * Keeps the ticks of an estimate's groups exclusive by rewriting the whole group on each toggle,
 * and checks the required ones.
 */
#include "features/job_editor/blocs/kva/kva_option_selection.h"

#include <algorithm>

namespace corvalind {

void KvaOptionSelection::toggle(bool requiredGroup, int group, int position)
{
    QList<KvaGroup> &groups = requiredGroup ? required : optional;
    if (group < 0 || group >= groups.size() || position < 0 || position >= groups[group].size())
        return;
    KvaGroup &positions = groups[group];
    // Ticking position 2 turns 1,0,0 into 0,0,1; ticking it again gives 0,0,0.
    for (int i = 0; i < positions.size(); ++i)
        positions[i].s = i == position ? !positions[i].s : false;
}

bool KvaOptionSelection::requiredComplete() const
{
    // True when there are no required groups; a required group without positions counts 0 and
    // makes it false.
    return std::all_of(required.begin(), required.end(), [](const KvaGroup &group) {
        return std::count_if(group.begin(), group.end(), [](const KvaPosition &p) { return p.s; }) == 1;
    });
}

} // namespace corvalind
