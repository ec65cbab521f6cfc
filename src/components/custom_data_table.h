#pragma once

#include "components/data_table_model.h"
#include "components/data_table_types.h"
#include "components/list_state_reader.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QTimer;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace corvalind {

class CardPanel;
class ContainerIconButton;
class CustomTextField;
class SelectionBoxDelegate;

// What the table reads of the application around it: the mobile switch (once, at creation), whether the
// signed-in user is an administrator and whether the shop's statistics are loaded (at every update), and
// the way back to the settings page.
// The pause after the last keystroke before the search field asks for a new page: typing a word sends one
// query, not one per letter (a practised typist's keys follow each other within about 120 ms). Enter asks at once.
inline constexpr int kSearchDelayMs = 130;
// Longer and the list lags behind the typing: the answer itself takes a few milliseconds.
static_assert(kSearchDelayMs <= 150);

struct DataTableEnvironment
{
    bool mobileMode = false;
    // 0 asks at every keystroke (benchmarks of the reload itself).
    int searchDelayMs = kSearchDelayMs;
    std::function<bool()> isAdmin{};
    std::function<bool()> hasStatisticDocument{};
    std::function<void()> openSettings{};
};

// The one list page of the application: a header with the title and its buttons, statistics chips, the
// search panel and the table panel with the count line, paging and the rows (a table with a fixed header
// on the desktop, cards in the mobile form). It owns no data: every update shows the page its screen
// hands it, and every action is a callback into that screen.
//
// The widget lives as long as its screen and is updated in place, so the search field keeps its text
// and the keyboard focus while the results of each keystroke arrive.
class CustomDataTable : public QWidget
{
    Q_OBJECT
public:
    explicit CustomDataTable(DataTableEnvironment environment, QWidget *parent = nullptr);
    ~CustomDataTable() override;

    // Shows the page with the given slots; row callbacks take the row's index in the page.
    void setContent(DataTableOptions options, DataTablePage page, RowCallbacks rows);

    // Shows a list state read by its property names (see list_state_reader.h).
    template <typename State, typename Status, typename Record = ListRecord<State>>
    void showState(const State &state, const Status &loadingStatus, DataTableOptions options,
                   RecordCallbacks<Record> callbacks)
    {
        setContent(std::move(options), readListState(state, loadingStatus),
                   rowCallbacksFor(listRecords(state), std::move(callbacks)));
    }

    bool isMobile() const { return m_mobile; }
    const DataTablePage &page() const { return m_page; }

    // The parts, for screens that need to reach them and for tests.
    QLabel *titleLabel() const { return m_title; }
    QLabel *countLabel() const { return m_count; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *exportButton() const { return m_export; }
    QToolButton *importButton() const { return m_import; }
    QToolButton *reloadButton() const { return m_reload; }
    ContainerIconButton *addButton() const { return m_add; }
    ContainerIconButton *previousButton() const { return m_previous; }
    ContainerIconButton *pageIndicator() const { return m_indicator; }
    ContainerIconButton *nextButton() const { return m_next; }
    CustomTextField *searchField() const { return m_search; }
    QWidget *searchPanel() const { return m_searchPanel; }
    ContainerIconButton *resetButton() const { return m_resetSearch; }
    QWidget *statisticsRow() const { return m_statistics; }
    QWidget *filterRow() const { return m_filters; }
    QWidget *extraButtonRow() const { return m_extraButtons; }
    QTableView *tableView() const { return m_view; }
    DataTableModel *model() const { return m_model; }
    QWidget *loadingIndicator() const { return m_loading; }
    QWidget *emptyBox() const { return m_empty; }
    QLabel *emptyTitle() const { return m_emptyTitle; }
    ContainerIconButton *retryButton() const { return m_retry; }
    // The mobile cards, one per record of the page.
    QList<QWidget *> cards() const { return m_cards; }

    // The row action: toggles the selection while selecting, else opens the record.
    void activateRow(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader(QVBoxLayout *page);
    void buildSearchPanel(QVBoxLayout *page);
    void buildTablePanel(QVBoxLayout *page);
    void buildDesktopRows(QVBoxLayout *panel);
    void buildMobileRows(QVBoxLayout *panel);
    void buildEmptyBox(QWidget *parent);

    void updateHeader();
    void updateStatistics();
    void updateStatisticsHeight();
    void updateSearchPanel();
    void updateSearchWidth();
    void updatePaging();
    void updateDesktopRows();
    void updateMobileRows();
    void updateColumnWidths();
    void placeOverlays();
    void showEmptyBox(bool shown);
    QWidget *makeCard(int row, const QList<DataColumn> &columns);

    void onCellClicked(const QModelIndex &index);
    void reload();
    void searchTyped();
    void runSearch(bool reset);
    void changePage(int offset);
    void runCsv(const std::function<QCoro::Task<>()> &action);

    DataTableEnvironment m_environment;
    const bool m_mobile;
    DataTableOptions m_options;
    DataTablePage m_page;
    RowCallbacks m_rows;
    // Opens a new record; taken from every state, as it needs no row of a page.
    std::function<void(std::optional<int>)> m_addNew;

    QToolButton *m_back = nullptr;
    std::optional<bool> m_backIsArrow;
    QLabel *m_title = nullptr;
    QToolButton *m_export = nullptr;
    QToolButton *m_import = nullptr;
    QToolButton *m_reload = nullptr;
    QWidget *m_extraButtons = nullptr;
    ContainerIconButton *m_add = nullptr;
    QScrollArea *m_statisticsArea = nullptr;
    QWidget *m_statistics = nullptr;
    QWidget *m_searchPanel = nullptr;
    CustomTextField *m_search = nullptr;
    QTimer *m_searchDelay = nullptr;
    QWidget *m_filters = nullptr;
    ContainerIconButton *m_resetSearch = nullptr;
    bool m_hasFilters = false;
    QLabel *m_count = nullptr;
    ContainerIconButton *m_previous = nullptr;
    ContainerIconButton *m_indicator = nullptr;
    ContainerIconButton *m_next = nullptr;
    QTableView *m_view = nullptr;
    DataTableModel *m_model = nullptr;
    SelectionBoxDelegate *m_selectionBoxes = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    ContainerIconButton *m_retry = nullptr;
    QScrollArea *m_cardArea = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    QList<QWidget *> m_cards;
};

} // namespace corvalind
