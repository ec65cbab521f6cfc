/*
 * Supplies what a job repository needs to mail customers: settings, PDF attachments and the
 * notifier that uses them. createJobRepository gets its notifier from createJobNotifier, which
 * passes on a function for the settings and two document callbacks. Calling a document callback
 * starts a coroutine that fetches the shop's letter paper, lays out the PDF and returns it as an
 * attachment. The passwords and the customer front-end address come from process-wide state, so
 * start-up has to fill that before settings are built.
 */
#include "app/mail/job_mail.h"

#include "app/installation.h"
#include "app/mail/shop_mail_relay.h"
#include "mail/mail_job_notifier.h"
#include "pdf_api/document_files.h"
#include "pdf_api/pdf_api.h"
#include "repositories/store_repository/appwrite_store_repository.h"

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

mail::MailAttachment pdfAttachment(const QString &fileName, QByteArray bytes)
{
    mail::MailAttachment attachment;
    attachment.data = std::move(bytes);
    attachment.fileName = fileName;
    attachment.contentType = u"application/pdf"_s;
    return attachment;
}

// The shop's letter paper, drawn exactly when it has one.
QCoro::Task<pdf::LetterPaper> shopLetterPaper(std::shared_ptr<StoreRepository> stores, std::optional<QString> fileId)
{
    // The parameters are taken by value because the coroutine is suspended here, and a reference
    // to a caller's temporary could be gone when it resumes.
    const std::optional<QByteArray> bytes = co_await stores->getLetterPaper(fileId);
    // No file and an empty file both give draw = false. The bytes are passed on either way, so pdf
    // may hold an empty array while draw is false.
    co_return pdf::LetterPaper{.draw = bytes.has_value() && !bytes->isEmpty(), .pdf = bytes};
}

// The sheet goes into the Downloads folder as well, as a printed one would: the counter has it at hand.
QCoro::Task<std::optional<mail::MailAttachment>> jobSheet(std::shared_ptr<StoreRepository> stores, Job job,
                                                          Customer customer, std::optional<Device> device, Store store)
{
    // store.pdfLetter has to be read before the store is moved into the input below. After those
    // moves the records are used through input, which is why the file name takes input.job.number.
    const pdf::LetterPaper letterPaper = co_await shopLetterPaper(stores, store.pdfLetter);
    const pdf::JobSheetInput input{.job = std::move(job),
                                   .customer = std::move(customer),
                                   .device = std::move(device),
                                   .letterPaper = letterPaper,
                                   .store = std::move(store),
                                   .createdImageBytes = std::nullopt,
                                   .finishedImageBytes = std::nullopt,
                                   .loaner = std::nullopt};
    const QString fileName = u"Auftrag_"_s + input.job.number + u".pdf"_s;
    QByteArray bytes = pdf::PDFApi::buildJobSheet(input).toPdf();
    // Saved before the bytes are moved into the attachment; afterwards this variable no longer
    // holds the document.
    pdf::saveDocument(fileName, bytes);
    co_return pdfAttachment(fileName, std::move(bytes));
}

QCoro::Task<std::optional<mail::MailAttachment>> kvaDocument(std::shared_ptr<StoreRepository> stores, Kva kva, Job job,
                                                             Customer customer, Store store)
{
    // Built while job still owns its number, before it is moved into the input. Number "1042"
    // gives "Kostenvoranschlag_1042.pdf".
    const QString fileName = u"Kostenvoranschlag_"_s + job.number + u".pdf"_s;
    const pdf::LetterPaper letterPaper = co_await shopLetterPaper(stores, store.pdfLetter);
    const pdf::KvaInput input{.kva = std::move(kva),
                              .job = std::move(job),
                              .customer = std::move(customer),
                              .store = std::move(store),
                              .letterPaper = letterPaper};
    // Unlike the job sheet, the estimate is not passed to saveDocument; it goes into the
    // attachment alone.
    co_return pdfAttachment(fileName, pdf::PDFApi::buildKva(input).toPdf());
}

} // namespace

mail::MailSettings installationMailSettings()
{
    mail::MailSettings settings;
    // Copies what is loaded at this moment. shopRelay is left at its default here;
    // shopMailSettings adds it.
    settings.senderPassword = updateCorvalindPassword();
    settings.supportPassword = errorCorvalindPassword();
    settings.customerFrontendUrl = customerFrontendUrl();
    return settings;
}

mail::MailSettings shopMailSettings(ScopePtr scope)
{
    mail::MailSettings settings = installationMailSettings();
    settings.shopRelay = shopMailRelay(std::move(scope));
    return settings;
}

mail::JobMailDocuments jobMailDocuments(std::shared_ptr<StoreRepository> stores)
{
    mail::JobMailDocuments documents;
    // Not coroutines themselves: each produced task holds its own copy of the repository and the records.
    documents.jobSheet = [stores](Job job, Customer customer, std::optional<Device> device, Store store) {
        // The repository pointer is copied, not moved, so the callback keeps its share and can be
        // called for further jobs.
        return jobSheet(stores, std::move(job), std::move(customer), std::move(device), std::move(store));
    };
    documents.kvaDocument = [stores](Kva kva, Job job, Customer customer, Store store) {
        return kvaDocument(stores, std::move(kva), std::move(job), std::move(customer), std::move(store));
    };
    return documents;
}

std::shared_ptr<JobNotifier> createJobNotifier(ScopePtr scope)
{
    // The cast shares ownership of the same scope as non-const; the scope itself is not copied.
    std::shared_ptr<StoreRepository> stores = std::make_shared<AppwriteStoreRepository>(
        std::const_pointer_cast<StoreScope>(scope));
    // The settings are handed over as a function, so each call builds them anew with the
    // passwords, the address and a relay of that moment. The captured scope lives as long as this
    // function does.
    return std::make_shared<mail::MailJobNotifier>([scope] { return shopMailSettings(scope); },
                                                   jobMailDocuments(std::move(stores)));
}

std::shared_ptr<AppwriteJobRepository> createJobRepository(ScopePtr scope)
{
    // The scope is copied for the notifier first and moved into the repository afterwards; the
    // other way round the notifier would get an empty pointer.
    std::shared_ptr<JobNotifier> notifier = createJobNotifier(scope);
    return std::make_shared<AppwriteJobRepository>(std::move(scope), std::move(notifier));
}

} // namespace corvalind
