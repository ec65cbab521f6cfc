// How long the form field takes to show a fresh suggestion list after a keystroke, by list length.
// Only the visible rows are built, so the cost should not grow with the list; this bounds typing latency in
// search fields.
#include "components/custom_text_field.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace corvalind;

namespace {

void SuggestionListAfterKeystroke(benchmark::State &state)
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
    host.show();
    host.activateWindow();
    if (!QTest::qWaitForWindowActive(&host)) {
        state.SkipWithError("window did not become active");
        return;
    }
    field->input()->setFocus();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(field->input(), Qt::Key_A);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(field->rowCount());
    }
}
BENCHMARK(SuggestionListAfterKeystroke)->Arg(10)->Arg(25)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
