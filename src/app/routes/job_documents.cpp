/*
 * Produces a job's printed documents for the application: each method moves its sheet into the
 * document layer's input and calls the matching generator. The document methods are coroutines by
 * signature but await nothing, so the work is done by the time the call returns. The shared opener
 * links the class to the screen: it shows finished files and names the page over which labels are
 * printed. Addresses come from the installation's settings, and a missing one is logged without
 * stopping the document.
 */
#include "app/routes/job_documents.h"

#include "app/installation.h"
#include "components/document_opener.h"
#include "core/logger.h"
#include "pdf_api/pdf_api.h"
#include "pdf_api/print_sink.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The installation's address under `key`; when it is not set, the log says so and what goes without it.
QString installationAddress(const QString &address, const QString &key, const QString &consequence)
{
    // The address is returned even when empty, so the caller carries on and the document is made
    // without that part.
    if (address.isEmpty())
        Logger::instance().warning(missingSettingText(key, consequence));
    return address;
}

} // namespace

// The opener is used without a null check in labels() and open(), so it has to be a valid pointer.
// The printer may be left empty.
AppJobDocuments::AppJobDocuments(std::shared_ptr<DocumentOpener> opener, Printer printer)
    : m_opener(std::move(opener))
    , m_printer(std::move(printer))
{
    // An empty factory is replaced here, so labels() can call it without a check. The default
    // makes a print dialog sink for the page it is given.
    if (!m_printer)
        m_printer = [](QWidget *page) { return std::make_unique<pdf::DialogPrintSink>(page); };
}

QCoro::Task<std::optional<QString>> AppJobDocuments::jobSheet(JobSheet sheet)
{
    // The sheet was taken by value, so its fields can be moved out. The letter paper bytes travel
    // with their flag, which alone says whether they are to be drawn.
    const pdf::JobSheetInput input{.job = std::move(sheet.job),
                                   .customer = std::move(sheet.customer),
                                   .device = std::move(sheet.device),
                                   .letterPaper = {.draw = sheet.withLetterPaper, .pdf = sheet.letterPaper},
                                   .store = std::move(sheet.store),
                                   .createdImageBytes = std::move(sheet.createdSignature),
                                   .finishedImageBytes = std::move(sheet.finishedSignature),
                                   .loaner = std::move(sheet.loaner)};
    co_return pdf::PDFApi::generateJobPdf(input);
}

QCoro::Task<std::optional<QString>> AppJobDocuments::historySheet(HistorySheet sheet)
{
    const pdf::HistoryInput input{.job = std::move(sheet.job),
                                  .customer = std::move(sheet.customer),
                                  .letterPaper = {.draw = sheet.withLetterPaper, .pdf = sheet.letterPaper},
                                  .store = std::move(sheet.store),
                                  .images = std::move(sheet.images)};
    co_return pdf::PDFApi::generateHistoriePdf(input);
}

QCoro::Task<void> AppJobDocuments::labels(Labels labels)
{
    // The address is looked up for the full set alone. Labels without a pick-up ticket therefore
    // log no warning about a missing customer page, as nothing on them would lack it.
    const pdf::JobLabelInput input{.job = std::move(labels.job),
                                   .customer = std::move(labels.customer),
                                   .branch = std::move(labels.branch),
                                   .store = std::move(labels.store),
                                   .withPickUpTicket = labels.fullSet,
                                   .customerFrontendAddress = labels.fullSet
                                       ? installationAddress(customerFrontendUrl(),
                                                             installation_files::kCustomerFrontendKey,
                                                             u"Der Abholschein wird ohne den Code "
                                                             u"der Kundenseite gedruckt"_s)
                                       : QString()};
    // The sink is made anew for each print, with the page the opener has at that moment, so a page
    // set after construction is still used. The pointer keeps the sink alive until the generator
    // has returned.
    const std::unique_ptr<pdf::PrintSink> printer = m_printer(m_opener->page());
    pdf::PDFApi::generateJobLabelPdf(input, *printer);
    co_return;
}

QCoro::Task<std::optional<QString>> AppJobDocuments::estimateSheet(EstimateSheet sheet)
{
    const pdf::KvaInput input{.kva = std::move(sheet.kva),
                              .job = std::move(sheet.job),
                              .customer = std::move(sheet.customer),
                              .store = std::move(sheet.store),
                              .letterPaper = {.draw = sheet.withLetterPaper, .pdf = sheet.letterPaper}};
    co_return pdf::PDFApi::generateKvaPdf(input);
}

QCoro::Task<std::optional<QString>> AppJobDocuments::deliveryNoteSheet(DeliveryNoteSheet sheet)
{
    // The address is looked up again for each note, so a missing setting is logged each time one
    // is made.
    const pdf::DeliveryNoteInput input{
        .deliveryNote = std::move(sheet.deliveryNote),
        .job = std::move(sheet.job),
        .pin = std::move(sheet.pin),
        .freeText = std::move(sheet.freeText),
        .store = std::move(sheet.store),
        .user = std::move(sheet.user),
        .webAppAddress = installationAddress(webAppUrl(), installation_files::kWebAppKey,
                                             u"Der Lieferschein nennt die Seite für Fremdwerkstätten ohne QR-Code"_s)};
    co_return pdf::PDFApi::generateDeliveryNote(input);
}

// Passes the path of a finished document on to the shared opener; generating a sheet does not open
// it by itself.
void AppJobDocuments::open(const QString &path) { m_opener->open(path); }

} // namespace corvalind
