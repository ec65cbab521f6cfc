// The game's rules, driven tick by tick: the first turn, walls, biting itself, apples every 15 ticks away
// from the snake, growing, and keys held down.
#include "features/snake_game/blocs/snake_game.h"

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

// Draws from a fixed list, then repeats the last value.
SnakeGame::Draw sequence(QList<int> values)
{
    auto shared = std::make_shared<QList<int>>(std::move(values));
    return [shared] { return shared->size() > 1 ? shared->takeFirst() : shared->front(); };
}

void ticks(SnakeGame &game, int count)
{
    for (int i = 0; i < count; ++i)
        game.tick();
}

TEST(SnakeGameTest, TheFirstStepGoesUpBecauseOfTheQueuedTurn)
{
    SnakeGame game(sequence({0}));
    game.tick();
    EXPECT_EQ(game.segments()[0].cell, QPoint(5, 4));
    EXPECT_EQ(game.segments()[0].direction, SnakeGame::up);
    EXPECT_EQ(game.segments()[1].cell, QPoint(5, 5));
    EXPECT_TRUE(game.turns().isEmpty());
    EXPECT_FALSE(game.over());
}

TEST(SnakeGameTest, TheGameEndsAtTheWallsAndWhenTheSnakeBitesItself)
{
    struct Case
    {
        const char *name;
        QList<int> keys; // pressed before the first tick
        int steps;
        QString reason; // empty: still running
        int tickOfEnd;
    };
    const QList<Case> cases = {
        // Up from row 5: rows 4..0 are fine, the sixth step leaves the board.
        {"top wall", {}, 6, SnakeGame::kWallReason, 6},
        {"not yet at the top wall", {}, 5, QString(), 0},
        {"right wall", {Qt::Key_Right}, 6, SnakeGame::kWallReason, 6},
        {"left wall", {Qt::Key_Left, Qt::Key_Left}, 10, SnakeGame::kWallReason, 7},
        {"bottom wall", {Qt::Key_Right, Qt::Key_Down}, 9, SnakeGame::kWallReason, 8},
        // Up, then down at once: the head moves onto the second segment.
        {"opposite direction", {Qt::Key_Down}, 2, SnakeGame::kSelfReason, 2},
    };
    for (const Case &c : cases) {
        SnakeGame game(sequence({0}));
        for (int key : c.keys) {
            game.keyDown(key);
            game.keyUp(key);
        }
        int endedAt = 0;
        for (int i = 1; i <= c.steps; ++i) {
            game.tick();
            if (game.over() && !endedAt)
                endedAt = i;
        }
        EXPECT_EQ(game.reason(), c.reason) << c.name;
        EXPECT_EQ(game.over(), !c.reason.isEmpty()) << c.name;
        EXPECT_EQ(endedAt, c.tickOfEnd) << c.name;
    }
}

// Steers the snake round the square (5,4) (4,4) (4,5) (5,5): with the queued first turn "up", each key
// pressed before a tick is applied one tick later, so the head goes up, left, down, right, up, ...
void circle(SnakeGame &game, int count)
{
    static const QList<int> kPlan = {Qt::Key_Left, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up};
    for (int i = 0; i < count; ++i) {
        const int key = kPlan[game.ticks() % 4];
        game.keyDown(key);
        game.keyUp(key);
        game.tick();
    }
}

TEST(SnakeGameTest, ApplesComeEveryFifteenTicksOnACellTheSnakeLeavesFree)
{
    // After 14 ticks the snake lies on (4,4) and (5,4): the first cell drawn is taken, the second is free.
    SnakeGame game(sequence({5, 4, 7, 2, 9, 0}));
    circle(game, 14);
    ASSERT_FALSE(game.over()) << game.reason().toStdString();
    EXPECT_TRUE(game.apples().isEmpty());
    ASSERT_TRUE(game.snakeAt(QPoint(5, 4)));
    circle(game, 1);
    EXPECT_EQ(game.apples(), QList<QPoint>{QPoint(7, 2)});
    circle(game, 14);
    EXPECT_EQ(game.apples().size(), 1);
    circle(game, 1);
    EXPECT_EQ(game.apples(), (QList<QPoint>{QPoint(7, 2), QPoint(9, 0)}));
    EXPECT_EQ(game.score(), 0);
    EXPECT_FALSE(game.over());
}

TEST(SnakeGameTest, EatingAnAppleAddsAPointAndASegmentBehindTheTail)
{
    // The apple of tick 15 lands on (4,5), where the head goes in the same tick.
    SnakeGame game(sequence({4, 5}));
    circle(game, 15);
    EXPECT_EQ(game.score(), 1);
    EXPECT_TRUE(game.apples().isEmpty());
    ASSERT_EQ(game.segments().size(), 3);
    EXPECT_EQ(game.segments()[0].cell, QPoint(4, 5));
    EXPECT_TRUE(game.segments()[0].head);
    EXPECT_EQ(game.segments()[1].cell, QPoint(4, 4));
    // Behind the last segment, which faces left: one cell to the right, facing left too.
    EXPECT_EQ(game.segments()[2].cell, QPoint(5, 4));
    EXPECT_EQ(game.segments()[2].direction, SnakeGame::left);
    EXPECT_FALSE(game.segments()[2].head);
    circle(game, 8);
    EXPECT_FALSE(game.over()) << "three segments fit the square of four cells";
}

TEST(SnakeGameTest, AHeldKeyQueuesOneTurnAndOtherKeysNone)
{
    SnakeGame game(sequence({0}));
    game.keyDown(Qt::Key_Left);
    game.keyDown(Qt::Key_Left); // still held: no second turn
    game.keyDown(Qt::Key_A);
    EXPECT_EQ(game.turns(), (QList<SnakeGame::Direction>{SnakeGame::up, SnakeGame::left}));
    game.keyUp(Qt::Key_Left);
    game.keyDown(Qt::Key_Left);
    EXPECT_EQ(game.turns().size(), 3);
}

TEST(SnakeGameTest, NothingMovesAfterTheEnd)
{
    SnakeGame game(sequence({0}));
    game.keyDown(Qt::Key_Down);
    ticks(game, 2);
    ASSERT_TRUE(game.over());
    const QList<SnakeGame::Segment> frozen = game.segments();
    ticks(game, 20);
    EXPECT_EQ(game.segments(), frozen);
    EXPECT_EQ(game.ticks(), 2);
    EXPECT_TRUE(game.apples().isEmpty());
}

} // namespace
