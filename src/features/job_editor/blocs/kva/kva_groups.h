#pragma once

#include "repositories/kva_repository/models/kva_position.h"

#include <QList>
#include <QString>

namespace corvalind {

// One position of an estimate while it is edited: its three fields as typed. The texts are read only when the
// estimate is built, so a half-typed price never loses what the user wrote.
struct KvaPositionDraft
{
    QString description{};
    QString price{}; // "," or "." as decimal mark; no number reads as 0
    QString secondPrice{}; // empty or no number: no second price
    bool selected = false; // the customer's choice, shown while the estimate is decided

    static KvaPositionDraft fromPosition(const KvaPosition &position);
    // A position the user adds: empty, with the price field showing "0,00".
    static KvaPositionDraft added();
    // The stored form; the customer's choice starts anew with every saved version.
    KvaPosition toPosition() const;

    bool operator==(const KvaPositionDraft &) const = default;
};

using KvaDraftGroup = QList<KvaPositionDraft>;

// The required or the optional groups of an estimate being edited. A group is a non-empty list of alternative
// positions. While the model is not editable (a decided estimate), every change is refused and the groups stay.
// Indexes outside the groups change nothing.
class KvaGroupModel
{
public:
    explicit KvaGroupModel(QList<KvaDraftGroup> groups = {}, bool editable = true);

    const QList<KvaDraftGroup> &groups() const { return m_groups; }
    bool editable() const { return m_editable; }
    int groupCount() const { return int(m_groups.size()); }

    // Appends a group of one position.
    void addGroup(KvaPositionDraft position = KvaPositionDraft::added());
    // Removes the position; a group left without positions goes with it.
    void removePosition(int group, int position);
    // Puts the positions of the group below at the end of this one.
    void link(int group);
    // Splits the group after `position`: the positions behind it become the next group.
    void unlink(int group, int position);
    // A drop of group `from` at `to`, counted in the list as it stood before the drag (so `to` may be the
    // group count: below the last group).
    void move(int from, int to);
    // Keeps what the user typed into a position's fields; allowed only while editable.
    void setPosition(int group, int position, KvaPositionDraft draft);

    // The stored form, group by group in their order.
    QList<KvaGroup> positions() const;

private:
    bool valid(int group, int position) const;

    QList<KvaDraftGroup> m_groups;
    bool m_editable;
};

} // namespace corvalind
