/*
 * Draws a table's selection box by hand from the model's check state and the current colour
 * scheme. It only paints; nothing here changes the state.
 */
#include "components/selection_box_delegate.h"

#include "components/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace corvalind {

SelectionBoxColors selectionBoxColors(bool checked, const ColorScheme &scheme)
{
    // Grey at 70 %: light enough on the dark card, dark enough on the white one.
    QColor frame(0x9E, 0x9E, 0x9E);
    frame.setAlphaF(0.7F);
    if (!checked)
        return {.frame = frame, .fill = Qt::transparent, .tick = Qt::transparent};
    return {.frame = scheme.primary, .fill = scheme.primary, .tick = scheme.onPrimary};
}

void SelectionBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The painter is shared with other cells, so pen, brush and render hint are put back at the
    // end.
    painter->save();
    if (const QVariant background = index.data(Qt::BackgroundRole); background.canConvert<QColor>())
        painter->fillRect(option.rect, background.value<QColor>());
    // A cell without a check state reads as 0 and a partly checked one as 1; both are drawn empty.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const SelectionBoxColors colors = selectionBoxColors(checked, currentScheme());
    // Inset by 1 because the 2 wide stroke runs half outside its path: a box size of 18 gives a
    // path of 16 whose stroke reaches 18 again.
    const QRectF box(option.rect.center().x() - kBoxSize / 2.0 + 1, option.rect.center().y() - kBoxSize / 2.0 + 1,
                     kBoxSize - 2, kBoxSize - 2);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colors.frame, 2));
    painter->setBrush(colors.fill);
    painter->drawRoundedRect(box, 2, 2);
    if (checked) {
        // The points are fractions of the box, so the tick scales with it; in a box of 16 it runs
        // from (3.2, 8.3) over (6.7, 11.8) to (12.8, 4.5).
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.2, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.74);
        tick.lineTo(box.left() + box.width() * 0.8, box.top() + box.height() * 0.28);
        painter->setPen(QPen(colors.tick, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    }
    painter->restore();
}

} // namespace corvalind
