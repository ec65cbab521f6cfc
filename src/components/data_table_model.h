#pragma once

#include "components/data_table_types.h"

#include <QAbstractTableModel>

namespace corvalind {

// One page of the list table: its columns, the cells of each row, and how each row is coloured. The table
// hands it every new page; rows are reused and only cells that look different are announced, so the view
// over it repaints those cells and keeps its layout, its scroll position and its header.
class DataTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Row
    {
        QList<DataCell> cells;
        bool selected = false;
        std::optional<QColor> color; // the screen's colour, already without transparent ones
    };

    using QAbstractTableModel::QAbstractTableModel;

    // `checkboxColumn` puts an unlabelled selection column in front of the data columns.
    // Answers the cells whose control (`DataCell::widget`) has to be built again or removed.
    QList<QModelIndex> setPage(bool checkboxColumn, QList<DataColumn> columns, QList<Row> rows);
    // Whether two cells draw alike. A control cell counts as alike when its text, icon, colour and tooltip are,
    // so a screen gives a control cell the text or tooltip that tells its content.
    static bool sameLook(const DataCell &a, const DataCell &b);
    // What a screen reader announces for the cell: its spoken text, else its text, else its tooltip on one line.
    // The selection column's boxes say what they do.
    QString spokenName(const QModelIndex &index) const;
    // Grey of selected and hovered rows (shade 200 in the light theme, 800 in the dark one).
    void setHighlight(const QColor &color) { m_highlight = color; }
    void setHoveredRow(int row);
    int hoveredRow() const { return m_hovered; }

    bool hasCheckboxColumn() const { return m_checkboxColumn; }
    bool isCheckboxColumn(int column) const { return m_checkboxColumn && column == 0; }
    const QList<DataColumn> &columns() const { return m_columns; }
    // The data cell at the index; nothing in the checkbox column or beyond the row's cells.
    const DataCell *cell(const QModelIndex &index) const;
    const Row &row(int row) const { return m_rows.at(row); }
    // The background the row is drawn with, if any.
    std::optional<QColor> rowBackground(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int dataColumn(int column) const { return m_checkboxColumn ? column - 1 : column; }
    void rowChanged(int row);
    void updateRow(int row, Row next, QList<QModelIndex> &rebuilt);

    bool m_checkboxColumn = false;
    QList<DataColumn> m_columns;
    QList<Row> m_rows;
    QColor m_highlight{0xEE, 0xEE, 0xEE};
    int m_hovered = -1;
};

} // namespace corvalind
