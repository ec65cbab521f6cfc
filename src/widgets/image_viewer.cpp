/*
 * Shows one picture of a list on a black background, with zooming, panning and stepping. The view
 * is described by the current index, a zoom factor relative to the fitted size and an offset of
 * the picture's centre from the widget's centre. Input handlers change these values and request a
 * repaint; pictureRect derives the target rectangle from them when painting. Stepping to another
 * picture resets zoom and offset. showImageViewer puts the widget into a frameless dialog and
 * suspends its coroutine until that dialog has finished.
 */
#include "widgets/image_viewer.h"

#include "widgets/icons.h"

#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>

namespace corvalind {
namespace {

constexpr int kButtonSize = 44;
constexpr int kEdge = 12;

// The button takes no focus, so clicking it leaves the keyboard with the viewer, which handles the
// arrow keys. The style's radius of 22 is half of kButtonSize and makes the background a circle;
// the two have to change together.
QToolButton *overlayButton(IconKind icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(makeIcon(icon, Qt::white));
    button->setIconSize(QSize(26, 26));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,110); border-radius: 22px; }"));
    return button;
}

} // namespace

ImageViewer::ImageViewer(QWidget *parent)
    : QWidget(parent)
    , m_close(overlayButton(IconKind::Close, QStringLiteral("Schließen"), this))
    , m_previous(overlayButton(IconKind::ChevronLeft, QStringLiteral("Vorheriges Bild"), this))
    , m_next(overlayButton(IconKind::ChevronRight, QStringLiteral("Nächstes Bild"), this))
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
    connect(m_close, &QToolButton::clicked, this, &ImageViewer::closeRequested);
    connect(m_previous, &QToolButton::clicked, this, &ImageViewer::showPrevious);
    connect(m_next, &QToolButton::clicked, this, &ImageViewer::showNext);
}

void ImageViewer::setImages(const QList<QByteArray> &images, int current)
{
    QList<QImage> decoded;
    decoded.reserve(images.size());
    for (const QByteArray &bytes : images)
        decoded.append(QImage::fromData(bytes));
    setImages(std::move(decoded), current);
}

void ImageViewer::setImages(QList<QImage> images, int current)
{
    m_images = std::move(images);
    // No valid index equals -1, so show() treats the new list as a move and emits currentChanged
    // even when the position is the same as before. The start is clamped: 7 in a list of three
    // becomes 2. An empty list uses index 0, for which currentImage() returns null.
    m_current = -1;
    show(m_images.isEmpty() ? 0 : std::clamp(current, 0, int(m_images.size()) - 1));
}

// The pointer refers into m_images and becomes invalid when setImages replaces the list.
const QImage *ImageViewer::currentImage() const
{
    if (m_current < 0 || m_current >= count())
        return nullptr;
    return &m_images[m_current];
}

void ImageViewer::showPrevious()
{
    if (m_current - 1 >= 0)
        show(m_current - 1);
}

void ImageViewer::showNext()
{
    if (m_current + 1 < count())
        show(m_current + 1);
}

// Goes to a picture at fitted size. The name hides QWidget::show() for this class, and the index
// is not checked here, so callers pass one that is in range, or 0 for an empty list.
void ImageViewer::show(int index)
{
    const bool moved = index != m_current;
    m_current = index;
    m_zoom = 1.0;
    m_offset = {};
    update();
    if (moved)
        Q_EMIT currentChanged(index);
}

void ImageViewer::setZoom(qreal zoom, QPointF around)
{
    const qreal next = std::clamp(zoom, 1.0, kMaxZoom);
    // A negative x, as in the default argument, stands for the middle of the widget.
    if (around.x() < 0)
        around = rect().center();
    // Keep the point under the pointer where it is while the picture grows or shrinks.
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
    // The distance from picture centre to pointer grows by next / m_zoom, and the centre moves
    // back by the difference. With the centre at x 400, the pointer at 500 and zoom going from 1
    // to 2, the offset changes by 100 * (1 - 2) = -100; the point is then 200 from a centre at
    // 300, again at 500. This needs the old m_zoom, so the assignment comes after it.
    m_offset += (around - centre) * (1 - next / m_zoom);
    m_zoom = next;
    // The clamp yields exactly 1.0 at the lower limit, so the comparison is dependable. A picture
    // back at fitted size is centred again, whatever the panning before.
    if (m_zoom == 1.0)
        m_offset = {};
    update();
}

QRectF ImageViewer::pictureRect() const
{
    const QImage *image = currentImage();
    if (!image || image->isNull())
        return {};
    // Zoom multiplies the fitted size, not the pixel size: a 1600 × 900 picture in an 800 × 600
    // widget is fitted to 800 × 450 and covers 1600 × 900 at zoom 2. Small pictures are enlarged
    // to fit as well.
    QSizeF fitted = QSizeF(image->size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * m_zoom;
    QRectF area(QPointF(), fitted);
    area.moveCenter(QPointF(width() / 2.0, height() / 2.0) + m_offset);
    return area;
}

void ImageViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage *image = currentImage();
    if (!image || image->isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), *image);
}

void ImageViewer::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch reports 120, so one notch scales by 1.25 and one back divides by it.
    // Finer devices give fractions of a step.
    const qreal steps = event->angleDelta().y() / 120.0;
    setZoom(m_zoom * std::pow(1.25, steps), event->position());
    event->accept();
}

void ImageViewer::mousePressEvent(QMouseEvent *event)
{
    m_dragStart = event->position();
    m_offsetAtDragStart = m_offset;
    setFocus(Qt::MouseFocusReason);
}

void ImageViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (m_zoom > 1.0 && (event->buttons() & Qt::LeftButton)) {
        // Computed from the values stored at the press instead of adding up small moves, so the
        // picture stays with the pointer.
        m_offset = m_offsetAtDragStart + (event->position() - m_dragStart);
        update();
    }
}

void ImageViewer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        Q_EMIT closeRequested();
        break;
    case Qt::Key_Left:
        showPrevious();
        break;
    case Qt::Key_Right:
        showNext();
        break;
    default:
        QWidget::keyPressEvent(event);
        // Leaves before the accept() below, so keys the viewer does not use can travel on to the
        // parent.
        return;
    }
    event->accept();
}

void ImageViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void ImageViewer::placeButtons()
{
    // The buttons float over the picture without a layout, so each resize has to place them again.
    m_close->move(width() - kButtonSize - kEdge, kEdge);
    const int middle = (height() - kButtonSize) / 2;
    m_previous->move(kEdge, middle);
    m_next->move(width() - kButtonSize - kEdge, middle);
}

// The dialog deletes itself on closing. closeRequested leads to accept(), which emits finished and
// resumes the coroutine; nothing after the wait touches the dialog, the viewer or `context`.
QCoro::Task<> showImageViewer(QWidget *context, QList<QByteArray> images, int start)
{
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Bilder"));
    auto *viewer = new ImageViewer(dialog);
    viewer->setImages(images, start);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewer);
    QObject::connect(viewer, &ImageViewer::closeRequested, dialog, &QDialog::accept);
    if (QWidget *host = context ? context->window() : nullptr; host && host->isVisible())
        dialog->setGeometry(host->geometry());
    else
        dialog->resize(900, 700);
    // open() returns at once, unlike exec(), so no nested event loop runs while the dialog is up.
    dialog->open();
    viewer->setFocus();
    co_await qCoro(dialog.data(), &QDialog::finished);
}

} // namespace corvalind
