#pragma once

#include <QPointF>
#include <QWidget>

namespace corvalind {

// A widget drawn on with one finger, a pen or the left mouse button: touches and mouse presses arrive as one
// press, the moves while pressed and one release.
class PointerSurface : public QWidget
{
    Q_OBJECT
public:
    explicit PointerSurface(QWidget *parent = nullptr);

protected:
    virtual void pointerPressed(const QPointF &point) = 0;
    virtual void pointerMoved(const QPointF &point) = 0;
    virtual void pointerReleased(const QPointF &point) = 0;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
};

} // namespace corvalind
