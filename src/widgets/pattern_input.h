#pragma once

#include "widgets/pointer_surface.h"
#include <QColor>
#include <QList>

namespace corvalind {

// A swipe pattern on a 3 × 3 grid. The cells are numbered 1 to 9 row by row from the top left; the code is the
// numbers of the touched cells in the order the finger passed them. The pattern stays visible after the finger
// is lifted, and a new touch starts a new one. From the keyboard: the digits 1 to 9 add cells, Enter ends the
// pattern, Backspace or Escape empties it.
class PatternInput : public PointerSurface
{
    Q_OBJECT
public:
    explicit PatternInput(int cellSize = 100, QWidget *parent = nullptr);

    QString code() const;
    void setActiveColour(const QColor &colour);
    void clear();
    // The centre of a cell (1 to 9) in the widget's coordinates.
    QPoint cellCentre(int cell) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void patternCompleted(const QString &code);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void pointerPressed(const QPointF &point) override;
    void pointerMoved(const QPointF &point) override;
    void pointerReleased(const QPointF &point) override;

private:
    void complete();
    // The cell whose touch circle holds the point, 0 for none.
    int cellAt(const QPointF &point) const;
    void touch(int cell);

    int m_cellSize;
    QList<int> m_cells;
    bool m_tracking = false;
    bool m_completed = false;
    QPointF m_finger;
    QColor m_active = QColor(0xFF4042E2);
};

} // namespace corvalind
