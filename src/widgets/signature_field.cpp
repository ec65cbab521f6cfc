/*
 * Records a signature as a list of strokes, each a polygon of points, and draws them on the widget
 * or into an image. The keyboard moves a pen of its own and feeds it through the same press and
 * move functions as the pointer, so both produce the same kind of stroke.
 */
#include "widgets/signature_field.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvalind {

namespace {
constexpr double kPenWidth = 3.0;
constexpr double kKeyStep = 6.0;
} // namespace

SignatureField::SignatureField(QWidget *parent)
    : PointerSurface(parent)
{
    setMinimumSize(200, 120);
    setAccessibleName(tr("Unterschriftsfeld"));
    setAccessibleDescription(tr("Mit Pfeiltasten bewegen, Leertaste setzt den Stift ab und hebt ihn, Entf leert"));
}

void SignatureField::clear()
{
    m_strokes.clear();
    m_drawing = false;
    // Lifts the keyboard pen too, so the arrow keys afterwards move it without drawing.
    m_keyPenDown = false;
    update();
    Q_EMIT changed();
}

void SignatureField::setBackground(const QColor &colour)
{
    m_background = colour;
    update();
}

void SignatureField::pointerPressed(const QPointF &point)
{
    // A stroke starts with its first point, so a mere tap is kept as well.
    m_strokes << QPolygonF{point};
    m_drawing = true;
    update();
    Q_EMIT changed();
}

void SignatureField::pointerMoved(const QPointF &point)
{
    if (!m_drawing || m_strokes.isEmpty())
        return;
    m_strokes.last() << point;
    update();
}

void SignatureField::pointerReleased(const QPointF &point)
{
    pointerMoved(point);
    m_drawing = false;
}

void SignatureField::drawStrokes(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPolygonF &stroke : m_strokes) {
        // A polyline of one point has no segment to draw; drawPoint() with the round pen leaves a
        // dot.
        if (stroke.size() == 1)
            painter.drawPoint(stroke.first());
        else
            painter.drawPolyline(stroke);
    }
}

void SignatureField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    drawStrokes(painter);
    if (hasFocus()) {
        painter.setPen(QPen(m_keyPenDown ? Qt::black : Qt::gray, 1));
        painter.drawEllipse(m_keyPen, 4, 4);
    }
}

QImage SignatureField::toImage() const
{
    // The image has the widget's current size, so strokes keep their coordinates. Background and
    // pen marker are left out because paintEvent() draws them, not drawStrokes().
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawStrokes(painter);
    return image;
}

QByteArray SignatureField::toPng() const
{
    // An empty field gives an empty array instead of a PNG of a blank image.
    if (isEmpty())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    toImage().save(&buffer, "PNG");
    return bytes;
}

void SignatureField::keyPressEvent(QKeyEvent *event)
{
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left:
        step = {-kKeyStep, 0};
        break;
    case Qt::Key_Right:
        step = {kKeyStep, 0};
        break;
    case Qt::Key_Up:
        step = {0, -kKeyStep};
        break;
    case Qt::Key_Down:
        step = {0, kKeyStep};
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The key toggles: pen down opens a new stroke at the pen's position, pen up ends it
        // without adding a point.
        m_keyPenDown = !m_keyPenDown;
        if (m_keyPenDown)
            pointerPressed(m_keyPen);
        else
            m_drawing = false;
        update();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        clear();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // The pen stops at the edges: in a field 200 wide, a step right from 198 gives 204 and is held
    // at 200.
    m_keyPen = QPointF(qBound(0.0, m_keyPen.x() + step.x(), double(width())),
                       qBound(0.0, m_keyPen.y() + step.y(), double(height())));
    if (m_keyPenDown)
        pointerMoved(m_keyPen);
    update();
}

} // namespace corvalind
