/*
 * A checkable, self-painted navigation entry that merges two ways of activation into the signal
 * `chosen`. A click reports through clicked, a check made without a click through toggled.
 * m_quietCheck silences the toggled route while a click or setCurrent() changes the state, so a
 * click is reported once and a change from code not at all. Size and painting follow the layout
 * and whether the label is shown.
 */
#include "widgets/nav_button.h"

#include <QPainter>
#include <QScopedValueRollback>

namespace corvalind {
namespace {
constexpr int kIconSize = 24;
constexpr int kBesideHeight = 48;
constexpr int kStackedHeight = 60;
constexpr QRgb kBadgeColor = 0xFFF44336;
} // namespace

NavButton::NavButton(const QIcon &icon, const QString &label, Layout layout, QWidget *parent)
    : QAbstractButton(parent)
    , m_layout(layout)
{
    setIcon(icon);
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &NavButton::chosen);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked && !m_quietCheck)
            Q_EMIT chosen();
    });
}

void NavButton::setCurrent(bool current)
{
    // The guard restores the earlier value when the scope ends, after setChecked() has emitted
    // toggled synchronously.
    const QScopedValueRollback quiet(m_quietCheck, true);
    setChecked(current);
}

// Qt calls this during a click, before it emits clicked. Without the guard, a click that checks
// the entry would emit chosen twice, once from toggled and once from clicked.
void NavButton::nextCheckState()
{
    const QScopedValueRollback quiet(m_quietCheck, true);
    QAbstractButton::nextCheckState();
}

void NavButton::setShowLabel(bool show)
{
    m_showLabel = show;
    // The label's width is part of sizeHint() in the Beside layout, so the surrounding layout has
    // to ask again. A badge is painted over the icon and needs no more than a repaint.
    updateGeometry();
    update();
}

void NavButton::setBadge(int count)
{
    m_badge = count;
    update();
}

QSize NavButton::sizeHint() const
{
    if (m_layout == Layout::Stacked)
        return {72, kStackedHeight};
    // A label 80 wide gives 24 + 32 + 80 + 16 = 152; without it the entry is 56 wide.
    const int labelWidth = m_showLabel ? fontMetrics().horizontalAdvance(text()) + 16 : 0;
    return {kIconSize + 32 + labelWidth, kBesideHeight};
}

void NavButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    const QColor accent = pal.color(QPalette::Highlight);
    const QColor ink = isChecked() ? accent : pal.color(QPalette::WindowText);
    if (isChecked() || underMouse()) {
        QColor fill = accent;
        fill.setAlphaF(isChecked() ? 0.16f : 0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(6, 3, -6, -3), 12, 12);
    }
    QRectF iconRect;
    QRectF labelRect;
    if (m_layout == Layout::Stacked) {
        // At a height of 60 the icon takes y 8 to 32, and the label starts at 34 with 24 left for
        // it.
        iconRect = QRectF((width() - kIconSize) / 2.0, 8, kIconSize, kIconSize);
        labelRect = QRectF(0, iconRect.bottom() + 2, width(), height() - iconRect.bottom() - 4);
    } else {
        // With a label the icon starts at x 20 and ends at 44, and the text begins at 60; without
        // one the icon is centred.
        const qreal left = m_showLabel ? 20 : (width() - kIconSize) / 2.0;
        iconRect = QRectF(left, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        labelRect = QRectF(iconRect.right() + 16, 0, width() - iconRect.right() - 20, height());
    }
    icon().paint(&painter, iconRect.toRect());
    if (m_showLabel) {
        painter.setPen(ink);
        QFont font = painter.font();
        font.setBold(isChecked());
        // Set before the text is shortened, so that the elision below measures the bold face when
        // the entry is checked.
        painter.setFont(font);
        const Qt::Alignment align = m_layout == Layout::Stacked ? Qt::AlignHCenter | Qt::AlignTop
                                                                : Qt::AlignLeft | Qt::AlignVCenter;
        painter.drawText(labelRect, align,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(labelRect.width())));
    }
    if (m_badge > 0)
        paintBadge(painter, iconRect);
}

// Runs last in paintEvent, so the badge lies over icon and label, and changes the painter's font
// without restoring it.
void NavButton::paintBadge(QPainter &painter, const QRectF &iconRect) const
{
    const QString count = QString::number(m_badge);
    QFont font = painter.font();
    font.setPointSizeF(font.pointSizeF() * 0.75);
    font.setBold(true);
    painter.setFont(font);
    // At least as wide as it is high, so a short number sits in a circle and a longer one in a
    // pill: a text 24 wide gives 32. The badge is centred on the icon's right edge and starts 6
    // above its top.
    const qreal w = std::max<qreal>(16, painter.fontMetrics().horizontalAdvance(count) + 8);
    const QRectF badge(iconRect.right() - w / 2, iconRect.top() - 6, w, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kBadgeColor));
    painter.drawRoundedRect(badge, 8, 8);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, count);
}

} // namespace corvalind
