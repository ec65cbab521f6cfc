#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace corvalind {

struct ColorScheme;

// The colours of a row's selection box: a grey frame that reads on the light and on the dark card, filled
// with the theme's primary colour and a tick in its on-colour when the row is selected.
struct SelectionBoxColors
{
    QColor frame;
    QColor fill; // transparent while not selected
    QColor tick;
};

SelectionBoxColors selectionBoxColors(bool checked, const ColorScheme &scheme);

// Draws the selection column of the list table itself instead of leaving it to the platform style, whose
// indicator turns into a black square on the table's transparent background.
class SelectionBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kBoxSize = 18;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace corvalind
