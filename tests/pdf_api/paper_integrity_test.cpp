// Every document kind filled with what real shops type (long firms and streets, 70 piece references on one
// line, long condition, note and footer texts, 60 invoice lines, the letter paper behind it) and read back as
// paper: every word on the printable area, none over another, none in the letter paper's footer.
//
// CORVALIND_DOCUMENT_DUMP_DIR=<folder> writes every case's PDF there, for looking at it (pdftoppm -png).

#include "document_fixture.h"
#include "paper_check.h"
#include "pdf_api/pdf_api.h"

#include "core/utils/app_paths.h"
#include "core/utils/clock.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QPainter>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

namespace corvalind::pdf {
namespace {

using namespace corvalind::testing;
using namespace Qt::StringLiterals;

const QString kLongFirm = QStringLiteral(
    "Feinmechanik Kranichfeld-Oberweißbach Reparatur- und Servicegesellschaft mbH & Co. KG");
const QString kLongStreet = QStringLiteral("Oberer Kirchberg an der Weißen Elster 127b, Hinterhaus, Aufgang C");
const QString kLongEmail = QStringLiteral("kundendienst.einkauf@feinmechanik-kranichfeld-oberweissbach.example");

QString repeated(const QString &sentence, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out.append(sentence);
    return out.join(QLatin1Char(' '));
}

Customer stressCustomer()
{
    Customer customer = privateCustomer();
    customer.firm = kLongFirm;
    customer.street = kLongStreet;
    customer.firstName = QStringLiteral("Maximiliane-Josephine");
    customer.lastName = QStringLiteral("Schwarzenberg-Wittgenstein");
    customer.city = QStringLiteral("Frankfurt am Main-Niederrad");
    customer.email = kLongEmail;
    customer.number = QStringLiteral("1000042");
    customer.telephone = QStringLiteral("+49 69 12345678-901");
    customer.mobile = QStringLiteral("+49 171 98765432");
    return customer;
}

Job stressJob()
{
    Job job = repairJob();
    job.number = QStringLiteral("1004711");
    job.reference = QStringLiteral("RMA-2024-000815-Garantie-Nachbesserung");
    job.storage = QStringLiteral("Regal B, Fach 12 oben links");
    job.manufacturer = QStringLiteral("Nordfon Mobile Communications Deutschland");
    job.modell = QStringLiteral("N7 Pro Max Ultra 5G Dual-SIM 512 GB Titan Edition");
    job.additions = repeated(QStringLiteral("Hülle, Ladekabel, Netzteil, Speicherkarte, SIM-Karte,"), 3);
    job.condition = QStringLiteral("Starke Gebrauchsspuren");
    job.conditionNotes = repeated(QStringLiteral("Kratzer am Rahmen, Delle an der Ecke unten links, "
                                                 "Rückseite gesprungen, Kameraglas matt."),
                                  5);
    job.errorNotes = repeated(QStringLiteral("Fällt nach einem Sturz immer wieder aus, lädt nur mit "
                                             "bestimmten Kabeln und wird beim Laden sehr heiß."),
                              5);
    QList<JobHistorie> entries;
    for (int i = 0; i < 25; ++i) {
        JobHistorie entry;
        entry.datum = QDateTime(QDate(2024, 3, 5), QTime(8, 0), QTimeZone::utc()).addSecs(i * 600);
        entry.worker = QStringLiteral("Schwarzenberg-Wittgenstein");
        entry.message = repeated(QStringLiteral("Arbeitsschritt mit ausführlicher Beschreibung des Befunds."), 4);
        entry.isPublic = true;
        entries.append(entry);
    }
    job.historie = entries;
    return job;
}

Store stressShop()
{
    Store store = shop();
    QList<StoreNotice> notices;
    for (int i = 0; i < 6; ++i)
        notices.append(StoreNotice{
            .groups = {},
            .message = repeated(QStringLiteral("Für Datenverlust wird keine Haftung übernommen; sichern Sie "
                                               "Ihre Daten vor der Abgabe."),
                                3),
            .errorBased = false});
    store.storeNotices = notices;
    store.kvaFooter = repeated(QStringLiteral("Der Kostenvoranschlag ist 14 Tage gültig; danach wird das Gerät "
                                              "unrepariert gegen die Überprüfungspauschale zurückgegeben."),
                               6);
    store.invoiceText = repeated(QStringLiteral("Vielen Dank für Ihren Auftrag, {anrede} {vorname} {nachname}. "
                                                "Bitte geben Sie bei Zahlung {rechnungsnummer} an."),
                                 6);
    return store;
}

LetterPaper drawnLetterPaper() { return {.draw = true, .pdf = letterPaperPdf()}; }

JobSheetInput stressJobSheet()
{
    Loaner loaner;
    loaner.name = QStringLiteral("Leihgerät 12 – Nordfon N5 mit Hülle, Ladekabel und Netzteil");
    loaner.imei = QStringLiteral("351111111111111");
    return JobSheetInput{.job = stressJob(),
                         .customer = stressCustomer(),
                         .device = phoneDevice(),
                         .letterPaper = drawnLetterPaper(),
                         .store = stressShop(),
                         .createdImageBytes = pictureBytes(QColor(0xf4, 0xf4, 0xf4), QSize(300, 120)),
                         .finishedImageBytes = pictureBytes(QColor(0xf4, 0xf4, 0xf4), QSize(300, 120)),
                         .loaner = loaner};
}

HistoryInput stressHistory()
{
    return HistoryInput{.job = stressJob(),
                        .customer = stressCustomer(),
                        .letterPaper = drawnLetterPaper(),
                        .store = stressShop(),
                        .images = {}};
}

DeliveryNoteInput stressDeliveryNote()
{
    DeliveryNoteInput input{.deliveryNote = deliveryNote(true),
                            .job = stressJob(),
                            .pin = QStringLiteral("4711"),
                            .freeText = repeated(QStringLiteral("Bitte Rücksendung bis Monatsende."), 8),
                            .store = stressShop(),
                            .user = signedInUser(),
                            .webAppAddress = QStringLiteral("https://werkstatt.example")};
    input.deliveryNote.target.firm = kLongFirm;
    input.deliveryNote.target.partner = QStringLiteral("Herr Dr. Albrecht von Schwarzenberg-Wittgenstein");
    input.deliveryNote.target.street = kLongStreet;
    input.deliveryNote.target.plzCity = QStringLiteral("60528 Frankfurt am Main-Niederrad");
    input.user.firstName = QStringLiteral("Maximiliane-Josephine");
    input.user.lastName = QStringLiteral("Schwarzenberg-Wittgenstein");
    return input;
}

Kva stressEstimate()
{
    Kva kva = estimateWithGroups();
    const QString detail = QStringLiteral(" mit Einbau, Kalibrierung, Funktionsprüfung und Reinigung aller "
                                          "Kontakte, inklusive Dichtungen und Kleber");
    for (KvaGroup &group : kva.requiredPositions)
        for (KvaPosition &position : group) {
            position.d += detail;
            position.r = position.p * 1.5;
        }
    for (KvaGroup &group : kva.optionalPositions)
        for (KvaPosition &position : group)
            position.d += detail;
    return kva;
}

KvaInput stressKva(Kva kva)
{
    return KvaInput{.kva = std::move(kva),
                    .job = stressJob(),
                    .customer = stressCustomer(),
                    .store = stressShop(),
                    .letterPaper = drawnLetterPaper()};
}

Kva stressPriceOnly()
{
    Kva kva = estimateWithPriceOnly();
    kva.kvaNetto = true;
    kva.kvaDescription = repeated(QStringLiteral("Tausch der Ladebuchse inklusive Reinigung und Prüfung."), 12);
    return kva;
}

// 60 lines, the fifth of them a batch of 70 pieces, each on a line of its own.
Invoice stressInvoice(bool business)
{
    Invoice invoice = business ? businessInvoice() : privateInvoice();
    invoice.customer = stressCustomer();
    invoice.taxID = QStringLiteral("DE123456789 / St.-Nr. 045/123/45678");
    invoice.invoiceNumber = QStringLiteral("RE-2024-000000042");
    invoice.freeText = repeated(QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug."), 6);
    const QList<InvoicePosition> lines = invoice.positions;
    invoice.positions.clear();
    for (int i = 0; i < 60; ++i) {
        InvoicePosition line = lines[i % lines.size()];
        line.number = (i + 1) * 10;
        line.partNumber = QStringLiteral("DSP-N7P-OLED-ORIGINAL-%1").arg(i);
        line.name = QStringLiteral("Display-Einheit OLED N7 Pro Max mit Rahmen und Kleber");
        line.description = QStringLiteral("Originalqualität, geprüft, 12 Monate Gewährleistung");
        line.count = 1000 + i;
        line.partId.clear();
        if (i == 4)
            for (int piece = 0; piece < 70; ++piece)
                line.partId.append(QStringLiteral("K7Q2M9X%1").arg(piece, 2, 10, QLatin1Char('0')));
        invoice.positions.append(line);
    }
    invoice.sumNetto = invoice.calculatedSumNetto();
    invoice.sumBrutto = invoice.calculatedSumBrutto();
    return invoice;
}

InvoiceInput stressInvoices(QList<Invoice> invoices)
{
    return InvoiceInput{.invoices = std::move(invoices), .store = stressShop(), .letterPaper = drawnLetterPaper()};
}

JobLabelInput stressLabels(int style)
{
    JobLabelInput input{.job = stressJob(),
                        .customer = stressCustomer(),
                        .branch = branch(),
                        .store = stressShop(),
                        .withPickUpTicket = true,
                        .customerFrontendAddress = QStringLiteral("https://kunde.example/tracking/")};
    input.store.etikettStyle = style;
    input.branch->street = kLongStreet;
    input.branch->city = QStringLiteral("Frankfurt am Main-Niederrad");
    return input;
}

JobLabelInput stressLabelsWithoutFirm(int style)
{
    JobLabelInput input = stressLabels(style);
    input.customer.firm.reset();
    return input;
}

MaintenanceLabelInput stressMaintenanceLabel()
{
    Device device = phoneDevice();
    device.manufacturer = QStringLiteral("Nordfon Mobile Communications Deutschland");
    device.modell = QStringLiteral("N7 Pro Max Ultra 5G Dual-SIM 512 GB Titan Edition");
    return MaintenanceLabelInput{
        .maintenance = maintenance(), .customer = stressCustomer(), .device = device, .width = 144, .height = 72};
}

QList<PartLabelWrapper> stressPartLabels()
{
    QList<PartLabelWrapper> items = partLabels();
    for (PartLabelWrapper &item : items) {
        item.part.partNumber = QStringLiteral("DSP-N7P-OLED-ORIGINAL-SERVICEPACK-2024");
        item.part.storage = QStringLiteral("Regal 12 Fach 3");
        item.individualPart.supplier = QStringLiteral("Teilehandel Ost Großhandelsgesellschaft mbH");
        item.individualPart.deliveryNoteNumber = QStringLiteral("LS-2024-000088812");
    }
    return items;
}

struct PaperCase
{
    const char *name;
    std::function<PagedDocument()> build;
    PaperRules rules;
    qsizetype codesOnFirstPage; // all of them still read by a scanner, none under a word
};

const QList<PaperCase> &paperCases()
{
    static const QList<PaperCase> cases{
        {"job_sheet", [] { return PDFApi::buildJobSheet(stressJobSheet()); }, a4Rules(), 2},
        {"history", [] { return PDFApi::buildHistorie(stressHistory()); }, a4Rules(), 1},
        {"delivery_note", [] { return PDFApi::buildDeliveryNote(stressDeliveryNote()); }, a4Rules(), 1},
        {"kva_groups", [] { return PDFApi::buildKva(stressKva(stressEstimate())); }, a4Rules(), 1},
        {"kva_price_only", [] { return PDFApi::buildKva(stressKva(stressPriceOnly())); }, a4Rules(), 1},
        {"invoice_private", [] { return PDFApi::buildInvoices(stressInvoices({stressInvoice(false)})); }, a4Rules(), 1},
        {"invoices_business_and_private",
         [] {
             return PDFApi::buildInvoices(stressInvoices({stressInvoice(true), stressInvoice(false)}));
         },
         a4Rules(), 1},
        {"job_labels_style1", [] { return PDFApi::buildJobLabels(stressLabels(1)); }, labelRules(2), 1},
        {"job_labels_style2", [] { return PDFApi::buildJobLabels(stressLabels(2)); }, labelRules(2), 1},
        {"job_labels_style1_names", [] { return PDFApi::buildJobLabels(stressLabelsWithoutFirm(1)); }, labelRules(2),
         1},
        {"job_labels_style2_names", [] { return PDFApi::buildJobLabels(stressLabelsWithoutFirm(2)); }, labelRules(2),
         1},
        {"maintenance_label", [] { return PDFApi::buildMaintenanceLabel(stressMaintenanceLabel()); }, labelRules(2), 1},
        {"part_labels", [] { return PDFApi::buildPartLabels(stressPartLabels()); }, labelRules(2), 1},
    };
    return cases;
}

class Paper : public ::testing::Test
{
protected:
    ScopedAppPaths m_paths;
    ScopedClock m_clock{QDateTime(QDate(2024, 3, 5), QTime(10, 0), QTimeZone(QByteArrayLiteral("Europe/Berlin"))),
                        QTimeZone(QByteArrayLiteral("Europe/Berlin"))};
};

void dump(const char *name, const QByteArray &pdf)
{
    const QString folder = qEnvironmentVariable("CORVALIND_DOCUMENT_DUMP_DIR");
    if (folder.isEmpty())
        return;
    QFile file(QDir(folder).filePath(QStringLiteral("paper_") + QString::fromLatin1(name) + QStringLiteral(".pdf")));
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf);
}

// One case per document kind: each renders and reads several pages, and apart they run side by side.
class PaperKind
    : public Paper
    , public ::testing::WithParamInterface<qsizetype>
{ };

TEST_P(PaperKind, ReadsWellWithLongTexts)
{
    const PaperCase &c = paperCases().at(GetParam());
    const QByteArray pdf = c.build().toPdf();
    dump(c.name, pdf);
    const QList<PaperPage> pages = readPaper(pdf);
    EXPECT_EQ(pages.first().codes.size(), c.codesOnFirstPage);
    const QStringList faults = paperFaults(pages, c.rules);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " Fehler, die ersten:\n"
                                  << faults.mid(0, 12).join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryDocumentKind, PaperKind, ::testing::Range(qsizetype(0), paperCases().size()),
                         [](const ::testing::TestParamInfo<qsizetype> &kind) {
                             return std::string(paperCases().at(kind.param).name);
                         });

// Nothing is lost to make the paper read well: every piece reference, every line and the sums are printed.
TEST_F(Paper, TheLongInvoiceKeepsEveryPieceAndLine)
{
    const Invoice invoice = stressInvoice(false);
    const QList<PaperPage> pages = readPaper(PDFApi::buildInvoices(stressInvoices({invoice})).toPdf());
    QStringList words;
    for (const PaperPage &page : pages)
        for (const PaperWord &word : page.words)
            words.append(word.text);
    for (const QString &piece : invoice.positions[4].partId)
        EXPECT_EQ(words.count(piece), 1) << piece.toStdString();
    for (const InvoicePosition &line : invoice.positions)
        EXPECT_TRUE(words.contains(QString::number(line.count))) << line.count;
    EXPECT_TRUE(words.contains(QStringLiteral("Summe:")));
}

// Long texts push nothing off the sheet and cut nothing a document must end with: the data beside the address,
// the signatures, the choices, the greeting.
TEST_F(Paper, LongTextsLeaveEveryDocumentItsDataAndItsEnd)
{
    using enum Reading::Kind;
    const QMap<QString, QList<Reading>> ends{
        {u"job_sheet"_s,
         {{Below, u"Hinweis"_s, u"Auftrag erteilt:"_s}, {Beside, u"Auftrag erteilt:"_s, u"Gerät zurückerhalten:"_s}}},
        {u"delivery_note"_s,
         {{Shows, u"Pin: 4711"_s},
          {Below, u"Mit freundlichen Grüßen"_s, u"Maximiliane-Josephine Schwarzenberg-Wittgenstein"_s}}},
        {u"kva_groups"_s,
         {{Shows, u"Gerät Umweltgerecht entsorgen (Kostenlos)"_s}, {Below, u"Hinweis:"_s, u"Unterschrift:"_s}}},
        {u"kva_price_only"_s, {{Below, u"Beschreibung:"_s, u"Unterschrift:"_s}}},
        {u"history"_s, {{Below, u"Beschreibung"_s, u"Schwarzenberg-"_s}}},
        // The data beside a long address stay on the sheet.
        {u"invoice_private"_s,
         {{Beside, u"Rechnungsnummer:"_s, u"RE-2024-000000042"_s},
          {Beside, u"Kundennummer:"_s, u"1000042"_s},
          {Beside, u"SteuerID:"_s, u"DE123456789"_s},
          {Beside, u"Datum:"_s, u"05.03.2024"_s},
          {Below, u"Nettobetrag:"_s, u"Summe:"_s}}},
    };
    for (const PaperCase &c : paperCases()) {
        const auto readings = ends.constFind(QString::fromLatin1(c.name));
        if (readings == ends.constEnd())
            continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unreadable(readPaper(c.build().toPdf()), *readings).join(QLatin1Char('\n')).toStdString(), "");
    }
}

// The checker itself: words over each other, off the sheet and in the footer are each found.
TEST_F(Paper, TheCheckerFindsOverlapsWordsOffTheSheetAndInTheFooter)
{
    const auto faultsOf = [](QList<Layer> layers) {
        PagedDocument document;
        Section section;
        section.margins = QMarginsF(0.001, 0.001, 0.001, 0.001);
        section.cutOverflow = true;
        section.blocks = {stack(std::move(layers))};
        document.addSection(section);
        return paperFaults(readPaper(document.toPdf()), a4Rules());
    };
    const QMarginsF inset(100, 0, 100, 0);
    EXPECT_TRUE(faultsOf({{text(QStringLiteral("Allein")), 300, inset}}).isEmpty());
    EXPECT_EQ(
        faultsOf({{text(QStringLiteral("Oben")), 300, inset}, {text(QStringLiteral("Unten")), 304, inset}}).size(), 1);
    EXPECT_EQ(faultsOf({{text(QStringLiteral("Rand")), 300, QMarginsF(560, 0, 0, 0)}}).size(), 1);
    EXPECT_EQ(faultsOf({{text(QStringLiteral("Fuß")), 800, inset}}).size(), 1);
}

} // namespace
} // namespace corvalind::pdf
