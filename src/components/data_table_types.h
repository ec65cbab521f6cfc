#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace corvalind {

// Records are shown 25 to a page everywhere; every paging computation of the list table uses it.
inline constexpr int kTablePageSize = 25;

enum class ColumnSize { Small, Medium, Large };

// One column of a list: its heading, its share of the free width, or a fixed width in pixels.
struct DataColumn
{
    QString label{};
    ColumnSize size = ColumnSize::Medium;
    std::optional<int> fixedWidth{};
    // Plain texts wrap at word boundaries onto this many lines (as many as the row's height holds) before the
    // last one is cut with an ellipsis; a narrow window then still shows names whole.
    int maxLines = 1;

    friend bool operator==(const DataColumn &, const DataColumn &) = default;
};

// One cell of a row. Plain cells are drawn by the table itself (text, icon, colour), which keeps a page of
// a thousand rows cheap; a cell that needs a real control gives `widget`, built when the row is shown.
struct DataCell
{
    QString text{};
    QIcon icon{};
    std::optional<QColor> color{};
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QString tooltip{};
    // What a screen reader says for the cell when neither its text nor its tooltip tells it (an icon alone, an
    // empty place); every cell of the table offers an action on the accessibility bus, so every cell needs a name.
    QString spoken{};
    // The text drawn centred on a small rounded chip of this colour (the price chips), in `color`.
    std::optional<QColor> chip{};
    // The cell's own action; a tap on a cell without one runs the row's action.
    std::function<void()> onTap{};
    std::function<QWidget *()> widget{};
};

// The page of a list state as the table reads it: what the five list properties say.
struct DataTablePage
{
    bool loading = false;
    int offset = 0;
    int totalDocumentCount = 0;
    std::optional<QString> query{};
    int rowCount = 0;
    // The page could not be read: why, in German (empty when the cause is unknown). Such a list is never shown
    // as empty.
    std::optional<QString> failure{};
};

// The slots of a list page that do not depend on one record. Every callback is optional unless said.
struct DataTableOptions
{
    QString singular{};
    QString plural{};
    std::optional<QString> article{}; // before the singular in the search hint; "einem" when absent
    std::optional<QString> title{}; // the plural when absent
    std::optional<QString> addLabel{}; // the singular when absent
    std::optional<QString> titlePrefix{}; // before the plural in the count line
    std::optional<QString> emptyHint{}; // grey second line of the empty table
    bool showBackButton = false;
    bool hideCsvButtons = false;
    bool addEnabled = true;
    bool selectable = false;
    bool selectionActive = false;
    std::function<QList<DataColumn>()> dataColumns{}; // required; the last one is the edit column
    // The controls of the filter row, the header and the statistics row, asked for at every update. The table
    // takes them over; a screen that keeps its controls and updates them itself hands back the same ones, which
    // then stay where they are. A control that is not handed back is deleted.
    std::function<QList<QWidget *>()> filterButtonsGenerator{};
    std::function<QList<QWidget *>()> extraAddButtons{};
    std::function<QList<QWidget *>()> statisticElements{};
    // Presence shows the search panel.
    std::function<void(const QString &text, bool reset)> queryData{};
    std::function<void(int offset, std::optional<QString> query)> changePage{}; // required
    std::function<void()> onReload{};
    std::function<QCoro::Task<>()> csvExport{};
    std::function<QCoro::Task<>()> csvImport{};
};

// The slots that take a record. `Record` is the list's record type for screens, the row index inside the
// table.
template <typename Record>
struct RecordCallbacks
{
    std::function<QList<DataCell>(const Record &)> cellGenerator{}; // required
    std::function<std::optional<QColor>(const Record &, bool hovered)> colorGenerator{};
    std::function<void(std::optional<Record>)> addElement{}; // required: nothing opens a new record
    std::function<void(const Record &)> selectElement{};
    std::function<bool(const Record &)> isSelected{};
};

using RowCallbacks = RecordCallbacks<int>;

// Paging as the count line shows it.
bool previousPageEnabled(const DataTablePage &page);
bool nextPageEnabled(const DataTablePage &page);
// "current / pages": ceil(offset / 25) + 1 and ceil(total / 25).
QString pageIndicatorText(const DataTablePage &page);
// "Offene Aufträge (12)".
QString countLineText(const DataTableOptions &options, const DataTablePage &page);
// "Suche nach einem Kunde".
QString searchHintText(const DataTableOptions &options);
// "Kunde anlegen".
QString addButtonText(const DataTableOptions &options);
// A row colour counts only when it is not fully transparent.
std::optional<QColor> visibleColor(const std::optional<QColor> &color);

} // namespace corvalind
