// How long the form field takes to show a fresh suggestion list after a keystroke, by list length: from the key
// to the list painted with its rows for the new text. Only the visible rows are built, so the cost should not grow
// with the list; this bounds typing latency in search fields.
#include "components/custom_text_field.h"
#include "support/paint_count.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace corvalind;

namespace {

// The reason the list after a keystroke is not what the user should see, or nothing when it is.
const char *listFault(const CustomTextField &field, int expectedRows)
{
    if (!field.suggestionsShown())
        return "the suggestion list is not shown after the keystroke";
    if (field.rowCount() != expectedRows)
        return "the suggestion list does not hold the source's items";
    const QWidget *first = field.rowWidget(0);
    if (!first || !first->isVisible())
        return "the suggestion list shows no first row";
    return nullptr;
}

void suggestionListAfterKeystroke(benchmark::State &state)
{
    QVariantList items;
    for (int i = 0; i < state.range(0); ++i)
        items.append(QStringLiteral("Kunde %1").arg(i));
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *field = new CustomTextField({.label = QStringLiteral("Kunde"),
                                       .showNone = true,
                                       .suggestions = [items](QString) -> QCoro::Task<SuggestionResult> {
                                           co_return SuggestionResult{int(items.size()), items};
                                       },
                                       .onCreate = [] {}});
    layout->addWidget(field);
    host.resize(600, 600);
    host.show();
    host.activateWindow();
    if (!QTest::qWaitForWindowActive(&host)) {
        state.SkipWithError("window did not become active");
        return;
    }
    field->input()->setFocus();
    QCoreApplication::processEvents();
    // The items, the row that creates one and the row that picks none.
    const int expectedRows = int(items.size()) + 2;
    for (auto _ : state) {
        QTest::keyClick(field->input(), Qt::Key_A);
        // Until the first row of the new list has been painted: a list that was never drawn is not shown.
        QWidget *first = field->rowWidget(0);
        bench::PaintCount painted;
        if (first)
            first->installEventFilter(&painted);
        const QDeadlineTimer deadline(5000);
        while (first && painted.paints == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (const char *fault = listFault(*field, expectedRows)) {
            state.SkipWithError(fault);
            break;
        }
        if (painted.paints == 0) {
            state.SkipWithError("the suggestion list was not painted after the keystroke");
            break;
        }
        first->removeEventFilter(&painted);
        // Kept short, so the field's own text does not grow with the run.
        state.PauseTiming();
        if (field->text().size() > 20)
            field->setText(QString());
        state.ResumeTiming();
    }
}
BENCHMARK(suggestionListAfterKeystroke)->Arg(10)->Arg(25)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
