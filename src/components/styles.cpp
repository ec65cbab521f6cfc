#include "components/styles.h"

#include "components/theme.h"
#include "core/utils/number_format.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

#include <cmath>

namespace corvalind {

void paintCard(QPainter &painter, const QRectF &rect, const QColor &background, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Spread 1 and blur 2 in black at 10 %: two soft rings are enough at this size.
    painter.setBrush(QColor(0, 0, 0, 14));
    painter.drawRoundedRect(rect.adjusted(-2, -1, 2, 3), radius + 2, radius + 2);
    painter.setBrush(QColor(0, 0, 0, 26));
    painter.drawRoundedRect(rect.adjusted(-1, 0, 1, 1), radius + 1, radius + 1);
    painter.setBrush(background);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius)
{
    constexpr qreal kOuter = 2;
    constexpr qreal kInner = 1;
    const FocusRingColors colors = focusRingColors(currentScheme());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QRectF outer = rect.adjusted(kOuter / 2, kOuter / 2, -kOuter / 2, -kOuter / 2);
    painter.setPen(QPen(colors.outer, kOuter));
    painter.drawRoundedRect(outer, std::max(0.0, radius - kOuter / 2), std::max(0.0, radius - kOuter / 2));
    const qreal inset = kOuter + kInner / 2;
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(colors.inner, kInner));
    painter.drawRoundedRect(inner, std::max(0.0, radius - inset), std::max(0.0, radius - inset));
    painter.restore();
}

QColor cardColor(std::optional<QColor> darkColor)
{
    const ColorScheme &scheme = currentScheme();
    if (!scheme.dark)
        return Qt::white;
    return darkColor.value_or(scheme.surface);
}

QFont headingFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(25);
    font.setWeight(QFont::Bold);
    return font;
}

QFont scaledFont(const QFont &base, qreal factor, bool bold)
{
    QFont font = base;
    if (font.pixelSize() > 0)
        font.setPixelSize(int(std::lround(font.pixelSize() * factor)));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

void styleTableHeader(QHeaderView *header, const QString &extra)
{
    const ColorScheme &scheme = currentScheme();
    header->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: none; %3}")
                              .arg(scheme.surfaceContainerHighest.name(), scheme.onSurface.name(), extra));
}

QColor containerColor()
{
    const ColorScheme &scheme = currentScheme();
    return scheme.onPrimaryContainer.isValid() ? scheme.onPrimaryContainer : scheme.onPrimary;
}

QColor darkenColor(const QColor &color, double factor)
{
    const auto channel = [factor](int value) { return int(std::clamp<long>(std::lround(value * factor), 0, 255)); };
    return QColor(channel(color.red()), channel(color.green()), channel(color.blue()), color.alpha());
}

int gridColumnsForWidth(int windowWidth) { return std::max(1, windowWidth / 530); }

int getGridWidth(const QWidget *context) { return gridColumnsForWidth(context->window()->width()); }

QSize dialogConstraints(const QSize &windowSize) { return {800, int(windowSize.height() * 0.8)}; }

QSize dialogConstraints(const QWidget *context) { return dialogConstraints(context->window()->size()); }

QString priceText(double value, bool euro) { return euro ? formatEuro(value) : formatDecimal(value); }

} // namespace corvalind
