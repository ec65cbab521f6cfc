#pragma once

// What the catalogue list pages (customers, processes, faults, ...) share around the list table: the page
// filled by the table, the requests its search, paging and CSV export send to the list's state holder, the
// import hook, saving an exported CSV file, and the page of a plain catalogue as a whole (`RecordListScreen`).

#include "components/custom_data_table.h"
#include "components/notifications.h"
#include "core/utils/file_output.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvalind {

using CsvImportHook = std::function<QCoro::Task<>(QWidget *context)>;

// Lays `table` out over the whole of `page`, without margins.
void fillPageWithTable(QWidget *page, CustomDataTable *table);

// Saves the exported rows as "<name>.csv" in the Downloads folder and tells the user where; a failed save
// shows its reason.
void saveExportedCsv(QWidget *context, const QString &name, const CsvRows &rows);

// What a list page shows when its state holder reports: a failure's text, or the exported rows saved as
// `csvName`. `state.status` is the list's status enumeration with `error` and `csvSuccess`.
template <typename State>
void showListOutcome(QWidget *page, const State &state, const QString &csvName, const QString &unknownFailure)
{
    using ListStatus = decltype(state.status);
    if (state.status == ListStatus::error)
        showErrorNotice(page, state.message.value_or(unknownFailure));
    else if (state.status == ListStatus::csvSuccess && state.csvData)
        saveExportedCsv(page, csvName, *state.csvData);
}

// The last cell of a catalogue row: the pencil that opens the row's record; `tooltip` names what it does.
DataCell editCell(const QString &tooltip, std::function<void()> open);

// The first columns of a catalogue ordered by an index: "Index" and "Bezeichnung".
QList<DataColumn> indexNameColumns();

// The cells of those columns: the record's index and name.
template <typename Record>
QList<DataCell> indexNameCells(const Record &record)
{
    return {{.text = QString::number(record.index)}, {.text = record.name}};
}

// The table's import action: runs `import` over the page, or says in a German notice that the import is not
// part of the application yet; nothing once the page is gone.
std::function<QCoro::Task<>()> csvImportAction(QPointer<QWidget> page, CsvImportHook import);

// The table's export action: sends `Export{}` to the state holder while the page lives.
template <typename Export, typename Bloc>
std::function<QCoro::Task<>()> csvExportAction(QPointer<QWidget> page, std::shared_ptr<Bloc> bloc)
{
    return [page, bloc]() -> QCoro::Task<> {
        if (page)
            bloc->add(Export{});
        co_return;
    };
}

// Search and paging of a plain catalogue list: each sends `Load` with the search and the page's turn to the
// state holder while the page lives.
template <typename Load, typename Bloc>
void setListRequests(DataTableOptions &options, QPointer<QWidget> page, std::shared_ptr<Bloc> bloc)
{
    options.queryData = [page, bloc](const QString &query, bool) {
        if (page)
            bloc->add(Load{.query = query});
    };
    options.changePage = [page, bloc](PageTurn turn, std::optional<QString> query) {
        if (page)
            bloc->add(Load{.turn = turn, .query = query.value_or(QString())});
    };
}

// Pushes a catalogue editor over the list page and, once it has closed, loads the list's first page again
// (the search kept) while the page lives.
template <typename Load, typename Bloc>
QCoro::Task<> pushEditorThenReload(QWidget *page, QWidget *editor, std::shared_ptr<Bloc> bloc)
{
    PageStack *stack = PageStack::of(page);
    if (!stack) {
        delete editor;
        co_return;
    }
    QPointer<QWidget> alive(page);
    co_await stack->push(editor);
    if (alive)
        bloc->add(Load{});
}

// What one catalogue's list page shows and does of its own; the rest (the table over the page, search, paging,
// the CSV buttons, failures and exports, the edit column) every such page does alike.
template <typename Record>
struct RecordListLayout
{
    QString singular{};
    QString plural{};
    // The columns before the edit column every catalogue ends with.
    QList<DataColumn> columns{};
    // A row's cells before its edit cell.
    std::function<QList<DataCell>(const Record &)> cells{};
    // The edit cell's tooltip ("Zustand bearbeiten"); empty: none.
    QString editTooltip{};
    // The exported rows are saved as "<exportName>.csv".
    QString exportName{};
    // Opens the editor of a record (a new one when none); only called while the page lives.
    std::function<void(std::optional<Record>)> open{};
    // The import of the catalogue; empty while the import is not part of the application.
    CsvImportHook csvImport{};
    // What the catalogue adds to the table's slots (own header buttons, an import of its own).
    std::function<void(DataTableOptions &)> extendOptions{};
    // Runs after an export was saved (a second file of the same catalogue).
    std::function<void()> afterExport{};
};

// The list page of a catalogue kept by a list state holder `Bloc` (with `state()`, `subscribe()`, `add()` and
// `close()`): it owns the table and the state holder, sends `Load` for searches, pages and reloads and
// `Export` for the CSV button, and shows the holder's states. A screen derives from it and hands its layout to
// `showList` at the end of its constructor, once everything the layout reaches exists.
template <typename Bloc, typename Load, typename Export>
class RecordListScreen : public QWidget
{
public:
    using State = typename Bloc::StateType;
    using Record = ListRecord<State>;

    ~RecordListScreen() override { m_bloc->close(); }

    CustomDataTable *table() const { return m_table; }

protected:
    RecordListScreen(std::shared_ptr<Bloc> bloc, DataTableEnvironment environment, QWidget *parent)
        : QWidget(parent)
        , m_bloc(std::move(bloc))
        , m_table(new CustomDataTable(std::move(environment), this))
    {
        fillPageWithTable(this, m_table);
    }

    // Shows the current state and every later one: the page redrawn, then failures and exports reported.
    void showList(RecordListLayout<Record> layout)
    {
        QPointer<QWidget> alive(this);
        m_layout = std::move(layout);
        m_layout.open = [alive, open = std::move(m_layout.open)](std::optional<Record> record) {
            if (alive)
                open(std::move(record));
        };
        render(m_bloc->state());
        m_bloc->subscribe(this, [this](const State &, const State &next) {
            render(next);
            listen(next);
        });
    }

    // Pushes `editor` over the page and loads the first page again once it has closed.
    QCoro::Task<> pushEditor(QWidget *editor) { return pushEditorThenReload<Load>(this, editor, m_bloc); }

    const std::shared_ptr<Bloc> &bloc() const { return m_bloc; }

private:
    DataTableOptions tableOptions()
    {
        DataTableOptions options{
            .singular = m_layout.singular,
            .plural = m_layout.plural,
            .showBackButton = true,
            .dataColumns =
                [columns = m_layout.columns] {
                    return columns + QList<DataColumn>{{QString(), ColumnSize::Small, 50}};
                },
            .csvExport = csvExportAction<Export>(this, m_bloc),
            .csvImport = csvImportAction(this, m_layout.csvImport),
        };
        setListRequests<Load>(options, this, m_bloc);
        if (m_layout.extendOptions)
            m_layout.extendOptions(options);
        return options;
    }

    void render(const State &state)
    {
        using ListStatus = decltype(state.status);
        const auto cells = [cells = m_layout.cells, tooltip = m_layout.editTooltip,
                            open = m_layout.open](const Record &record) {
            return cells(record) << editCell(tooltip, [open, record] { open(record); });
        };
        m_table->showState(state, ListStatus::loading, tableOptions(),
                           RecordCallbacks<Record>{.cellGenerator = cells, .addElement = m_layout.open});
    }

    void listen(const State &state)
    {
        showListOutcome(this, state, m_layout.exportName, QString::fromUtf16(kUnknownErrorText));
        if (state.status == decltype(state.status)::csvSuccess && state.csvData && m_layout.afterExport)
            m_layout.afterExport();
    }

    std::shared_ptr<Bloc> m_bloc;
    CustomDataTable *m_table;
    RecordListLayout<Record> m_layout;
};

} // namespace corvalind
