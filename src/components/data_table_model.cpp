#include "components/data_table_model.h"

#include <QFont>

namespace corvalind {

void DataTableModel::setPage(bool checkboxColumn, QList<DataColumn> columns, QList<Row> rows)
{
    const bool sameShape = checkboxColumn == m_checkboxColumn && columns.size() == m_columns.size() &&
        rows.size() == m_rows.size();
    if (!sameShape)
        beginResetModel();
    m_checkboxColumn = checkboxColumn;
    const bool headersChanged = !sameShape || [&] {
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (columns[i].label != m_columns[i].label)
                return true;
        return false;
    }();
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    if (m_hovered >= m_rows.size())
        m_hovered = -1;
    if (!sameShape) {
        endResetModel();
        return;
    }
    // Same shape: a change of contents, so the view keeps its scroll position and index widgets' places.
    if (headersChanged)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void DataTableModel::setHoveredRow(int row)
{
    if (row == m_hovered)
        return;
    const int before = std::exchange(m_hovered, row);
    rowChanged(before);
    rowChanged(row);
}

void DataTableModel::rowChanged(int row)
{
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::BackgroundRole});
}

const DataCell *DataTableModel::cell(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || isCheckboxColumn(index.column()))
        return nullptr;
    const QList<DataCell> &cells = m_rows.at(index.row()).cells;
    const int column = dataColumn(index.column());
    return column >= 0 && column < cells.size() ? &cells.at(column) : nullptr;
}

std::optional<QColor> DataTableModel::rowBackground(int row) const
{
    const Row &r = m_rows.at(row);
    if (r.selected || row == m_hovered)
        return m_highlight;
    return r.color;
}

int DataTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int DataTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size()) + (m_checkboxColumn ? 1 : 0);
}

QVariant DataTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::BackgroundRole) {
        const auto background = rowBackground(index.row());
        return background ? QVariant(*background) : QVariant();
    }
    if (isCheckboxColumn(index.column())) {
        if (role == Qt::CheckStateRole)
            return m_rows.at(index.row()).selected ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    const DataCell *c = cell(index);
    if (!c || c->widget)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return c->text;
    case Qt::DecorationRole:
        return c->icon.isNull() ? QVariant() : QVariant(c->icon);
    case Qt::ForegroundRole:
        return c->color ? QVariant(*c->color) : QVariant();
    case Qt::ToolTipRole:
        return c->tooltip.isEmpty() ? QVariant() : QVariant(c->tooltip);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c->alignment);
    case Qt::FontRole:
        if (c->bold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant DataTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return isCheckboxColumn(section) ? QString() : m_columns.at(dataColumn(section)).label;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags DataTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace corvalind
