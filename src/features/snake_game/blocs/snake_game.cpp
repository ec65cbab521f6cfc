#include "features/snake_game/blocs/snake_game.h"

#include <Qt>

namespace corvalind {

SnakeGame::SnakeGame(Draw draw)
    : m_draw(std::move(draw))
    , m_segments{Segment{QPoint(5, 5), right, true}, Segment{QPoint(4, 5), right, false}}
{ }

void SnakeGame::keyDown(int key)
{
    if (m_heldKeys.contains(key))
        return;
    m_heldKeys << key;
    switch (key) {
    case Qt::Key_Left:
        m_turns << left;
        break;
    case Qt::Key_Right:
        m_turns << right;
        break;
    case Qt::Key_Up:
        m_turns << up;
        break;
    case Qt::Key_Down:
        m_turns << down;
        break;
    default:
        break;
    }
}

void SnakeGame::keyUp(int key) { m_heldKeys.removeAll(key); }

bool SnakeGame::snakeAt(QPoint cell) const
{
    for (const Segment &segment : m_segments) {
        if (segment.cell == cell)
            return true;
    }
    return false;
}

void SnakeGame::tick()
{
    if (m_over)
        return;
    ++m_ticks;
    if (m_ticks % kApplePeriod == 0)
        placeSnack();
    move();
}

void SnakeGame::placeSnack()
{
    // A snake that covers the whole board leaves no cell to draw: no apple then.
    if (m_segments.size() >= kSize * kSize)
        return;
    QPoint cell;
    do {
        const int x = m_draw();
        const int y = m_draw();
        cell = QPoint(x, y);
    } while (snakeAt(cell));
    m_apples << cell;
}

QPoint SnakeGame::step(QPoint cell, Direction direction)
{
    switch (direction) {
    case up:
        return cell + QPoint(0, -1);
    case right:
        return cell + QPoint(1, 0);
    case down:
        return cell + QPoint(0, 1);
    case left:
        return cell + QPoint(-1, 0);
    }
    return cell;
}

void SnakeGame::move()
{
    // Turning back moves the head onto the cell its neck has just left: that is a bite too, also for a snake
    // of two segments, whose neck would otherwise step out of the way.
    const QPoint neck = m_segments[1].cell; // the snake never has fewer than two segments
    for (qsizetype i = m_segments.size() - 1; i > 0; --i) {
        m_segments[i].cell = m_segments[i - 1].cell;
        m_segments[i].direction = m_segments[i - 1].direction;
    }
    Segment &head = m_segments.front();
    if (!m_turns.isEmpty())
        head.direction = m_turns.takeFirst();
    head.cell = step(head.cell, head.direction);

    if (m_apples.contains(head.cell)) {
        ++m_score;
        m_apples.removeAll(head.cell);
        const Segment last = m_segments.back();
        // Behind the last segment: against its direction.
        const Direction back = Direction((last.direction + 2) % 4);
        m_segments << Segment{step(last.cell, back), last.direction, false};
    }
    const QPoint cell = m_segments.front().cell;
    if (cell.x() < 0 || cell.y() < 0 || cell.x() >= kSize || cell.y() >= kSize) {
        end(kWallReason);
        return;
    }
    if (cell == neck) {
        end(kSelfReason);
        return;
    }
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        for (qsizetype j = i + 1; j < m_segments.size(); ++j) {
            if (m_segments[i].cell == m_segments[j].cell) {
                end(kSelfReason);
                return;
            }
        }
    }
}

void SnakeGame::end(const QString &reason)
{
    m_over = true;
    m_reason = reason;
}

} // namespace corvalind
