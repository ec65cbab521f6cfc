#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>

namespace corvalind {

// The little game behind the release notes: a snake on a board of 10 by 10 cells. The rules live here
// without a timer or a widget, so a test drives them tick by tick; the page owns the timer.
class SnakeGame
{
public:
    enum Direction { up = 0, right = 1, down = 2, left = 3 };

    struct Segment
    {
        QPoint cell;
        Direction direction = right;
        bool head = false;

        bool operator==(const Segment &) const = default;
    };

    static constexpr int kSize = 10;
    static constexpr int kApplePeriod = 15; // ticks
    static constexpr int kTickMilliseconds = 250;
    static inline const QString kWallReason = QStringLiteral("Da war wohl eine Wand im Weg...");
    static inline const QString kSelfReason = QStringLiteral("Man kann sich nicht selber essen!");

    // A whole number from 0 to kSize - 1; the page passes a random one, a test its own sequence.
    using Draw = std::function<int()>;

    explicit SnakeGame(Draw draw);

    // A key went down: an arrow queues its turn once, however long it is held.
    void keyDown(int key);
    void keyUp(int key);

    // One step of the timer: an apple every kApplePeriod ticks, then the move. Nothing after the end.
    void tick();

    const QList<Segment> &segments() const { return m_segments; }
    const QList<QPoint> &apples() const { return m_apples; }
    const QList<Direction> &turns() const { return m_turns; }
    int ticks() const { return m_ticks; }
    int score() const { return m_score; }
    bool over() const { return m_over; }
    const QString &reason() const { return m_reason; }
    bool appleAt(QPoint cell) const { return m_apples.contains(cell); }
    bool snakeAt(QPoint cell) const;

private:
    void placeSnack();
    void move();
    void end(const QString &reason);
    static QPoint step(QPoint cell, Direction direction);

    Draw m_draw;
    QList<Segment> m_segments;
    QList<QPoint> m_apples;
    QList<Direction> m_turns{up};
    QList<int> m_heldKeys;
    int m_ticks = 0;
    int m_score = 0;
    bool m_over = false;
    QString m_reason;
};

} // namespace corvalind
