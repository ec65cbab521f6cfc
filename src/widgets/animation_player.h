#pragma once

#include "widgets/widget_clock.h"

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace rlottie {
class Animation;
}

namespace corvalind {

// A vector animation that plays once over a set time when started, and from the start again when restarted
// while it runs.
class AnimationPlayer : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    virtual void restart() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    // A run reached its end.
    void finished();
};

// Plays a Lottie animation (JSON) with rlottie, scaled to fit the widget.
class LottiePlayer : public AnimationPlayer
{
    Q_OBJECT
public:
    // `json`: the animation's file content; `key` names it in rlottie's cache.
    LottiePlayer(const QByteArray &json, const QString &key, std::chrono::milliseconds duration,
                 QWidget *parent = nullptr);
    ~LottiePlayer() override;

    // Whether the JSON could be read as an animation.
    bool isValid() const { return m_animation != nullptr; }
    void restart() override;
    void stop() override;
    bool isRunning() const override { return m_clock.state() == QAbstractAnimation::Running; }
    // One picture of the animation, at a position from 0 (start) to 1 (end).
    QImage frameAt(double position, const QSize &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<rlottie::Animation> m_animation;
    QVariantAnimation m_clock;
};

// Makes the player of an animation file (a resource path) that runs for the given time; tests give a player that
// only counts its runs.
using AnimationFactory =
    std::function<AnimationPlayer *(const QString &path, std::chrono::milliseconds duration, QWidget *parent)>;
// Players over rlottie; a file that cannot be read gives a player that shows nothing.
AnimationFactory lottieAnimations();

// What a screen with animations and timed changes runs on: its players and its time. Tests give players that
// count their runs and a clock they move by hand.
struct ScreenMotion
{
    AnimationFactory animations{}; // rlottie when not given
    std::shared_ptr<WidgetClock> clock{}; // the event loop's time when not given

    // The same with what was not given filled in.
    ScreenMotion orDefaults() const;
};

} // namespace corvalind
