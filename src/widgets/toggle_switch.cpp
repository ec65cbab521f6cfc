/*
 * Paints an on/off switch and slides its knob after a click. The checked state lives in the base
 * button, while m_knob holds only where the knob is drawn, from 0 to 1. A click flips the state
 * and starts an animation that writes m_knob through the knobPosition property; each write asks
 * for a repaint.
 */
#include "widgets/toggle_switch.h"

#include <QPainter>
#include <QPropertyAnimation>

namespace corvalind {
namespace {
constexpr int kTrackWidth = 52;
constexpr int kTrackHeight = 32;
constexpr int kAnimationMs = 150;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return {kTrackWidth, kTrackHeight}; }

void ToggleSwitch::setKnobPosition(qreal position)
{
    m_knob = position;
    update();
}

void ToggleSwitch::checkStateSet()
{
    // Programmatic changes jump; only the user's clicks animate.
    m_knob = isChecked() ? 1 : 0;
    update();
}

void ToggleSwitch::nextCheckState()
{
    // The base class flips the state first, because animateKnob() reads isChecked() to find where
    // the knob has to go.
    QAbstractButton::nextCheckState();
    animateKnob();
}

void ToggleSwitch::animateKnob()
{
    auto *animation = new QPropertyAnimation(this, "knobPosition", this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(m_knob);
    animation->setEndValue(isChecked() ? 1.0 : 0.0);
    // The animation frees itself at its end, so each click makes a new one.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track keeps its size and sits in the middle of a larger widget: at a width of 60 it
    // starts at x = 4.
    const QRectF track = QRectF(0, 0, kTrackWidth, kTrackHeight)
                             .translated((width() - kTrackWidth) / 2.0, (height() - kTrackHeight) / 2.0);
    const QPalette &pal = palette();
    const bool on = isChecked();
    QColor trackColor = on ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    QColor knobColor = on ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Dark);
    if (!isEnabled()) {
        trackColor.setAlphaF(0.38f);
        knobColor.setAlphaF(0.6f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    // The knob grows as it slides: radius 8 when off, 10 halfway, 12 when on. Its centre runs from
    // 16 to 36 within the track.
    const qreal radius = 8 + 4 * m_knob;
    const qreal left = track.left() + kTrackHeight / 2.0;
    const qreal right = track.right() - kTrackHeight / 2.0;
    painter.setBrush(knobColor);
    painter.drawEllipse(QPointF(left + (right - left) * m_knob, track.center().y()), radius, radius);
}

} // namespace corvalind
