/*
 * Feeds one page of rows to a Qt view and tells it as little as possible about each change. A new
 * page enters through setPage, which resets the model when the columns differ and otherwise
 * removes, compares and appends rows in place, handing back the indexes whose controls need work.
 * Reads go through cell(), which shifts view columns past the optional checkbox column. Selection
 * and hover belong to the row rather than its cells and reach the view through the background
 * colour.
 */
#include "components/data_table_model.h"

#include <QFont>

#include <algorithm>

namespace corvalind {

bool DataTableModel::sameLook(const DataCell &a, const DataCell &b)
{
    // Icons are compared by cache key, so copies of one icon match while the same picture loaded
    // twice counts as different. Widget factories are std::function objects and cannot be
    // compared, hence only their presence counts; a changed onTap alone does not make a cell
    // different.
    return a.text == b.text && a.icon.cacheKey() == b.icon.cacheKey() && a.color == b.color && a.bold == b.bold &&
        a.alignment == b.alignment && a.tooltip == b.tooltip && a.spoken == b.spoken && a.chip == b.chip &&
        bool(a.widget) == bool(b.widget);
}

QString DataTableModel::spokenName(const QModelIndex &index) const
{
    if (isCheckboxColumn(index.column()))
        return QStringLiteral("Auswählen");
    const DataCell *c = cell(index);
    if (!c)
        return {};
    // The first candidate that is more than white space wins; simplified() then turns its line
    // breaks into single spaces.
    for (const QString *said : {&c->spoken, &c->text, &c->tooltip})
        if (!said->trimmed().isEmpty())
            return said->simplified();
    return {};
}

QList<QModelIndex> DataTableModel::setPage(bool checkboxColumn, QList<DataColumn> columns, QList<Row> rows)
{
    QList<QModelIndex> rebuilt;
    if (checkboxColumn != m_checkboxColumn || columns != m_columns) {
        beginResetModel();
        m_checkboxColumn = checkboxColumn;
        m_columns = std::move(columns);
        m_rows = std::move(rows);
        m_hovered = -1;
        endResetModel();
        // Indexes can be created only once the reset is over, because index() checks against the
        // new row and column counts.
        for (int row = 0; row < rowCount(); ++row)
            for (int column = 0; column < columnCount(); ++column)
                if (const DataCell *c = cell(index(row, column)); c && c->widget)
                    rebuilt.append(index(row, column));
        return rebuilt;
    }
    // The same columns: the rows stay and only what differs is announced, so the view repaints those cells
    // and keeps its layout, its scroll position and the controls of unchanged cells.
    const int before = int(m_rows.size());
    const int after = int(rows.size());
    if (after < before) {
        // The range is inclusive: going from 25 rows to 7 removes rows 7 to 24. Their cells are
        // not reported in the result, which covers surviving and new rows only.
        beginRemoveRows({}, after, before - 1);
        m_rows.resize(after);
        if (m_hovered >= after)
            m_hovered = -1;
        endRemoveRows();
    }
    // Only rows present in both pages are compared; with 7 rows before and 25 after, rows 0 to 6
    // are updated here and 7 to 24 are inserted below.
    for (int row = 0; row < std::min(before, after); ++row)
        updateRow(row, std::move(rows[row]), rebuilt);
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        for (int row = before; row < after; ++row)
            m_rows.append(std::move(rows[row]));
        endInsertRows();
        for (int row = before; row < after; ++row)
            for (int column = 0; column < columnCount(); ++column)
                if (const DataCell *c = cell(index(row, column)); c && c->widget)
                    rebuilt.append(index(row, column));
    }
    return rebuilt;
}

void DataTableModel::updateRow(int row, Row next, QList<QModelIndex> &rebuilt)
{
    Row &current = m_rows[row];
    const bool backgroundChanged = current.selected != next.selected || current.color != next.color;
    const int offset = m_checkboxColumn ? 1 : 0;
    int first = -1;
    int last = -1;
    const qsizetype cells = std::max(current.cells.size(), next.cells.size());
    // Runs to the longer of the two cell lists, so a cell that appears or disappears counts as
    // changed too.
    for (qsizetype i = 0; i < cells; ++i) {
        const bool had = i < current.cells.size();
        const bool has = i < next.cells.size();
        if (had && has && sameLook(current.cells[i], next.cells[i]))
            continue;
        const int column = int(i) + offset;
        if (first < 0)
            first = column;
        last = column;
        // A control on either side is enough: a new one must be built, an old one replaced or
        // taken away.
        if ((had && current.cells[i].widget) || (has && next.cells[i].widget))
            rebuilt.append(index(row, column));
    }
    const bool selectionChanged = current.selected != next.selected;
    // The new row is stored even if nothing looks different, since its callbacks may have changed.
    // It must happen before dataChanged, because views read the model while handling the signal.
    current = std::move(next);
    // The background spans the whole row, so one signal for all columns also covers the changed
    // cells.
    if (backgroundChanged) {
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        return;
    }
    if (selectionChanged && offset)
        first = 0;
    // One range covers everything from the first to the last difference: with a checkbox column,
    // changes in data cells 1 and 3 announce columns 2 to 4.
    if (first >= 0)
        Q_EMIT dataChanged(index(row, first), index(row, std::max(first, last)));
}

void DataTableModel::setHoveredRow(int row)
{
    if (row == m_hovered)
        return;
    // The new value is in place before either signal goes out, as rowBackground() reads m_hovered
    // when the view asks again.
    const int before = std::exchange(m_hovered, row);
    rowChanged(before);
    rowChanged(row);
}

void DataTableModel::rowChanged(int row)
{
    // Filters out -1, which stands for no hovered row, so callers need not check.
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::BackgroundRole});
}

const DataCell *DataTableModel::cell(const QModelIndex &index) const
{
    // The returned pointer refers into m_rows and holds only until the next setPage.
    if (!index.isValid() || index.row() >= m_rows.size() || isCheckboxColumn(index.column()))
        return nullptr;
    const QList<DataCell> &cells = m_rows.at(index.row()).cells;
    const int column = dataColumn(index.column());
    return column >= 0 && column < cells.size() ? &cells.at(column) : nullptr;
}

std::optional<QColor> DataTableModel::rowBackground(int row) const
{
    const Row &r = m_rows.at(row);
    // Selection and hover take precedence over the row's own colour.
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
    // Background and spoken name are answered before the checkbox and control cells drop out
    // below, so those cells share the row's tint and have a name as well.
    if (role == Qt::BackgroundRole) {
        const auto background = rowBackground(index.row());
        return background ? QVariant(*background) : QVariant();
    }
    if (role == Qt::AccessibleTextRole)
        return spokenName(index);
    if (isCheckboxColumn(index.column())) {
        if (role == Qt::CheckStateRole)
            return m_rows.at(index.row()).selected ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    const DataCell *c = cell(index);
    // A control cell gives no text, icon or tooltip, so nothing is painted underneath its widget.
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
    // Rows are not selectable for the view; the selected state comes solely from Row::selected.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace corvalind
