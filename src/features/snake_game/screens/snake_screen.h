#pragma once

#include "features/snake_game/blocs/snake_game.h"
#include "widgets/page_closer.h"

#include <QWidget>

#include <functional>

class QLabel;
class QTimer;
class QToolButton;

namespace corvalind {

class SnakeBoard;

// The game's page: the board, play and pause with the score between them, and the game-over layer whose
// button, like the back arrow, leaves the page. The page owns the one timer of the game; play while it runs
// changes nothing.
class SnakeScreen : public QWidget
{
    Q_OBJECT
public:
    // `draw` gives the apples' cells (random when absent); `close` leaves the page (absent: popped off its
    // page stack).
    explicit SnakeScreen(std::function<void()> close, SnakeGame::Draw draw = {}, QWidget *parent = nullptr);
    ~SnakeScreen() override;

    const SnakeGame &game() const { return m_game; }
    bool running() const;
    QToolButton *playButton() const { return m_play; }
    QToolButton *pauseButton() const { return m_pause; }
    QToolButton *backButton() const { return m_back; }
    QWidget *gameOverLayer() const { return m_overLayer; }
    QLabel *scoreLabel() const { return m_score; }

    void play();
    void pause();
    // One step of the game, as the timer runs it.
    void tick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildGameOverLayer();
    void refresh();
    void closePage();

    SnakeGame m_game;
    std::function<void()> m_close;
    PageCloser m_closer;
    QTimer *m_timer;
    SnakeBoard *m_board = nullptr;
    QToolButton *m_play = nullptr;
    QToolButton *m_pause = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_score = nullptr;
    QWidget *m_overLayer = nullptr;
    QLabel *m_reason = nullptr;
};

} // namespace corvalind
