/*
 * Builds a row of checkable push buttons, one per option, and keeps them in a QButtonGroup under
 * their position in the list. The buttons hold the state: the queries look one up by that id and
 * read its checked flag. Clicks come back through the group's idClicked signal and leave as
 * optionToggled, while setSelected() changes a button without that signal.
 */
#include "widgets/toggle_button_group.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace corvalind {

ToggleButtonGroup::ToggleButtonGroup(const QStringList &options, bool exclusive, QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(exclusive);
    for (int i = 0; i < options.size(); ++i) {
        auto *button = new QPushButton(options.at(i), this);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        const bool first = i == 0;
        const bool last = i == options.size() - 1;
        // A single option passes both tests and becomes "only"; three options become "first",
        // "middle" and "last".
        button->setProperty("segment",
                            first && last ? QStringLiteral("only")
                                : first   ? QStringLiteral("first")
                                : last    ? QStringLiteral("last")
                                          : QStringLiteral("middle"));
        m_group->addButton(button, i);
        row->addWidget(button);
    }
    // Clicks only: programmatic changes and the exclusive partner turning off are not the user's choice.
    connect(m_group, &QButtonGroup::idClicked, this,
            [this](int id) { Q_EMIT optionToggled(id, m_group->button(id)->isChecked()); });
}

int ToggleButtonGroup::count() const { return int(m_group->buttons().size()); }
QPushButton *ToggleButtonGroup::button(int index) const { return qobject_cast<QPushButton *>(m_group->button(index)); }

bool ToggleButtonGroup::isSelected(int index) const
{
    // An index without a button counts as not selected.
    const QPushButton *b = button(index);
    return b && b->isChecked();
}

void ToggleButtonGroup::setSelected(int index, bool selected)
{
    QPushButton *b = button(index);
    if (!b)
        return;
    // This silences the group only; the button itself still emits toggled().
    const QSignalBlocker blocker(m_group);
    // An exclusive group refuses to uncheck its checked button, so the rule is lifted for this one
    // call. Afterwards the group may have no option on.
    if (!selected && m_group->exclusive()) {
        m_group->setExclusive(false);
        b->setChecked(false);
        m_group->setExclusive(true);
    } else {
        b->setChecked(selected);
    }
}

QList<int> ToggleButtonGroup::selectedIndexes() const
{
    QList<int> result;
    for (int i = 0; i < count(); ++i)
        if (isSelected(i))
            result.append(i);
    return result;
}

} // namespace corvalind
