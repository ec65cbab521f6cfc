/*
 * Builds a rail that switches between two fixed widths and keeps its entries in an exclusive
 * button group. An entry's index serves as its group id, so lookups, selection and the activation
 * signal all speak of the same number. setExtended records the new state first and then moves the
 * width, either through the animation or at once. applyExtended brings arrow, labels and header in
 * line with that state, and runs again whenever the header, palette or style changes.
 */
#include "widgets/collapsible_sidebar.h"

#include "widgets/accessible_name.h"
#include "widgets/icons.h"
#include "widgets/nav_button.h"

#include <QButtonGroup>
#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace corvalind {

CollapsibleSidebar::CollapsibleSidebar(QWidget *parent)
    : QWidget(parent)
    , m_toggle(new QToolButton(this))
    , m_entries(new QVBoxLayout)
    , m_group(new QButtonGroup(this))
    , m_animation(new QVariantAnimation(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 8);
    outer->setSpacing(4);
    m_toggle->setAutoRaise(true);
    m_toggle->setIconSize(QSize(22, 22));
    m_toggle->setCursor(Qt::PointingHandCursor);
    outer->addWidget(m_toggle, 0, Qt::AlignHCenter);
    m_entries->setSpacing(2);
    outer->addLayout(m_entries);
    // The stretch takes up the spare height, so toggle and entries stay at the top.
    outer->addStretch(1);
    m_group->setExclusive(true);
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExtended(!m_extended); });
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFixedWidth(value.toInt()); });
    setFixedWidth(kCollapsedWidth);
    applyExtended();
}

int CollapsibleSidebar::addEntry(const QIcon &icon, const QString &label)
{
    // Taken before the button joins the group: the first entry gets 0, the next 1. This numbering
    // holds as long as entries are only appended.
    const int index = count();
    auto *button = new NavButton(icon, label, NavButton::Layout::Beside, this);
    button->setShowLabel(m_extended);
    m_group->addButton(button, index);
    m_entries->addWidget(button);
    connect(button, &NavButton::chosen, this, [this, index] { Q_EMIT entryActivated(index); });
    if (index == 0)
        button->setCurrent(true);
    return index;
}

int CollapsibleSidebar::count() const { return int(m_group->buttons().size()); }

// Null for an index without a button; the callers rely on that to ignore unknown indices.
NavButton *CollapsibleSidebar::entry(int index) const { return qobject_cast<NavButton *>(m_group->button(index)); }

QString CollapsibleSidebar::entryLabel(int index) const
{
    const NavButton *button = entry(index);
    return button ? button->text() : QString();
}

void CollapsibleSidebar::setBadge(int index, int count)
{
    if (NavButton *button = entry(index))
        button->setBadge(count);
}

void CollapsibleSidebar::setHeader(QWidget *header)
{
    // The previous header is deleted, and null just removes it.
    delete m_header;
    m_header = header;
    if (m_header) {
        m_header->setParent(this);
        // Position 0 is the toggle, so 1 puts the header between it and the entries.
        static_cast<QVBoxLayout *>(layout())->insertWidget(1, m_header, 0, Qt::AlignHCenter);
    }
    applyExtended();
}

int CollapsibleSidebar::selectedIndex() const { return m_group->checkedId(); }

void CollapsibleSidebar::setSelectedIndex(int index)
{
    if (NavButton *button = entry(index))
        button->setCurrent(true);
}

void CollapsibleSidebar::setExtended(bool extended, bool animated)
{
    if (extended == m_extended)
        return;
    // The state names the target, not the current width: labels, header and signal switch at the
    // start of the animation.
    m_extended = extended;
    const int target = extended ? kExtendedWidth : kCollapsedWidth;
    m_animation->stop();
    if (animated) {
        // Starting from the current width lets a reversal continue smoothly: turned back at 150
        // while opening, the rail runs from 150 to 70.
        m_animation->setStartValue(width());
        m_animation->setEndValue(target);
        m_animation->start();
    } else {
        setFixedWidth(target);
    }
    applyExtended();
    Q_EMIT extendedChanged(extended);
}

void CollapsibleSidebar::applyExtended()
{
    m_toggle->ensurePolished();
    m_toggle->setIcon(
        makeIcon(m_extended ? IconKind::ChevronLeft : IconKind::ChevronRight, palette().color(foregroundRole())));
    m_toggle->setToolTip(m_extended ? QStringLiteral("Einklappen") : QStringLiteral("Ausklappen"));
    nameAfterTooltip(m_toggle);
    // The cast holds because addEntry is the only place that fills the group.
    for (QAbstractButton *button : m_group->buttons())
        static_cast<NavButton *>(button)->setShowLabel(m_extended);
    if (m_header)
        m_header->setVisible(m_extended);
}

void CollapsibleSidebar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A style sheet or a theme sets the rail's text colour after the arrow was drawn.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyExtended();
}

} // namespace corvalind
