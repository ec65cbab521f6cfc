// How long the form field takes to show a fresh suggestion list after a keystroke, by list length: from the key
// to the list painted with its rows for the new text. Only the visible rows are built, so the cost should not grow
// with the list; this bounds typing latency in search fields.
// And what a form of fields costs to build and paint, against the same form of bare Qt inputs, under the
// application's style: what every editor page and every row of fields pays on opening or scrolling into view.
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "support/bench_figures.h"
#include "support/paint_count.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <functional>
#include <optional>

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

constexpr int kFormFields = 12;

using BuildInput = std::function<QWidget *(QWidget *form, int index)>;

// Milliseconds from building a form of inputs into a shown window to its last input painted; nothing when it
// was not painted.
std::optional<double> formPaintedMs(QWidget &host, const BuildInput &build)
{
    QElapsedTimer timer;
    timer.start();
    // Built in its place in the window, as a page builds its rows: a form built apart and then placed would be
    // styled twice.
    auto *form = new QWidget(&host);
    auto *column = new QVBoxLayout(form);
    host.layout()->addWidget(form);
    QWidget *last = nullptr;
    for (int i = 0; i < kFormFields; ++i) {
        last = build(form, i);
        column->addWidget(last);
    }
    bench::PaintCount painted;
    last->installEventFilter(&painted);
    form->show();
    const QDeadlineTimer deadline(5000);
    while (painted.paints == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    last->removeEventFilter(&painted);
    delete form;
    QCoreApplication::processEvents();
    if (painted.paints == 0)
        return std::nullopt;
    return ms;
}

// A form as the editors have it: every third field required, every other one offering suggestions.
QWidget *textField(QWidget *form, int index)
{
    CustomTextFieldOptions options{.label = QStringLiteral("Feld %1").arg(index), .required = index % 3 == 0};
    if (index % 2 == 1)
        options.suggestions = [](QString) -> QCoro::Task<SuggestionResult> { co_return SuggestionResult{}; };
    return new CustomTextField(std::move(options), form);
}

// The reference: the label above a line edit, nothing more.
QWidget *labelledLineEdit(QWidget *form, int index)
{
    auto *field = new QWidget(form);
    auto *column = new QVBoxLayout(field);
    column->addWidget(new QLabel(QStringLiteral("Feld %1:").arg(index), field));
    column->addWidget(new QLineEdit(field));
    return field;
}

// A message of several lines as each history entry has it, its label as the hint.
QWidget *noteField(QWidget *form, int)
{
    return new CustomTextField({.label = QStringLiteral("Nachricht"),
                                .keyboardType = CustomKeyboardType::multiline,
                                .labelAsHint = true,
                                .showLabel = false},
                               form);
}

// The reference: a bare text edit with the hint.
QWidget *plainTextEdit(QWidget *form, int)
{
    auto *edit = new QPlainTextEdit(form);
    edit->setPlaceholderText(QStringLiteral("Nachricht"));
    return edit;
}

// Each form of fields is paired with a reference form, so both meet the same machine load. Argument 0: single
// lines with labels; 1: messages of several lines.
void formOfFieldsPainted(benchmark::State &state)
{
    const bool notes = state.range(0) == 1;
    const BuildInput field = notes ? BuildInput(noteField) : BuildInput(textField);
    const BuildInput bareField = notes ? BuildInput(plainTextEdit) : BuildInput(labelledLineEdit);
    applyTheme(schemeFor({}, false));
    QWidget host;
    new QVBoxLayout(&host);
    host.resize(600, 1000);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host)) {
        state.SkipWithError("window was not shown");
        return;
    }
    double fields = 0;
    double reference = 0;
    for (auto _ : state) {
        const std::optional<double> bare = formPaintedMs(host, bareField);
        const std::optional<double> ours = formPaintedMs(host, field);
        if (!bare || !ours) {
            state.SkipWithError("a form was not painted");
            break;
        }
        state.SetIterationTime(*ours / 1000.0);
        fields += *ours;
        reference += *bare;
    }
    if (reference > 0) {
        state.counters["bare_inputs_ms"] = reference / double(state.iterations());
        state.counters["fields_ms"] = fields / double(state.iterations());
        state.counters["ratio"] = fields / reference;
        state.counters["load_average"] = bench::loadAverage();
    }
}
BENCHMARK(formOfFieldsPainted)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
