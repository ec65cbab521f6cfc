/*
 * Covers a parent widget with a blurred picture of itself, a busy indicator and an optional
 * message. setLoading shows the overlay, the resulting showEvent captures the background once, and
 * paintEvent draws it. An event filter on the parent keeps the size in step, and every resize
 * places the children again.
 */
#include "components/loading_overlay.h"

#include "components/styles.h"
#include "widgets/busy_indicator.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPainter>

namespace corvalind {
namespace {
constexpr int kMessageGap = 50;
constexpr qreal kBlurSigma = 5;

// The scene owns the item and the item owns the effect, so both are freed with the local scene.
// The empty target rectangle in render means the whole image.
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

// The parent must not be null, as it is used right here. A given indicator is reparented and so
// belongs to the overlay. It has to be in place before the geometry is set, because a resize leads
// to placeChildren, which uses it.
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
    if (!m_indicator)
        m_indicator = new BusyIndicator(BusyIndicator::Shape::Circular);
    m_indicator->setParent(this);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    // A screen reader says why the page does not answer.
    setAccessibleName(QString::fromUtf16(kBusyName));
}

QString LoadingOverlay::message() const { return m_message->text(); }
bool LoadingOverlay::hasMessage() const { return !m_message->text().isEmpty(); }

void LoadingOverlay::setMessage(const QString &message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    placeChildren();
}

void LoadingOverlay::setLoading(bool loading)
{
    setVisible(loading);
    // Also false when loading was requested under a hidden parent; the overlay then appears along
    // with the parent.
    if (!isVisible())
        return;
    setGeometry(parentWidget()->rect());
    raise();
}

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
}

void LoadingOverlay::placeChildren()
{
    // With 400 by 300 and a 40 by 40 indicator the centre is (199, 149) and the indicator ends at
    // y 168, so the message starts at y 218 and is 280 wide.
    const QPoint center = rect().center();
    const QSize hint = m_indicator->sizeHint();
    m_indicator->setGeometry(QRect(center - QPoint(hint.width() / 2, hint.height() / 2), hint));
    const int below = m_indicator->geometry().bottom();
    const int width = int(this->width() * 0.7);
    const int height = m_message->heightForWidth(width);
    // heightForWidth can return -1 for a widget without such a height, hence the lower bound of 0.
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
    // The picture is stretched to the present size, so it still fills the overlay after a resize.
    if (!m_blurred.isNull())
        painter.drawImage(rect(), m_blurred);
}

} // namespace corvalind
