/*
 * Slides a message up from the bottom of the host's window and takes it away after a timeout, a
 * swipe, a click, the user's next action elsewhere in the window, or when the host is hidden or
 * destroyed. A bar is used once: the constructor builds it hidden, display() brings it in,
 * dismiss() slides it out, and finishLeaving() emits dismissed and closes it, which deletes it.
 * leaveNow() reaches the same end without the animation. The flags m_showing, m_leaving and m_gone
 * keep these steps from running twice when several causes coincide.
 */
#include "widgets/notification_bar.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace corvalind {
namespace {
constexpr int kIndicatorWidth = 4;
constexpr int kSwipeThreshold = 20;

// Moving between controls or holding a modifier is no action of its own.
bool isNavigationKey(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return true;
    default:
        // Repeats come from a key that is already held down, so they do not count as a new action.
        return event.isAutoRepeat();
    }
}
} // namespace

NotificationBar::NotificationBar(QWidget *host, const QString &title, const QString &message, const QColor &indicator,
                                 std::chrono::milliseconds duration)
    : QWidget(host->window())
    , m_host(host)
    , m_title(new QLabel(title, this))
    , m_message(new QLabel(message, this))
    , m_indicator(indicator)
    , m_timer(new QTimer(this))
{
    // close() in finishLeaving() thereby deletes the bar; code that keeps a pointer to it has to
    // let go when dismissed is emitted.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *row = new QHBoxLayout(this);
    // The extra width on the left keeps the texts clear of the coloured stripe that paintEvent
    // draws there.
    row->setContentsMargins(kPadding + kIndicatorWidth, kPadding, kPadding, kPadding);
    row->setSpacing(kPadding);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    row->addLayout(texts, 1);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    for (QLabel *label : {m_title, m_message}) {
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        texts->addWidget(label);
    }
    m_title->setObjectName(QStringLiteral("notificationTitle"));
    m_message->setObjectName(QStringLiteral("notificationMessage"));
    m_title->setVisible(!title.isEmpty());
    m_timer->setSingleShot(true);
    m_timer->setInterval(duration);
    connect(m_timer, &QTimer::timeout, this, &NotificationBar::dismiss);
    // The window is watched for resizing, the host for being hidden. If the host is itself the
    // window, one filter covers both.
    parentWidget()->installEventFilter(this);
    if (host != parentWidget())
        host->installEventFilter(this);
    // The bar is a child of the window, not of the host, so it would otherwise outlive the page it
    // belongs to.
    connect(host, &QObject::destroyed, this, &NotificationBar::leaveNow);
    // An explicitly hidden child does not appear along with its parent, so the bar stays out of
    // sight until display().
    hide();
}

QString NotificationBar::title() const { return m_title->text(); }
QString NotificationBar::message() const { return m_message->text(); }
std::chrono::milliseconds NotificationBar::duration() const { return m_timer->intervalAsDuration(); }

QPushButton *NotificationBar::setAction(const QString &text, std::function<void()> pressed)
{
    // The button is created once; a further call changes its text and replaces its handler.
    if (!m_action) {
        m_action = new QPushButton(this);
        m_action->setObjectName(QStringLiteral("notificationAction"));
        m_action->setCursor(Qt::PointingHandCursor);
        m_action->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; background: transparent; border: 1px solid rgba(255, 255, 255, 160);"
            " border-radius: 4px; padding: 6px 14px; font-weight: bold; }"
            "QPushButton:hover { background: rgba(255, 255, 255, 30); }"
            "QPushButton:focus { border: 2px solid white; background: rgba(255, 255, 255, 45); }"));
        static_cast<QHBoxLayout *>(layout())->addWidget(m_action, 0, Qt::AlignVCenter);
    }
    m_action->setText(text);
    m_action->setAccessibleName(text);
    // Drops the connection from an earlier call, since otherwise one press would run the old
    // handler as well as the new one.
    m_action->disconnect(this);
    connect(m_action, &QPushButton::clicked, this, [this, pressed = std::move(pressed)] {
        if (pressed)
            pressed();
        // Comes after the handler, so the action has run before the bar starts to leave. An empty
        // handler gives a button that just dismisses.
        dismiss();
    });
    return m_action;
}

void NotificationBar::display()
{
    // A bar that is already up, or on its way out, is not started again.
    if (m_showing || m_leaving)
        return;
    m_showing = true;
    replaceOthers();
    // Fixes the height first, because restingPosition() is calculated from it.
    layoutInWindow();
    move(hiddenPosition());
    show();
    raise();
    slideTo(restingPosition(), false);
    m_timer->start();
    // Starts the grace period that isNextAction() checks, so the input that raised the notice does
    // not remove it at once.
    m_shownFor.start();
    // Watching the application shows this bar the input meant for other widgets. It stays
    // installed just while the bar is up; dismiss() and leaveNow() remove it.
    qApp->installEventFilter(this);
}

void NotificationBar::replaceOthers()
{
    const QList<NotificationBar *> bars = parentWidget()->findChildren<NotificationBar *>(Qt::FindDirectChildrenOnly);
    for (NotificationBar *other : bars) {
        if (other != this && other->isShowing())
            other->dismiss();
    }
}

void NotificationBar::dismiss()
{
    if (m_leaving)
        return;
    // Set before anything else so that a second cause, such as the release of the mouse after the
    // timeout, returns early above.
    m_leaving = true;
    m_showing = false;
    m_timer->stop();
    qApp->removeEventFilter(this);
    slideTo(hiddenPosition(), true);
}

// Also works in the middle of a slide-out. Stopping an animation early does not emit its finished
// signal, so finishLeaving() is called directly.
void NotificationBar::leaveNow()
{
    m_leaving = true;
    m_showing = false;
    m_timer->stop();
    qApp->removeEventFilter(this);
    if (m_animation)
        m_animation->stop();
    hide();
    finishLeaving();
}

void NotificationBar::finishLeaving()
{
    if (m_gone)
        return;
    // Set before the signal and close(), as both can lead back here, for instance through a slot
    // that hides the host.
    m_gone = true;
    Q_EMIT dismissed();
    close();
}

void NotificationBar::slideTo(const QPoint &target, bool leaving)
{
    // Two running animations would both write the position. No start value is set, so the new one
    // begins wherever the bar is now, and a bar dismissed halfway in turns back from there.
    if (m_animation)
        m_animation->stop();
    m_animation = new QPropertyAnimation(this, "pos", this);
    m_animation->setDuration(kSlideMs);
    m_animation->setEasingCurve(QEasingCurve::OutCirc);
    m_animation->setEndValue(target);
    if (leaving)
        connect(m_animation, &QPropertyAnimation::finished, this, &NotificationBar::finishLeaving);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NotificationBar::layoutInWindow()
{
    const int width = std::max(0, parentWidget()->width() - 2 * kMargin);
    // The width comes first, because the wrapped labels need it to determine how many lines, and
    // so how much height, they take.
    setFixedWidth(width);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    setFixedHeight(height);
}

QPoint NotificationBar::restingPosition() const { return {kMargin, parentWidget()->height() - height() - kMargin}; }

// The top edge sits on the window's bottom edge, where the parent clips the whole bar away.
QPoint NotificationBar::hiddenPosition() const { return {kMargin, parentWidget()->height()}; }

void NotificationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect(), kRadius, kRadius);
    painter.fillPath(shape, QColor::fromRgba(kBackground));
    // Clipping to the rounded shape makes the square-cornered stripe follow the bar's left
    // corners.
    painter.setClipPath(shape);
    painter.fillRect(QRect(0, 0, kIndicatorWidth, height()), m_indicator);
}

void NotificationBar::mousePressEvent(QMouseEvent *event) { m_pressY = event->position().toPoint().y(); }

void NotificationBar::mouseMoveEvent(QMouseEvent *event)
{
    // Counts vertical movement in either direction: after a press at y 30, reaching 50 or 10
    // dismisses the bar, 49 does not. The press is then forgotten, so the release that follows
    // does nothing.
    if (m_pressY && std::abs(event->position().toPoint().y() - *m_pressY) >= kSwipeThreshold) {
        m_pressY.reset();
        dismiss();
    }
}

// A click on the bar itself is the user's next action too: it takes the bar away and uncovers what lies under it,
// instead of vanishing into the bar.
void NotificationBar::mouseReleaseEvent(QMouseEvent *)
{
    if (m_pressY)
        dismiss();
    m_pressY.reset();
}

bool NotificationBar::isNextAction(QObject *watched, QEvent *event) const
{
    // Input during the grace period is ignored, even if it would count as an action later.
    if (!m_showing || m_shownFor.elapsed() < kGrace.count())
        return false;
    if (event->type() == QEvent::KeyPress) {
        if (isNavigationKey(*static_cast<QKeyEvent *>(event)))
            return false;
    } else if (event->type() != QEvent::MouseButtonPress) {
        return false;
    }
    // The application filter also sees events sent to objects that are not widgets, such as the
    // native window; these are rejected. Input in other windows, on the bar or on its own children
    // does not count either.
    const auto *target = qobject_cast<QWidget *>(watched);
    return target && target->window() == window() && target != this && !isAncestorOf(target);
}

// Passes the event on in each case, so a click that dismisses the bar still reaches its target. A
// spontaneous hide comes from the window system, for example on minimising, and leaves the bar in
// place.
bool NotificationBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Hide && !event->spontaneous() && !m_gone) {
        // The page that raised the notice is no longer shown; the notice does not follow the user.
        leaveNow();
    } else if (watched == parentWidget() && event->type() == QEvent::Resize && m_showing) {
        // A new window width can change the line breaks, so the height is worked out again before
        // the resting position is used.
        layoutInWindow();
        if (!m_animation)
            move(restingPosition());
    } else if (isNextAction(watched, event)) {
        dismiss();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvalind
