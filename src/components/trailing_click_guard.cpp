#include "components/trailing_click_guard.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>

namespace corvalind {
namespace {

class TrailingClickFilter : public QObject
{
public:
    explicit TrailingClickFilter(QObject *parent)
        : QObject(parent)
    { }

    void arm(const QWidget *closing)
    {
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        if (!m_lastPress.isValid() || m_lastPress.hasExpired(interval) || m_pressedWindow != closing)
            return;
        m_armedAt = m_pressedAt;
        m_armed = QDeadlineTimer(interval);
    }

    void disarm() { m_armed = QDeadlineTimer(0); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's own copy of the event passes: Qt's note of the pressed widget stays as it is, and the
        // widgets' copies are what acts.
        if (!watched->isWidgetType() || !event->spontaneous())
            return false;
        switch (event->type()) {
        // Widgets get the second press of a double click as the double-click event alone.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return pressed(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event));
        case QEvent::MouseButtonRelease:
            return released(static_cast<QMouseEvent *>(event));
        default:
            return false;
        }
    }

private:
    bool pressed(QWidget *target, const QMouseEvent *event)
    {
        // The double-click event of a dropped press goes too; a new press ends the dropping even when the release
        // of the dropped one never came (its window was gone).
        if (m_swallowing && event->type() == QEvent::MouseButtonDblClick)
            return true;
        m_swallowing = false;
        const QPoint at = event->globalPosition().toPoint();
        // Only the press right after the close can finish its double click.
        const bool trailing = !m_armed.hasExpired() &&
            (at - m_armedAt).manhattanLength() <= QGuiApplication::styleHints()->mouseDoubleClickDistance();
        disarm();
        if (trailing) {
            m_swallowing = true;
            return true;
        }
        m_lastPress.start();
        m_pressedAt = at;
        m_pressedWindow = target->window();
        return false;
    }

    bool released(const QMouseEvent *event)
    {
        if (!m_swallowing)
            return false;
        m_swallowing = event->buttons() != Qt::NoButton;
        return true;
    }

    QElapsedTimer m_lastPress;
    QPoint m_pressedAt;
    QPointer<QWidget> m_pressedWindow;
    QDeadlineTimer m_armed{0};
    QPoint m_armedAt;
    bool m_swallowing = false;
};

TrailingClickFilter *trailingClickFilter()
{
    static QPointer<TrailingClickFilter> filter;
    if (!filter && qApp) {
        filter = new TrailingClickFilter(qApp);
        qApp->installEventFilter(filter);
    }
    return filter;
}

} // namespace

void watchDialogClicks() { trailingClickFilter(); }

void swallowTrailingClick(const QWidget *closing)
{
    if (TrailingClickFilter *filter = trailingClickFilter())
        filter->arm(closing);
}

void forgetTrailingClick()
{
    if (TrailingClickFilter *filter = trailingClickFilter())
        filter->disarm();
}

} // namespace corvalind
