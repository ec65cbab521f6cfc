/*
 * Paints the estimate dialogs' own icons at run time, stacks their title row, grey texts and
 * headings into a column, and picks the two colours of a status cell. The builders append to the
 * layout they are given and create their widgets with the passed owner as parent, so Qt frees them
 * with it and the returned pointers are only for connecting or later changes. Theme colours are
 * read at the time of the call, so an icon or colour already handed out does not follow a later
 * change of scheme.
 */
#include "features/job_editor/dialogs/kva/kva_dialog_parts.h"

#include "components/styles.h"
#include "components/theme.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace corvalind::kva_ui {
namespace {

// The drawing functions use fixed coordinates within this square, so a new size means redrawing
// every shape; the size alone would crop them or leave them off centre.
constexpr int kCanvas = 48;

void drawLink(QPainter &p)
{
    // The links span x 4 to 26 and 22 to 44, so they overlap by 4. The corner radius of 7 is half
    // the height of 14, which makes both ends full half circles.
    p.drawRoundedRect(QRectF(4, 17, 22, 14), 7, 7);
    p.drawRoundedRect(QRectF(22, 17, 22, 14), 7, 7);
}

void drawDragHandle(QPainter &p)
{
    for (const qreal y : {16.0, 24.0, 32.0})
        p.drawLine(QPointF(10, y), QPointF(38, y));
}

void drawBuild(QPainter &p)
{
    p.drawLine(QPointF(12, 36), QPointF(27, 21));
    p.drawEllipse(QPointF(31, 17), 7, 7);
}

void drawClock(QPainter &p)
{
    p.drawEllipse(QPointF(24, 24), 17, 17);
    p.drawPolyline(QPolygonF({QPointF(24, 13), QPointF(24, 24), QPointF(32, 29)}));
}

void drawDocument(QPainter &p)
{
    p.drawPolygon(QPolygonF({QPointF(11, 5), QPointF(29, 5), QPointF(37, 13), QPointF(37, 43), QPointF(11, 43)}));
    p.drawLine(QPointF(17, 22), QPointF(31, 22));
    p.drawLine(QPointF(17, 30), QPointF(31, 30));
}

} // namespace

QIcon kvaIcon(KvaIcon kind, const QColor &color)
{
    QPixmap pixmap(kCanvas, kCanvas);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 4 px stroke falls outside the path, so shapes need at least 2 px to the edge: a
    // link starting at x 4 is inked from x 2.
    painter.setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
    case KvaIcon::Link:
        drawLink(painter);
        break;
    case KvaIcon::DragHandle:
        drawDragHandle(painter);
        break;
    case KvaIcon::Build:
        drawBuild(painter);
        break;
    case KvaIcon::Clock:
        drawClock(painter);
        break;
    case KvaIcon::Document:
        drawDocument(painter);
        break;
    case KvaIcon::EmptyBox:
        painter.drawRoundedRect(QRectF(7, 7, 34, 34), 4, 4);
        break;
    }
    // Painting ends before the icon takes its copy, so the pixmap is not copied while a painter is
    // still active on it.
    painter.end();
    return QIcon(pixmap);
}

QToolButton *addTitleRow(QVBoxLayout *column, QWidget *owner, const QString &title)
{
    auto *row = new QHBoxLayout;
    auto *heading = new QLabel(title, owner);
    heading->setObjectName(QStringLiteral("title"));
    heading->setFont(headingFont(owner->font()));
    heading->setWordWrap(true);
    row->addWidget(heading, 1);
    auto *close = new QToolButton(owner);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(makeIcon(IconKind::Cancel, currentScheme().onSurface));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Schließen"));
    row->addWidget(close, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(row);
    return close;
}

QLabel *addGreyText(QVBoxLayout *column, QWidget *owner, const QString &text)
{
    auto *label = new QLabel(text, owner);
    label->setWordWrap(true);
    setMutedText(label);
    column->addWidget(label);
    return label;
}

QLabel *addHeading(QVBoxLayout *column, QWidget *owner, const QString &text)
{
    column->addSpacing(8);
    auto *label = new QLabel(text, owner);
    label->setFont(scaledFont(owner->font(), 1.0, true));
    label->setWordWrap(true);
    column->addWidget(label);
    return label;
}

QColor statusToneColor(KvaStatusTone tone)
{
    switch (tone) {
    case KvaStatusTone::asked:
        return currentScheme().primary;
    case KvaStatusTone::accepted:
        return QColor::fromRgba(kGreen);
    case KvaStatusTone::declinedReturn:
        return QColor::fromRgba(kMaterialAmber);
    // Leaves the switch for the red below, which also answers a value outside the enum.
    case KvaStatusTone::declined:
        break;
    }
    return QColor::fromRgba(kMaterialRed);
}

QColor statusTextColor(const QColor &background)
{
    // Relative luminance (WCAG 2); above about 0.18 dark text reads better than white.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The channels are made linear before weighting. For example kGreen (76, 175, 80) gives about
    // 0.07, 0.43 and 0.08, together roughly 0.33, so it gets dark text just as amber would.
    const double luminance = 0.2126 * channel(background.redF()) + 0.7152 * channel(background.greenF()) +
        0.0722 * channel(background.blueF());
    return luminance > 0.18 ? QColor(0x21, 0x21, 0x21) : QColor(Qt::white);
}

} // namespace corvalind::kva_ui
