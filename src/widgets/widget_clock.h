#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>

namespace corvalind {

// The time a widget's own timing runs on (a carousel's turns, a transition's frames). The widgets take it from
// outside so a test can move time on by hand instead of waiting for it.
class WidgetClock
{
public:
    virtual ~WidgetClock() = default;
    virtual qint64 nowMs() const = 0;
    // Runs `callback` once after `delay`; gives an id for cancel().
    virtual int schedule(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
    virtual void cancel(int id) = 0;
};

// The event loop's time.
class TimerClock
    : public QObject
    , public WidgetClock
{
    Q_OBJECT
public:
    explicit TimerClock(QObject *parent = nullptr);
    qint64 nowMs() const override;
    int schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;
    void cancel(int id) override;

private:
    std::map<int, QPointer<QTimer>> m_timers;
    int m_nextId = 1;
};

} // namespace corvalind
