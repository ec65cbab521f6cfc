/*
 * Draws a Lottie file frame by frame, driven by a clock that runs from 0 to 1 over the chosen
 * duration. Each clock step asks for a repaint, and paintEvent turns the clock's current value
 * into a picture through frameAt. While the clock stands still nothing is painted, so the widget
 * is blank before and after a run.
 */
#include "widgets/animation_player.h"

#include <QFile>
#include <QPainter>

#include <rlottie.h>

#include <algorithm>
#include <cmath>

namespace corvalind {

LottiePlayer::LottiePlayer(const QByteArray &json, const QString &key, std::chrono::milliseconds duration,
                           QWidget *parent)
    : AnimationPlayer(parent)
    , m_animation(rlottie::Animation::loadFromData(json.toStdString(), key.toStdString()))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_clock.setStartValue(0.0);
    m_clock.setEndValue(1.0);
    m_clock.setDuration(int(duration.count()));
    connect(&m_clock, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_clock, &QVariantAnimation::finished, this, &AnimationPlayer::finished);
}

// Defined here because the unique_ptr needs the complete rlottie::Animation to delete it.
LottiePlayer::~LottiePlayer() = default;

void LottiePlayer::restart()
{
    // Starting a clock that already runs does nothing, so it is stopped first.
    m_clock.stop();
    m_clock.start();
}

void LottiePlayer::stop()
{
    m_clock.stop();
    // Repaints once more to clear the last frame.
    update();
}

QImage LottiePlayer::frameAt(double position, const QSize &size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!m_animation || size.isEmpty())
        return image;
    size_t width = 0;
    size_t height = 0;
    m_animation->size(width, height);
    // The smaller ratio keeps the proportions: a 200x100 animation in a 100x100 widget is scaled
    // by 0.5 to 100x50 and drawn 25 pixels down.
    const double scale = std::min(size.width() / double(std::max<size_t>(width, 1)),
                                  size.height() / double(std::max<size_t>(height, 1)));
    const QSize fitted(std::max(1, int(width * scale)), std::max(1, int(height * scale)));
    QImage frame(fitted, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(frame.bits()), size_t(fitted.width()),
                             size_t(fitted.height()), size_t(frame.bytesPerLine()));
    // Frames count from 0: with 60 frames the last is 59, and position 0.5 rounds to frame 30.
    const size_t last = std::max<size_t>(m_animation->totalFrame(), 1) - 1;
    m_animation->renderSync(size_t(std::lround(std::clamp(position, 0.0, 1.0) * double(last))), surface);
    QPainter painter(&image);
    painter.drawImage((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2, frame);
    return image;
}

void LottiePlayer::paintEvent(QPaintEvent *)
{
    if (!isRunning())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, frameAt(m_clock.currentValue().toDouble(), size()));
}

AnimationFactory lottieAnimations()
{
    return [](const QString &path, std::chrono::milliseconds duration, QWidget *parent) -> AnimationPlayer * {
        QFile file(path);
        const QByteArray json = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return new LottiePlayer(json, path, duration, parent);
    };
}

ScreenMotion ScreenMotion::orDefaults() const
{
    // Without a clock each call makes a new one, so widgets that should share time must share one
    // result.
    return {.animations = animations ? animations : lottieAnimations(),
            .clock = clock ? clock : std::make_shared<TimerClock>()};
}

} // namespace corvalind
