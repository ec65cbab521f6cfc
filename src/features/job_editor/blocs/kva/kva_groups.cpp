/*
 * Holds an estimate's positions as typed texts in ordered groups and converts them from and to the
 * stored form. Each change first checks the editable flag and any indexes it takes, then
 * rearranges the groups so that none is left empty.
 */
#include "features/job_editor/blocs/kva/kva_groups.h"

#include "core/utils/number_format.h"

namespace corvalind {

KvaPositionDraft KvaPositionDraft::fromPosition(const KvaPosition &position)
{
    // A missing second price becomes empty text rather than a formatted zero, so it still reads as
    // no second price when saved.
    return {position.d, formatDecimal(position.p), position.r ? formatDecimal(*position.r) : QString(), position.s};
}

KvaPositionDraft KvaPositionDraft::added() { return {{}, formatDecimal(0.0), {}, false}; }

KvaPosition KvaPositionDraft::toPosition() const
{
    return KvaPosition::fromEditorTexts(description, price, secondPrice);
}

KvaGroupModel::KvaGroupModel(QList<KvaDraftGroup> groups, bool editable)
    : m_groups(std::move(groups))
    , m_editable(editable)
{
    // Empty groups are dropped at the start, so valid(group, 0) can stand for "this group exists"
    // in link and move.
    m_groups.removeIf([](const KvaDraftGroup &group) { return group.isEmpty(); });
}

bool KvaGroupModel::valid(int group, int position) const
{
    return group >= 0 && group < m_groups.size() && position >= 0 && position < m_groups[group].size();
}

void KvaGroupModel::addGroup(KvaPositionDraft position)
{
    if (m_editable)
        m_groups.append(KvaDraftGroup{std::move(position)});
}

void KvaGroupModel::removePosition(int group, int position)
{
    if (!m_editable || !valid(group, position))
        return;
    if (m_groups[group].size() == 1)
        m_groups.removeAt(group);
    else
        m_groups[group].removeAt(position);
}

void KvaGroupModel::link(int group)
{
    if (!m_editable || !valid(group, 0) || !valid(group + 1, 0))
        return;
    // The group below leaves the list as its positions are appended: [A] [B, C] becomes [A, B, C].
    m_groups[group].append(m_groups.takeAt(group + 1));
}

void KvaGroupModel::unlink(int group, int position)
{
    // Splitting after the last position would leave an empty group.
    if (!m_editable || !valid(group, position + 1))
        return;
    // The tail is copied before the group is cut: splitting [A, B, C] after position 0 gives [A]
    // [B, C]. The reference must not be used after the insert, which can move the groups in
    // memory.
    KvaDraftGroup &first = m_groups[group];
    const KvaDraftGroup rest = first.mid(position + 1);
    first.resize(position + 1);
    m_groups.insert(group + 1, rest);
}

void KvaGroupModel::move(int from, int to)
{
    if (!m_editable || !valid(from, 0) || to < 0 || to > m_groups.size())
        return;
    // Taking the group out shifts those behind it up by one. With A, B, C, dropping A at 3 becomes
    // index 2 and gives B, C, A; without this step 3 would be past the end.
    if (from < to)
        --to;
    m_groups.move(from, to);
}

void KvaGroupModel::setPosition(int group, int position, KvaPositionDraft draft)
{
    if (m_editable && valid(group, position))
        m_groups[group][position] = std::move(draft);
}

QList<KvaGroup> KvaGroupModel::positions() const
{
    QList<KvaGroup> stored;
    for (const KvaDraftGroup &group : m_groups) {
        KvaGroup positions;
        for (const KvaPositionDraft &draft : group)
            positions.append(draft.toPosition());
        stored.append(positions);
    }
    return stored;
}

} // namespace corvalind
