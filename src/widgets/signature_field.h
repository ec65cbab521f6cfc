#pragma once

#include "widgets/pointer_surface.h"
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>

namespace corvalind {

// A field to sign in with a finger, a pen or the mouse. From the keyboard: the arrow keys move a pen, Space or
// Enter sets it down and lifts it again, Delete or Backspace empties the field.
class SignatureField : public PointerSurface
{
    Q_OBJECT
public:
    explicit SignatureField(QWidget *parent = nullptr);

    bool isEmpty() const { return m_strokes.isEmpty(); }
    void clear();
    void setBackground(const QColor &colour);
    // The strokes in black on a transparent ground, as large as the field.
    QImage toImage() const;
    // The same as PNG; empty while the field holds no stroke.
    QByteArray toPng() const;

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void pointerPressed(const QPointF &point) override;
    void pointerMoved(const QPointF &point) override;
    void pointerReleased(const QPointF &point) override;

private:
    void drawStrokes(QPainter &painter) const;

    QList<QPolygonF> m_strokes;
    bool m_drawing = false;
    QColor m_background = QColor(0xFF, 0xE0, 0xB2);
    QPointF m_keyPen{20, 20};
    bool m_keyPenDown = false;
};

} // namespace corvalind
