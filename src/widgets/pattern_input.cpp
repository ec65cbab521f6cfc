/*
 * Collects the cells of a swipe in order and turns them into a string of digits. Pointer input and
 * digit keys both add cells through touch(), and both end in complete(), which emits the code. The
 * tracking flag marks a pattern in progress under the finger, the completed flag one that stays on
 * show until the next press, digit or clear().
 */
#include "widgets/pattern_input.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace corvalind {

PatternInput::PatternInput(int cellSize, QWidget *parent)
    : PointerSurface(parent)
    , m_cellSize(cellSize)
{
    setFixedSize(sizeHint());
    setAccessibleName(tr("Wischmuster"));
    setAccessibleDescription(tr("Ziffern 1 bis 9 wählen Punkte, Eingabe beendet das Muster"));
}

QSize PatternInput::sizeHint() const { return {3 * m_cellSize, 3 * m_cellSize}; }

QString PatternInput::code() const
{
    QString text;
    for (int cell : m_cells)
        text += QString::number(cell);
    return text;
}

void PatternInput::setActiveColour(const QColor &colour)
{
    m_active = colour;
    update();
}

void PatternInput::clear()
{
    m_cells.clear();
    m_tracking = false;
    m_completed = false;
    update();
}

QPoint PatternInput::cellCentre(int cell) const
{
    const int index = cell - 1;
    // With a cell size of 100, cell 6 has index 5, so column 2 and row 1, and its centre is (250,
    // 150).
    return {(index % 3) * m_cellSize + m_cellSize / 2, (index / 3) * m_cellSize + m_cellSize / 2};
}

int PatternInput::cellAt(const QPointF &point) const
{
    // Less than half a cell, so neighbouring circles never overlap and the finger can pass between
    // them: at size 100 the radius is 35 and the gap 30.
    const double radius = m_cellSize * 0.35;
    for (int cell = 1; cell <= 9; ++cell) {
        const QPointF d = point - QPointF(cellCentre(cell));
        if (std::hypot(d.x(), d.y()) <= radius)
            return cell;
    }
    return 0;
}

void PatternInput::touch(int cell)
{
    // A cell counts once, so crossing it again changes nothing and a code has at most nine digits.
    if (cell == 0 || m_cells.contains(cell))
        return;
    m_cells << cell;
    update();
}

void PatternInput::pointerPressed(const QPointF &point)
{
    m_cells.clear();
    m_completed = false;
    m_tracking = true;
    m_finger = point;
    touch(cellAt(point));
}

void PatternInput::pointerMoved(const QPointF &point)
{
    if (!m_tracking)
        return;
    // A quick finger (or merged motion events) jumps: every cell on the way from the last point counts.
    const QPointF from = m_finger;
    const double distance = std::hypot(point.x() - from.x(), point.y() - from.y());
    // Samples lie about a tenth of a cell apart: at size 100 a jump of 200 gives 20 steps of 10.
    // The minimum of 1 keeps the division below valid and tests the end point of a tiny move.
    const int steps = std::max(1, int(distance / (m_cellSize / 10.0)));
    for (int i = 1; i <= steps; ++i)
        touch(cellAt(from + (point - from) * (double(i) / steps)));
    m_finger = point;
    update();
}

void PatternInput::complete()
{
    if (!m_tracking)
        return;
    m_tracking = false;
    m_completed = true;
    update();
    // The flags are settled before the signal, so a receiver may call clear(). A press and release
    // that met no cell emits nothing.
    if (!m_cells.isEmpty())
        Q_EMIT patternCompleted(code());
}

void PatternInput::pointerReleased(const QPointF &point)
{
    // The stretch up to the release point still counts, so it is added while tracking is on.
    pointerMoved(point);
    complete();
}

void PatternInput::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        if (m_completed)
            clear();
        touch(key - Qt::Key_0);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Digits do not start tracking, and complete() returns without it.
        m_tracking = true;
        complete();
        return;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Escape) {
        clear();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PatternInput::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_cells.isEmpty()) {
        painter.setPen(QPen(m_active, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPolygonF path;
        for (int cell : m_cells)
            path << QPointF(cellCentre(cell));
        // During a swipe the line runs on from the last cell to the finger.
        if (m_tracking)
            path << m_finger;
        painter.drawPolyline(path);
    }
    painter.setPen(Qt::NoPen);
    for (int cell = 1; cell <= 9; ++cell) {
        const bool touched = m_cells.contains(cell);
        painter.setBrush(touched ? m_active : QColor(Qt::gray));
        const double radius = m_cellSize * (touched ? 0.14 : 0.1);
        painter.drawEllipse(QPointF(cellCentre(cell)), radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(m_active, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace corvalind
