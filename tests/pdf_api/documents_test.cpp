// Every document kind rendered from a small fixture and read back: its text against a checked-in golden file,
// its pages, the codes a scanner reads from it, and the files it leaves in the Downloads folder.
//
// Golden texts live in tests/pdf_api/golden/<case>.txt. After an intended change of a document, regenerate them
// with
//     CORVALIND_UPDATE_GOLDEN=1 ctest -L documents
// and review the diff before committing. CORVALIND_DOCUMENT_DUMP_DIR=<folder> also writes every case's PDF
// there (for looking at them, e.g. with pdftoppm).

#include "document_fixture.h"
#include "pdf_api/document_files.h"
#include "pdf_api/letter_paper.h"
#include "pdf_api/pdf_api.h"
#include "pdf_api/print_sink.h"
#include "pdf_inspection.h"

#include "core/utils/app_paths.h"
#include "core/utils/clock.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace corvalind::pdf {
namespace {

using namespace corvalind::testing;

constexpr auto kWebApp = "https://werkstatt.example";
constexpr auto kFrontend = "https://kunde.example/tracking/";

class Documents : public ::testing::Test
{
protected:
    ScopedAppPaths m_paths;
    // 5 March 2024 in the shop; the fixture job was taken in at 00:30 that day (23:30 UTC the day before).
    ScopedClock m_clock{QDateTime(QDate(2024, 3, 5), QTime(10, 0), QTimeZone(QByteArrayLiteral("Europe/Berlin"))),
                        QTimeZone(QByteArrayLiteral("Europe/Berlin"))};

    static QStringList downloads() { return QDir(AppPaths::downloads()).entryList(QDir::Files); }
};

// The cases: one builder per document kind and variant.
struct DocumentCase
{
    const char *name;
    std::function<PagedDocument()> build;
};

Loaner loanerNamed(QString name, QString imei)
{
    Loaner loaner;
    loaner.name = std::move(name);
    loaner.imei = std::move(imei);
    return loaner;
}

JobSheetInput jobSheetInput()
{
    return JobSheetInput{
        .job = repairJob(),
        .customer = privateCustomer(),
        .device = phoneDevice(),
        .letterPaper = {.draw = true, .pdf = letterPaperPdf()},
        .store = shop(),
        .createdImageBytes = pictureBytes(QColor(0xf4, 0xf4, 0xf4), QSize(300, 120)),
        .finishedImageBytes = std::nullopt,
        .loaner = loanerNamed(QStringLiteral("Leihgerät 2"), QStringLiteral("351111111111111")),
    };
}

JobSheetInput minimalJobSheetInput()
{
    JobSheetInput input = jobSheetInput();
    input.customer.anrede = QString();
    input.customer.telephone.reset();
    input.customer.mobile.reset();
    input.job.reference.reset();
    input.job.storage.clear();
    input.job.imei.clear();
    input.job.repairCost = QStringLiteral("0");
    input.job.jobSum = 0.0; // a stored zero hides the price although the fault prices add up
    input.job.additions.clear();
    input.job.conditionNotes.clear();
    input.job.errorNotes.clear();
    input.store.showIMEI = false;
    input.createdImageBytes.reset();
    input.loaner.reset();
    input.letterPaper = {};
    return input;
}

JobSheetInput businessJobSheetInput()
{
    JobSheetInput input = jobSheetInput();
    input.customer = businessCustomer();
    input.job.repairCost = QStringLiteral("12,50"); // a decimal comma reads as no limit
    input.letterPaper.draw = false;
    input.createdImageBytes.reset();
    input.loaner.reset();
    return input;
}

HistoryInput historyInput()
{
    return HistoryInput{
        .job = repairJob(),
        .customer = privateCustomer(),
        .letterPaper = {.draw = true, .pdf = letterPaperPdf()},
        .store = shop(),
        .images = {{QStringLiteral("img-front"), pictureBytes(QColor(0x90, 0xc0, 0xe0), QSize(400, 300))},
                   {QStringLiteral("img-intern"), pictureBytes(Qt::red, QSize(50, 50))}},
    };
}

DeliveryNoteInput deliveryInput(bool withPartner)
{
    DeliveryNoteInput input{
        .deliveryNote = deliveryNote(withPartner),
        .job = repairJob(),
        .pin = QStringLiteral("4711"),
        .freeText = withPartner ? QStringLiteral("Bitte Rücksendung bis Monatsende.") : QString(),
        .store = shop(),
        .user = signedInUser(),
        .webAppAddress = QString::fromLatin1(kWebApp),
    };
    if (!withPartner) {
        input.job.errorNotes.clear();
        input.store.showIMEI = false;
    }
    return input;
}

KvaInput kvaInput(const Kva &kva)
{
    return KvaInput{.kva = kva, .job = repairJob(), .customer = privateCustomer(), .store = shop(), .letterPaper = {}};
}

KvaInput priceOnlyKvaInput()
{
    KvaInput input = kvaInput(estimateWithPriceOnly());
    input.store.kvaStyle = 2;
    input.store.customNames = CustomNames{{QStringLiteral("Gerät"), QStringLiteral("Instrument")}};
    input.store.kvaFooter.reset();
    input.job.repairCost = QStringLiteral("nach Absprache"); // no number: no limit row
    input.customer = businessCustomer();
    return input;
}

JobLabelInput labelInput(bool withTicket)
{
    return JobLabelInput{.job = repairJob(),
                         .customer = privateCustomer(),
                         .branch = branch(),
                         .store = shop(),
                         .withPickUpTicket = withTicket,
                         .customerFrontendAddress = QString::fromLatin1(kFrontend)};
}

JobLabelInput firmLabelInput()
{
    JobLabelInput input = labelInput(true);
    input.customer = businessCustomer();
    input.store.etikettStyle = 2;
    input.branch.reset();
    input.job.storage.clear();
    return input;
}

MaintenanceLabelInput maintenanceInput()
{
    return MaintenanceLabelInput{.maintenance = maintenance(),
                                 .customer = privateCustomer(),
                                 .device = phoneDevice(),
                                 .width = 144,
                                 .height = 72};
}

// The shop's closing words under every invoice, with the placeholders the shop may use.
InvoiceInput invoiceInput(QList<Invoice> invoices, bool letterPaper = false)
{
    InvoiceInput input{.invoices = std::move(invoices), .store = shop(), .letterPaper = {}};
    input.store.invoiceText = QStringLiteral("Vielen Dank für Ihren Auftrag, {anrede} {vorname} {nachname}. "
                                             "Bitte geben Sie bei Zahlung {rechnungsnummer} an.");
    if (letterPaper)
        input.letterPaper = {.draw = true, .pdf = letterPaperPdf()};
    return input;
}

// A cancelled invoice long enough for several pages.
Invoice longCancelledInvoice(int positions)
{
    Invoice invoice = cancelledInvoice();
    const InvoicePosition line = invoice.positions.last();
    invoice.positions.clear();
    for (int i = 0; i < positions; ++i) {
        InvoicePosition copy = line;
        copy.number = i + 1;
        invoice.positions.append(copy);
    }
    return invoice;
}

const QList<DocumentCase> &documentCases()
{
    static const QList<DocumentCase> cases{
        {"job_sheet", [] { return PDFApi::buildJobSheet(jobSheetInput()); }},
        {"job_sheet_minimal", [] { return PDFApi::buildJobSheet(minimalJobSheetInput()); }},
        {"job_sheet_business", [] { return PDFApi::buildJobSheet(businessJobSheetInput()); }},
        {"history", [] { return PDFApi::buildHistorie(historyInput()); }},
        {"history_without_images",
         [] {
             HistoryInput input = historyInput();
             input.images.clear();
             input.job.repairCost.clear();
             input.job.imei.clear();
             input.store.showIMEI = false;
             return PDFApi::buildHistorie(input);
         }},
        {"delivery_note_partner", [] { return PDFApi::buildDeliveryNote(deliveryInput(true)); }},
        {"delivery_note_no_partner", [] { return PDFApi::buildDeliveryNote(deliveryInput(false)); }},
        {"kva_groups", [] { return PDFApi::buildKva(kvaInput(estimateWithGroups())); }},
        {"kva_price_only", [] { return PDFApi::buildKva(priceOnlyKvaInput()); }},
        {"job_labels_ticket", [] { return PDFApi::buildJobLabels(labelInput(true)); }},
        {"job_labels_firm_style2", [] { return PDFApi::buildJobLabels(firmLabelInput()); }},
        {"job_label_single", [] { return PDFApi::buildJobLabels(labelInput(false)); }},
        {"maintenance_label", [] { return PDFApi::buildMaintenanceLabel(maintenanceInput()); }},
        {"part_labels", [] { return PDFApi::buildPartLabels(partLabels()); }},
        {"invoice_private", [] { return PDFApi::buildInvoices(invoiceInput({privateInvoice()}, true)); }},
        {"invoice_business", [] { return PDFApi::buildInvoices(invoiceInput({businessInvoice()})); }},
        {"invoice_cancelled", [] { return PDFApi::buildInvoices(invoiceInput({cancelledInvoice()})); }},
    };
    return cases;
}

QByteArray render(const char *name)
{
    for (const DocumentCase &c : documentCases())
        if (qstrcmp(c.name, name) == 0)
            return c.build().toPdf();
    ADD_FAILURE() << "no document case " << name;
    return {};
}

TEST_F(Documents, TextOfEveryDocumentKindMatchesItsGoldenFile)
{
    const QString goldenDir = qEnvironmentVariable("CORVALIND_GOLDEN_DIR");
    ASSERT_FALSE(goldenDir.isEmpty()) << "CORVALIND_GOLDEN_DIR is set by ctest";
    const bool update = qEnvironmentVariableIsSet("CORVALIND_UPDATE_GOLDEN");
    const QString dumpDir = qEnvironmentVariable("CORVALIND_DOCUMENT_DUMP_DIR");
    for (const DocumentCase &c : documentCases()) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = c.build().toPdf();
        const QString actual = pdfText(pdf);
        const QString path = QDir(goldenDir).filePath(QString::fromLatin1(c.name) + QStringLiteral(".txt"));
        if (!dumpDir.isEmpty()) {
            QFile dump(QDir(dumpDir).filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf")));
            ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
            dump.write(pdf);
        }
        QFile golden(path);
        if (update) {
            ASSERT_TRUE(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
            golden.write(actual.toUtf8());
            continue;
        }
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(actual.toStdString(), QString::fromUtf8(golden.readAll()).toStdString());
    }
}

TEST_F(Documents, PageCountsAndSizes)
{
    const QSizeF a4(595, 842);
    const QSizeF label(144, 72);
    struct Expectation
    {
        const char *name;
        int pages;
        QSizeF size;
    };
    for (const Expectation &e : QList<Expectation>{{"job_sheet", 1, a4},
                                                   {"history", 1, a4},
                                                   {"delivery_note_partner", 1, a4},
                                                   {"kva_groups", 3, a4},
                                                   {"job_label_single", 1, label},
                                                   {"job_labels_ticket", 4, label},
                                                   {"maintenance_label", 1, label},
                                                   {"part_labels", 3, label},
                                                   {"invoice_private", 1, a4},
                                                   {"invoice_cancelled", 1, a4}}) {
        SCOPED_TRACE(e.name);
        const QList<QSizeF> sizes = pdfPageSizes(render(e.name));
        EXPECT_EQ(sizes.size(), e.pages);
        for (const QSizeF &size : sizes) {
            EXPECT_NEAR(size.width(), e.size.width(), 0.5);
            EXPECT_NEAR(size.height(), e.size.height(), 0.5);
        }
    }
}

TEST_F(Documents, TallContentBreaksBetweenPicturesOrIsCutOnOnePageDocuments)
{
    // One history entry with four 200 pt pictures is taller than a page: it continues on the next page between
    // two pictures, and every picture is printed.
    HistoryInput history = historyInput();
    history.letterPaper = {};
    JobHistorie entry;
    entry.datum = QDateTime(QDate(2024, 3, 5), QTime(9, 0), QTimeZone::utc());
    entry.worker = QStringLiteral("Weber");
    entry.message = QStringLiteral("Fotos der Platine");
    entry.imageIDs = {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3"), QStringLiteral("p4")};
    history.job.historie = QList<JobHistorie>{entry};
    history.images.clear();
    for (const QString &id : entry.imageIDs)
        history.images.insert(id, pictureBytes(QColor(0x90, 0xc0, 0xe0), QSize(400, 300)));
    const QByteArray pdf = PDFApi::buildHistorie(history).toPdf();
    EXPECT_EQ(pdfPageCount(pdf), 3);
    EXPECT_EQ(embeddedImageCount(pdf), 4);

    // The job sheet has one page only: notices beyond its end are cut, the sheet is still made.
    JobSheetInput sheet = jobSheetInput();
    sheet.letterPaper = {};
    QList<StoreNotice> notices;
    for (int i = 0; i < 120; ++i)
        notices.append(
            StoreNotice{.groups = {}, .message = QStringLiteral("Hinweis Nummer %1").arg(i), .errorBased = false});
    sheet.store.storeNotices = notices;
    const QByteArray sheetPdf = PDFApi::buildJobSheet(sheet).toPdf();
    EXPECT_EQ(pdfPageCount(sheetPdf), 1);
    EXPECT_TRUE(pdfText(sheetPdf).contains(QStringLiteral("Hinweis Nummer 0")));
    EXPECT_FALSE(pdfText(sheetPdf).contains(QStringLiteral("Hinweis Nummer 119")));
}

TEST_F(Documents, ScannersReadTheCodesBackFromARender)
{
    const QString job = QStringLiteral("jb-65f1a2b3c4d5e6f7a8b9");
    const QString qr = QStringLiteral("QR-Code");
    const QString code128 = QStringLiteral("CODE-128");
    struct Expectation
    {
        const char *name;
        int page;
        double dpi;
        QList<DecodedCode> codes;
    };
    const QList<Expectation> expectations{
        {"job_sheet", 0, 300, {{qr, job}, {code128, QStringLiteral("356938035643809")}}},
        // An empty serial number leaves the bar code out; the document is still made.
        {"job_sheet_minimal", 0, 300, {{qr, job}}},
        {"history", 0, 300, {{qr, job}}},
        {"kva_groups", 0, 300, {{qr, job}}},
        {"delivery_note_partner",
         0,
         300,
         {{qr, QStringLiteral("https://werkstatt.example/frontend/worker/store/17/1001/4711")}}},
        {"job_labels_ticket", 0, 600, {{qr, job}}},
        {"job_labels_ticket", 3, 600, {{qr, job}, {qr, QStringLiteral("https://kunde.example/tracking")}}},
        {"maintenance_label", 0, 600, {{qr, QStringLiteral("wt-mnt-4711")}}},
        {"part_labels", 1, 600, {{qr, QStringLiteral("P4T8W2ZB")}}},
        {"invoice_private", 0, 300, {{qr, QStringLiteral("iv-inv-private-1")}}},
        {"invoice_cancelled", 0, 300, {{qr, QStringLiteral("iv-inv-cancelled-1")}}},
    };
    for (const Expectation &e : expectations) {
        SCOPED_TRACE(std::string(e.name) + " page " + std::to_string(e.page));
        QList<DecodedCode> got = decodePage(render(e.name), e.page, e.dpi);
        QList<DecodedCode> want = e.codes;
        auto order = [](const DecodedCode &a, const DecodedCode &b) { return a.type + a.data < b.type + b.data; };
        std::sort(got.begin(), got.end(), order);
        std::sort(want.begin(), want.end(), order);
        ASSERT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type.toStdString(), want[i].type.toStdString());
            EXPECT_EQ(got[i].data.toStdString(), want[i].data.toStdString());
        }
    }
}

TEST_F(Documents, ASerialNumberCode128CannotEncodeLeavesTheBarCodeOut)
{
    JobSheetInput input = jobSheetInput();
    input.job.imei = QStringLiteral("Ωμέγα-7");
    input.letterPaper = {};
    const QByteArray pdf = PDFApi::buildJobSheet(input).toPdf();
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Ωμέγα-7")));
    const QList<DecodedCode> codes = decodePage(pdf, 0);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first().type, QStringLiteral("QR-Code"));
}

TEST_F(Documents, TheJobIsDatedByTheShopsDayNotTheUtcDay)
{
    for (const char *name : {"job_sheet", "history", "kva_groups", "job_labels_ticket"}) {
        SCOPED_TRACE(name);
        const QString text = pdfText(render(name));
        EXPECT_TRUE(text.contains(QStringLiteral("05.03.2024")));
        EXPECT_FALSE(text.contains(QStringLiteral("04.03.2024")));
    }
}

TEST_F(Documents, TheCostEstimatePrintsSingleRequiredGroupsFirst)
{
    const QList<KvaGroup> ordered = orderedRequiredGroups(estimateWithGroups().requiredPositions);
    QStringList first;
    for (const KvaGroup &group : ordered)
        first.append(group.first().d.left(1));
    EXPECT_EQ(first, (QStringList{QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("A"), QStringLiteral("C")}));
}

TEST_F(Documents, SavedFilesLandInTheDownloadsFolderUnderTheirNamesReplacingOlderOnes)
{
    DeliveryNoteInput input = deliveryInput(true);
    input.job.imei = QStringLiteral("../AB/12\\x");
    const QString first = PDFApi::generateDeliveryNote(input);
    EXPECT_EQ(QFileInfo(first).absolutePath(), QDir(AppPaths::downloads()).absolutePath());
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Lieferschein_1001__AB_12_x.pdf"));

    input.freeText = QStringLiteral("Zweite Fassung");
    const QString second = PDFApi::generateDeliveryNote(input);
    EXPECT_EQ(second, first);
    QFile file(second);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdfText(file.readAll()).contains(QStringLiteral("Zweite Fassung")));
    EXPECT_EQ(downloads().size(), 1);

    struct Named
    {
        std::function<QString()> generate;
        QString name;
    };
    for (const Named &n : QList<Named>{
             {[] { return PDFApi::generateJobPdf(jobSheetInput()); }, QStringLiteral("Auftrag_1001.pdf")},
             {[] { return PDFApi::generateHistoriePdf(historyInput()); }, QStringLiteral("Historie_1001.pdf")},
             {[] { return PDFApi::generateKvaPdf(kvaInput(estimateWithGroups())); },
              QStringLiteral("Kostenvoranschlag_1001.pdf")},
             {[] { return PDFApi::generateMaintenanceLabel(maintenanceInput()); }, QStringLiteral("Wartung_10042.pdf")},
             {[] { return PDFApi::generatePartLabelPdf(partLabels()); }, QStringLiteral("Teileetiketten_K7Q2M9XA.pdf")},
             {[] { return PDFApi::generateInvoicePdf(invoiceInput({businessInvoice()})); },
              QStringLiteral("Rechnung_RE-2024-0043.pdf")},
             {[] {
                  return PDFApi::generateInvoicePdf(invoiceInput({privateInvoice(), businessInvoice()}));
              },
              QStringLiteral("Rechnungen_05_03_2024.pdf")},
         })
        EXPECT_EQ(QFileInfo(n.generate()).fileName(), n.name);
    EXPECT_EQ(downloads().size(), 8);
}

TEST_F(Documents, APageLimitEndsInAnErrorAndWritesNoFile)
{
    const auto tooLongHistory = [] {
        HistoryInput input = historyInput();
        QList<JobHistorie> entries;
        for (int i = 0; i < 45; ++i) {
            JobHistorie e;
            e.datum = QDateTime(QDate(2024, 3, 5), QTime(8, 0), QTimeZone::utc()).addSecs(i * 60);
            e.worker = QStringLiteral("Weber");
            e.message = QStringLiteral("Foto %1").arg(i);
            e.imageIDs = {QStringLiteral("img-front")};
            entries.append(e);
        }
        input.job.historie = entries;
        return PDFApi::generateHistoriePdf(input);
    };
    const auto tooLongEstimate = [] {
        Kva kva;
        for (int i = 0; i < 1000; ++i)
            kva.requiredPositions.append(KvaGroup{
                KvaPosition{.d = QStringLiteral("Position %1").arg(i), .p = 1.0, .r = std::nullopt, .s = false}});
        return PDFApi::generateKvaPdf(kvaInput(kva));
    };
    // An invoice may take 20 pages; the limit holds per invoice, not per file.
    const auto tooLongInvoice = [] {
        return PDFApi::generateInvoicePdf(invoiceInput({privateInvoice(), longCancelledInvoice(600)}));
    };
    EXPECT_THROW(tooLongHistory(), PageLimitExceeded);
    EXPECT_THROW(tooLongEstimate(), PageLimitExceeded);
    EXPECT_THROW(tooLongInvoice(), PageLimitExceeded);
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(Documents, TheLetterPaperIsRenderedOnlyWhenDrawnAndEmbeddedOncePerDocument)
{
    HistoryInput input = historyInput();
    input.images.clear();
    QList<JobHistorie> entries;
    for (int i = 0; i < 50; ++i) {
        JobHistorie e;
        e.datum = QDateTime(QDate(2024, 3, 5), QTime(8, 0), QTimeZone::utc()).addSecs(i * 60);
        e.worker = QStringLiteral("Weber");
        e.message = QStringLiteral("Arbeitsschritt %1").arg(i);
        entries.append(e);
    }
    input.job.historie = entries;
    const QByteArray drawn = PDFApi::buildHistorie(input).toPdf();
    EXPECT_GE(pdfPageCount(drawn), 2);
    EXPECT_EQ(embeddedImageCount(drawn), 1);

    input.letterPaper.draw = false;
    EXPECT_EQ(embeddedImageCount(PDFApi::buildHistorie(input).toPdf()), 0);

    // An unreadable letter paper fails only a document that is to show it.
    input.letterPaper.pdf = QByteArrayLiteral("kein PDF");
    EXPECT_NO_THROW(PDFApi::buildHistorie(input).toPdf());
    input.letterPaper.draw = true;
    EXPECT_THROW(PDFApi::buildHistorie(input), std::runtime_error);

    // Only the first page of the letter paper is used, on a white sheet.
    const QImage paper = renderFirstPage(letterPaperPdf(), 5.0);
    EXPECT_EQ(paper.size(), QSize(2975, 4210));
    EXPECT_EQ(paper.pixelColor(10, 2000), QColor(Qt::white));
    EXPECT_EQ(paper.pixelColor(10, 10), QColor(0x1f, 0x4e, 0x79));
}

// Stands in for the print dialog: writes the pages it is given into a PDF, as a printer would get them.
class PdfPrintSink final : public PrintSink
{
public:
    bool print(const PagedDocument &document) override
    {
        printed = document.toPdf();
        return true;
    }
    QByteArray printed;
};

TEST_F(Documents, JobLabelsGoToThePrinterAndLeaveNoFile)
{
    PdfPrintSink printer;
    PDFApi::generateJobLabelPdf(labelInput(true), printer);
    const QList<QSizeF> sizes = pdfPageSizes(printer.printed);
    EXPECT_EQ(sizes, (QList<QSizeF>(4, QSizeF(144, 72))));
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(Documents, PartLabelsNeedAtLeastOnePiece)
{
    try {
        PDFApi::generatePartLabelPdf({});
        FAIL() << "expected a failure";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Es wurde kein Teil für die Etiketten ausgewählt."));
    }
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(Documents, InvoiceTaxLinesNameTheBaseOnlyBesideOtherRates)
{
    struct Expectation
    {
        const char *name;
        QStringList lines; // consecutive lines of the sum block
    };
    for (const Expectation &e : QList<Expectation>{
             // Gross prices: the tax inside 249,00 € at 19 % and 10,70 € at 7 %, in the order the rates occur.
             {"invoice_private",
              {QStringLiteral("Nettobetrag: 219,24 €"), QStringLiteral("Umsatzsteuer (19,00 % aus 249,00 €): 39,76 €"),
               QStringLiteral("Umsatzsteuer (7,00 % aus 10,70 €): 0,70 €"), QStringLiteral("Summe: 259,70 €")}},
             // Net prices: 19 % on top of 100 € net, one rate, so no base.
             {"invoice_business",
              {QStringLiteral("Nettobetrag: 100,00 €"), QStringLiteral("Umsatzsteuer (19,00 %): 19,00 €"),
               QStringLiteral("Summe: 119,00 €")}},
         }) {
        SCOPED_TRACE(e.name);
        QString text = pdfText(render(e.name));
        text.replace(QRegularExpression(QStringLiteral("\\s*\n\\s*")), QStringLiteral("\n"));
        QStringList found = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const qsizetype start = found.indexOf(e.lines.first());
        ASSERT_GE(start, 0) << text.toStdString();
        EXPECT_EQ(found.mid(start, e.lines.size()), e.lines) << text.toStdString();
    }
}

TEST_F(Documents, InvoicesAreDatedAndCancelledByTheShopsDay)
{
    const QString text = pdfText(render("invoice_cancelled"));
    // Dated 23:15 UTC on 4 March and cancelled 23:30 UTC on 6 March: the shop's 5 and 7 March.
    EXPECT_TRUE(text.contains(QStringLiteral("Datum: 05.03.2024"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("07.03.2024")));
    EXPECT_FALSE(text.contains(QStringLiteral("04.03.2024")));
    EXPECT_FALSE(text.contains(QStringLiteral("06.03.2024")));
}

TEST_F(Documents, EveryInvoiceStartsANewPageAndOnlyACancelledOneIsStampedOnEveryPage)
{
    const QByteArray pdf = PDFApi::buildInvoices(
                               invoiceInput({businessInvoice(), longCancelledInvoice(60), privateInvoice()}, true))
                               .toPdf();
    QStringList pages = pdfText(pdf).split(QRegularExpression(QStringLiteral("--- Seite \\d+ ---\n")),
                                           Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 4);
    EXPECT_EQ(pages.size(), pdfPageCount(pdf));
    EXPECT_TRUE(pages.first().contains(QStringLiteral("RE-2024-0043")));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("RE-2024-0042")));
    EXPECT_TRUE(pages.last().startsWith(QStringLiteral("Werkstattnummer 17")));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const bool cancelled = i > 0 && i < pages.size() - 1;
        EXPECT_EQ(pages[i].contains(QStringLiteral("Storniert")), cancelled);
        EXPECT_EQ(pages[i].contains(QStringLiteral("07.03.2024")), cancelled);
    }
    // The cancelled invoice's head is printed once, on its first page.
    EXPECT_TRUE(pages[1].contains(QStringLiteral("RE-2024-0044")));
    EXPECT_FALSE(pages[2].contains(QStringLiteral("RE-2024-0044")));
    // One letter paper behind every page of every invoice.
    EXPECT_EQ(embeddedImageCount(pdf), 1);
}

TEST_F(Documents, AnEmptyInvoiceListIsRefusedAndWritesNoFile)
{
    try {
        PDFApi::generateInvoicePdf(invoiceInput({}));
        FAIL() << "expected a failure";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Es wurde keine Rechnung zum Drucken ausgewählt."));
    }
    EXPECT_TRUE(downloads().isEmpty());
}

} // namespace
} // namespace corvalind::pdf
