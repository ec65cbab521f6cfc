// What the layout layer costs over painting the same text straight onto a PDF writer (the floor): the job sheet
// with the shop's letter paper (rendered once per file and kept, embedded in every document), the job sheet alone,
// a table of 100 priced positions (a cost estimate of 100 single-position groups, over several pages) and an
// invoice of 100 positions.
//
// The floor draws every line of text the document holds (read back from our own PDF before timing) in the same
// faces, one run per line, paginated like the document, and for the letter-paper case draws the letter paper too,
// rendered once before timing as the documents find it in their cache. What the first document of a new letter
// paper pays on top is LetterPaperRenderOnly. Compare each document with its floor: target at most 2x, and a job
// sheet under 50 ms.
//
// JobSheetVsRaw and InvoiceVsRaw hold the job sheet and an invoice as the print and preview path makes them (built,
// laid out and painted into a PDF's bytes) against painting their text straight onto a PDF writer: every run of
// text the document paints, recorded once from its own painting, drawn with QPainter::drawText in the same face,
// colour and place on pages of the same layout (the document's rules, codes and badges are its side's alone). The
// two take turns round by round; DocumentsVsRaw prints the median and 90th percentile of the rounds' ratios
// (jobsheet_vs_raw, invoice_vs_raw; target at most 1.3) with the load average.

#include "documents/text_runs.h"
#include "pdf_api/document_fixture.h" // tests/pdf_api
#include "pdf_api/document_parts.h"
#include "pdf_api/layout/fonts.h"
#include "pdf_api/letter_paper.h"
#include "pdf_api/pdf_api.h"
#include "support/bench_figures.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfWriter>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace corvalind;
using namespace corvalind::pdf;

// Pixels per point of the letter paper behind a document; letterPaperRenderOnly checks it against
// letterPaperImage.
constexpr double kLetterPaperScale = 3.0;

JobSheetInput jobSheet(bool letterPaper)
{
    JobSheetInput input{.job = testing::repairJob(),
                        .customer = testing::privateCustomer(),
                        .device = testing::phoneDevice(),
                        .letterPaper = {},
                        .store = testing::shop(),
                        .createdImageBytes = std::nullopt,
                        .finishedImageBytes = std::nullopt,
                        .loaner = std::nullopt};
    if (letterPaper)
        input.letterPaper = {.draw = true, .pdf = testing::letterPaperPdf()};
    return input;
}

KvaInput hundredPositions()
{
    Kva kva;
    kva.kvaNetto = true;
    for (int i = 0; i < 100; ++i)
        kva.requiredPositions.append(
            KvaGroup{KvaPosition{.d = QStringLiteral("Position %1: Ersatzteil mit Einbau").arg(i + 1),
                                 .p = 10.0 + i,
                                 .r = std::nullopt,
                                 .s = false}});
    return KvaInput{.kva = kva,
                    .job = testing::repairJob(),
                    .customer = testing::privateCustomer(),
                    .store = testing::shop(),
                    .letterPaper = {}};
}

// An invoice of 100 priced positions with gross prices at two rates, over several pages.
InvoiceInput hundredInvoicePositions()
{
    Invoice invoice = testing::privateInvoice();
    const QList<InvoicePosition> kinds = invoice.positions;
    invoice.positions.clear();
    for (int i = 0; i < 100; ++i) {
        InvoicePosition line = kinds[i % kinds.size()];
        line.number = i + 1;
        line.name = QStringLiteral("Position %1: Ersatzteil mit Einbau").arg(i + 1);
        invoice.positions.append(line);
    }
    invoice.sumNetto = invoice.calculatedSumNetto();
    invoice.sumBrutto = invoice.calculatedSumBrutto();
    return InvoiceInput{.invoices = {invoice}, .store = testing::shop(), .letterPaper = {}};
}

// The lines of text of every page of a PDF.
QList<QStringList> pageLines(const QByteArray &pdf)
{
    QByteArray copy = pdf;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QList<QStringList> pages;
    for (int i = 0; i < document.pageCount(); ++i)
        pages.append(
            document.getAllText(i).text().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts));
    return pages;
}

QByteArray paintFloor(const QList<QStringList> &pages, const QImage &paper)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    const QFont regular = fontFor(parts::regular());
    const QFont bold = fontFor(parts::bold());
    QPainter painter(&writer);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        if (!paper.isNull())
            painter.drawImage(QRectF(0, 0, 595, 842), paper);
        double y = 180;
        for (qsizetype i = 0; i < pages[p].size(); ++i) {
            painter.setFont(i % 3 == 0 ? bold : regular);
            painter.drawText(QPointF(79, y), pages[p][i]);
            y += 14;
        }
    }
    painter.end();
    return bytes;
}

void document(benchmark::State &state, const std::function<PagedDocument()> &build)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(build().toPdf());
}

void floor(benchmark::State &state, const std::function<PagedDocument()> &build,
           const std::optional<QByteArray> &letterPaper)
{
    const QList<QStringList> pages = pageLines(build().toPdf());
    // Once, as the documents after the first of a file find it.
    const QImage paper = letterPaper ? letterPaperImage(*letterPaper) : QImage();
    for (auto _ : state)
        benchmark::DoNotOptimize(paintFloor(pages, paper));
}

void jobSheetWithLetterPaper(benchmark::State &state)
{
    const JobSheetInput input = jobSheet(true);
    document(state, [&] { return PDFApi::buildJobSheet(input); });
}
void jobSheetWithLetterPaperFloor(benchmark::State &state)
{
    const JobSheetInput input = jobSheet(true);
    floor(
        state, [&] { return PDFApi::buildJobSheet(input); }, input.letterPaper.pdf);
}
void jobSheet(benchmark::State &state)
{
    const JobSheetInput input = jobSheet(false);
    document(state, [&] { return PDFApi::buildJobSheet(input); });
}
void jobSheetFloor(benchmark::State &state)
{
    const JobSheetInput input = jobSheet(false);
    floor(
        state, [&] { return PDFApi::buildJobSheet(input); }, std::nullopt);
}
void hundredPositions(benchmark::State &state)
{
    const KvaInput input = hundredPositions();
    document(state, [&] { return PDFApi::buildKva(input); });
}
void hundredPositionsFloor(benchmark::State &state)
{
    const KvaInput input = hundredPositions();
    floor(
        state, [&] { return PDFApi::buildKva(input); }, std::nullopt);
}

void invoiceHundredPositions(benchmark::State &state)
{
    const InvoiceInput input = hundredInvoicePositions();
    document(state, [&] { return PDFApi::buildInvoices(input); });
}
void invoiceHundredPositionsFloor(benchmark::State &state)
{
    const InvoiceInput input = hundredInvoicePositions();
    floor(
        state, [&] { return PDFApi::buildInvoices(input); }, std::nullopt);
}

BENCHMARK(jobSheetWithLetterPaper)->Name("JobSheetWithLetterPaper")->Unit(benchmark::kMillisecond);
BENCHMARK(jobSheetWithLetterPaperFloor)->Name("JobSheetWithLetterPaperFloor")->Unit(benchmark::kMillisecond);
BENCHMARK(jobSheet)->Name("JobSheet")->Unit(benchmark::kMillisecond);
BENCHMARK(jobSheetFloor)->Name("JobSheetFloor")->Unit(benchmark::kMillisecond);
BENCHMARK(hundredPositions)->Name("HundredPositions")->Unit(benchmark::kMillisecond);
BENCHMARK(hundredPositionsFloor)->Name("HundredPositionsFloor")->Unit(benchmark::kMillisecond);
BENCHMARK(invoiceHundredPositions)->Name("InvoiceHundredPositions")->Unit(benchmark::kMillisecond);
BENCHMARK(invoiceHundredPositionsFloor)->Name("InvoiceHundredPositionsFloor")->Unit(benchmark::kMillisecond);

} // namespace
namespace {
// Rendering the letter paper itself, which the cache spares every document after the first of a file.
void letterPaperRenderOnly(benchmark::State &state)
{
    const QByteArray pdf = testing::letterPaperPdf();
    if (renderFirstPage(pdf, kLetterPaperScale).size() != letterPaperImage(pdf).size()) {
        state.SkipWithError("the documents draw the letter paper at another resolution");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(renderFirstPage(pdf, kLetterPaperScale));
}
BENCHMARK(letterPaperRenderOnly)->Name("LetterPaperRenderOnly")->Unit(benchmark::kMillisecond);
} // namespace

namespace {
using bench::median;
using bench::percentile;

constexpr int kRounds = 80;
constexpr int kWarmUpRounds = 5;

// The words of each page, sorted: the same text, wherever the PDF reader puts its line breaks.
QList<QStringList> sortedWords(const QByteArray &pdf)
{
    QList<QStringList> pages;
    for (const QStringList &lines : pageLines(pdf)) {
        QStringList words = lines.join(u' ').split(u' ', Qt::SkipEmptyParts);
        words.sort();
        pages.append(words);
    }
    return pages;
}

double millisecondsOf(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The document against its text painted raw, in turns; `name` is the ratio's name for DocumentsVsRaw.
void versusRaw(benchmark::State &state, const std::string &name, const std::function<PagedDocument()> &build)
{
    const QList<bench::TextPage> pages = bench::recordTextRuns(
        [&](QPagedPaintDevice &device) { build().paint(device); });
    if (sortedWords(build().toPdf()) != sortedWords(bench::paintTextRuns(pages))) {
        state.SkipWithError("the raw painting does not hold the document's text");
        return;
    }
    const auto document = [&] { benchmark::DoNotOptimize(build().toPdf()); };
    const auto raw = [&] { benchmark::DoNotOptimize(bench::paintTextRuns(pages)); };
    for (int i = 0; i < kWarmUpRounds; ++i) {
        document();
        raw();
    }
    std::vector<double> documentMs;
    std::vector<double> rawMs;
    for (auto _ : state) {
        const bool rawFirst = documentMs.size() % 2 == 1;
        const double rawFirstMs = rawFirst ? millisecondsOf(raw) : 0;
        documentMs.push_back(millisecondsOf(document));
        rawMs.push_back(rawFirst ? rawFirstMs : millisecondsOf(raw));
        bench::record(name, documentMs.back() / rawMs.back());
    }
    state.counters["document_ms"] = median(documentMs);
    state.counters["document_p90_ms"] = percentile(documentMs, 0.9);
    state.counters["raw_ms"] = median(rawMs);
    state.counters["raw_p90_ms"] = percentile(rawMs, 0.9);
    state.counters["pages"] = double(pages.size());
    qsizetype runs = 0;
    for (const bench::TextPage &page : pages)
        runs += page.runs.size();
    state.counters["text_runs"] = double(runs);
}

void jobSheetVsRaw(benchmark::State &state)
{
    const JobSheetInput input = jobSheet(false);
    versusRaw(state, "jobsheet_vs_raw", [&] { return PDFApi::buildJobSheet(input); });
}

void invoiceVsRaw(benchmark::State &state)
{
    const InvoiceInput input{.invoices = {testing::privateInvoice()}, .store = testing::shop(), .letterPaper = {}};
    versusRaw(state, "invoice_vs_raw", [&] { return PDFApi::buildInvoices(input); });
}

// Target: jobsheet_vs_raw and invoice_vs_raw at most 1.3 (medians of the rounds' ratios).
void documentsVsRaw(benchmark::State &state)
{
    for (auto _ : state) { }
    for (const char *name : {"jobsheet_vs_raw", "invoice_vs_raw"}) {
        state.counters[name] = median(name);
        state.counters[std::string(name) + "_p90"] = percentile(bench::repetitions()[name], 0.9);
    }
    state.counters["load_average"] = bench::loadAverage();
}

BENCHMARK(jobSheetVsRaw)->Name("JobSheetVsRaw")->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(invoiceVsRaw)->Name("InvoiceVsRaw")->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(documentsVsRaw)->Name("DocumentsVsRaw")->Iterations(1);
} // namespace
