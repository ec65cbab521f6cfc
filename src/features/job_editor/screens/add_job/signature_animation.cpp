/*
 * Draws a pen that writes a signature, lifts off and leaves the ink to fade, over and over. One
 * number, m_progress from 0 to 1, decides the whole picture: the loop animation or setProgress()
 * stores it and requests a repaint, and paintEvent() works out ink, pen and fade from it. Showing
 * the widget starts the loop and hiding it stops it, so a hidden picture costs no ticks.
 */
#include "features/job_editor/screens/add_job/signature_animation.h"

#include "components/theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace corvalind {
namespace {

// The share of the loop the pen writes; the finished signature rests for the remainder and fades out at its end.
constexpr qreal kWriting = 0.75;
// Has to stay above kWriting and below 1, because paintEvent() divides by the gap on either side
// of it.
constexpr qreal kFadeFrom = 0.9;

// A signature in a 150 x 100 box: a capital loop, a run of small arcs and a closing flourish, above the line.
QPainterPath signaturePath()
{
    QPainterPath path(QPointF(18, 64));
    path.cubicTo(QPointF(20, 30), QPointF(38, 22), QPointF(36, 44));
    path.cubicTo(QPointF(34, 62), QPointF(24, 66), QPointF(30, 54));
    path.cubicTo(QPointF(38, 42), QPointF(46, 46), QPointF(48, 58));
    // Each arc begins where the last curve ended, at (x, 58), and ends 14 further right: x runs
    // through 48, 62, 76 and 90, so the flourish takes over at (104, 58).
    for (int arc = 0; arc < 4; ++arc) {
        const qreal x = 48 + arc * 14;
        path.cubicTo(QPointF(x + 3, 42), QPointF(x + 10, 42), QPointF(x + 10, 56));
        path.cubicTo(QPointF(x + 10, 62), QPointF(x + 12, 62), QPointF(x + 14, 58));
    }
    path.cubicTo(QPointF(112, 40), QPointF(124, 34), QPointF(118, 60));
    path.cubicTo(QPointF(114, 78), QPointF(96, 74), QPointF(134, 62));
    return path;
}

} // namespace

SignatureAnimation::SignatureAnimation(QWidget *parent)
    : QWidget(parent)
    , m_loop(new QVariantAnimation(this))
    , m_signature(signaturePath())
{
    setObjectName(QStringLiteral("signatureAnimation"));
    setFixedSize(150, 100);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_loop->setStartValue(0.0);
    m_loop->setEndValue(1.0);
    m_loop->setDuration(kDurationMs);
    m_loop->setLoopCount(-1);
    connect(m_loop, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

bool SignatureAnimation::isRunning() const { return m_loop->state() == QAbstractAnimation::Running; }

int SignatureAnimation::duration() const { return m_loop->duration(); }

int SignatureAnimation::loopCount() const { return m_loop->loopCount(); }

void SignatureAnimation::setProgress(qreal progress)
{
    // A running loop overwrites this at its next tick, so the point stays fixed only while the
    // loop is stopped.
    m_progress = std::clamp<qreal>(progress, 0, 1);
    update();
}

void SignatureAnimation::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After a stop the loop begins at 0 again, not where it stood when the widget was hidden.
    m_loop->start();
}

void SignatureAnimation::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_loop->stop();
}

void SignatureAnimation::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = currentScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The finished signature fades out in the last tenth, so the loop starts on an empty line again.
    const qreal fade = m_progress <= kFadeFrom ? 1.0 : 1.0 - (m_progress - kFadeFrom) / (1.0 - kFadeFrom);

    painter.setPen(QPen(QColor(128, 128, 128, 160), 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(10, 80), QPointF(140, 80));
    painter.setPen(QPen(QColor(128, 128, 128, 160), 1.5));
    painter.drawLine(QPointF(12, 72), QPointF(18, 78));
    painter.drawLine(QPointF(18, 72), QPointF(12, 78));

    const qreal written = std::min<qreal>(1.0, m_progress / kWriting);
    QPainterPath ink;
    constexpr int kSamples = 160;
    // The ink is a polyline through sampled points of the signature: at progress 0.375, written is
    // 0.5 and 80 of the 160 steps are drawn.
    const int drawn = int(std::lround(written * kSamples));
    if (drawn > 0) {
        ink.moveTo(m_signature.pointAtPercent(0));
        for (int sample = 1; sample <= drawn; ++sample)
            ink.lineTo(m_signature.pointAtPercent(qreal(sample) / kSamples));
    }
    QColor inkColour = scheme.onSurface;
    // At progress 0.95 the fade is 1 - 0.05 / 0.1, which leaves the ink half transparent.
    inkColour.setAlphaF(fade);
    painter.setPen(QPen(inkColour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ink);

    // The pen follows the line while it writes and lifts off once the signature stands.
    if (m_progress >= kFadeFrom)
        return;
    const QPointF tip = m_signature.pointAtPercent(written);
    // Between 0.75 and 0.9 the pen moves off to the right and up by as much as 14 pixels; at 0.825
    // it is 7.
    const qreal lift = m_progress <= kWriting ? 0 : (m_progress - kWriting) / (kFadeFrom - kWriting) * 14;
    painter.save();
    // With the origin moved to the tip, the tilt turns about the nib's point, which therefore
    // stays on the line while lift is 0.
    painter.translate(tip + QPointF(lift, -lift));
    painter.rotate(35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.primary);
    painter.drawRoundedRect(QRectF(-4.5, -46, 9, 36), 2, 2);
    QPainterPath nib;
    nib.moveTo(0, 0);
    nib.lineTo(-4.5, -10);
    nib.lineTo(4.5, -10);
    nib.closeSubpath();
    painter.setBrush(scheme.onSurface);
    painter.drawPath(nib);
    painter.restore();
}

} // namespace corvalind
