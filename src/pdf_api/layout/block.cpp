/*
 * Implements the blocks that documents are laid out from: text, painted areas and pictures as
 * leaves, and containers that nest them. A tree is walked in two passes, height() for a given
 * width and then paint() into a rectangle, and the containers ask their children for the same
 * heights again while painting, so both passes must compute alike. The classes stay private to the
 * file and are created through the functions at its end. Blocks are shared as const pointers, yet
 * a text block caches its layout in mutable members without a lock, so a tree should be used by
 * one thread at a time.
 */
#include "pdf_api/layout/block.h"

#include "pdf_api/layout/fonts.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace corvalind::pdf {

namespace {

// How far a line may reach past a clip and still count as inside: rounding of the layout, not a cut.
constexpr double kClipTolerance = 0.5;

// Height and painting both go through layOut(), which keeps the lines for the last width asked
// for. The natural width is measured separately and kept for good, as text and style do not change
// after construction.
class TextBlock final : public Block
{
public:
    // QTextLayout does not break a line at "\n" but does at the Unicode line separator, hence the
    // replacement.
    TextBlock(const QString &content, const TextStyle &style)
        : m_text(QString(content).replace(QLatin1Char('\n'), QChar::LineSeparator))
        , m_style(style)
        , m_font(fontFor(style))
    { }

    double height(double width) const override
    {
        layOut(width);
        return m_height;
    }

    double naturalWidth() const override
    {
        // A negative value means not measured yet; 0 is a valid result for empty text.
        if (m_naturalWidth < 0) {
            // A layout of its own leaves the cached one for painting untouched. Wrapping is off,
            // so lines end only at the separators, and the widest of them counts.
            QTextLayout layout(m_text, m_font, pointDevice());
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            option.setFlags(QTextOption::IncludeTrailingSpaces);
            layout.setTextOption(option);
            layout.beginLayout();
            double widest = 0.0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width is far beyond that of a printed line, so it does not limit the
                // measurement.
                line.setLineWidth(1.0e6);
                widest = std::max(widest, line.naturalTextWidth());
            }
            layout.endLayout();
            m_naturalWidth = widest;
        }
        return m_naturalWidth;
    }

    void paint(QPainter &painter, const QRectF &rect) const override
    {
        layOut(rect.width());
        painter.setPen(m_style.color);
        // A line the clip cuts (past the end of a one-page document or a label) is left out of the file whole: half
        // a line cannot be read, and its words would still be found under the edge.
        const QRectF visible = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
        for (int i = 0; i < m_lines; ++i) {
            const QTextLine line = m_layout->lineAt(i);
            const QRectF placed = line.rect().translated(rect.topLeft());
            // Without clipping the rectangle is invalid and the lines are all drawn. With a
            // visible bottom edge at 800, a line that ends at 800.4 is still drawn, while one that
            // ends at 800.6 is left out.
            if (visible.isValid() &&
                (placed.top() < visible.top() - kClipTolerance || placed.bottom() > visible.bottom() + kClipTolerance))
                continue;
            line.draw(&painter, rect.topLeft());
        }
    }

private:
    void layOut(double width) const
    {
        // The exact comparison suffices because containers pass the same width for measuring and
        // painting. A block asked at alternating widths is laid out anew each time.
        if (m_layout && width == m_width)
            return;
        m_layout = std::make_unique<QTextLayout>(m_text, m_font, pointDevice());
        QTextOption option;
        // A word wider than the line is broken inside rather than left to run over the edge.
        option.setWrapMode(m_style.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        option.setAlignment(m_style.align);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        m_layout->setTextOption(option);
        // Keeps the shaped text after endLayout(), so that painting does not have to shape it
        // again.
        m_layout->setCacheEnabled(true);
        m_layout->beginLayout();
        double y = 0.0;
        m_lines = 0;
        m_height = 0.0;
        for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
            line.setLineWidth(std::max(width, 0.0));
            line.setPosition(QPointF(0.0, y));
            y += line.height();
            // Lines beyond the limit are still created, since the layout runs through the whole
            // text, but they count neither for the height nor for painting. With maxLines 2 and
            // five lines of 12 pt, the block is 24 pt high and draws two lines.
            if (m_style.maxLines == 0 || m_lines < m_style.maxLines) {
                ++m_lines;
                m_height = y;
            }
        }
        m_layout->endLayout();
        m_width = width;
    }

    QString m_text;
    TextStyle m_style;
    QFont m_font;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable double m_width = -1.0;
    mutable double m_height = 0.0;
    mutable int m_lines = 0;
    mutable double m_naturalWidth = -1.0;
};

// Serves gaps, rules and custom drawings. A width of 0 means the full width offered, and without a
// function the block merely takes up its height.
class PaintedBlock final : public Block
{
public:
    PaintedBlock(double width, double height, std::function<void(QPainter &, const QRectF &)> paint)
        : m_width(width)
        , m_height(height)
        , m_paint(std::move(paint))
    { }
    double height(double) const override { return m_height; }
    double naturalWidth() const override { return m_width; }
    void paint(QPainter &painter, const QRectF &rect) const override
    {
        // The function gets the block's own height, whatever the height of the rectangle passed
        // in.
        if (m_paint)
            m_paint(painter, QRectF(rect.topLeft(), QSizeF(m_width > 0 ? m_width : rect.width(), m_height)));
    }

private:
    double m_width;
    double m_height;
    std::function<void(QPainter &, const QRectF &)> m_paint;
};

class ColumnBlock final : public Block
{
public:
    explicit ColumnBlock(QList<BlockPtr> children)
        : m_children(std::move(children))
    { }
    double height(double width) const override
    {
        double sum = 0.0;
        for (const BlockPtr &child : m_children)
            sum += child->height(width);
        return sum;
    }
    double naturalWidth() const override
    {
        double widest = 0.0;
        for (const BlockPtr &child : m_children)
            widest = std::max(widest, child->naturalWidth());
        return widest;
    }
    void paint(QPainter &painter, const QRectF &rect) const override
    {
        double y = rect.top();
        for (const BlockPtr &child : m_children) {
            const double h = child->height(rect.width());
            child->paint(painter, QRectF(rect.left(), y, rect.width(), h));
            y += h;
        }
    }
    // Breaks one level deep: a column inside this one is a single piece until its own pieces are
    // asked for. An empty column returns an empty list, which reads as staying whole.
    QList<BlockPtr> pieces() const override { return m_children; }

private:
    QList<BlockPtr> m_children;
};

class PaddedBlock final : public Block
{
public:
    PaddedBlock(BlockPtr child, const QMarginsF &insets)
        : m_child(std::move(child))
        , m_insets(insets)
    { }
    double height(double width) const override
    {
        return m_child->height(inner(width)) + m_insets.top() + m_insets.bottom();
    }
    double naturalWidth() const override
    {
        const double child = m_child->naturalWidth();
        // 0 stands for a child that takes what it gets. Adding the insets would turn that into a
        // real but far too narrow width.
        return child > 0 ? child + m_insets.left() + m_insets.right() : 0.0;
    }
    void paint(QPainter &painter, const QRectF &rect) const override
    {
        m_child->paint(painter, rect.marginsRemoved(m_insets));
    }
    QList<BlockPtr> pieces() const override
    {
        QList<BlockPtr> parts = m_child->pieces();
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // The side insets go to each piece, the top inset to the first and the bottom inset to
            // the last, so the pieces together are as high as the unbroken block. With 10 pt above
            // and 20 pt below, three pieces get 10/0, 0/0 and 0/20; a single piece gets both.
            const QMarginsF insets(m_insets.left(), i == 0 ? m_insets.top() : 0.0, m_insets.right(),
                                   i == parts.size() - 1 ? m_insets.bottom() : 0.0);
            parts[i] = std::make_shared<PaddedBlock>(parts[i], insets);
        }
        return parts;
    }
    BlockPtr shrunkTo(double width, double maxHeight) const override
    {
        // The child may use only what the insets leave of the height. If it cannot shrink, the
        // padding cannot either, and the result is null.
        const BlockPtr child = m_child->shrunkTo(inner(width), maxHeight - m_insets.top() - m_insets.bottom());
        return child ? std::make_shared<PaddedBlock>(child, m_insets) : nullptr;
    }

private:
    double inner(double width) const { return std::max(0.0, width - m_insets.left() - m_insets.right()); }
    BlockPtr m_child;
    QMarginsF m_insets;
};

// Left edge for something of the given width inside the rectangle. In a rectangle from 0 to 100, a
// width of 40 starts at 60 when right-aligned and at 30 when centred. Anything wider than the
// rectangle sticks out to the left, or on both sides when centred.
double alignedX(const QRectF &rect, double width, Qt::Alignment align)
{
    if (align & Qt::AlignRight)
        return rect.right() - width;
    if (align & Qt::AlignHCenter)
        return rect.left() + (rect.width() - width) / 2.0;
    return rect.left();
}

class SizedBlock final : public Block
{
public:
    SizedBlock(BlockPtr child, double width, double height, Qt::Alignment align)
        : m_child(std::move(child))
        , m_width(width)
        , m_height(height)
        , m_align(align)
    { }
    double height(double width) const override
    {
        // The child is measured at the fixed width where there is one, because that is the width
        // it is painted at. A fixed height wins over the child's own but sets no clip.
        return m_height > 0 ? m_height : m_child->height(m_width > 0 ? m_width : width);
    }
    double naturalWidth() const override { return m_width; }
    void paint(QPainter &painter, const QRectF &rect) const override
    {
        const double w = m_width > 0 ? m_width : rect.width();
        m_child->paint(painter, QRectF(alignedX(rect, w, m_align), rect.top(), w, height(rect.width())));
    }

private:
    BlockPtr m_child;
    double m_width;
    double m_height;
    Qt::Alignment m_align;
};

class BoxBlock final : public Block
{
public:
    BoxBlock(BlockPtr child, const BoxStyle &style)
        : m_child(std::move(child))
        , m_style(style)
    { }
    double height(double width) const override
    {
        return m_child->height(std::max(0.0, width - m_style.padding.left() - m_style.padding.right())) +
            m_style.padding.top() + m_style.padding.bottom();
    }
    double naturalWidth() const override
    {
        const double child = m_child->naturalWidth();
        return child > 0 ? child + m_style.padding.left() + m_style.padding.right() : 0.0;
    }
    void paint(QPainter &painter, const QRectF &rect) const override
    {
        painter.save();
        // Multiplying lets nested boxes fade together. The surrounding save and restore keep
        // opacity, pen and brush from reaching the blocks painted next.
        painter.setOpacity(painter.opacity() * m_style.opacity);
        if (m_style.fill.alpha() > 0 || m_style.borderWidth > 0) {
            painter.setPen(m_style.borderWidth > 0 ? QPen(m_style.border, m_style.borderWidth) : QPen(Qt::NoPen));
            painter.setBrush(m_style.fill.alpha() > 0 ? QBrush(m_style.fill) : QBrush(Qt::NoBrush));
            // A pen is centred on its path, so the frame moves inwards by half the border. A 2 pt
            // border on a box 100 pt wide runs along 1 to 99 and inks 0 to 100. The border takes
            // no room in the layout, so the padding has to leave space for it.
            const double half = m_style.borderWidth / 2.0;
            const QRectF frame = rect.adjusted(half, half, -half, -half);
            if (m_style.radius > 0)
                painter.drawRoundedRect(frame, m_style.radius, m_style.radius);
            else
                painter.drawRect(frame);
        }
        m_child->paint(painter, rect.marginsRemoved(m_style.padding));
        painter.restore();
    }

private:
    BlockPtr m_child;
    BoxStyle m_style;
};

class ImageBlock final : public Block
{
public:
    ImageBlock(QImage picture, double boxHeight, double maxWidth, Qt::Alignment align)
        : m_image(std::move(picture))
        , m_height(boxHeight)
        , m_maxWidth(maxWidth)
        , m_align(align)
    { }
    double height(double) const override { return m_height; }
    double naturalWidth() const override { return m_maxWidth; }
    void paint(QPainter &painter, const QRectF &rect) const override
    {
        // A missing picture still takes up its height, so the blocks below it do not move.
        if (m_image.isNull())
            return;
        const double boxWidth = m_maxWidth > 0 ? std::min(m_maxWidth, rect.width()) : rect.width();
        // Fits the picture into the box, enlarging it if needed. In a box 100 wide and 40 high, a
        // picture of 200 x 100 pixels becomes 80 x 40, and one of 400 x 100 becomes 100 x 25 at
        // the top of the box.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(boxWidth, m_height), Qt::KeepAspectRatio);
        const QRectF box(alignedX(rect, boxWidth, m_align), rect.top(), boxWidth, m_height);
        painter.drawImage(QRectF(alignedX(box, fitted.width(), m_align), box.top(), fitted.width(), fitted.height()),
                          m_image);
    }
    BlockPtr shrunkTo(double, double maxHeight) const override
    {
        // The given height becomes the new box height without a comparison with the old one, so
        // this is meant for a picture that is too tall; a lower one would grow.
        return maxHeight > 0 ? std::make_shared<ImageBlock>(m_image, maxHeight, m_maxWidth, m_align) : nullptr;
    }

private:
    QImage m_image;
    double m_height;
    double m_maxWidth;
    Qt::Alignment m_align;
};

class RowBlock final : public Block
{
public:
    RowBlock(QList<Cell> cells, RowAlign align, Qt::Alignment horizontal)
        : m_cells(std::move(cells))
        , m_align(align)
        , m_horizontal(horizontal)
    { }
    double height(double width) const override
    {
        const QList<double> widths = cellWidths(width);
        double tallest = 0.0;
        for (qsizetype i = 0; i < m_cells.size(); ++i)
            tallest = std::max(tallest, m_cells[i].block->height(widths[i]));
        return tallest;
    }
    double naturalWidth() const override
    {
        double sum = 0.0;
        for (const Cell &cell : m_cells) {
            // One flexible cell makes the whole row stretch, so it reports no width of its own.
            if (cell.width == Cell::Flex)
                return 0.0;
            sum += cell.width > 0 ? cell.width : cell.block->naturalWidth();
        }
        return sum;
    }
    void paint(QPainter &painter, const QRectF &rect) const override
    {
        const QList<double> widths = cellWidths(rect.width());
        double total = 0.0;
        for (double w : widths)
            total += w;
        const double rowHeight = height(rect.width());
        // The alignment shows in rows without a flexible cell; with one, the cells normally fill
        // the width and nothing is left to shift.
        double x = alignedX(rect, total, m_horizontal);
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            const double h = m_cells[i].block->height(widths[i]);
            double y = rect.top();
            if (m_align == RowAlign::Center)
                y += (rowHeight - h) / 2.0;
            else if (m_align == RowAlign::Bottom)
                y += rowHeight - h;
            m_cells[i].block->paint(painter, QRectF(x, y, widths[i], h));
            x += widths[i];
        }
    }

private:
    // Fixed and Auto cells are served first, and the flexible ones share the rest equally. For a
    // width of 200 with cells of 7, 10, Flex, 20 and an Auto cell of 43, 80 are used and the
    // flexible cell gets 120. When nothing is left the share is 0, and the row may run past its
    // width.
    QList<double> cellWidths(double width) const
    {
        QList<double> widths;
        double used = 0.0;
        int flexible = 0;
        for (const Cell &cell : m_cells) {
            // An Auto cell relies on the natural width of its block. A block that reports 0, such
            // as a stack or a row with a flexible cell, would get no width here.
            const double w = cell.width > 0 ? cell.width : cell.width == Cell::Auto ? cell.block->naturalWidth() : 0.0;
            flexible += cell.width == Cell::Flex ? 1 : 0;
            widths.append(w);
            used += w;
        }
        const double share = flexible > 0 ? std::max(0.0, width - used) / flexible : 0.0;
        for (qsizetype i = 0; i < m_cells.size(); ++i)
            if (m_cells[i].width == Cell::Flex)
                widths[i] = share;
        return widths;
    }

    QList<Cell> m_cells;
    RowAlign m_align;
    Qt::Alignment m_horizontal;
};

class StackBlock final : public Block
{
public:
    StackBlock(QList<Layer> layers, bool clip)
        : m_layers(std::move(layers))
        , m_clip(clip)
    { }
    double height(double width) const override
    {
        double tallest = 0.0;
        // The stack reaches down to the lowest edge of its layers, not to the sum of their
        // heights: layers of 50 at top 0 and of 30 at top 40 give 70.
        for (const Layer &layer : m_layers)
            tallest = std::max(tallest, layer.top + layer.block->height(inner(layer, width)));
        return tallest;
    }
    void paint(QPainter &painter, const QRectF &rect) const override
    {
        painter.save();
        // Intersecting keeps a clip set further out in force. Text blocks read the resulting clip
        // to leave out lines that are cut.
        if (m_clip)
            painter.setClipRect(rect, Qt::IntersectClip);
        for (const Layer &layer : m_layers) {
            const double w = inner(layer, rect.width());
            // Layers get their own height rather than that of the rectangle, so without the clip
            // they can reach below it.
            layer.block->paint(
                painter, QRectF(rect.left() + layer.insets.left(), rect.top() + layer.top, w, layer.block->height(w)));
        }
        painter.restore();
    }

private:
    static double inner(const Layer &layer, double width)
    {
        return std::max(0.0, width - layer.insets.left() - layer.insets.right());
    }
    QList<Layer> m_layers;
    bool m_clip;
};

} // namespace

BlockPtr text(const QString &content, const TextStyle &style) { return std::make_shared<TextBlock>(content, style); }

// The width of 0 lets it fill a column, and in a row a gap of height 0 in a fixed cell serves as
// horizontal space.
BlockPtr gap(double height) { return std::make_shared<PaintedBlock>(0.0, height, nullptr); }

BlockPtr rule(double thickness, const QColor &color)
{
    // The colour is captured by value because the block outlives this call.
    return std::make_shared<PaintedBlock>(
        0.0, thickness, [color](QPainter &painter, const QRectF &rect) { painter.fillRect(rect, color); });
}

BlockPtr column(QList<BlockPtr> children) { return std::make_shared<ColumnBlock>(std::move(children)); }

BlockPtr padded(BlockPtr child, const QMarginsF &insets)
{
    return std::make_shared<PaddedBlock>(std::move(child), insets);
}

BlockPtr sized(BlockPtr child, double width, double height, Qt::Alignment align)
{
    return std::make_shared<SizedBlock>(std::move(child), width, height, align);
}

BlockPtr box(BlockPtr child, const BoxStyle &style) { return std::make_shared<BoxBlock>(std::move(child), style); }

BlockPtr image(const QImage &picture, double height, double maxWidth, Qt::Alignment align)
{
    return std::make_shared<ImageBlock>(picture, height, maxWidth, align);
}

// The function is kept and runs at each painting, possibly long after this call, so it must own
// what it captures or be sure that it lives as long as the block.
BlockPtr painted(double width, double height, std::function<void(QPainter &, const QRectF &)> paint)
{
    return std::make_shared<PaintedBlock>(width, height, std::move(paint));
}

BlockPtr row(QList<Cell> cells, RowAlign align, Qt::Alignment horizontal)
{
    return std::make_shared<RowBlock>(std::move(cells), align, horizontal);
}

BlockPtr stack(QList<Layer> layers, bool clip) { return std::make_shared<StackBlock>(std::move(layers), clip); }

} // namespace corvalind::pdf
