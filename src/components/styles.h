#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class QHeaderView;
class QPainter;
class QWidget;

namespace corvalind {

// The card look shared by panels, chips and dialog contents: rounded 8, a faint shadow.
inline constexpr qreal kCardRadius = 8;
void paintCard(QPainter &painter, const QRectF &rect, const QColor &background, qreal radius = kCardRadius);
// The card background: white in the light theme, the given dark colour (default: the surface) in the dark one.
QColor cardColor(std::optional<QColor> darkColor = std::nullopt);

// The focus ring inside `rect`, with corners of `radius`, in the current scheme's focus colours.
void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius);

// The column headings of every table: the scheme's on-surface colour on its highest container, so they read in
// the light and the dark theme alike. `extra` adds the table's own rules for a section (padding, weight); a table
// that sizes its columns from the header's font leaves them out.
void styleTableHeader(QHeaderView *header, const QString &extra = {});

// The heading text: size 25, bold.
QFont headingFont(const QFont &base = QFont());
// `base` scaled by `factor`, optionally bold (700).
QFont scaledFont(const QFont &base, qreal factor, bool bold = false);

// The scheme's container colour, as screens use it behind inputs, cells and tiles.
QColor containerColor();

// Each of red, green and blue multiplied by `factor`, rounded half away from zero; alpha unchanged.
QColor darkenColor(const QColor &color, double factor);

// Number of tile columns for a window of that width: one per 530 pixels, at least one.
int gridColumnsForWidth(int windowWidth);
int getGridWidth(const QWidget *context);

// The size limit of every dialog: at most 800 wide and 80 % of the window's height.
QSize dialogConstraints(const QSize &windowSize);
QSize dialogConstraints(const QWidget *context);

// Money as shown everywhere: two decimals, a decimal comma, no thousands separators, and " €" when `euro`.
QString priceText(double value, bool euro = true);

} // namespace corvalind
