#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QScrollArea;
class QWidget;

namespace corvalind {

// While the pointer rests on a field's suggestion list, the wheel scrolls that list and not the page or dialog
// around it: the field reports the pointer entering and leaving its list, and the lock swallows wheel events on
// the nearest scroll area above the field for as long as the pointer is over the list.
class ScrollLock : public QObject
{
public:
    // Locks `area`, or, without one, the nearest scroll area above `owner` (a dialog inside a scrolling frame).
    explicit ScrollLock(QWidget *owner, QScrollArea *area = nullptr);

    void setBlocked(bool blocked);
    bool blocked() const { return m_blocked; }
    // For the field's hover report.
    std::function<void(bool)> follower();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchViewport();

    QPointer<QWidget> m_owner;
    QPointer<QScrollArea> m_area;
    QPointer<QWidget> m_viewport;
    bool m_blocked = false;
};

} // namespace corvalind
