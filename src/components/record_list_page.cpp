/*
 * Supplies the parts of the list pages that need no template: layout, CSV saving, shared columns,
 * the edit cell and the import action. Results of exports and a lacking import hook are told to
 * the user as notices over the page.
 */
#include "components/record_list_page.h"

#include "components/notifications.h"
#include "core/utils/file_output.h"

#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Both parameters are taken by value because the coroutine's frame must keep the hook alive while
// the import is suspended.
QCoro::Task<> runCsvImport(QPointer<QWidget> page, CsvImportHook import)
{
    if (!page)
        co_return;
    if (!import) {
        showNotice(page, u"Nicht verfügbar"_s, u"Der CSV-Import ist noch nicht Teil der Anwendung."_s);
        co_return;
    }
    co_await import(page);
}

} // namespace

void fillPageWithTable(QWidget *page, CustomDataTable *table)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
}

void saveExportedCsv(QWidget *context, const QString &name, const CsvRows &rows)
{
    // A throw from saveCsvFile skips the success notice, so the user isn't told of a file that
    // wasn't written.
    try {
        saveCsvFile(name, rows);
        showNotice(context, u"Exportiert"_s, u"Die CSV Datei wurde im Downloads Ordner gespeichert"_s);
    } catch (const std::exception &failure) {
        showErrorNotice(context, QString::fromStdString(failure.what()));
    }
}

QList<DataColumn> indexNameColumns()
{
    return {{u"Index"_s, ColumnSize::Small}, {u"Bezeichnung"_s, ColumnSize::Large}};
}

DataCell editCell(const QString &tooltip, std::function<void()> open)
{
    return {
        .icon = makeIcon(IconKind::Edit), .alignment = Qt::AlignCenter, .tooltip = tooltip, .onTap = std::move(open)};
}

std::function<QCoro::Task<>()> csvImportAction(QPointer<QWidget> page, CsvImportHook import)
{
    // This lambda is no coroutine itself: it copies its captures into runCsvImport, so the import
    // may outlast it.
    return [page, import = std::move(import)]() -> QCoro::Task<> { return runCsvImport(page, import); };
}

} // namespace corvalind
