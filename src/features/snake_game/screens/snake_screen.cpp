/*
 * Shows a SnakeGame and lets the player run it: a timer ticks the game, and each tick of a visible
 * page ends in refresh(), which copies score and end reason into the labels and repaints the
 * board. The board only reads the game, through a reference, so the game state lives in one place.
 * Arrow keys go from the screen into the game, which queues them as turns. The game starts paused;
 * play() starts the timer, and pausing, hiding, closing or the end of the game stops it.
 */
#include "features/snake_game/screens/snake_screen.h"

#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

// The board of 10 by 10 cells on grass: the snake's head and body turned with their direction, and the apples.
class SnakeBoard : public QWidget
{
public:
    explicit SnakeBoard(const SnakeGame &game, QWidget *parent)
        : QWidget(parent)
        , m_game(game)
    {
        setObjectName(u"snakeBoard"_s);
        setMinimumSize(200, 200);
        setMaximumSize(500, 500);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {500, 500}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The board is square even if the widget is not. A side of 400 gives cells of 40; the real
        // division keeps odd sides such as 333 at 33.3 per cell, so ten cells still fill the
        // board.
        const int side = std::min(width(), height());
        const qreal cell = qreal(side) / SnakeGame::kSize;
        painter.fillRect(QRectF(0, 0, side, side), QColor(0x5d, 0x9b, 0x3a));
        painter.setPen(QPen(QColor(255, 255, 255, 128), 1));
        for (int y = 0; y < SnakeGame::kSize; ++y) {
            for (int x = 0; x < SnakeGame::kSize; ++x)
                painter.drawRect(QRectF(x * cell, y * cell, cell, cell));
        }
        for (const QPoint &apple : m_game.apples()) {
            // Apples are placed off the snake, but a tail segment that grows after a bite can land
            // on one. That apple is hidden until the snake has moved off it.
            if (!m_game.snakeAt(apple))
                drawApple(painter, QRectF(apple.x() * cell, apple.y() * cell, cell, cell));
        }
        for (const SnakeGame::Segment &segment : m_game.segments())
            drawSegment(painter, segment, cell);
    }

private:
    static void drawApple(QPainter &painter, const QRectF &box)
    {
        // In a cell of 50 this leaves a fruit of 30 by 30, starting 10 from the left and 12.5 from
        // the top; the green ellipse fills the 7.5 above it, from 5 to 12.5.
        const QRectF fruit = box.adjusted(box.width() * 0.2, box.height() * 0.25, -box.width() * 0.2,
                                          -box.height() * 0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
        painter.drawEllipse(fruit);
        painter.setBrush(QColor(0x2e, 0x7d, 0x32));
        painter.drawEllipse(
            QRectF(box.center().x(), box.top() + box.height() * 0.1, box.width() * 0.2, box.height() * 0.15));
    }

    static void drawSegment(QPainter &painter, const SnakeGame::Segment &segment, qreal cell)
    {
        painter.save();
        // The origin moves to the middle of the cell so that the rotation turns the segment in
        // place: with cells of 50, cell (5, 5) is centred at (275, 275), and right, being 1, turns
        // it by 90 degrees.
        painter.translate((segment.cell.x() + 0.5) * cell, (segment.cell.y() + 0.5) * cell);
        // Turned clockwise by the direction: the drawing faces up.
        painter.rotate(int(segment.direction) * 90.0);
        const QRectF body(-cell * 0.4, -cell * 0.45, cell * 0.8, cell * 0.9);
        painter.setPen(Qt::NoPen);
        painter.setBrush(segment.head ? QColor(0x1b, 0x5e, 0x20) : QColor(0x43, 0xa0, 0x47));
        painter.drawRoundedRect(body, cell * 0.3, cell * 0.3);
        if (segment.head) {
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(-cell * 0.18, -cell * 0.2), cell * 0.09, cell * 0.09);
            painter.drawEllipse(QPointF(cell * 0.18, -cell * 0.2), cell * 0.09, cell * 0.09);
            painter.setBrush(Qt::black);
            painter.drawEllipse(QPointF(-cell * 0.18, -cell * 0.22), cell * 0.045, cell * 0.045);
            painter.drawEllipse(QPointF(cell * 0.18, -cell * 0.22), cell * 0.045, cell * 0.045);
        }
        // Undoes the shift and the rotation, or the next segment would be placed relative to this
        // one.
        painter.restore();
    }

    const SnakeGame &m_game;
};

namespace {

QToolButton *roundButton(IconKind kind, const QColor &colour, const QString &name)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(makeIcon(kind, Qt::white));
    button->setIconSize(QSize(32, 32));
    button->setToolTip(name == u"playButton"_s ? u"Spielen"_s : u"Pause"_s);
    button->setAccessibleName(button->toolTip());
    button->setStyleSheet(u"QToolButton { background: %1; border-radius: 28px; padding: 12px; }"_s.arg(colour.name()));
    return button;
}

// The play symbol: a triangle pointing right.
QIcon playIcon()
{
    return strokedIcon(Qt::white, [](QPainter &painter) {
        QPainterPath path;
        path.moveTo(14, 8);
        path.lineTo(38, 24);
        path.lineTo(14, 40);
        path.closeSubpath();
        painter.setBrush(Qt::white);
        painter.drawPath(path);
    });
}

QIcon pauseIcon()
{
    return strokedIcon(Qt::white, [](QPainter &painter) {
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(13, 9, 7, 30));
        painter.drawRect(QRectF(28, 9, 7, 30));
    });
}

} // namespace

// The apples come from the given draw function; without one, bounded(10) of the global generator
// yields 0 to 9, the range the game expects.
SnakeScreen::SnakeScreen(std::function<void()> close, SnakeGame::Draw draw, QWidget *parent)
    : QWidget(parent)
    , m_game(draw ? std::move(draw)
                  : SnakeGame::Draw([] { return QRandomGenerator::global()->bounded(SnakeGame::kSize); }))
    , m_close(std::move(close))
    , m_timer(new QTimer(this))
{
    setObjectName(u"snakeGame"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_timer->setInterval(SnakeGame::kTickMilliseconds);
    connect(m_timer, &QTimer::timeout, this, [this] { tick(); });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->addStretch();
    m_board = new SnakeBoard(m_game, this);
    column->addWidget(m_board, 0, Qt::AlignHCenter);
    auto *controls = new QHBoxLayout;
    m_play = roundButton(IconKind::ArrowForward, QColor(0x2e, 0x7d, 0x32), u"playButton"_s);
    m_play->setIcon(playIcon());
    m_pause = roundButton(IconKind::Close, QColor(0xc6, 0x28, 0x28), u"pauseButton"_s);
    m_pause->setIcon(pauseIcon());
    m_score = new QLabel(u"0"_s);
    m_score->setObjectName(u"score"_s);
    m_score->setAlignment(Qt::AlignCenter);
    m_score->setStyleSheet(u"color: rgba(255, 255, 255, 128); font-weight: bold; font-size: 60pt;"_s);
    controls->addStretch();
    controls->addWidget(m_play);
    controls->addSpacing(30);
    controls->addWidget(m_score);
    controls->addSpacing(30);
    controls->addWidget(m_pause);
    controls->addStretch();
    column->addLayout(controls);
    column->addStretch();
    connect(m_play, &QToolButton::clicked, this, [this] { play(); });
    connect(m_pause, &QToolButton::clicked, this, [this] { pause(); });
    for (QToolButton *button : {m_play, m_pause})
        button->setFocusPolicy(Qt::NoFocus); // the arrows steer the snake, never the buttons

    m_overLayer = buildGameOverLayer();
    m_back = new QToolButton(this);
    m_back->setObjectName(u"backButton"_s);
    m_back->setIcon(makeIcon(IconKind::ArrowBack, Qt::white));
    m_back->setIconSize(QSize(28, 28));
    m_back->setStyleSheet(u"QToolButton { background: transparent; border: none; }"_s);
    m_back->setToolTip(u"Zurück"_s);
    m_back->setAccessibleName(u"Zurück"_s);
    m_back->setFocusPolicy(Qt::NoFocus);
    m_back->move(8, 8);
    connect(m_back, &QToolButton::clicked, this, [this] { closePage(); });
    m_back->raise();
}

SnakeScreen::~SnakeScreen() { m_timer->stop(); }

QWidget *SnakeScreen::buildGameOverLayer()
{
    auto *layer = new QWidget(this);
    layer->setObjectName(u"gameOver"_s);
    layer->setAttribute(Qt::WA_StyledBackground);
    layer->setStyleSheet(u"#gameOver { background: rgba(0, 0, 0, 153); }"_s);
    auto *column = new QVBoxLayout(layer);
    column->addStretch();
    auto *title = new QLabel(u"Game Over"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(u"color: white; font-weight: bold; font-size: 40pt;"_s);
    m_reason = new QLabel;
    m_reason->setObjectName(u"reason"_s);
    m_reason->setAlignment(Qt::AlignCenter);
    m_reason->setStyleSheet(u"color: white;"_s);
    auto *leave = new QPushButton(u"Zurück an die Arbeit"_s);
    leave->setObjectName(u"backToWork"_s);
    leave->setStyleSheet(u"QPushButton { background: #9e9e9e; color: white; padding: 8px 20px; }"_s);
    connect(leave, &QPushButton::clicked, this, [this] { closePage(); });
    column->addWidget(title);
    column->addWidget(m_reason);
    column->addWidget(leave, 0, Qt::AlignHCenter);
    column->addStretch();
    layer->hide();
    return layer;
}

void SnakeScreen::closePage()
{
    // The timer stops first, so no tick runs while the page is closing.
    pause();
    m_closer.close(this, m_close);
}

bool SnakeScreen::running() const { return m_timer->isActive(); }

// Also the way on after pause(). A finished game is not restarted, since nothing here resets it; a
// new round takes a new screen.
void SnakeScreen::play()
{
    // Starting a running timer would begin its 250 ms anew, so repeated clicks could hold the
    // snake still.
    if (!m_game.over() && !m_timer->isActive())
        m_timer->start();
    // The keys reach the game only while the screen has the focus.
    setFocus();
}

void SnakeScreen::pause() { m_timer->stop(); }

void SnakeScreen::tick()
{
    if (!isVisible()) {
        m_timer->stop();
        return;
    }
    m_game.tick();
    if (m_game.over())
        m_timer->stop();
    refresh();
}

void SnakeScreen::refresh()
{
    m_score->setText(QString::number(m_game.score()));
    m_reason->setText(m_game.reason());
    m_overLayer->setVisible(m_game.over());
    if (m_game.over()) {
        m_overLayer->setGeometry(rect());
        m_overLayer->raise();
        // The layer was just raised over everything, so the back button is lifted above it again
        // to stay clickable.
        m_back->raise();
    }
    m_board->update();
}

// Keys are passed on even while paused, and the game then takes one queued turn per move. Its
// queue starts with one up, so from (5, 5) the first tick goes to (5, 4), and a Left pressed
// before it takes effect on the second.
void SnakeScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return;
    m_game.keyDown(event->key());
    event->accept();
}

void SnakeScreen::keyReleaseEvent(QKeyEvent *event)
{
    // Auto-repeat can report releases while the key is still down. Passing one on would make the
    // game forget that the key is held, and the next press would queue the same turn again.
    if (event->isAutoRepeat())
        return;
    m_game.keyUp(event->key());
    event->accept();
}

void SnakeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The width gives up twice the margin of 20, and the height 200 for the controls. At 800 by
    // 600 that is min(760, 400) = 400; at 1200 by 900, min(1160, 700) = 700 is cut to 500.
    const int side = std::clamp(std::min(width() - 40, height() - 200), 200, 500);
    m_board->setFixedSize(side, side);
    m_overLayer->setGeometry(rect());
}

void SnakeScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient sky(0, 0, 0, height());
    sky.setColorAt(0, QColor(0x26, 0x32, 0x38));
    sky.setColorAt(1, QColor(0x37, 0x47, 0x4f));
    painter.fillRect(rect(), sky);
    painter.fillRect(rect(), QColor(0, 0, 0, 26));
}

void SnakeScreen::hideEvent(QHideEvent *event)
{
    // Showing the page again does not resume the game; the player presses play.
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace corvalind
