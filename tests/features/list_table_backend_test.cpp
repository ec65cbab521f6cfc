// The list table over a real catalogue on the local server: pages of 25, search while typing, and a reload
// after records went away under the shown page.
#include "components/container_icon_button.h"
#include "components/custom_data_table.h"
#include "components/custom_text_field.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "support/catalogue_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

enum class FaultListStatus { loading, loaded, error };

struct FaultListState
{
    FaultListStatus status = FaultListStatus::loading;
    QList<Error> data{};
    int offset = 0;
    int totalDocumentCount = 0;
    std::optional<QString> query{};
};

// The fault list as a list screen drives it: every page change and search is a load from the repository;
// only the newest answer is shown.
class FaultList
{
public:
    explicit FaultList(ScopePtr scope)
        : repository(std::move(scope))
        , table(DataTableEnvironment{})
    {
        table.resize(1100, 800);
        show();
    }

    void load(int offset, std::optional<QString> query)
    {
        state.status = FaultListStatus::loading;
        show();
        run(offset, std::move(query), ++generation);
    }

    QCoro::Task<> run(int offset, std::optional<QString> query, int ticket)
    {
        const AppwriteErrorRepository::Page page = co_await repository.queryErrors(query.value_or(QString()), {},
                                                                                   offset);
        if (ticket != generation)
            co_return;
        state = {FaultListStatus::loaded, page.second, offset, int(page.first), query};
        show();
    }

    bool settled() const { return state.status == FaultListStatus::loaded; }

    void show()
    {
        table.showState(
            state, FaultListStatus::loading,
            {.singular = u"Fehler"_s,
             .plural = u"Fehler"_s,
             .showBackButton = true,
             .dataColumns =
                 [] {
                     return QList<DataColumn>{{u"Name"_s}, {u""_s, ColumnSize::Small, 60}};
                 },
             .queryData = [this](const QString &text, bool) { load(0, text); },
             .changePage = [this](PageTurn turn, std::optional<QString> query) { load(offsetAfter(turn), query); }},
            RecordCallbacks<Error>{.cellGenerator =
                                       [](const Error &error) {
                                           return QList<DataCell>{{.text = error.name}, {.text = u"✎"_s}};
                                       },
                                   .addElement = [](std::optional<Error>) {}});
    }

    // This list pages by offset alone: the turns of the paging controls as offsets.
    int offsetAfter(PageTurn turn) const
    {
        switch (turn) {
        case PageTurn::first:
            return 0;
        case PageTurn::previous:
            return state.offset - kTablePageSize;
        case PageTurn::next:
            return state.offset + kTablePageSize;
        case PageTurn::last:
            return (state.totalDocumentCount - 1) / kTablePageSize * kTablePageSize;
        case PageTurn::again:
            break;
        }
        return state.offset;
    }

    QStringList names() const
    {
        QStringList out;
        for (int row = 0; row < table.model()->rowCount(); ++row)
            out << table.model()->index(row, 0).data().toString();
        return out;
    }

    AppwriteErrorRepository repository;
    CustomDataTable table;
    FaultListState state;
    int generation = 0;
};

using ListTableBackendTest = CatalogueTest;

TEST_F(ListTableBackendTest, PagesSearchAndAnOffsetPastTheEnd)
{
    AppwriteErrorRepository setup(scope());
    QList<Error> created;
    for (int i = 1; i <= 30; ++i)
        created << await(setup.createError({.index = i, .name = u"Fehler %1"_s.arg(i, 2, 10, QLatin1Char('0'))}));

    FaultList list(scope());
    list.table.show();
    list.table.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list.table));
    list.load(0, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return list.settled(); }));
    EXPECT_EQ(list.names().size(), 25);
    EXPECT_EQ(list.table.countLabel()->text(), u"Fehler (30)"_s);
    EXPECT_EQ(list.table.pageIndicator()->shownText(), u"1 / 2"_s);

    QTest::mouseClick(list.table.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list.settled() && list.state.offset == 25; }));
    EXPECT_EQ(list.names(),
              (QStringList{u"Fehler 26"_s, u"Fehler 27"_s, u"Fehler 28"_s, u"Fehler 29"_s, u"Fehler 30"_s}));
    EXPECT_EQ(list.table.pageIndicator()->shownText(), u"2 / 2"_s);
    EXPECT_FALSE(list.table.nextButton()->isActive());

    // Typing searches from the first page at every keystroke, and the field keeps its focus and text while
    // the answers arrive.
    QLineEdit *line = list.table.searchField()->lineEdit();
    line->setFocus();
    QTest::keyClicks(line, u"Fehler 1"_s);
    const AppwriteErrorRepository::Page expected = await(setup.queryErrors(u"Fehler 1"_s));
    ASSERT_TRUE(waitUntil([&] { return list.settled() && list.state.query == u"Fehler 1"_s; }));
    EXPECT_EQ(QApplication::focusWidget(), line);
    EXPECT_EQ(line->text(), u"Fehler 1"_s);
    EXPECT_EQ(list.state.offset, 0);
    EXPECT_EQ(list.table.countLabel()->text(), u"Fehler (%1)"_s.arg(expected.first));
    EXPECT_EQ(list.names().size(), expected.second.size());

    // Back to everything on the second page; then records go away under it. A reload asks for the same
    // offset, and the table shows the page as the backend answers it.
    QTest::mouseClick(list.table.resetButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list.settled() && list.state.query == QString(); }));
    QTest::mouseClick(list.table.nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list.settled() && list.state.offset == 25; }));
    for (int i = 0; i < 6; ++i)
        await(setup.deleteError(created[i]));
    QTest::mouseClick(list.table.reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return list.settled() && list.state.totalDocumentCount == 24; }));
    EXPECT_EQ(list.state.offset, 25);
    EXPECT_TRUE(list.names().isEmpty());
    EXPECT_EQ(list.table.pageIndicator()->shownText(), u"2 / 1"_s);
    EXPECT_TRUE(list.table.previousButton()->isActive());
    EXPECT_FALSE(list.table.nextButton()->isActive());
    EXPECT_TRUE(list.table.emptyBox()->isVisible());
}

} // namespace
