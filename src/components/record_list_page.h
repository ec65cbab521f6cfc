#pragma once

// What the catalogue list pages (customers, processes, faults) share around the list table: the page
// filled by the table, the requests its search, paging and CSV export send to the list's state holder, the
// import hook, and saving an exported CSV file.

#include "components/custom_data_table.h"
#include "components/notifications.h"
#include "core/utils/file_output.h"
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

// Search and paging of a plain catalogue list: each sends `Load` with the search and the page's offset to
// the state holder while the page lives.
template <typename Load, typename Bloc>
void setListRequests(DataTableOptions &options, QPointer<QWidget> page, std::shared_ptr<Bloc> bloc)
{
    options.queryData = [page, bloc](const QString &query, bool) {
        if (page)
            bloc->add(Load{.query = query});
    };
    options.changePage = [page, bloc](int offset, std::optional<QString> query) {
        if (page)
            bloc->add(Load{.offset = offset, .query = query.value_or(QString())});
    };
}

// What a catalogue list page shows for a list state: a failure in the error notice (the generic text when the
// state has none), a finished export saved as "<exportName>.csv".
template <typename State>
void reportListOutcome(QWidget *page, const State &state, const QString &exportName, const QString &unknownFailure)
{
    using ListStatus = decltype(state.status);
    if (state.status == ListStatus::error)
        showErrorNotice(page, state.message.value_or(unknownFailure));
    else if (state.status == ListStatus::csvSuccess && state.csvData)
        saveExportedCsv(page, exportName, *state.csvData);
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

} // namespace corvalind
