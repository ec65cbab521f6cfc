#pragma once

// A clerk's walk over a catalogue list page on the local server: the search typed into its field, the
// pencil of a row opening the editor on the page stack, the list loaded again once the editor has closed,
// realtime changes of another device, and the CSV buttons.

#include "components/custom_data_table.h"
#include "components/custom_text_field.h"
#include "core/utils/app_paths.h"
#include "support/screen_probes.h"
#include "support/wait_until.h"
#include "widgets/page_stack.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace corvalind::testing {

// `Screen` over `bloc` as the root of `stack`, shown, as an administrator sees it without the search pause; its
// import hook counts its runs into `imports`.
template <typename Screen, typename Bloc>
Screen *showCatalogueList(PageStack &stack, const std::shared_ptr<Bloc> &bloc, int &imports,
                          QSize size = QSize(1200, 800))
{
    auto *list = new Screen(bloc,
                            {.environment = {.searchDelayMs = 0, .isAdmin = [] { return true; }},
                             .csvImport = [&imports](QWidget *) -> QCoro::Task<> {
                                 ++imports;
                                 co_return;
                             }});
    stack.setRoot(list);
    stack.resize(size);
    stack.show();
    return list;
}

struct CatalogueListWalk
{
    // Finds exactly one of the stored records, whose name is `found`.
    QString query;
    QString found;
    // Stores a record that `query` finds, through another device of the shop.
    std::function<void(const QString &name)> addElsewhere;
    // The exported file, "Zustände_*.csv".
    QString exportPattern;
    // How many times the page's import hook has run.
    std::function<int()> imports;
};

// `page` is the root of `stack`; `Editor` is the type of the editor page its pencil opens, `Subscribe` the
// event that makes the list follow realtime changes.
template <typename Editor, typename Subscribe, typename Bloc>
void walkCatalogueList(PageStack &stack, CustomDataTable *table, Bloc &bloc, const CatalogueListWalk &walk)
{
    const auto total = [&bloc] { return bloc.isIdle() ? bloc.state().totalDocumentCount.value_or(-1) : -1; };

    // The search: typed, then Enter.
    QLineEdit *search = table->searchField()->lineEdit();
    search->setFocus();
    QTest::keyClicks(search, walk.query);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return total() == 1 && bloc.state().query == walk.query; }));
    ASSERT_EQ(table->model()->rowCount(), 1);

    // The row's pencil opens the editor over the list; while it is open, another device adds a record the
    // list does not follow yet. Closing the editor loads the list again, the search kept.
    const QModelIndex pencil = table->model()->index(0, table->model()->columnCount() - 1);
    QTableView *view = table->tableView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(pencil).center());
    ASSERT_TRUE(waitUntil([&] { return stack.depth() == 2; }));
    ASSERT_NE(qobject_cast<Editor *>(stack.top()), nullptr);
    walk.addElsewhere(walk.found + QStringLiteral(" (2)"));
    stack.pop();
    ASSERT_TRUE(waitUntil([&] { return total() == 2; })) << "the list is loaded again after the editor";
    EXPECT_EQ(bloc.state().query, walk.query);

    // Followed, the list hears the other device. A change made before the server carries the new
    // subscription is not heard, so the other device adds records until one reaches the list; the page
    // then shows all of them.
    bloc.add(Subscribe{});
    int added = 0;
    bool heard = false;
    while (!heard && added < 40) {
        walk.addElsewhere(walk.found + QStringLiteral(" (%1)").arg(3 + added));
        ++added;
        heard = waitUntil([&] { return total() == 2 + added; }, 250);
    }
    ASSERT_TRUE(heard) << "a realtime change reloads the page shown";
    EXPECT_EQ(bloc.state().query, walk.query);
    EXPECT_EQ(table->model()->rowCount(), 2 + added);

    // The CSV buttons. The Downloads folder is the test's own; an earlier export is cleared away first.
    const auto saved = [&walk] { return QDir(AppPaths::downloads()).entryList({walk.exportPattern}, QDir::Files); };
    for (const QString &earlier : saved())
        QDir(AppPaths::downloads()).remove(earlier);
    QTest::mouseClick(table->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return noticeTexts(table).contains(
            QStringLiteral("Exportiert: Die CSV Datei wurde im Downloads Ordner gespeichert"));
    }));
    EXPECT_EQ(saved().size(), 1);
    const int before = walk.imports();
    QTest::mouseClick(table->importButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return walk.imports() == before + 1; }));
}

} // namespace corvalind::testing
