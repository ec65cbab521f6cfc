#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QPropertyAnimation;
class QTimer;

namespace corvalind {

// A floating bar at the bottom of a window with a bold title over a message and a coloured edge on the left.
// It slides in, stays for its duration and slides out by itself; a vertical swipe dismisses it earlier.
// It never blocks the window behind it. It deletes itself once gone.
class NotificationBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMargin = 12;
    static constexpr int kPadding = 16;
    static constexpr int kRadius = 8;
    static constexpr int kSlideMs = 500;
    static constexpr QRgb kBackground = 0xFF212121;

    // `host` is any widget of the window the bar floats over.
    NotificationBar(QWidget *host, const QString &title, const QString &message, const QColor &indicator,
                    std::chrono::milliseconds duration);

    QString title() const;
    QString message() const;
    QColor indicatorColor() const { return m_indicator; }
    std::chrono::milliseconds duration() const;
    // True from display() until the bar starts to leave.
    bool isShowing() const { return m_showing; }

    // Slides the bar in and starts its timer.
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

    QLabel *m_title;
    QLabel *m_message;
    QColor m_indicator;
    QTimer *m_timer;
    QPointer<QPropertyAnimation> m_animation;
    bool m_showing = false;
    bool m_leaving = false;
    std::optional<int> m_pressY;
};

} // namespace corvalind
