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
    return std::clamp(width / std::max(1, itemWidth), 1, std::max(1, count));
}

void KioskTileGrid::addTile(QWidget *tile)
{
    m_tiles << tile;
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
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QWidget *tile : m_tiles)
        m_grid->removeWidget(tile);
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], int(i / columns), int(i % columns));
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
    if (m_step <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal width = (qreal(this->width()) - kProgressGap * (kKioskSteps - 1)) / kKioskSteps;
    const ColorScheme &scheme = currentScheme();
    for (int step = 1; step <= kKioskSteps; ++step) {
        painter.setBrush(step <= m_step ? scheme.primary : QColor(128, 128, 128, 90));
        const QRectF bar((step - 1) * (width + kProgressGap), 0, width, kProgressHeight);
        painter.drawRoundedRect(bar, kProgressHeight / 2.0, kProgressHeight / 2.0);
    }
}

QPixmap kioskDoneMark(int size)
{
    const ColorScheme &scheme = currentScheme();
    QPixmap mark(size, size);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.primary);
    painter.drawEllipse(QRectF(0, 0, size, size));
    painter.setPen(QPen(scheme.onPrimary, size / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath check(QPointF(size * 0.28, size * 0.52));
    check.lineTo(size * 0.44, size * 0.68);
    check.lineTo(size * 0.73, size * 0.36);
    painter.drawPath(check);
    return mark;
}

QLabel *kioskText(const QString &text, qreal factor, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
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
    QPalette headingPalette = heading->palette();
    headingPalette.setColor(QPalette::WindowText, currentScheme().primary);
    heading->setPalette(headingPalette);
    head->addWidget(heading, 1);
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
    layout->addStretch(1);
    return tile;
}

} // namespace corvalind
