#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QToolButton;

namespace corvalind {

// Pictures held in memory, one at a time over the whole widget: arrows (buttons or keys) step through
// them, the wheel zooms up to ten times around the pointer and dragging pans a zoomed picture. Escape
// or the close button asks the owner to close it.
class ImageViewer : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kMaxZoom = 10.0;

    explicit ImageViewer(QWidget *parent = nullptr);

    // Pictures that cannot be decoded stay in the list and show as empty, so positions keep matching the
    // owner's list.
    void setImages(const QList<QByteArray> &images, int current = 0);
    void setImages(QList<QImage> images, int current = 0);
    int count() const { return int(m_images.size()); }
    int currentIndex() const { return m_current; }
    const QImage *currentImage() const;

    // Steps only while the new position stays inside the list.
    void showPrevious();
    void showNext();

    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom, QPointF around = {-1, -1});

Q_SIGNALS:
    void closeRequested();
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(int index);
    QRectF pictureRect() const;
    void placeButtons();

    QList<QImage> m_images;
    int m_current = 0;
    qreal m_zoom = 1.0;
    QPointF m_offset;
    QPointF m_dragStart;
    QPointF m_offsetAtDragStart;
    QToolButton *m_close;
    QToolButton *m_previous;
    QToolButton *m_next;
};

// Shows `images` over the whole window of `context`, starting at `start`; completes when it is closed.
QCoro::Task<> showImageViewer(QWidget *context, QList<QByteArray> images, int start = 0);

} // namespace corvalind
