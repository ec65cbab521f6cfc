/*
 * Lays out NavButtons in a row and lets an exclusive button group hold which one is current. A
 * tab's index is also its id in the group, so lookups and the current index need no list of their
 * own. A button's chosen signal is passed on as tabActivated with that index.
 */
#include "widgets/bottom_navigation_bar.h"

#include "widgets/nav_button.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace corvalind {

BottomNavigationBar::BottomNavigationBar(QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
    , m_group(new QButtonGroup(this))
{
    m_row->setContentsMargins(4, 2, 4, 2);
    m_row->setSpacing(0);
    m_group->setExclusive(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int BottomNavigationBar::addTab(const QIcon &icon, const QString &label)
{
    // Taken before the button joins the group, so ids run from 0 without gaps.
    const int index = count();
    auto *button = new NavButton(icon, label, NavButton::Layout::Stacked, this);
    m_group->addButton(button, index);
    m_row->addWidget(button);
    connect(button, &NavButton::chosen, this, [this, index] { Q_EMIT tabActivated(index); });
    if (index == 0)
        button->setCurrent(true);
    return index;
}

int BottomNavigationBar::count() const { return int(m_group->buttons().size()); }
NavButton *BottomNavigationBar::tab(int index) const { return qobject_cast<NavButton *>(m_group->button(index)); }
// Gives -1 when no tab is checked, as in an empty bar.
int BottomNavigationBar::currentIndex() const { return m_group->checkedId(); }

void BottomNavigationBar::setCurrentIndex(int index)
{
    // An index without a tab gives null and changes nothing.
    if (NavButton *button = tab(index))
        button->setCurrent(true);
}

void BottomNavigationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    painter.fillRect(QRect(0, 0, width(), 1), line);
}

} // namespace corvalind
