#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QTimer;

namespace corvalind {

// A floating bar at the bottom of a window with a bold title over a message and a coloured edge on the left,
// optionally with one button. It slides in, stays for its duration and slides out by itself; a vertical swipe
// dismisses it earlier, and so does a click on the bar or the user's next click or key press in the window once
// the bar has been seen for a moment. It belongs to the widget that raised it: when that widget is hidden or destroyed
// (its page was left), the bar goes at once. A new bar in the same window replaces the one shown there. It never blocks
// the window behind it. It deletes itself once gone.
class NotificationBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMargin = 12;
    static constexpr int kPadding = 16;
    static constexpr int kRadius = 8;
    static constexpr int kSlideMs = 500;
    // Input earlier than this after the bar appeared does not count as the user's next action: it was meant
    // for the window before the bar could be read.
    static constexpr std::chrono::milliseconds kGrace{1000};
    static constexpr QRgb kBackground = 0xFF212121;

    // `host` is the widget that raises the notice, usually its page; the bar floats over the host's window.
    NotificationBar(QWidget *host, const QString &title, const QString &message, const QColor &indicator,
                    std::chrono::milliseconds duration);

    QString title() const;
    QString message() const;
    QColor indicatorColor() const { return m_indicator; }
    std::chrono::milliseconds duration() const;
    QWidget *host() const { return m_host; }
    // True from display() until the bar starts to leave.
    bool isShowing() const { return m_showing; }

    // A button at the end of the bar (one per bar); pressing it runs `pressed` and dismisses the bar.
    QPushButton *setAction(const QString &text, std::function<void()> pressed);
    QPushButton *actionButton() const { return m_action; }

    // Slides the bar in and starts its timer; a bar whose host is not shown leaves at once.
    void display();
    // Slides the bar out (no effect when it is already leaving).
    void dismiss();

Q_SIGNALS:
    // Emitted once, when the bar has left the window.
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPoint restingPosition() const;
    QPoint hiddenPosition() const;
    void layoutInWindow();
    void slideTo(const QPoint &target, bool leaving);
    // Gone without sliding: the page it belonged to is no longer shown.
    void leaveNow();
    void finishLeaving();
    bool isNextAction(QObject *watched, QEvent *event) const;
    void replaceOthers();

    QPointer<QWidget> m_host;
    QLabel *m_title;
    QLabel *m_message;
    QPushButton *m_action = nullptr;
    QColor m_indicator;
    QTimer *m_timer;
    QElapsedTimer m_shownFor;
    QPointer<QPropertyAnimation> m_animation;
    bool m_showing = false;
    bool m_leaving = false;
    bool m_gone = false;
    std::optional<int> m_pressY;
};

} // namespace corvalind
