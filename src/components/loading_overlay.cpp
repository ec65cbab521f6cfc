#include "components/loading_overlay.h"

#include "components/styles.h"
#include "components/theme.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

namespace corvalind {
namespace {
constexpr int kSpinnerSize = 40;
constexpr int kMessageGap = 50;
constexpr qreal kBlurSigma = 5;

QImage blurred(const QPixmap &source)
{
    QGraphicsScene scene;
    auto *item = new QGraphicsPixmapItem(source);
    auto *blur = new QGraphicsBlurEffect;
    // The effect's radius spans about three standard deviations.
    blur->setBlurRadius(kBlurSigma * 3);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    scene.render(&painter, QRectF(), QRectF(0, 0, source.width(), source.height()));
    return result;
}
} // namespace

LoadingOverlay::LoadingOverlay(QWidget *parent, QWidget *indicator, const QString &message)
    : QWidget(parent)
    , m_indicator(indicator)
    , m_message(new QLabel(message, this))
{
    m_message->setObjectName(QStringLiteral("overlayMessage"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFont(scaledFont(font(), 1.2));
    m_message->setVisible(!message.isEmpty());
    if (m_indicator) {
        m_indicator->setParent(this);
    } else {
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(1200);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_angle = value.toReal();
            update();
        });
    }
    parent->installEventFilter(this);
    setGeometry(parent->rect());
}

QString LoadingOverlay::message() const { return m_message->text(); }
bool LoadingOverlay::hasMessage() const { return !m_message->text().isEmpty(); }

void LoadingOverlay::captureBackground()
{
    // Grab what is behind without the overlay itself.
    m_capturing = true;
    setVisible(false);
    const QPixmap behind = parentWidget()->grab();
    setVisible(true);
    m_capturing = false;
    m_blurred = blurred(behind);
}

void LoadingOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_capturing || !m_blurred.isNull() || !parentWidget()->isVisible())
        return;
    captureBackground();
    if (m_spin)
        m_spin->start();
}

void LoadingOverlay::placeChildren()
{
    const QPoint center = rect().center();
    int below = center.y() + kSpinnerSize / 2;
    if (m_indicator) {
        const QSize hint = m_indicator->sizeHint();
        m_indicator->setGeometry(QRect(center - QPoint(hint.width() / 2, hint.height() / 2), hint));
        below = m_indicator->geometry().bottom();
    }
    const int width = int(this->width() * 0.7);
    const int height = m_message->heightForWidth(width);
    m_message->setGeometry(center.x() - width / 2, below + kMessageGap, width, std::max(height, 0));
}

void LoadingOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

bool LoadingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LoadingOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_blurred.isNull())
        painter.drawImage(rect(), m_blurred);
    if (m_indicator)
        return;
    const QRectF spinner(rect().center().x() - kSpinnerSize / 2.0, rect().center().y() - kSpinnerSize / 2.0,
                         kSpinnerSize, kSpinnerSize);
    painter.setPen(QPen(currentScheme().primary, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(spinner, int(-m_angle * 16), 270 * 16);
}

} // namespace corvalind
