// How long the list table takes to show a page: a full repaint of a shown page, and the reload a keystroke
// in the search field causes (query, new page in place, repaint). Pages hold 25 records in the application;
// 1,000 shows how far the table stays smooth when a screen hands it a large page. Target: a page of 25
// rows renders in under 16 ms (one frame).
#include "components/custom_data_table.h"
#include "components/custom_text_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

struct Row
{
    QString number, customer, device, status;
    double price;
};

enum class Status { loading, loaded };

struct ListState
{
    Status status = Status::loaded;
    QList<Row> data{};
    int offset = 0;
    int totalDocumentCount = 0;
    std::optional<QString> query{};
};

QList<Row> makeRows(int count)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QString::number(10000 + i), u"Kundin %1 Müller"_s.arg(i), u"Gerät Modell %1"_s.arg(i % 37),
                     i % 3 ? u"In Bearbeitung"_s : u"Fertig"_s, 19.99 + i});
    return rows;
}

// A list screen over `rows` records: each search answers at once with a new page of the same size, as a
// list state holder whose answer has arrived.
struct Screen
{
    explicit Screen(int rows)
        : all(makeRows(rows))
        , table(DataTableEnvironment{.searchDelayMs = 0, .isAdmin = [] { return true; }})
    {
        table.resize(1400, 900);
        state = {.data = all, .totalDocumentCount = int(all.size())};
    }

    DataTableOptions options()
    {
        return {
            .singular = u"Auftrag"_s,
            .plural = u"Aufträge"_s,
            .titlePrefix = u"Offene"_s,
            .selectable = true,
            .dataColumns =
                [] {
                    return QList<DataColumn>{
                        {u"Nr."_s, ColumnSize::Small},   {u"Kunde"_s, ColumnSize::Large}, {u"Gerät"_s}, {u"Status"_s},
                        {u"Preis"_s, ColumnSize::Small}, {u""_s, ColumnSize::Small, 60}};
                },
            .queryData =
                [this](const QString &text, bool) {
                    state.query = text;
                    show();
                },
            .changePage = [](PageTurn, std::optional<QString>) {},
            .csvExport = []() -> QCoro::Task<> { co_return; }};
    }

    RecordCallbacks<Row> callbacks()
    {
        return {.cellGenerator =
                    [](const Row &row) {
                        return QList<DataCell>{{.text = row.number, .bold = true},
                                               {.text = row.customer},
                                               {.text = row.device},
                                               {.text = row.status},
                                               {.text = u"%1 €"_s.arg(row.price, 0, 'f', 2)},
                                               {.text = u"✎"_s}};
                    },
                .colorGenerator = [](const Row &row, bool) -> std::optional<QColor> {
                    return row.status == u"Fertig"_s ? std::optional(QColor(200, 240, 200)) : std::nullopt;
                },
                .addElement = [](std::optional<Row>) {},
                .selectElement = [](const Row &) {},
                .isSelected = [](const Row &row) { return row.number.endsWith(u'7'); }};
    }

    void show() { table.showState(state, Status::loading, options(), callbacks()); }

    QList<Row> all;
    CustomDataTable table;
    ListState state;
};

bool showWindow(benchmark::State &state, QWidget &window)
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("window was not exposed");
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

void fullRepaint(benchmark::State &state)
{
    Screen screen(int(state.range(0)));
    screen.show();
    if (!showWindow(state, screen.table))
        return;
    for (auto _ : state)
        screen.table.repaint();
}
BENCHMARK(fullRepaint)->Arg(25)->Arg(1000)->Unit(benchmark::kMillisecond);

// A new page arrives and is drawn: the rows are generated, the model refilled, the window repainted.
void newPageRendered(benchmark::State &state)
{
    Screen screen(int(state.range(0)));
    screen.show();
    if (!showWindow(state, screen.table))
        return;
    for (auto _ : state) {
        screen.show();
        screen.table.repaint();
    }
}
BENCHMARK(newPageRendered)->Arg(25)->Arg(1000)->Unit(benchmark::kMillisecond);

// A search in the field, without the typing pause (the screen asks at every keystroke here): the query,
// the new page in place, and the repaint of the window.
void searchDrivenReload(benchmark::State &state)
{
    Screen screen(int(state.range(0)));
    screen.show();
    if (!showWindow(state, screen.table))
        return;
    QLineEdit *line = screen.table.searchField()->lineEdit();
    line->setFocus();
    for (auto _ : state) {
        QTest::keyClick(line, line->text().size() > 20 ? Qt::Key_Backspace : Qt::Key_A);
        screen.table.repaint();
    }
}
BENCHMARK(searchDrivenReload)->Arg(25)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
