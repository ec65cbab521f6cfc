/*
 * Declares the screen as a view on a shared bloc: states come in through build() and celebrate(),
 * and the accessors expose the child widgets and the current counter look. The child widgets are
 * held as plain pointers because Qt's parent-child tree owns them.
 */
#pragma once

#include "features/tv_mode/blocs/television_bloc.h"
#include "widgets/animation_player.h"
#include "widgets/widget_clock.h"

#include <QColor>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QLabel;
class QGraphicsOpacityEffect;

namespace corvalind {

class Carousel;
class FlipCounter;
class WaitingSign;

// The shop-window screen: the offers full-screen, turning every 10 seconds, and at the bottom the number of jobs,
// which rises with a celebration each time a job is created.
class TelevisionScreen : public QWidget
{
    Q_OBJECT
public:
    // Serves both as the length given to the two animations and as the delay before AnimationEnd,
    // so picture and state end together.
    static constexpr std::chrono::milliseconds kCelebration{6000};

    TelevisionScreen(std::shared_ptr<TelevisionBloc> bloc, std::function<void()> leave, ScreenMotion motion = {},
                     QWidget *parent = nullptr);

    // May be called after construction, because the back button reads m_leave at each click; an
    // empty function makes the click do nothing.
    void setLeave(std::function<void()> leave) { m_leave = std::move(leave); }
    Carousel *carousel() const { return m_carousel; }
    WaitingSign *waitingSign() const { return m_waiting; }
    FlipCounter *counter() const { return m_counter; }
    QColor counterColour() const { return m_counterColour; }
    double counterOpacity() const;
    AnimationPlayer *confetti() const { return m_confetti; }
    AnimationPlayer *document() const { return m_document; }
    QWidget *celebration() const { return m_celebration; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(const TelevisionState &state);
    void celebrate();
    void setCounterColour(const QColor &colour);
    void placeOverlays();

    std::shared_ptr<TelevisionBloc> m_bloc;
    std::function<void()> m_leave;
    ScreenMotion m_motion;
    Carousel *m_carousel;
    WaitingSign *m_waiting;
    QList<Offer> m_offersShown;
    OfferImages m_imagesShown;
    QWidget *m_celebration;
    AnimationPlayer *m_confetti;
    AnimationPlayer *m_document;
    QWidget *m_counterBox;
    QLabel *m_counterTitle;
    FlipCounter *m_counter;
    QGraphicsOpacityEffect *m_counterOpacity;
    QColor m_counterColour = Qt::white;
    // Id of the scheduled end of the running celebration, or 0 when none is pending.
    int m_celebrationEnd = 0;
};

} // namespace corvalind
