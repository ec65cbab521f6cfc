/*
 * Builds the touch tiles, step bars, finished mark and folding summary that the kiosk pages are
 * made of. Each page piece is assembled once from the values handed in, with taps passed on
 * through callbacks; a change is shown by clearing a layout and building anew. The summary panel
 * works this way: its stored cards become tiles in a column grid whenever it is opened or given
 * new cards. The two painted widgets instead keep one number, the step or the animation progress,
 * and draw themselves from it after update().
 */
#include "features/kiosk/screens/kiosk_tiles.h"

#include "components/price_box.h"
#include "components/rounded_panel.h"
#include "components/styles.h"
#include "components/tappable_card.h"
#include "components/theme.h"
#include "features/kiosk/blocs/kiosk_steps.h"
#include "widgets/icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace corvalind {

namespace {

constexpr int kTileMinHeight = 76;
constexpr int kTilePadding = 20;
constexpr int kMarkSize = 28;
constexpr int kProgressHeight = 8;
constexpr int kProgressGap = 6;

// The check mark of a ticked fault; an empty space of the same size keeps the names in line.
QLabel *checkMark(bool chosen, QWidget *parent)
{
    auto *mark = new QLabel(parent);
    mark->setFixedSize(kMarkSize, kMarkSize);
    if (chosen)
        mark->setPixmap(makeIcon(IconKind::Check, currentScheme().primary).pixmap(kMarkSize, kMarkSize));
    return mark;
}

// The new layout installs itself on the tile, so the tile must not have a layout yet; afterwards
// the tile owns the returned row.
QHBoxLayout *tileRow(QWidget *tile)
{
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(kTilePadding, 12, kTilePadding, 12);
    row->setSpacing(14);
    tile->setMinimumHeight(kTileMinHeight);
    return row;
}

QLabel *greyText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Taking the colour by palette role rather than as a fixed value lets the label follow a
    // changed palette.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

KioskTileGrid::KioskTileGrid(int itemWidth, QWidget *parent)
    : QWidget(parent)
    , m_itemWidth(itemWidth)
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(12);
}

int KioskTileGrid::columnsFor(int width, int itemWidth, int count)
{
    // The inner max(1, count) keeps the upper bound from falling below the lower one, which
    // std::clamp does not allow, so an empty grid still gives 1. With tiles of 350, a width of
    // 1100 gives 3 columns for five tiles, but 2 when there are only two.
    return std::clamp(width / std::max(1, itemWidth), 1, std::max(1, count));
}

void KioskTileGrid::addTile(QWidget *tile)
{
    // The list is never pruned and relayout() touches every entry, so a tile has to live as long
    // as the grid.
    m_tiles << tile;
    // columnsFor() gives at least 1, so 0 never matches and relayout() must run. Without this, a
    // tile that leaves the column count unchanged would never be put into the layout.
    m_columns = 0;
    relayout(columnsFor(width(), m_itemWidth, int(m_tiles.size())));
}

void KioskTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout(columnsFor(width(), m_itemWidth, int(m_tiles.size())));
}

void KioskTileGrid::relayout(int columns)
{
    // Most steps of a resize keep the same count; leaving here spares taking the tiles out and
    // putting them back.
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QWidget *tile : m_tiles)
        m_grid->removeWidget(tile);
    // Fills row by row in the order of adding: with 3 columns, index 4 lands in row 1, column 1.
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], int(i / columns), int(i % columns));
    // QGridLayout keeps its column count after tiles have moved out, so going from 3 columns to 2
    // must set the third one's stretch to 0, or it would go on claiming a share of the width.
    for (int column = 0; column < m_grid->columnCount(); ++column)
        m_grid->setColumnStretch(column, column < columns ? 1 : 0);
}

KioskProgress::KioskProgress(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Fortschritt"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void KioskProgress::setStep(int step)
{
    m_step = step;
    setAccessibleDescription(step > 0 ? QStringLiteral("Schritt %1 von %2").arg(step).arg(kKioskSteps) : QString());
    update();
}

QSize KioskProgress::sizeHint() const { return {kKioskSteps * 40, kProgressHeight}; }

void KioskProgress::paintEvent(QPaintEvent *)
{
    // Only the drawing is skipped: the widget keeps its fixed height, so the layout around it does
    // not move when the bars appear.
    if (m_step <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The gaps lie only between bars, hence one fewer than the steps. If there were 5 steps on 424
    // pixels, each bar would be (424 - 24) / 5 = 80 wide and they would start at 0, 86, 172 and so
    // on.
    const qreal width = (qreal(this->width()) - kProgressGap * (kKioskSteps - 1)) / kKioskSteps;
    const ColorScheme &scheme = currentScheme();
    for (int step = 1; step <= kKioskSteps; ++step) {
        painter.setBrush(step <= m_step ? scheme.primary : QColor(128, 128, 128, 90));
        const QRectF bar((step - 1) * (width + kProgressGap), 0, width, kProgressHeight);
        painter.drawRoundedRect(bar, kProgressHeight / 2.0, kProgressHeight / 2.0);
    }
}

KioskDoneMark::KioskDoneMark(int size, QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("doneMark"));
    setAccessibleName(QStringLiteral("Auftrag angelegt"));
    setFixedSize(size, size);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kDurationMs);
    // The animation only moves m_progress from 0 to 1; painting reads that value and never the
    // animation itself.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

bool KioskDoneMark::isRunning() const { return m_animation->state() == QAbstractAnimation::Running; }

void KioskDoneMark::finish()
{
    // Stopped first, so that no later tick overwrites the 1. Called before the first show, this
    // also prevents the playing, as showEvent() starts only from a progress of 0.
    m_animation->stop();
    m_progress = 1;
    update();
}

void KioskDoneMark::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Played once: shown again (a switch of theme, the window restored) it stays drawn.
    if (m_animation->state() == QAbstractAnimation::Stopped && m_progress == 0)
        m_animation->start();
}

void KioskDoneMark::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = currentScheme();
    // The constructor fixes a square, so the width serves for both axes.
    const qreal size = width();
    // The disc grows in the first 40 %, the check is drawn from its short stroke to its long one afterwards.
    const qreal disc = QEasingCurve(QEasingCurve::OutBack).valueForProgress(std::min(1.0, m_progress / 0.4));
    // The check sets in at 0.35, slightly before the disc's phase ends at 0.4. At a progress of
    // 0.675 it is 0.325 / 0.65 = half drawn.
    const qreal stroke = std::clamp((m_progress - 0.35) / 0.65, 0.0, 1.0);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.primary);
    // OutBack runs past 1 before it settles there; the cap limits that swing, so a mark of size
    // 100 never gets a radius above 54.
    const qreal radius = size / 2 * std::min(disc, 1.08);
    painter.drawEllipse(QPointF(size / 2, size / 2), radius, radius);
    if (stroke <= 0)
        return;
    // The corners are fractions of the size, so the check scales with the mark.
    QPainterPath check(QPointF(size * 0.28, size * 0.52));
    check.lineTo(size * 0.44, size * 0.68);
    check.lineTo(size * 0.73, size * 0.36);
    QPainterPath drawn(check.pointAtPercent(0));
    // The visible part is rebuilt from 48 points evenly spaced along the drawn length.
    // percentAtLength() turns each length into the path's own parameter; at a stroke of 0.5 the
    // last point lies halfway along the whole check.
    constexpr int kSteps = 48;
    for (int i = 1; i <= kSteps; ++i)
        drawn.lineTo(check.pointAtPercent(check.percentAtLength(check.length() * stroke * i / kSteps)));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(scheme.onPrimary, size / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(drawn);
}

KioskSummaryPanel::KioskSummaryPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("summaryPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *head = new TappableCard([this] { setExpanded(!m_expanded); }, this);
    head->setObjectName(QStringLiteral("summaryToggle"));
    head->setAccessibleName(QStringLiteral("Zusammenfassung"));
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(kTilePadding, 10, kTilePadding, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kioskText(QStringLiteral("Zusammenfassung:"), 1.1, true, head));
    QLabel *hint = greyText(
        QStringLiteral("Lassen Sie sich hier eine Zusammenfassung über Ihren bisherigen Auftrag anzeigen"), head);
    hint->setWordWrap(true);
    texts->addWidget(hint);
    m_arrow = new QLabel(head);
    m_arrow->setObjectName(QStringLiteral("summaryArrow"));
    row->addLayout(texts, 1);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    layout->addWidget(head);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_body);
    // Has to come last: it draws into m_arrow and clears m_body, so both must exist by now.
    setExpanded(false);
}

void KioskSummaryPanel::setCards(const QList<KioskSummaryCard> &cards, std::function<void(KioskStatus)> jump)
{
    // Stored even while the panel is shut; rebuild() then shows nothing, and opening it later uses
    // these cards.
    m_cards = cards;
    m_jump = std::move(jump);
    rebuild();
}

void KioskSummaryPanel::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // Down while open (it shuts downwards), up while shut.
    const qreal tip = expanded ? 34 : 14;
    // Painter y grows downwards, so a tip at 34 below ends at 14 makes the arrow point down.
    const qreal base = expanded ? 14 : 34;
    m_arrow->setPixmap(strokedIcon(currentScheme().primary, [tip, base](QPainter &painter) {
                           painter.drawPolyline(QPolygonF({{10, base}, {24, tip}, {38, base}}));
                       }).pixmap(32, 32));
    m_arrow->setAccessibleName(expanded ? QStringLiteral("zuklappen") : QStringLiteral("aufklappen"));
    rebuild();
}

void KioskSummaryPanel::rebuild()
{
    // Clearing comes before the check, so shutting the panel removes its cards instead of hiding
    // them, and opening builds them again from m_cards.
    kioskClearLayout(m_body);
    if (!m_expanded)
        return;
    auto *grid = new KioskTileGrid(kCardWidth, this);
    grid->setObjectName(QStringLiteral("summaryCards"));
    for (const KioskSummaryCard &card : m_cards) {
        std::function<void()> back;
        // Captures copies, not the panel or the card: a jump may lead to setCards(), which
        // replaces m_jump and m_cards while this callback is still running.
        if (card.target && m_jump)
            back = [jump = m_jump, target = *card.target] { jump(target); };
        // For a card without a target `back` stays empty, which makes the tile a plain panel.
        grid->addTile(kioskSummaryTile(card, back, grid));
    }
    m_body->addWidget(grid);
}

// Takes everything out of the layout, rows of fields included; the widgets go when the events allow.
void kioskClearLayout(QLayout *layout)
{
    // takeAt() hands the item over to the caller, so the loop always takes the first one until
    // none is left and deletes it itself.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the page at once, so nothing looks for it there; deleted once its events are done.
            widget->hide();
            widget->setParent(nullptr);
            // The tile being tapped may be among those cleared, so it must outlive its own
            // handler; deleting it directly would pull it away in the middle of the call.
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // Here the item is the inner layout itself: it is emptied first, then deleted below.
            // Spacers match neither branch and are just deleted.
            kioskClearLayout(inner);
        }
        delete item;
    }
}

QSize kioskLogoBounds(QSize window)
{
    constexpr int kWideWindow = 1000;
    // A width of exactly 1000 still counts as narrow and gives 500, while 1200 x 800 gives 240 x
    // 160.
    return {window.width() > kWideWindow ? window.width() / 5 : window.width() / 2, window.height() / 5};
}

QLabel *kioskText(const QString &text, qreal factor, bool bold, QWidget *parent)
{
    // Names, notes and the declaration carry what the customer typed: "<b>Max" is a name, not markup.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(scaledFont(label->font(), factor, bold));
    label->setWordWrap(true);
    return label;
}

TappableCard *kioskChoiceTile(const QString &text, bool chosen, std::function<void()> onTap, QWidget *parent)
{
    auto *tile = new TappableCard(std::move(onTap), parent);
    tile->setAccessibleName(text);
    tile->setChosen(chosen);
    QHBoxLayout *row = tileRow(tile);
    row->addWidget(kioskText(text, 1.35, true, tile), 1);
    return tile;
}

TappableCard *kioskFaultTile(const QString &name, bool chosen, std::optional<KioskFaultPrice> price,
                             std::function<void()> onTap, QWidget *parent)
{
    auto *tile = new TappableCard(std::move(onTap), parent);
    tile->setAccessibleName(name);
    tile->setChosen(chosen);
    QHBoxLayout *row = tileRow(tile);
    row->addWidget(checkMark(chosen, tile));
    row->addWidget(kioskText(name, 1.35, true, tile), 1);
    // Asks whether there is a price, not how much it is: an amount of 0 still gets its box.
    if (price) {
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(priceBox(price->amount, {}, tile), 0, Qt::AlignRight);
        if (price->net)
            column->addWidget(greyText(QStringLiteral("zzgl. MwSt"), tile), 0, Qt::AlignRight);
        row->addLayout(column);
    }
    return tile;
}

QWidget *kioskSummaryTile(const KioskSummaryCard &card, std::function<void()> onTap, QWidget *parent)
{
    QWidget *tile = nullptr;
    if (onTap) {
        tile = new TappableCard(std::move(onTap), parent);
    } else {
        tile = new RoundedPanel(kCardRadius, parent);
    }
    tile->setObjectName(QStringLiteral("summary:") + card.name);
    tile->setAccessibleName(card.heading);
    auto *layout = new QVBoxLayout(tile);
    layout->setContentsMargins(kTilePadding, 16, kTilePadding, 16);
    layout->setSpacing(4);
    auto *head = new QHBoxLayout;
    QLabel *heading = kioskText(card.heading, 1.2, true, tile);
    // The colour is read once while building, so a tile made under another colour scheme has to be
    // built again to take on the new one.
    QPalette headingPalette = heading->palette();
    headingPalette.setColor(QPalette::WindowText, currentScheme().primary);
    heading->setPalette(headingPalette);
    head->addWidget(heading, 1);
    // onTap may have been moved into the tile above and can no longer be asked, so the card's
    // target decides on the edit mark.
    if (card.target) {
        auto *edit = new QLabel(tile);
        edit->setPixmap(makeIcon(IconKind::Edit, currentScheme().primary).pixmap(24, 24));
        edit->setToolTip(QStringLiteral("Ändern"));
        head->addWidget(edit, 0, Qt::AlignTop);
    }
    layout->addLayout(head);
    for (const QString &line : card.lines) {
        layout->addWidget(kioskText(line, 1.1, false, tile));
    }
    // Takes up the spare height when a neighbour in the same grid row is taller, keeping the
    // heading and lines at the top.
    layout->addStretch(1);
    return tile;
}

} // namespace corvalind
