#include "widgets/notification_bar.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace corvalind {
namespace {
constexpr int kIndicatorWidth = 4;
constexpr int kSwipeThreshold = 20;
} // namespace

NotificationBar::NotificationBar(QWidget *host, const QString &title, const QString &message, const QColor &indicator,
                                 std::chrono::milliseconds duration)
    : QWidget(host->window())
    , m_title(new QLabel(title, this))
    , m_message(new QLabel(message, this))
    , m_indicator(indicator)
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding + kIndicatorWidth, kPadding, kPadding, kPadding);
    layout->setSpacing(4);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    for (QLabel *label : {m_title, m_message}) {
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        layout->addWidget(label);
    }
    m_title->setObjectName(QStringLiteral("notificationTitle"));
    m_message->setObjectName(QStringLiteral("notificationMessage"));
    m_title->setVisible(!title.isEmpty());
    m_timer->setSingleShot(true);
    m_timer->setInterval(duration);
    connect(m_timer, &QTimer::timeout, this, &NotificationBar::dismiss);
    parentWidget()->installEventFilter(this);
    hide();
}

QString NotificationBar::title() const { return m_title->text(); }
QString NotificationBar::message() const { return m_message->text(); }
std::chrono::milliseconds NotificationBar::duration() const { return m_timer->intervalAsDuration(); }

void NotificationBar::display()
{
    if (m_showing || m_leaving)
        return;
    m_showing = true;
    layoutInWindow();
    move(hiddenPosition());
    show();
    raise();
    slideTo(restingPosition(), false);
    m_timer->start();
}

void NotificationBar::dismiss()
{
    if (m_leaving)
        return;
    m_leaving = true;
    m_showing = false;
    m_timer->stop();
    slideTo(hiddenPosition(), true);
}

void NotificationBar::slideTo(const QPoint &target, bool leaving)
{
    if (m_animation)
        m_animation->stop();
    m_animation = new QPropertyAnimation(this, "pos", this);
    m_animation->setDuration(kSlideMs);
    m_animation->setEasingCurve(QEasingCurve::OutCirc);
    m_animation->setEndValue(target);
    if (leaving) {
        connect(m_animation, &QPropertyAnimation::finished, this, [this] {
            Q_EMIT dismissed();
            close();
        });
    }
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NotificationBar::layoutInWindow()
{
    const int width = std::max(0, parentWidget()->width() - 2 * kMargin);
    setFixedWidth(width);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
    setFixedHeight(height);
}

QPoint NotificationBar::restingPosition() const { return {kMargin, parentWidget()->height() - height() - kMargin}; }

QPoint NotificationBar::hiddenPosition() const { return {kMargin, parentWidget()->height()}; }

void NotificationBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect(), kRadius, kRadius);
    painter.fillPath(shape, QColor::fromRgba(kBackground));
    painter.setClipPath(shape);
    painter.fillRect(QRect(0, 0, kIndicatorWidth, height()), m_indicator);
}

void NotificationBar::mousePressEvent(QMouseEvent *event) { m_pressY = event->position().toPoint().y(); }

void NotificationBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressY && std::abs(event->position().toPoint().y() - *m_pressY) >= kSwipeThreshold) {
        m_pressY.reset();
        dismiss();
    }
}

void NotificationBar::mouseReleaseEvent(QMouseEvent *) { m_pressY.reset(); }

bool NotificationBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_showing) {
        layoutInWindow();
        if (!m_animation)
            move(restingPosition());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvalind
