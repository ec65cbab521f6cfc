/*
 * Lays items out in equally wide columns, putting each into the column that is shortest so far.
 * The arrange() pass serves placement, height queries and column queries alike, so reported
 * heights agree with the positions set later. Changes to items, columns or spacing invalidate the
 * layout and leave the placing to Qt's next setGeometry() call.
 */
#include "widgets/masonry_layout.h"

#include <QWidget>

#include <algorithm>

namespace corvalind {

MasonryLayout::MasonryLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

MasonryLayout::~MasonryLayout()
{
    // The layout owns its items, and takeAt() returns null once the list is empty, which ends the
    // loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void MasonryLayout::setColumnCount(int columns)
{
    // At least one column is kept, because arrange() divides by this number and looks for a
    // minimum among the columns.
    m_columns = std::max(1, columns);
    invalidate();
}

void MasonryLayout::setSpacing(int spacing)
{
    m_spacing = std::max(0, spacing);
    invalidate();
}

void MasonryLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *MasonryLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *MasonryLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int MasonryLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize MasonryLayout::sizeHint() const
{
    int widest = 0;
    for (const QLayoutItem *item : m_items)
        widest = std::max(widest, item->sizeHint().width());
    const QMargins margins = contentsMargins();
    // Makes each column as wide as the widest item: 100 wide, three columns and a spacing of 10
    // give 320 plus margins.
    const int width = widest * m_columns + m_spacing * (m_columns - 1) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize MasonryLayout::minimumSize() const
{
    // Counts just gaps and margins, so columns may shrink to zero width.
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right() + m_spacing * (m_columns - 1), margins.top() + margins.bottom()};
}

void MasonryLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Items that arrange() skips as empty, such as hidden widgets, add no entry, so positions in the
// result count the placed items.
QList<int> MasonryLayout::columnsFor(int width) const
{
    QList<int> columns;
    arrange(QRect(0, 0, width, 0), false, &columns);
    return columns;
}

// Returns the total height including margins and moves items just when `apply` is set. With a
// width of 320, three columns, spacing 10 and no margins, columns are 100 wide. Heights 50, 80, 30
// and 40 go to columns 0, 1, 2 and 2, since the columns stand at 60, 90 and 40 before the fourth.
int MasonryLayout::arrange(const QRect &rect, bool apply, QList<int> *columnOfItem) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int columnWidth = std::max(0, (area.width() - m_spacing * (m_columns - 1)) / m_columns);
    QList<int> heights(m_columns, 0);
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int column = int(std::min_element(heights.begin(), heights.end()) - heights.begin());
        const int itemHeight = item->hasHeightForWidth() ? item->heightForWidth(columnWidth)
                                                         : item->sizeHint().height();
        if (apply) {
            const int x = area.x() + column * (columnWidth + m_spacing);
            item->setGeometry(QRect(x, area.y() + heights[column], columnWidth, itemHeight));
        }
        if (columnOfItem)
            columnOfItem->append(column);
        heights[column] += itemHeight + m_spacing;
    }
    const int tallest = *std::max_element(heights.begin(), heights.end());
    const QMargins margins = contentsMargins();
    // Each column's height ends with a gap below its last item, which is taken off here; the lower
    // bound keeps an empty layout from going negative.
    return std::max(0, tallest - m_spacing) + margins.top() + margins.bottom();
}

} // namespace corvalind
