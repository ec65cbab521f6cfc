/*
 * Shows waiting by an endless animation whose value, the phase from 0 to 1, is stored and painted
 * at each step. Showing the widget starts the animation and hiding it stops it, so a hidden
 * indicator causes no repaints. The phase sets either the arc's starting angle or the place of the
 * bar's segment.
 */
#include "widgets/busy_indicator.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace corvalind {

namespace {
constexpr int kCircleSize = 40;
constexpr int kCirclePen = 4;
constexpr int kCycleMs = 1200;
constexpr QSize kLinearSize(160, 6);
} // namespace

BusyIndicator::BusyIndicator(Shape shape, QWidget *parent)
    : QWidget(parent)
    , m_shape(shape)
    , m_progress(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_progress->setStartValue(0.0);
    m_progress->setEndValue(1.0);
    m_progress->setDuration(kCycleMs);
    // A loop count of -1 repeats until stop is called.
    m_progress->setLoopCount(-1);
    connect(m_progress, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_phase = value.toReal();
        update();
    });
    if (shape == Shape::Linear)
        setFixedSize(kLinearSize);
}

bool BusyIndicator::isRunning() const { return m_progress->state() == QAbstractAnimation::Running; }

QSize BusyIndicator::sizeHint() const
{
    return m_shape == Shape::Circular ? QSize(kCircleSize, kCircleSize) : kLinearSize;
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_progress->start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_progress->stop();
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = palette().color(QPalette::Highlight);
    if (m_shape == Shape::Circular) {
        // The pen straddles the arc, half inside and half outside. At 40 pixels with a pen of 4,
        // the arc is 36 wide and starts at 2, so its stroke just reaches the edge.
        const int side = std::min(width(), height()) - kCirclePen;
        const QRectF arc(QPointF((width() - side) / 2.0, (height() - side) / 2.0), QSizeF(side, side));
        painter.setPen(QPen(color, kCirclePen, Qt::SolidLine, Qt::RoundCap));
        // Negative angles turn clockwise: phase 0.25 starts the arc at -90 degrees.
        painter.drawArc(arc, int(-m_phase * 360 * 16), 270 * 16);
        return;
    }
    const QRectF track = rect();
    const qreal radius = track.height() / 2;
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    // Rounds the ends of both the track and the segment passing over it.
    painter.setClipPath(clip);
    QColor faint = color;
    faint.setAlphaF(0.25);
    painter.fillRect(track, faint);
    // A segment a third of the track long runs from beyond the left edge to beyond the right one.
    const qreal segment = track.width() / 3;
    // On a 160 pixel track the segment is about 53 long: its left edge goes from -53 at phase 0 to
    // 160 at phase 1. It is out of sight at both ends, so the jump back is not seen.
    const qreal left = -segment + m_phase * (track.width() + segment);
    painter.fillRect(QRectF(left, 0, segment, track.height()), color);
}

} // namespace corvalind
