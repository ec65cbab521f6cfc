/*
 * Shows a whole number and, after a change, rolls the digits that differ. setValue keeps the old
 * and new number and restarts one animation from 0 to 1, whose steps only trigger repaints.
 * paintEvent derives every digit's position from that progress, and once the animation stops it
 * draws the new number alone.
 */
#include "widgets/flip_counter.h"

#include <QPainter>

namespace corvalind {

FlipCounter::FlipCounter(QWidget *parent)
    : QWidget(parent)
{
    m_roll.setStartValue(0.0);
    m_roll.setEndValue(1.0);
    m_roll.setDuration(2000);
    m_roll.setEasingCurve(QEasingCurve::Linear);
    connect(&m_roll, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setPixelSize(64);
}

void FlipCounter::setValue(qint64 value)
{
    if (value == m_value)
        return;
    // A change during a roll keeps the number that roll began with: 5 to 12, then 30 midway, rolls
    // from 5 to 30.
    m_previous = isRolling() ? m_previous : m_value;
    m_value = value;
    setAccessibleName(QString::number(value));
    updateGeometry();
    // start() does nothing on a running animation, so it is stopped first to begin again at 0.
    m_roll.stop();
    m_roll.start();
}

void FlipCounter::setRollDuration(std::chrono::milliseconds duration) { m_roll.setDuration(int(duration.count())); }

void FlipCounter::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void FlipCounter::setPixelSize(int pixels)
{
    QFont bigger = font();
    bigger.setPixelSize(pixels);
    bigger.setBold(true);
    setFont(bigger);
    updateGeometry();
}

QSize FlipCounter::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int digits = int(QString::number(m_value).size());
    return {metrics.horizontalAdvance(QLatin1Char('0')) * digits + 8, metrics.height()};
}

void FlipCounter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_colour);
    painter.setClipRect(rect());
    const QString now = QString::number(m_value);
    // Aligned at the right so equal places meet: from 99 to 100, " 99" stands against "100" and
    // all three cells roll.
    const QString before = QString::number(m_previous).rightJustified(now.size(), QLatin1Char(' '));
    const double progress = isRolling() ? m_roll.currentValue().toDouble() : 1.0;
    const QFontMetrics metrics(font());
    const int advance = metrics.horizontalAdvance(QLatin1Char('0'));
    const int lineHeight = metrics.height();
    const int left = (width() - advance * int(now.size())) / 2;
    for (int i = 0; i < now.size(); ++i) {
        const QRect cell(left + i * advance, 0, advance, lineHeight);
        // A longer old number loses its leading digits: from 1000 to 999 the offset is 1, so "000"
        // is compared with "999".
        const QChar old = i < before.size() ? before[before.size() - now.size() + i] : QLatin1Char(' ');
        if (old == now[i] || progress >= 1.0) {
            painter.drawText(cell, Qt::AlignCenter, QString(now[i]));
            continue;
        }
        // The old digit leaves upwards while the new one comes in from below.
        const int shift = int(progress * lineHeight);
        painter.drawText(cell.translated(0, -shift), Qt::AlignCenter, QString(old));
        painter.drawText(cell.translated(0, lineHeight - shift), Qt::AlignCenter, QString(now[i]));
    }
}

} // namespace corvalind
