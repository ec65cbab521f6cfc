/*
 * Turns the repositories' plain records into the input records of the document layer and calls its
 * generators. The sheets come back as the string the generator returns, while labels go to a print
 * dialog and return nothing. No state is kept between calls, and each runs to its end before
 * returning.
 */
#include "app/routes/job_document_files.h"

#include "app/installation.h"
#include "pdf_api/pdf_api.h"
#include "pdf_api/print_sink.h"

namespace corvalind::job_document_files {

namespace {

// Keeps the paper's draw flag and its optional bytes side by side, so a paper can carry a PDF and
// still be marked as not to be drawn.
pdf::LetterPaper letterPaper(const Paper &paper) { return {.draw = paper.draw, .pdf = paper.pdf}; }

} // namespace

QString jobSheet(const Job &job, const Customer &customer, const std::optional<Device> &device, const Paper &paper,
                 const Store &store, const std::optional<QByteArray> &createdSignature,
                 const std::optional<QByteArray> &finishedSignature, const std::optional<LoanerLine> &loaner)
{
    // Stays empty when no loaner is out with the job. Otherwise the name and IMEI are copied into
    // the document layer's own record; its other fields, if it has some, keep their defaults.
    std::optional<Loaner> lent;
    if (loaner)
        lent = Loaner{.name = loaner->name, .imei = loaner->imei};
    const pdf::JobSheetInput input{.job = job,
                                   .customer = customer,
                                   .device = device,
                                   .letterPaper = letterPaper(paper),
                                   .store = store,
                                   .createdImageBytes = createdSignature,
                                   .finishedImageBytes = finishedSignature,
                                   .loaner = lent};
    return pdf::PDFApi::generateJobPdf(input);
}

QString historySheet(const Job &job, const Customer &customer, const Paper &paper, const Store &store,
                     const QHash<QString, QByteArray> &images)
{
    // Designated initialisers have to follow the order in which the struct declares its fields.
    // That is why the letter paper stands before the store here but after it in the estimate's
    // input; swapping them does not compile.
    const pdf::HistoryInput input{
        .job = job, .customer = customer, .letterPaper = letterPaper(paper), .store = store, .images = images};
    return pdf::PDFApi::generateHistoriePdf(input);
}

void labels(const Job &job, const Customer &customer, const std::optional<Branch> &branch, const Store &store,
            bool fullSet)
{
    // `fullSet` decides about the pick-up ticket alone; the customer page's address is passed in
    // both cases.
    const pdf::JobLabelInput input{.job = job,
                                   .customer = customer,
                                   .branch = branch,
                                   .store = store,
                                   .withPickUpTicket = fullSet,
                                   .customerFrontendAddress = customerFrontendUrl()};
    // Lives on the stack and is lent to the generator, so it has to outlast the call below. It is
    // given no parent widget.
    pdf::DialogPrintSink printer;
    pdf::PDFApi::generateJobLabelPdf(input, printer);
}

QString estimateSheet(const Kva &kva, const Job &job, const Customer &customer, const Store &store, const Paper &paper)
{
    const pdf::KvaInput input{
        .kva = kva, .job = job, .customer = customer, .store = store, .letterPaper = letterPaper(paper)};
    return pdf::PDFApi::generateKvaPdf(input);
}

QString deliveryNoteSheet(const DeliveryNote &note, const Job &job, const QString &pin, const QString &freeText,
                          const Store &store, const MyUser &user)
{
    const pdf::DeliveryNoteInput input{.deliveryNote = note,
                                       .job = job,
                                       .pin = pin,
                                       .freeText = freeText,
                                       .store = store,
                                       .user = user,
                                       .webAppAddress = {}};
    return pdf::PDFApi::generateDeliveryNote(input);
}

} // namespace corvalind::job_document_files
