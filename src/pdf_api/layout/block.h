#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class QPainter;

namespace corvalind::pdf {

// The page-flow layer every document is built from. A block knows how tall it is at a given width and paints
// itself into a rectangle; all lengths are PDF points (the painter runs at 72 units per inch).
class Block;
using BlockPtr = std::shared_ptr<const Block>;

class Block
{
public:
    virtual ~Block() = default;

    virtual double height(double width) const = 0;
    virtual void paint(QPainter &painter, const QRectF &rect) const = 0;
    // The width the block wants when it is not stretched (0: it takes what it gets).
    virtual double naturalWidth() const { return 0.0; }
    // The blocks this one may be broken into between pages, in order; empty when it stays whole.
    virtual QList<BlockPtr> pieces() const { return {}; }
    // A copy that fits into the given height, for a single picture taller than a page; none when it cannot shrink.
    virtual BlockPtr shrunkTo(double /*width*/, double /*maxHeight*/) const { return nullptr; }
};

enum class Face { Sans, Helvetica }; // the documents' base face and the Helvetica-metric face

struct TextStyle
{
    double size = 10.0;
    bool bold = false;
    bool italic = false;
    Face face = Face::Sans;
    QColor color = Qt::black;
    bool strikeOut = false;
    Qt::Alignment align = Qt::AlignLeft;
    int maxLines = 0; // 0: as many as needed; more lines are cut
    bool wrap = true; // false: one line that may run out of its box (a right-aligned label grows to the left)
};

// Text wrapped at word boundaries within the width it is given; "\n" starts a new line.
BlockPtr text(const QString &content, const TextStyle &style = {});
// Empty space of a fixed height.
BlockPtr gap(double height);
// A filled rule across the width.
BlockPtr rule(double thickness = 1.0, const QColor &color = Qt::black);
// Children one below the other, each as wide as the column.
BlockPtr column(QList<BlockPtr> children);
// Insets around a child (the content insets of the A4 documents).
BlockPtr padded(BlockPtr child, const QMarginsF &insets);
// A child of fixed size (0 keeps the other dimension) placed left, right or centred in the width.
BlockPtr sized(BlockPtr child, double width, double height, Qt::Alignment align = Qt::AlignLeft);
// A filled and/or bordered box with rounded corners around a padded child; shrinks to the child's natural width.
struct BoxStyle
{
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    double borderWidth = 0.0;
    double radius = 0.0;
    QMarginsF padding{};
    double opacity = 1.0;
};
BlockPtr box(BlockPtr child, const BoxStyle &style);
// A picture fitted into width x height with its proportions kept, at the left edge (or centred).
BlockPtr image(const QImage &picture, double height, double maxWidth = 0.0, Qt::Alignment align = Qt::AlignLeft);
// Anything drawn by a function into a box of fixed height (codes, check boxes).
BlockPtr painted(double width, double height, std::function<void(QPainter &, const QRectF &)> paint);

// Children side by side. A cell's width is fixed (> 0), the child's natural width (Auto) or a share of the rest.
struct Cell
{
    static constexpr double Auto = -1.0;
    static constexpr double Flex = 0.0;
    BlockPtr block{};
    double width = Flex;
};
enum class RowAlign { Top, Center, Bottom };
BlockPtr row(QList<Cell> cells, RowAlign align = RowAlign::Top, Qt::Alignment horizontal = Qt::AlignLeft);

// Layers drawn over each other, later over earlier, each starting its own distance below the top.
struct Layer
{
    BlockPtr block{};
    double top = 0.0;
    QMarginsF insets{}; // horizontal insets of the layer inside the stack
};
BlockPtr stack(QList<Layer> layers, bool clip = false);

} // namespace corvalind::pdf
