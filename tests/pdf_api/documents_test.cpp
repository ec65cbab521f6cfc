// Every document kind rendered from a small fixture and read back as paper: what it says and where (word boxes
// from Poppler's pdftotext), its pages, the codes a scanner reads from it, and the files it leaves in the
// Downloads folder. CORVALIND_DOCUMENT_DUMP_DIR=<folder> writes every case's PDF there (for looking at them,
// e.g. with pdftoppm).

#include "document_fixture.h"
#include "paper_check.h"
#include "pdf_api/document_files.h"
#include "pdf_api/letter_paper.h"
#include "pdf_api/pdf_api.h"
#include "pdf_api/print_sink.h"
#include "pdf_inspection.h"

#include "core/utils/app_paths.h"
#include "core/utils/clock.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace corvalind::pdf {
namespace {

using namespace corvalind::testing;
using namespace Qt::StringLiterals;

// Goes into the delivery note's QR code without a slash at its end. The scanner case expects the
// path to follow as frontend, worker, store, then shop 17, job 1001 and pin 4711.
constexpr auto kWebApp = "https://werkstatt.example";
// Ends in a slash, while the pick-up ticket's QR code is expected to hold the same address without
// it. Dropping the slash here would leave that trimming untested.
constexpr auto kFrontend = "https://kunde.example/tracking/";

// GoogleTest makes a new fixture object for each test, so paths and clock are set up before the
// test body and undone after it. No test may count on files that another one wrote.
class Documents : public ::testing::Test
{
protected:
    // The file counts in the tests below (2, then 9, or an empty folder) hold only if the
    // Downloads folder is empty when a test begins.
    ScopedAppPaths m_paths;
    // 5 March 2024 in the shop; the fixture job was taken in at 00:30 that day (23:30 UTC the day before).
    ScopedClock m_clock{QDateTime(QDate(2024, 3, 5), QTime(10, 0), QTimeZone(QByteArrayLiteral("Europe/Berlin"))),
                        QTimeZone(QByteArrayLiteral("Europe/Berlin"))};

    // Bare file names without their folder. Subfolders are not listed, so a count here is a count
    // of files.
    static QStringList downloads() { return QDir(AppPaths::downloads()).entryList(QDir::Files); }
};

// The cases: one builder per document kind and variant.
struct DocumentCase
{
    // Serves as the key in designedReadings(), as the lookup name in render() and as the dump's
    // file name. It has to be unique: render() takes the first match.
    const char *name;
    // Runs when a test calls it, not when the list is filled, so the document is built under that
    // test's own clock and paths.
    std::function<PagedDocument()> build;
};

// Fields other than the name and the IMEI keep the defaults of Loaner. The job sheet prints the
// two joined by a dash, as its reading for "Leihgerät:" shows.
Loaner loanerNamed(QString name, QString imei)
{
    Loaner loaner;
    loaner.name = std::move(name);
    loaner.imei = std::move(imei);
    return loaner;
}

// The fullest job sheet: letter paper drawn, a picture from the job's creation, a loaner. It is
// returned by value, so the variants below and the single tests can strip or change their own copy
// without touching another case.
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

// Removes the optional parts of the full sheet. The readings of job_sheet_minimal then expect
// either that a row is gone (reference, telephone, storage place, loaner) or that a fallback
// stands in it: "unbekannt" for the serial number, "Keins" for the accessories.
JobSheetInput minimalJobSheetInput()
{
    JobSheetInput input = jobSheetInput();
    input.customer.anrede = QString();
    input.customer.telephone.reset();
    input.customer.mobile.reset();
    input.job.reference.reset();
    input.job.storage.clear();
    input.job.imei.clear();
    // A stored "0" counts as no limit: the reading expects no "Reparaturfreigabe bis:" row at all,
    // rather than one with 0,00 €.
    input.job.repairCost = QStringLiteral("0");
    input.job.jobSum = 0.0; // a stored zero hides the price although the fault prices add up
    input.job.additions.clear();
    input.job.conditionNotes.clear();
    input.job.errorNotes.clear();
    // Changes the label as well: the row is headed "Seriennummer:" here, where the full sheet says
    // "IMEI / SN:".
    input.store.showIMEI = false;
    input.createdImageBytes.reset();
    input.loaner.reset();
    input.letterPaper = {};
    return input;
}

// Same job and device as the private sheet, so a different price can come only from the customer:
// 175,21 € here against 208,50 € there, which matches 208.50 / 1.19 = 175.21.
JobSheetInput businessJobSheetInput()
{
    JobSheetInput input = jobSheetInput();
    input.customer = businessCustomer();
    input.job.repairCost = QStringLiteral("12,50"); // a decimal comma reads as no limit
    // The PDF bytes stay in the input. The flag alone decides whether the paper is drawn, not the
    // presence of the bytes.
    input.letterPaper.draw = false;
    input.createdImageBytes.reset();
    input.loaner.reset();
    return input;
}

// Pictures are stored under their ids, and a history entry asks for them through its imageIDs. A
// test that replaces the entries has to supply pictures under the ids it uses, as the one with the
// tall entry does.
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

// The flag changes more than the partner: without one there is also no free text, no error notes,
// and the serial number's label becomes "Seriennummer:". One pair of cases thus covers the
// salutation, the missing "Fehlerergänzung:" line and both labels.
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

// Without letter paper, so the estimate prints the shop's name and address itself. Tests use this
// as the base for their own estimates too, including the one that runs over the page limit.
KvaInput kvaInput(const Kva &kva)
{
    return KvaInput{.kva = kva, .job = repairJob(), .customer = privateCustomer(), .store = shop(), .letterPaper = {}};
}

// An estimate that differs from kva_groups in several ways at once: another style, a firm as
// customer, a single price and no footer. When a reading of this case fails, any of these settings
// may be the cause.
KvaInput priceOnlyKvaInput()
{
    KvaInput input = kvaInput(estimateWithPriceOnly());
    input.store.kvaStyle = 2;
    // The shop's own word replaces "Gerät" both in the label "Instrument:" and inside the sentence
    // "Instrument unrepariert zurück", and the readings check both places.
    input.store.customNames = CustomNames{{QStringLiteral("Gerät"), QStringLiteral("Instrument")}};
    input.store.kvaFooter.reset();
    input.job.repairCost = QStringLiteral("nach Absprache"); // no number: no limit row
    input.customer = businessCustomer();
    return input;
}

// With the ticket the document has four label pages and the ticket is the last of them, at index
// 3. Without it there is a single page.
JobLabelInput labelInput(bool withTicket)
{
    return JobLabelInput{.job = repairJob(),
                         .customer = privateCustomer(),
                         .branch = branch(),
                         .store = shop(),
                         .withPickUpTicket = withTicket,
                         .customerFrontendAddress = QString::fromLatin1(kFrontend)};
}

// Without a branch the ticket falls back to the shop's own address, Lindenweg 4, and leaves out
// "Filiale:". The business customer has no telephone numbers, and the reading checks that no
// placeholder text is printed in their place.
JobLabelInput firmLabelInput()
{
    JobLabelInput input = labelInput(true);
    input.customer = businessCustomer();
    input.store.etikettStyle = 2;
    input.branch.reset();
    input.job.storage.clear();
    return input;
}

// Width and height are the label's page size in points: 144 by 72 pt is 2 by 1 inch at 72 pt to
// the inch. PageCountsAndSizes expects this very size back from the PDF.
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
    // The placeholders are filled from the invoice being printed. For the private invoice the text
    // becomes "Vielen Dank für Ihren Auftrag, Frau Jördis Brandt." followed by a sentence that
    // names RE-2024-0042, and invoice_private reads both back.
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
    // Has to be a copy. A reference to the last position would dangle once the list is cleared in
    // the next statement.
    const InvoicePosition line = invoice.positions.last();
    invoice.positions.clear();
    for (int i = 0; i < positions; ++i) {
        InvoicePosition copy = line;
        // Numbers run from 1 without gaps, so the copies differ in their position number alone.
        copy.number = i + 1;
        invoice.positions.append(copy);
    }
    return invoice;
}

// A new case also needs an entry of the same name in designedReadings(). Without one,
// EveryDocumentKindReadsAsDesigned stops at that case and does not check those after it.
const QList<DocumentCase> &documentCases()
{
    // Filled once, at the first call, and kept until the program ends. It holds builders rather
    // than finished documents, so a case that several tests use is built anew for each of them.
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
             // Unlike the job sheet, the history prints no word for a missing serial number: its
             // readings expect the label "Seriennummer:" but not "unbekannt".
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

// Looks the case up by the text of its name and returns its finished PDF. Each call builds and
// renders again, so a loop that asks for the same name twice pays for it twice.
QByteArray render(const char *name)
{
    for (const DocumentCase &c : documentCases())
        if (qstrcmp(c.name, name) == 0)
            return c.build().toPdf();
    // The function returns a value, so GoogleTest's ASSERT macros, which leave through a plain
    // return, cannot be used here. The failure is recorded and the caller goes on with empty
    // bytes.
    ADD_FAILURE() << "no document case " << name;
    return {};
}

// What each document says and where, as each document is designed for the fixture's records:
// labels with their values on one line, blocks in their order, and what is left out.
const QMap<QString, QList<Reading>> &designedReadings()
{
    using enum Reading::Kind;
    // Shared by the job sheet, the history and the estimate with groups, so a change to one row
    // has to hold for all three. It presumes the private customer with both telephone numbers, a
    // reference and a storage place.
    static const QList<Reading> jobLetterHead{
        {Below, u"Werkstattnummer 17"_s, u"Frau Jördis Brandt"_s},
        {Below, u"Frau Jördis Brandt"_s, u"Am Mühlgraben 12"_s},
        {Below, u"Am Mühlgraben 12"_s, u"04177 Leipzig"_s},
        {Beside, u"Auftragsnummer:"_s, u"1001"_s},
        {Beside, u"Referenz:"_s, u"RMA-55"_s},
        {Beside, u"Kundennummer:"_s, u"10042"_s},
        {Beside, u"Telefonnummer:"_s, u"0341 123456"_s},
        {Beside, u"Mobilnummer:"_s, u"0171 9876543"_s},
        {Beside, u"Datum:"_s, u"05.03.2024"_s},
        {Beside, u"Lagerfach:"_s, u"B-12"_s},
    };
    // The notes follow in brackets after the condition or the faults they belong to.
    // job_sheet_minimal clears both notes and expects the condition without brackets.
    static const QList<Reading> conditionRows{
        {Beside, u"Zustand:"_s, u"Gebrauchsspuren (Kratzer am Rahmen)"_s},
        {Beside, u"Fehlerbeschreibung:"_s, u"Display defekt, Akku schwach (fällt nach Sturz aus)"_s},
    };
    // The keys are the names from documentCases(). In a Below reading the second text stands under
    // the first; in a Beside reading it stands on the same line. Shows asks for the text anywhere,
    // and Lacks demands that it is absent.
    static const QMap<QString, QList<Reading>> readings{
        {u"job_sheet"_s,
         jobLetterHead + conditionRows +
             QList<Reading>{
                 {Below, u"04177 Leipzig"_s, u"Reparaturauftrag"_s},
                 {Beside, u"Hersteller:"_s, u"Nordfon"_s},
                 {Beside, u"Gerät:"_s, u"N7 Pro"_s},
                 {Beside, u"IMEI / SN:"_s, u"356938035643809"_s},
                 {Beside, u"Reparaturfreigabe bis:"_s, u"150,00 €"_s},
                 // The display and the battery at their private prices.
                 {Beside, u"Voraussichtlicher Preis:"_s, u"208,50 €"_s},
                 {Beside, u"Mitgeliefertes Zubehör:"_s, u"Hülle, Ladekabel"_s},
                 {Beside, u"Leihgerät:"_s, u"Leihgerät 2 - 351111111111111"_s},
                 {Below, u"Fehlerbeschreibung:"_s, u"Hinweis"_s},
                 {Below, u"Hinweis"_s, u"Für Datenverlust wird keine Haftung übernommen."_s},
                 {Below, u"Für Datenverlust wird keine Haftung übernommen."_s,
                  u"Displaytausch: Wasserdichtigkeit nicht garantiert."_s},
                 {Lacks, u"Nur für Tablets."_s},
                 {Below, u"Displaytausch: Wasserdichtigkeit nicht garantiert."_s, u"Auftrag erteilt:"_s},
                 {Beside, u"Auftrag erteilt:"_s, u"Gerät zurückerhalten:"_s},
             }},
        {u"job_sheet_minimal"_s,
         {
             {Below, u"Werkstattnummer 17"_s, u"Jördis Brandt"_s},
             {Lacks, u"Frau"_s},
             {Lacks, u"Referenz:"_s},
             {Lacks, u"Telefonnummer:"_s},
             {Lacks, u"Mobilnummer:"_s},
             {Lacks, u"Lagerfach:"_s},
             {Beside, u"Seriennummer:"_s, u"unbekannt"_s},
             {Lacks, u"Reparaturfreigabe bis:"_s},
             {Lacks, u"Voraussichtlicher Preis:"_s},
             {Beside, u"Mitgeliefertes Zubehör:"_s, u"Keins"_s},
             {Lacks, u"Leihgerät:"_s},
             {Beside, u"Zustand:"_s, u"Gebrauchsspuren"_s},
         }},
        {u"job_sheet_business"_s,
         {
             {Below, u"Heinemann Logistik GmbH"_s, u"Ole Heinemann"_s},
             {Lacks, u"Reparaturfreigabe bis:"_s},
             // The business prices of the display and the battery.
             {Beside, u"Voraussichtlicher Preis:"_s, u"175,21 €"_s},
         }},
        {u"history"_s,
         jobLetterHead + conditionRows +
             QList<Reading>{
                 {Below, u"04177 Leipzig"_s, u"Reparaturverlauf"_s},
                 {Beside, u"IMEI / Sn:"_s, u"356938035643809"_s},
                 {Beside, u"Reparaturfreigabe bis:"_s, u"150,00 €"_s},
                 {Beside, u"Datum"_s, u"Mitarbeiter"_s},
                 {Beside, u"Mitarbeiter"_s, u"Beschreibung"_s},
                 {Beside, u"Lorenz"_s, u"Gerät angenommen"_s},
                 {Beside, u"Weber"_s, u"Ersatzteil bestellt"_s},
                 {Below, u"Gerät angenommen"_s, u"Ersatzteil bestellt"_s},
                 {Lacks, u"Intern: Kunde schwierig"_s},
             }},
        {u"history_without_images"_s,
         {
             {Shows, u"Seriennummer:"_s},
             {Lacks, u"unbekannt"_s},
             {Lacks, u"Reparaturfreigabe bis:"_s},
         }},
        {u"delivery_note_partner"_s,
         {
             {Below, u"Mikrolöt Service GmbH"_s, u"Herr Albrecht"_s},
             {Below, u"Herr Albrecht"_s, u"Industriestraße 8"_s},
             {Below, u"Industriestraße 8"_s, u"01067 Dresden"_s},
             {Beside, u"Lieferdatum:"_s, u"05.03.2024"_s},
             {Beside, u"Auftragsnummer:"_s, u"1001"_s},
             {Beside, u"Ansprechpartner:"_s, u"Tilo Lorenz"_s},
             {Below, u"01067 Dresden"_s, u"Lieferung"_s},
             {Below, u"Lieferung"_s, u"Guten Tag Herr Albrecht,"_s},
             {Shows, u"wir liefern Ihnen heute die folgenden Positionen zur Reparatur der Hauptplatine:"_s},
             {Beside, u"Pos"_s, u"Bezeichnung"_s},
             {Beside, u"Bezeichnung"_s, u"Menge"_s},
             {Beside, u"10"_s, u"Nordfon N7 Pro"_s},
             {Beside, u"Nordfon N7 Pro"_s, u"1 St."_s},
             {Below, u"Nordfon N7 Pro"_s, u"IMEI / SN: 356938035643809"_s},
             {Below, u"IMEI / SN: 356938035643809"_s, u"Display defekt, Akku schwach"_s},
             {Below, u"Display defekt, Akku schwach"_s, u"Fehlerergänzung: fällt nach Sturz aus"_s},
             {Below, u"Fehlerergänzung: fällt nach Sturz aus"_s, u"Bitte Rücksendung bis Monatsende."_s},
             {Shows, u"Pin: 4711"_s},
             {Below, u"Bitte Rücksendung bis Monatsende."_s, u"Mit freundlichen Grüßen"_s},
         }},
        {u"delivery_note_no_partner"_s,
         {
             {Shows, u"Sehr geehrte Damen und Herren,"_s},
             {Lacks, u"Herr Albrecht"_s},
             {Shows, u"Seriennummer: 356938035643809"_s},
             {Lacks, u"Fehlerergänzung:"_s},
         }},
        {u"kva_groups"_s,
         jobLetterHead + conditionRows +
             QList<Reading>{
                 {Below, u"04177 Leipzig"_s, u"Kostenvoranschlag"_s},
                 {Beside, u"IMEI / SN:"_s, u"356938035643809"_s},
                 {Lacks, u"Preis:"_s},
                 {Lacks, u"Beschreibung:"_s},
                 {Below, u"Technisch notwendige Reparaturen"_s,
                  u"Die folgenden Preise verstehen sich als Netto-Preise zzgl. MwSt"_s},
                 // Groups of one position first, each class in its stored order.
                 {Below, u"B Diagnose"_s, u"D Reinigung"_s},
                 {Below, u"D Reinigung"_s, u"A1 Display Original"_s},
                 {Below, u"A3 Display gebraucht"_s, u"C1 Akku Original"_s},
                 {Beside, u"B Diagnose"_s, u"20,00 €"_s},
                 {Beside, u"C1 Akku Original"_s, u"75,00 €"_s},
                 {Beside, u"75,00 €"_s, u"60,00 €"_s},
                 {Shows, u"Die nächsten 3 Optionen sind eine Gruppe."_s},
                 {Shows, u"Die nächsten 2 Optionen sind eine Gruppe."_s},
                 {Below, u"C2 Akku Nachbau"_s, u"Zusätzliche Optionen"_s},
                 {Below, u"diese Option wählen (optional):"_s, u"Schutzglas"_s},
                 {Below, u"maximal eine der folgenden Optionen wählen (optional):"_s, u"Hülle schwarz"_s},
                 // The cheapest of every required group: 20 + 10 + 70 + 35.
                 {Shows, u"Reparatur zum Preis von min. 135,00 € (zzgl. MwSt.) ausführen"_s},
                 {Shows, u"Der tatsächliche Preis errechnet sich aus den ausgewählten Optionen."_s},
                 {Shows, u"Gerät unrepariert zurück (29,95 € Überprüfungspauschale)"_s},
                 {Shows, u"Gerät Umweltgerecht entsorgen (Kostenlos)"_s},
                 {Below, u"Hinweis:"_s, u"Der Kostenvoranschlag ist 14 Tage gültig."_s},
                 {Below, u"Der Kostenvoranschlag ist 14 Tage gültig."_s, u"Unterschrift:"_s},
             }},
        {u"kva_price_only"_s,
         {
             {Below, u"Heinemann Logistik GmbH"_s, u"Ole Heinemann"_s},
             {Beside, u"Instrument:"_s, u"N7 Pro"_s},
             {Lacks, u"Reparaturfreigabe bis:"_s},
             {Beside, u"Preis:"_s, u"89,50 €"_s},
             {Lacks, u"zzgl."_s},
             {Below, u"Beschreibung:"_s, u"Tausch der Ladebuchse inklusive Reinigung."_s},
             {Lacks, u"Technisch notwendige Reparaturen"_s},
             {Shows, u"Reparatur zum Preis von 89,50 € ausführen"_s},
             {Lacks, u"min."_s},
             {Shows, u"Instrument unrepariert zurück (29,95 € Überprüfungspauschale)"_s},
             {Lacks, u"Umweltgerecht"_s},
             // The shop wrote no note for its estimates: no heading stands over nothing.
             {Lacks, u"Hinweis:"_s},
             {Below, u"Beschreibung:"_s, u"Unterschrift:"_s},
         }},
        {u"job_labels_ticket"_s,
         {
             {Below, u"05.03.2024"_s, u"0171 9876543"_s},
             {Below, u"0171 9876543"_s, u"joerdis.brandt@example.org"_s},
             {Below, u"1001"_s, u"Jördis"_s},
             {Below, u"Jördis"_s, u"Brandt"_s},
             {Below, u"Brandt"_s, u"B-12"_s},
             {Below, u"N7 Pro"_s, u"356938035643809"_s},
             {Below, u"Werkstatt Kranich"_s, u"Reparatur Abholschein"_s},
             {Below, u"Reparatur Abholschein"_s, u"Auftrag:"_s},
             {Beside, u"Auftrag:"_s, u"1001"_s},
             {Below, u"Auftrag:"_s, u"Werkstatt: 17"_s},
             {Beside, u"Werkstatt: 17"_s, u"Filiale: 3"_s},
             {Below, u"Werkstatt: 17"_s, u"Karl-Heine-Straße 20 · 04229 Leipzig"_s},
         }},
        {u"job_labels_firm_style2"_s,
         {
             {Below, u"1001"_s, u"Heinemann Logistik GmbH"_s},
             {Lacks, u"Ole"_s},
             {Lacks, u"Keine Telefonnummer"_s},
             {Lacks, u"Filiale:"_s},
             {Shows, u"Lindenweg 4 · 04109 Leipzig"_s},
         }},
        {u"job_label_single"_s,
         {
             {Shows, u"joerdis.brandt@example.org"_s},
             {Lacks, u"Reparatur Abholschein"_s},
         }},
        {u"maintenance_label"_s,
         {
             {Below, u"Letzte Wartung:"_s, u"15.01.2024"_s},
             {Below, u"15.01.2024"_s, u"Nächste Wartung:"_s},
             {Below, u"Nächste Wartung:"_s, u"15.01.2025"_s},
             {Below, u"10042"_s, u"Kunden"_s},
             {Below, u"Kunden"_s, u"Nummer"_s},
             {Below, u"Nordfon"_s, u"N7 Pro"_s},
         }},
        {u"part_labels"_s,
         {
             {Below, u"DSP-N7P-OLED"_s, u"Display-Einheit"_s},
             {Shows, u"Nordfon N7 Pro, ..."_s},
             {Shows, u"Teilehandel Ost - LS-8812"_s},
             {Shows, u"Geliefert: 28.02.2024"_s},
             {Shows, u"ID: K7Q2M9XA"_s},
             {Below, u"ID: K7Q2M9XA"_s, u"AKK-N7"_s},
             {Below, u"AKK-N7"_s, u"Akku 4500 mAh"_s},
             {Below, u"Akku 4500 mAh"_s, u"Akkuwelt - A-77"_s},
             {Below, u"Akkuwelt - A-77"_s, u"SCR-T2"_s},
             {Below, u"SCR-T2"_s, u"ID: S9Z3N6QC"_s},
         }},
        {u"invoice_private"_s,
         {
             {Below, u"Werkstattnummer 17"_s, u"Frau Jördis Brandt"_s},
             {Below, u"Am Mühlgraben 12"_s, u"04177 Leipzig"_s},
             {Beside, u"Rechnungsnummer:"_s, u"RE-2024-0042"_s},
             {Beside, u"Kundennummer:"_s, u"10042"_s},
             {Beside, u"Datum:"_s, u"05.03.2024"_s},
             {Lacks, u"SteuerID:"_s},
             {Below, u"04177 Leipzig"_s, u"Rechnung"_s},
             {Below, u"Rechnung"_s, u"Sehr geehrte Frau Brandt,"_s},
             {Below, u"Sehr geehrte Frau Brandt,"_s, u"wir erlauben uns, Ihnen Folgendes zu berechnen:"_s},
             {Beside, u"Pos."_s, u"Nr."_s},
             {Beside, u"Nr."_s, u"Bezeichnung"_s},
             {Beside, u"Bezeichnung"_s, u"Menge"_s},
             {Beside, u"Menge"_s, u"Einzel P."_s},
             {Beside, u"Einzel P."_s, u"Gesamt P."_s},
             {Beside, u"DSP-N7P-OLED"_s, u"Display-Einheit OLED N7 Pro"_s},
             {Beside, u"Display-Einheit OLED N7 Pro"_s, u"1 149,00 € 149,00 €"_s},
             {Below, u"Display-Einheit OLED N7 Pro"_s, u"Originalqualität, inklusive Rahmen"_s},
             {Below, u"Originalqualität, inklusive Rahmen"_s, u"K7Q2M9XA"_s},
             {Below, u"K7Q2M9XA"_s, u"K7Q2M9XB"_s},
             {Beside, u"BUCH-N7"_s, u"Reparaturhandbuch N7"_s},
             {Beside, u"Reparaturhandbuch N7"_s, u"1 10,70 € 10,70 €"_s},
             // Part of an hour: two decimals.
             {Beside, u"Arbeitszeit"_s, u"2,50 40,00 € 100,00 €"_s},
             {Below, u"Arbeitszeit"_s, u"Nettobetrag:"_s},
             {Below, u"Nettobetrag:"_s, u"Summe:"_s},
             {Below, u"Summe:"_s, u"Zahlbar sofort ohne Abzug."_s},
             {Below, u"Zahlbar sofort ohne Abzug."_s, u"Vielen Dank für Ihren Auftrag, Frau Jördis Brandt."_s},
             {Shows, u"Bitte geben Sie bei Zahlung RE-2024-0042 an."_s},
         }},
        {u"invoice_business"_s,
         {
             {Below, u"Heinemann Logistik GmbH"_s, u"Ole Heinemann"_s},
             {Beside, u"SteuerID:"_s, u"DE123456789"_s},
             {Below, u"SteuerID:"_s, u"Datum:"_s},
             {Beside, u"AKK-N7"_s, u"Akku 4500 mAh"_s},
             // Net unit prices on a business invoice.
             {Beside, u"Akku 4500 mAh"_s, u"2 35,00 € 70,00 €"_s},
             {Beside, u"Prüfung nach Akkutausch"_s, u"1 30,00 € 30,00 €"_s},
             {Shows, u"Umsatzsteuer (19,00 %):"_s},
             {Lacks, u"aus"_s},
         }},
        {u"invoice_cancelled"_s,
         {
             // The tilted stamp is no line of text to pdftotext; the page test below reads it with QtPdf.
             {Beside, u"Rechnungsnummer:"_s, u"RE-2024-0044"_s},
             {Beside, u"Datum:"_s, u"05.03.2024"_s},
         }},
    };
    // A reference to the one static map: callers may keep iterators into it, and iterators taken
    // in separate calls belong to the same object.
    return readings;
}

TEST_F(Documents, EveryDocumentKindReadsAsDesigned)
{
    // Empty when the variable is not set, and then nothing is written. The folder has to exist
    // already, because QFile creates the file but not the directories above it.
    const QString dumpDir = qEnvironmentVariable("CORVALIND_DOCUMENT_DUMP_DIR");
    for (const DocumentCase &c : documentCases()) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = c.build().toPdf();
        if (!dumpDir.isEmpty()) {
            QFile dump(QDir(dumpDir).filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf")));
            // Ends the whole test and not just this case, so a folder that cannot be written to
            // shows up at the first document.
            ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
            dump.write(pdf);
        }
        const auto readings = designedReadings().constFind(QString::fromLatin1(c.name));
        // Has to stop here, since the next check dereferences the iterator, which a missing entry
        // would leave at the end of the map.
        ASSERT_NE(readings, designedReadings().constEnd());
        // unreadable() lists the readings that do not hold. Comparing the joined list with an
        // empty text makes the failure message show all of them for this document at once, and the
        // loop still goes on to the next case.
        EXPECT_EQ(unreadable(readPaper(pdf), *readings).join(QLatin1Char('\n')).toStdString(), "");
    }
}

TEST_F(Documents, PageCountsAndSizes)
{
    // A4 in whole points: 210 mm / 25.4 * 72 = 595.28 and 297 mm / 25.4 * 72 = 841.89. The
    // tolerance of 0.5 below takes up the rounding, so a page of the exact or of the rounded size
    // passes.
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
        // Rendering goes through render(), so a mistyped case name is reported there and then
        // fails the page count here as well.
        const QList<QSizeF> sizes = pdfPageSizes(render(e.name));
        // An EXPECT, so the sizes of the pages that do exist are still checked when the count is
        // wrong. A document without pages skips the loop below and is caught by this line alone.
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
    // The letter paper is itself an embedded image. With it drawn, the image count below would be
    // five instead of four.
    history.letterPaper = {};
    JobHistorie entry;
    entry.datum = QDateTime(QDate(2024, 3, 5), QTime(9, 0), QTimeZone::utc());
    entry.worker = QStringLiteral("Weber");
    entry.message = QStringLiteral("Fotos der Platine");
    entry.imageIDs = {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3"), QStringLiteral("p4")};
    // Replaces the fixture's own history, so the page count depends on this one entry alone.
    history.job.historie = QList<JobHistorie>{entry};
    history.images.clear();
    for (const QString &id : entry.imageIDs)
        history.images.insert(id, pictureBytes(QColor(0x90, 0xc0, 0xe0), QSize(400, 300)));
    const QByteArray pdf = PDFApi::buildHistorie(history).toPdf();
    EXPECT_EQ(pdfPageCount(pdf), 3);
    // The four pictures have equal bytes but different ids, and four images are still expected: a
    // picture is embedded for each id, and none is lost at a page break.
    EXPECT_EQ(embeddedImageCount(pdf), 4);

    // The job sheet has one page only: notices beyond its end are cut, the sheet is still made.
    JobSheetInput sheet = jobSheetInput();
    sheet.letterPaper = {};
    QList<StoreNotice> notices;
    // No group and no tie to a fault, so no filter leaves these notices out as it does the one for
    // tablets. What is missing from the sheet was cut by the end of the page.
    for (int i = 0; i < 120; ++i)
        notices.append(
            StoreNotice{.groups = {}, .message = QStringLiteral("Hinweis Nummer %1").arg(i), .errorBased = false});
    sheet.store.storeNotices = notices;
    const QByteArray sheetPdf = PDFApi::buildJobSheet(sheet).toPdf();
    EXPECT_EQ(pdfPageCount(sheetPdf), 1);
    // The numbers start without leading zeros, so this text matches the first notice only, and the
    // one below matches the last only. Together they show that the cut comes at the end of the
    // list and not at its start.
    EXPECT_TRUE(pdfText(sheetPdf).contains(QStringLiteral("Hinweis Nummer 0")));
    EXPECT_FALSE(pdfText(sheetPdf).contains(QStringLiteral("Hinweis Nummer 119")));
}

TEST_F(Documents, ScannersReadTheCodesBackFromARender)
{
    // The same code stands on the job sheet, the history, the estimate and the job's labels, so a
    // scan of any of them yields the same text.
    const QString job = QStringLiteral("jb-65f1a2b3c4d5e6f7a8b9");
    const QString qr = QStringLiteral("QR-Code");
    const QString code128 = QStringLiteral("CODE-128");
    struct Expectation
    {
        const char *name;
        // Counted from 0: page 3 of job_labels_ticket is its fourth and last label, the ticket.
        int page;
        // Labels are rendered at 600 dpi and A4 sheets at 300. A label of 144 by 72 pt is 2 by 1
        // inch, which gives 1200 by 600 pixels for its small codes.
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
        // The order in which the decoder finds codes says nothing about the document. Sorting both
        // lists by type and data lets them be compared pair by pair, also on the ticket with its
        // two QR codes.
        auto order = [](const DecodedCode &a, const DecodedCode &b) { return a.type + a.data < b.type + b.data; };
        std::sort(got.begin(), got.end(), order);
        std::sort(want.begin(), want.end(), order);
        // Has to end the test on a mismatch: the loop below runs to the size of one list and
        // indexes the other with it.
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
    // Greek letters lie outside the characters Code 128 can hold. The sheet still has to print the
    // text for a reader, and only the bars are left out.
    input.job.imei = QStringLiteral("Ωμέγα-7");
    input.letterPaper = {};
    const QByteArray pdf = PDFApi::buildJobSheet(input).toPdf();
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Ωμέγα-7")));
    const QList<DecodedCode> codes = decodePage(pdf, 0);
    // Exactly one code may remain, the job's QR code. It also has to stop the test on an empty
    // list, because first() needs an element.
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first().type, QStringLiteral("QR-Code"));
}

TEST_F(Documents, TheJobIsDatedByTheShopsDayNotTheUtcDay)
{
    // Documents that print the day the job was taken in. It is stored as 23:30 UTC on 4 March, and
    // the shop is one hour ahead in winter, which makes it 00:30 on 5 March.
    for (const char *name : {"job_sheet", "history", "kva_groups", "job_labels_ticket"}) {
        SCOPED_TRACE(name);
        const QString text = pdfText(render(name));
        EXPECT_TRUE(text.contains(QStringLiteral("05.03.2024")));
        // Needed beside the check above: a document that prints the day in two places could show
        // the right one once and the UTC day elsewhere.
        EXPECT_FALSE(text.contains(QStringLiteral("04.03.2024")));
    }
}

// A new shop's documents before it set a letter paper or an estimate fee: the job letters and the delivery note
// name the shop at their head, and the estimate promises no fee the shop never set.
TEST_F(Documents, WithoutLetterPaperTheJobLettersNameTheShopAndTheEstimateNoFeeItNeverSet)
{
    Store newShop = shop();
    newShop.telephoneNumber = u"0341 555123"_s;
    // The fixture's shop does charge a fee, 29,95 €, as the other estimate cases read it. Taking
    // it away leaves the store without a value, which is different from a fee of zero.
    newShop.kvaCost.reset();
    JobSheetInput sheet = jobSheetInput();
    sheet.store = newShop;
    sheet.letterPaper = {};
    HistoryInput history = historyInput();
    history.store = newShop;
    history.letterPaper = {};
    KvaInput estimate = kvaInput(estimateWithPriceOnly());
    estimate.store = newShop;
    DeliveryNoteInput note = deliveryInput(true);
    note.store = newShop;
    // The four documents are rendered while this array is filled, so later changes to the inputs
    // do not reach these texts. The estimate is picked out by its index further down, so the order
    // of the entries matters.
    const std::pair<const char *, QString> documents[] = {
        {"Reparaturauftrag", pdfText(PDFApi::buildJobSheet(sheet).toPdf())},
        {"Reparaturverlauf", pdfText(PDFApi::buildHistorie(history).toPdf())},
        {"Kostenvoranschlag", pdfText(PDFApi::buildKva(estimate).toPdf())},
        {"Lieferschein", pdfText(PDFApi::buildDeliveryNote(note).toPdf())}};
    for (const auto &[name, text] : documents) {
        SCOPED_TRACE(name);
        for (const QString &line : {u"Werkstatt Kranich"_s, u"Lindenweg 4 · 04109 Leipzig"_s, u"Telefon 0341 555123"_s})
            EXPECT_TRUE(text.contains(line)) << line.toStdString() << " in\n" << text.toStdString();
    }
    const QString &estimateText = documents[2].second;
    // The choice to take the device back unrepaired stays on the estimate. Only the bracket with
    // the fee goes, and with it both the word and the amount.
    EXPECT_TRUE(estimateText.contains(u"Gerät unrepariert zurück"_s)) << estimateText.toStdString();
    EXPECT_FALSE(estimateText.contains(u"Überprüfungspauschale"_s));
    EXPECT_FALSE(estimateText.contains(u"29,95"_s));

    // On letter paper the paper names the shop: no head is printed over it.
    sheet.letterPaper = {.draw = true, .pdf = letterPaperPdf()};
    // Renders the same sheet again with only the letter paper changed, so the missing telephone
    // line can only come from the paper.
    EXPECT_FALSE(pdfText(PDFApi::buildJobSheet(sheet).toPdf()).contains(u"Telefon 0341 555123"_s));
}

// The pick-up ticket is a label and never on letter paper: it carries the head the job letters carry without one
// (the shop's name, its address on one line, its telephone), with the address and telephone of the branch the
// clerk works at where the branch has them, and every line of it stays on the label beside codes that still read.
TEST_F(Documents, ThePickUpTicketNamesTheShopAsTheJobLettersHeadDoes)
{
    using enum Reading::Kind;
    // The fixture's branch has an address but no telephone number of its own. The third case uses
    // it unchanged, and this copy adds the number for the second.
    Branch ownPhone = branch();
    ownPhone.telephoneNumber = u"0341 777888"_s;
    struct Case
    {
        const char *name;
        std::optional<Branch> branch;
        QList<Reading> readings;
    };
    // Address and telephone are chosen separately. A branch without a number is printed with its
    // own address and the shop's telephone, while a branch with both leaves nothing of the shop
    // but its name.
    const Case cases[] = {
        {"the shop itself",
         std::nullopt,
         {{Below, u"Werkstatt Kranich"_s, u"Reparatur Abholschein"_s},
          {Below, u"Werkstatt: 17"_s, u"Lindenweg 4 · 04109 Leipzig"_s},
          {Below, u"Lindenweg 4 · 04109 Leipzig"_s, u"Telefon 0341 555123"_s},
          {Lacks, u"Filiale:"_s}}},
        {"a branch with a telephone of its own",
         ownPhone,
         {{Below, u"Werkstatt Kranich"_s, u"Reparatur Abholschein"_s},
          {Below, u"Werkstatt: 17"_s, u"Karl-Heine-Straße 20 · 04229 Leipzig"_s},
          {Below, u"Karl-Heine-Straße 20 · 04229 Leipzig"_s, u"Telefon 0341 777888"_s},
          {Lacks, u"Lindenweg"_s},
          {Lacks, u"555123"_s}}},
        {"a branch without one",
         branch(),
         {{Below, u"Werkstatt Kranich"_s, u"Reparatur Abholschein"_s},
          {Below, u"Karl-Heine-Straße 20 · 04229 Leipzig"_s, u"Telefon 0341 555123"_s}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JobLabelInput input = labelInput(true);
        input.store.telephoneNumber = u"0341 555123"_s;
        // Assigned even when it is empty: labelInput() fills in a branch, which the first case has
        // to take away again.
        input.branch = c.branch;
        const QByteArray pdf = PDFApi::buildJobLabels(input).toPdf();
        const QList<PaperPage> pages = readPaper(pdf);
        // Guards the access to the fourth page below.
        ASSERT_EQ(pages.size(), 4);
        // The readings are checked against the ticket alone. Texts on the three job labels before
        // it could otherwise satisfy a Shows or Below reading, or break a Lacks one.
        const QList<PaperPage> ticket{pages[3]};
        EXPECT_EQ(unreadable(ticket, c.readings).join(u'\n').toStdString(), "");
        EXPECT_EQ(paperFaults(ticket, labelRules(2)).join(u'\n').toStdString(), "");
        // The job's code and the tracking address. The lines added to the ticket must not crowd
        // either of them until it no longer reads.
        EXPECT_EQ(decodePage(pdf, 3, 600).size(), 2);
    }
}

// A shop without notices (as create-shop makes it) gets a sheet without an empty notices' heading.
TEST_F(Documents, AJobSheetHeadsOnlyTheNoticesItPrints)
{
    for (const bool withNotices : {true, false}) {
        SCOPED_TRACE(withNotices ? "with notices" : "without notices");
        JobSheetInput sheet = jobSheetInput();
        // Takes the list away altogether rather than leaving an empty one.
        if (!withNotices)
            sheet.store.storeNotices.reset();
        const QList<PaperPage> paper = readPaper(PDFApi::buildJobSheet(sheet).toPdf());
        ASSERT_FALSE(paper.isEmpty());
        // One comparison for both rounds: the heading has to be found when there are notices and
        // must not be found when there are none.
        EXPECT_EQ(findPhrase(paper.first(), u"Hinweis"_s).has_value(), withNotices);
        // The signature line closes the sheet, so this shows that leaving the notices out does not
        // take the part after them along.
        EXPECT_TRUE(findPhrase(paper.first(), u"Auftrag erteilt:"_s).has_value());
    }
}

TEST_F(Documents, TheCostEstimatePrintsSingleRequiredGroupsFirst)
{
    // The stored order is A with three positions, B with one, C with two, D with one. Groups of
    // one come first and keep their order, B then D, and the larger ones follow in theirs, A then
    // C.
    const QList<KvaGroup> ordered = orderedRequiredGroups(estimateWithGroups().requiredPositions);
    QStringList first;
    // The fixture's position names begin with their group's letter, as in "A1 Display Original",
    // so one letter tells which group stands where. first() needs a group that is not empty.
    for (const KvaGroup &group : ordered)
        first.append(group.first().d.left(1));
    EXPECT_EQ(first, (QStringList{QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("A"), QStringLiteral("C")}));
}

TEST_F(Documents, SavedFilesLandInTheDownloadsFolderUnderTheirNamesBesideOlderOnes)
{
    DeliveryNoteInput input = deliveryInput(true);
    // Path separators of both kinds inside a record's text. The name is expected as
    // "Lieferschein_1001_" followed by "_AB_12_x": the leading dots are gone and each slash or
    // backslash has become an underscore, so the text cannot lead out of the folder.
    input.job.imei = QStringLiteral("../AB/12\\x");
    const QString first = PDFApi::generateDeliveryNote(input);
    EXPECT_EQ(QFileInfo(first).absolutePath(), QDir(AppPaths::downloads()).absolutePath());
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Lieferschein_1001__AB_12_x.pdf"));

    // A second print of the same note is kept beside the first, with a running number.
    input.freeText = QStringLiteral("Zweite Fassung");
    const QString second = PDFApi::generateDeliveryNote(input);
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Lieferschein_1001__AB_12_x_1.pdf"));
    // Opens both files and looks for the new text, which must be in the second and missing from
    // the first. The names alone would not show whether the first file had been overwritten.
    for (const auto &[path, holdsSecond] : {std::pair{first, false}, std::pair{second, true}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(pdfText(file.readAll()).contains(QStringLiteral("Zweite Fassung")), holdsSecond);
    }
    EXPECT_EQ(downloads().size(), 2);

    struct Named
    {
        // Called in the loop body, where it writes the file and returns its path.
        std::function<QString()> generate;
        QString name;
    };
    // One invoice is named by its number, several together by a date. The part labels take their
    // name from the first item, and the maintenance label takes the customer number.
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
    // Two delivery notes from above and the seven files of the loop. A lower number would mean
    // that one document replaced another.
    EXPECT_EQ(downloads().size(), 9);
}

// Record texts that end in a dot or are made of dots keep the file a PDF in the Downloads folder.
TEST_F(Documents, FileNamesKeepTheirExtensionWhateverTheRecordTextEndsIn)
{
    // Writes a real file and returns its name. The numbers in the checks below differ from one
    // another, because a repeated name would be given a running number: a second "1001" would end
    // in "_1.pdf".
    const auto jobSheetNamed = [](const QString &number) {
        JobSheetInput input = jobSheetInput();
        input.letterPaper = {};
        input.job.number = number;
        return QFileInfo(PDFApi::generateJobPdf(input)).fileName();
    };
    const auto invoiceNamed = [](const QString &number) {
        Invoice invoice = businessInvoice();
        invoice.invoiceNumber = number;
        return QFileInfo(PDFApi::generateInvoicePdf(invoiceInput({invoice}))).fileName();
    };
    // Dots at the end of the text are dropped, one as well as three, while a dot inside it stays,
    // as in "10.03". The text made of dots and a slash shrinks to a single underscore, which
    // together with the one after "Auftrag" gives two.
    EXPECT_EQ(jobSheetNamed(QStringLiteral("1001.")), QStringLiteral("Auftrag_1001.pdf"));
    EXPECT_EQ(jobSheetNamed(QStringLiteral("1002...")), QStringLiteral("Auftrag_1002.pdf"));
    EXPECT_EQ(jobSheetNamed(QStringLiteral("10.03")), QStringLiteral("Auftrag_10.03.pdf"));
    EXPECT_EQ(jobSheetNamed(QStringLiteral("../..")), QStringLiteral("Auftrag__.pdf"));
    EXPECT_EQ(invoiceNamed(QStringLiteral("RE 7.")), QStringLiteral("Rechnung_RE 7.pdf"));
    // Goes by what really lies in the folder rather than by the paths returned, so a stray file
    // with another ending would be noticed too.
    for (const QString &name : downloads())
        EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf"))) << name.toStdString();
}

TEST_F(Documents, APageLimitEndsInAnErrorAndWritesNoFile)
{
    // Each of the 45 entries shows a picture. At 200 pt apiece no more than four fit on a page 842
    // pt high, so the history needs at least 12 pages.
    const auto tooLongHistory = [] {
        HistoryInput input = historyInput();
        QList<JobHistorie> entries;
        for (int i = 0; i < 45; ++i) {
            JobHistorie e;
            e.datum = QDateTime(QDate(2024, 3, 5), QTime(8, 0), QTimeZone::utc()).addSecs(i * 60);
            e.worker = QStringLiteral("Weber");
            e.message = QStringLiteral("Foto %1").arg(i);
            // All entries name the same picture from the fixture, so no further images have to be
            // supplied.
            e.imageIDs = {QStringLiteral("img-front")};
            entries.append(e);
        }
        input.job.historie = entries;
        return PDFApi::generateHistoriePdf(input);
    };
    // A thousand groups of one position each. The price of 1.0 and the missing optional values are
    // only there to fill the record; the number of rows makes the estimate too long.
    const auto tooLongEstimate = [] {
        Kva kva;
        for (int i = 0; i < 1000; ++i)
            kva.requiredPositions.append(KvaGroup{
                KvaPosition{.d = QStringLiteral("Position %1").arg(i), .p = 1.0, .r = std::nullopt, .s = false}});
        return PDFApi::generateKvaPdf(kvaInput(kva));
    };
    // An invoice may take 20 pages; the limit holds per invoice, not per file.
    const auto tooLongInvoice = [] {
        // The first invoice fits by itself and only the second runs over. The error still has to
        // stop the whole file, so that no PDF with just the first invoice is left behind.
        return PDFApi::generateInvoicePdf(invoiceInput({privateInvoice(), longCancelledInvoice(600)}));
    };
    EXPECT_THROW(tooLongHistory(), PageLimitExceeded);
    EXPECT_THROW(tooLongEstimate(), PageLimitExceeded);
    EXPECT_THROW(tooLongInvoice(), PageLimitExceeded);
    // Checked after all three attempts, so a file left by any of them fails here.
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(Documents, TheLetterPaperIsRenderedOnlyWhenDrawnAndEmbeddedOncePerDocument)
{
    HistoryInput input = historyInput();
    // Takes out the entries' pictures, so that the letter paper is the only image that can be
    // counted.
    input.images.clear();
    QList<JobHistorie> entries;
    // Enough rows for a second page. The entries lie a minute apart, the last at 08:49 UTC.
    for (int i = 0; i < 50; ++i) {
        JobHistorie e;
        e.datum = QDateTime(QDate(2024, 3, 5), QTime(8, 0), QTimeZone::utc()).addSecs(i * 60);
        e.worker = QStringLiteral("Weber");
        e.message = QStringLiteral("Arbeitsschritt %1").arg(i);
        entries.append(e);
    }
    input.job.historie = entries;
    const QByteArray drawn = PDFApi::buildHistorie(input).toPdf();
    // Without a second page the count of one image below would prove nothing: it has to show that
    // several pages share a single copy of the paper.
    EXPECT_GE(pdfPageCount(drawn), 2);
    EXPECT_EQ(embeddedImageCount(drawn), 1);

    input.letterPaper.draw = false;
    EXPECT_EQ(embeddedImageCount(PDFApi::buildHistorie(input).toPdf()), 0);

    // An unreadable letter paper fails only a document that is to show it.
    input.letterPaper.pdf = QByteArrayLiteral("kein PDF");
    EXPECT_NO_THROW(PDFApi::buildHistorie(input).toPdf());
    input.letterPaper.draw = true;
    // There is no toPdf() here, unlike in the check above: the error has to come while the
    // document is being built.
    EXPECT_THROW(PDFApi::buildHistorie(input), std::runtime_error);

    // Only the first page of the letter paper is used, on a white sheet.
    const QImage paper = renderFirstPage(letterPaperPdf(), 5.0);
    EXPECT_EQ(paper.size(), QSize(2975, 4210));
    // This pixel lies at the left edge 400 pt down, well below the coloured band, and has to come
    // out as opaque white. The next one is 2 pt from the top left corner, inside the band.
    EXPECT_EQ(paper.pixelColor(10, 2000), QColor(Qt::white));
    EXPECT_EQ(paper.pixelColor(10, 10), QColor(0x1f, 0x4e, 0x79));
}

// Stands in for the print dialog: writes the pages it is given into a PDF, as a printer would get them.
class PdfPrintSink final : public PrintSink
{
public:
    // Renders at once and keeps only the bytes, so the document need not outlive the call.
    // Returning true reports the print as done.
    bool print(const PagedDocument &document) override
    {
        printed = document.toPdf();
        return true;
    }
    // Empty until print() has been called; a later call replaces what an earlier one stored.
    QByteArray printed;
};

TEST_F(Documents, JobLabelsGoToThePrinterAndLeaveNoFile)
{
    PdfPrintSink printer;
    // Takes the sink where the other generate functions return a path. The labels reach only the
    // sink, and the empty Downloads folder is checked at the end.
    PDFApi::generateJobLabelPdf(labelInput(true), printer);
    const QList<QSizeF> sizes = pdfPageSizes(printer.printed);
    EXPECT_EQ(sizes, (QList<QSizeF>(4, QSizeF(144, 72))));
    EXPECT_TRUE(downloads().isEmpty());
}

// The storage place is what the clerk looks for on the shelf: on either label style, beside names that push it
// down to the device lines or a firm that does not, it is printed whole, never cut to its first word.
TEST_F(Documents, TheJobLabelPrintsTheWholeStoragePlace)
{
    struct Case
    {
        const char *name;
        qint64 style;
        bool firm;
        QString storage;
    };
    // Both styles, each with a person's name and with a firm. The places contain a space because
    // cutting at the first word would leave just "Fach" or "Regal".
    const Case cases[] = {
        {"style 1, names", 1, false, u"Fach A5"_s},
        {"style 2, names", 2, false, u"Fach A5"_s},
        {"style 1, firm", 1, true, u"Fach A5"_s},
        {"style 2, firm, a longer place", 2, true, u"Regal B-07"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without the ticket there is one page, so the phrase found below can only stand on the
        // job label itself.
        JobLabelInput input = labelInput(false);
        input.store.etikettStyle = c.style;
        if (c.firm)
            input.customer = businessCustomer();
        input.job.storage = c.storage;
        const QList<PaperPage> pages = readPaper(PDFApi::buildJobLabels(input).toPdf());
        ASSERT_EQ(pages.size(), 1);
        EXPECT_TRUE(findPhrase(pages[0], c.storage).has_value());
        EXPECT_EQ(paperFaults(pages, labelRules(2)).join(u'\n').toStdString(), "");
    }
}

// Every character of `content` printed on the page, in its order, wherever the text was wrapped.
bool printedWhole(const PaperPage &page, const QString &content)
{
    // Spaces are lost where a text wraps, so the page's words are joined without any and compared
    // with the content stripped of its spaces. The pieces have to follow one another directly in
    // the page's word order: another word between them makes the result false.
    QString printed;
    for (const PaperWord &word : page.words)
        printed += word.text;
    return printed.contains(QString(content).remove(u' '));
}

// The texts a clerk compares with the shelf, the delivery note or the customer: a long article number, supplier
// or e-mail address is set smaller or wrapped on its label, never cut, and stays on the label clear of the rest.
TEST_F(Documents, LabelsPrintLongTextsWhole)
{
    struct Case
    {
        const char *name;
        std::function<PagedDocument(const QString &)> build;
        QString content;
    };
    // Turns a setter for one field into a builder for a case. The builder changes the first
    // fixture item and prints that one alone, so the document has a single page where part_labels
    // has three.
    const auto partLabelWith = [](const std::function<void(PartLabelWrapper &, const QString &)> &set) {
        // The setter is captured by copy. The parameter refers to a temporary that is gone once
        // the case's entry has been made, while the builder is called later, in the loop.
        return [set](const QString &content) {
            QList<PartLabelWrapper> items = partLabels();
            set(items.front(), content);
            return PDFApi::buildPartLabels({items.front()});
        };
    };
    const Case cases[] = {
        {"article number",
         partLabelWith([](PartLabelWrapper &item, const QString &content) { item.part.partNumber = content; }),
         u"ERS-DSP-IPH15PM-OLED-ORIGINAL-SCHWARZ-V2"_s},
        {"supplier", partLabelWith([](PartLabelWrapper &item, const QString &content) {
             item.individualPart.supplier = content;
             // Supplier and delivery note number share a line, as in "Teilehandel Ost - LS-8812".
             // A long number beside the long supplier makes that line as tight as possible.
             item.individualPart.deliveryNoteNumber = u"LS-2024-118812"_s;
         }),
         u"Großhandel Mobilfunkersatzteile Nordwest"_s},
        {"e-mail address",
         [](const QString &content) {
             JobLabelInput input = labelInput(false);
             input.store.etikettStyle = 1;
             input.customer.email = content;
             return PDFApi::buildJobLabels(input);
         },
         u"kundendienst.reparaturannahme@beispiel-werkstatt.de"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<PaperPage> pages = readPaper(c.build(c.content).toPdf());
        ASSERT_EQ(pages.size(), 1);
        EXPECT_TRUE(printedWhole(pages[0], c.content)) << "cut: " << c.content.toStdString();
        EXPECT_EQ(paperFaults(pages, labelRules(2)).join(u'\n').toStdString(), "");
    }
}

TEST_F(Documents, PartLabelsNeedAtLeastOnePiece)
{
    // Written as try and catch because the message shown to the clerk is checked as well as the
    // type of the error. FAIL() is reached only when nothing was thrown.
    try {
        PDFApi::generatePartLabelPdf({});
        FAIL() << "expected a failure";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Es wurde kein Teil für die Etiketten ausgewählt."));
    }
    EXPECT_TRUE(downloads().isEmpty());
}

// The word on the same line right of the word `label` (the first one so named), as a reader finds a value beside
// its label; empty when there is none.
QString valueBeside(const PaperPage &page, const QString &label)
{
    // The whole word has to match, so "Datum:" does not find "Leistungsdatum:", although the one
    // ends like the other.
    const auto at = std::find_if(page.words.cbegin(), page.words.cend(),
                                 [&label](const PaperWord &word) { return word.text == label; });
    if (at == page.words.cend())
        return {};
    std::optional<PaperWord> nearest;
    for (const PaperWord &word : page.words) {
        // Two words share a line when their centres are less than half the label's height apart.
        // For a label 10 pt high that is under 5 pt, which allows for small differences between
        // fonts but not for the next line.
        const bool sameLine = std::abs(word.box.center().y() - at->box.center().y()) < at->box.height() / 2;
        // Keeps the leftmost of the words that begin beyond the label's right edge. Only that one
        // word is returned, which is enough for a date but not for a value with spaces.
        if (sameLine && word.box.left() > at->box.right() && (!nearest || word.box.left() < nearest->box.left()))
            nearest = word;
    }
    return nearest ? nearest->text : QString();
}

// A German invoice opens with a proper salutation and names the day of the service and the shop's tax number
// (§ 14 UStG), read back from the PDF as pdftotext reads it.
TEST_F(Documents, AnInvoiceGreetsProperlyAndNamesTheServiceDateAndTheShopsTaxNumber)
{
    struct Case
    {
        const char *name;
        std::optional<QString> salutation;
        std::optional<QString> title;
        QString lastName;
        // When there is no delivery date, the day of the service is expected to be the invoice's
        // own date, 5 March.
        std::optional<QDateTime> delivered;
        QString greeting;
        QString serviceDay;
    };
    // The salutation is matched without regard to case or surrounding spaces, so " herr " greets
    // like "Herr". An unknown or missing salutation gives the neutral greeting, and so does a
    // missing last name, since "Sehr geehrter Herr" cannot stand without one.
    const Case cases[] = {
        {"Herr", u"Herr"_s, {}, u"Weißmüller"_s, {}, u"Sehr geehrter Herr Weißmüller,"_s, u"05.03.2024"_s},
        {"Frau with a title, delivered earlier", u"Frau"_s, u"Dr."_s, u"Brandt"_s,
         QDateTime(QDate(2024, 2, 28), QTime(10, 0), QTimeZone::utc()), u"Sehr geehrte Frau Dr. Brandt,"_s,
         u"28.02.2024"_s},
        {"typed in small letters",
         u" herr "_s,
         {},
         u"Weißmüller"_s,
         {},
         u"Sehr geehrter Herr Weißmüller,"_s,
         u"05.03.2024"_s},
        {"no salutation", {}, {}, u"Weißmüller"_s, {}, u"Sehr geehrte Damen und Herren,"_s, u"05.03.2024"_s},
        {"another salutation",
         u"Firma"_s,
         {},
         u"Weißmüller"_s,
         {},
         u"Sehr geehrte Damen und Herren,"_s,
         u"05.03.2024"_s},
        {"no last name", u"Herr"_s, {}, QString(), {}, u"Sehr geehrte Damen und Herren,"_s, u"05.03.2024"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a fresh invoice in each round, so that a title or delivery date from one
        // case does not carry over into the next.
        Invoice invoice = privateInvoice();
        invoice.customer.anrede = c.salutation;
        invoice.customer.titel = c.title;
        invoice.customer.firstName = u"Jörg"_s;
        invoice.customer.lastName = c.lastName;
        invoice.deliveryDate = c.delivered;
        InvoiceInput input = invoiceInput({invoice});
        input.store.taxNumber = u"231/5678/9012"_s;
        const QByteArray pdf = PDFApi::buildInvoices(input).toPdf();
        const QList<PaperPage> pages = readPaper(pdf);
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_FALSE(pdfText(pdf).contains(u"geehrte/r"_s));
        EXPECT_EQ(unreadable(pages,
                             {{Reading::Below, u"Rechnung"_s, c.greeting},
                              {Reading::Below, c.greeting, u"wir erlauben uns, Ihnen Folgendes zu berechnen:"_s},
                              {Reading::Beside, u"Steuernummer:"_s, u"231/5678/9012"_s}})
                      .join(QLatin1Char('\n'))
                      .toStdString(),
                  "");
        // Both dates may be the same day: each is read on its own label's line.
        EXPECT_EQ(valueBeside(pages[0], u"Datum:"_s), u"05.03.2024"_s);
        EXPECT_EQ(valueBeside(pages[0], u"Leistungsdatum:"_s), c.serviceDay);
    }
}

// Worked through for the private invoice: 249.00 * 19 / 119 = 39.76 and 10.70 * 7 / 107 = 0.70, so
// the net is 259.70 - 39.76 - 0.70 = 219.24. For the business invoice 70 + 30 = 100 net, and 19 of
// tax is added on top.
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
        // Removes blank lines and the spaces at both ends of a line, so that a line of the block
        // can be compared as a whole.
        text.replace(QRegularExpression(QStringLiteral("\\s*\n\\s*")), QStringLiteral("\n"));
        QStringList found = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Gives -1 when the net line is missing or worded differently, and the check that follows
        // then stops and prints the text that was found.
        const qsizetype start = found.indexOf(e.lines.first());
        ASSERT_GE(start, 0) << text.toStdString();
        // Compares a run of neighbouring lines, so an extra tax line between them fails as surely
        // as a missing one. If the text ends early, mid() returns fewer lines and the comparison
        // fails without reading past the end.
        EXPECT_EQ(found.mid(start, e.lines.size()), e.lines) << text.toStdString();
    }
}

TEST_F(Documents, InvoicesAreDatedAndCancelledByTheShopsDay)
{
    // Read with pdfText() rather than readPaper(), because the cancellation date stands in the
    // tilted stamp, which pdftotext does not give as a line.
    const QString text = pdfText(render("invoice_cancelled"));
    // Dated 23:15 UTC on 4 March and cancelled 23:30 UTC on 6 March: the shop's 5 and 7 March.
    EXPECT_TRUE(text.contains(QStringLiteral("Datum: 05.03.2024"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("07.03.2024")));
    EXPECT_FALSE(text.contains(QStringLiteral("04.03.2024")));
    EXPECT_FALSE(text.contains(QStringLiteral("06.03.2024")));
}

// An invoice names who issues it. Printed without letter paper, its first line gives the shop's name and address;
// on letter paper that paper does, and the line keeps the shop's number alone.
TEST_F(Documents, AnInvoiceWithoutLetterPaperNamesItsIssuer)
{
    const auto firstPage = [](bool letterPaper) {
        const QString text = pdfText(PDFApi::buildInvoices(invoiceInput({privateInvoice()}, letterPaper)).toPdf());
        // pdfText() puts a line "--- Seite n ---" before each page. Splitting there leaves an
        // empty part before the first page, which is skipped, and value(0) gives an empty text
        // instead of failing when there is no page.
        return text.split(QRegularExpression(QStringLiteral("--- Seite \\d+ ---\n")), Qt::SkipEmptyParts).value(0);
    };
    const QString plain = firstPage(false);
    EXPECT_TRUE(plain.startsWith(u"Werkstatt Kranich · Lindenweg 4 · 04109 Leipzig · Werkstattnummer 17"_s))
        << plain.left(200).toStdString();
    const QString onPaper = firstPage(true);
    // The check is on the start of the page: the shop's name printed before the number would make
    // it fail.
    EXPECT_TRUE(onPaper.startsWith(u"Werkstattnummer 17"_s)) << onPaper.left(200).toStdString();
}

TEST_F(Documents, EveryInvoiceStartsANewPageAndOnlyACancelledOneIsStampedOnEveryPage)
{
    // The cancelled invoice stands in the middle and has 60 positions, so that it has an ordinary
    // invoice on either side and runs over more than one page. A stamp that carried on to the next
    // invoice would show on the last page.
    const QByteArray pdf = PDFApi::buildInvoices(
                               invoiceInput({businessInvoice(), longCancelledInvoice(60), privateInvoice()}, true))
                               .toPdf();
    QStringList pages = pdfText(pdf).split(QRegularExpression(QStringLiteral("--- Seite \\d+ ---\n")),
                                           Qt::SkipEmptyParts);
    // One page each for the first and last invoice and at least two for the cancelled one. The
    // checks on pages[1] and pages[2] below rely on that.
    ASSERT_GE(pages.size(), 4);
    // Blank parts were skipped when splitting, so this also shows that no page came out without
    // text.
    EXPECT_EQ(pages.size(), pdfPageCount(pdf));
    EXPECT_TRUE(pages.first().contains(QStringLiteral("RE-2024-0043")));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("RE-2024-0042")));
    EXPECT_TRUE(pages.last().startsWith(QStringLiteral("Werkstattnummer 17")));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        // Everything between the first and the last page belongs to the cancelled invoice. The
        // stamp's word and its date have to be there and must be missing from the two outer pages.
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
        // The list is empty, so there is no invoice to take a file name or a page from. The
        // refusal has to come as an error with a message for the clerk and before anything is
        // written.
        PDFApi::generateInvoicePdf(invoiceInput({}));
        FAIL() << "expected a failure";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Es wurde keine Rechnung zum Drucken ausgewählt."));
    }
    EXPECT_TRUE(downloads().isEmpty());
}

} // namespace
} // namespace corvalind::pdf
