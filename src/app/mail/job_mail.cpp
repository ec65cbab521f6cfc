#include "app/mail/job_mail.h"

#include "app/installation.h"
#include "mail/mail_job_notifier.h"
#include "pdf_api/document_files.h"
#include "pdf_api/pdf_api.h"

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

// The sheet goes into the Downloads folder as well, as a printed one would: the counter has it at hand.
QCoro::Task<std::optional<mail::MailAttachment>> jobSheet(Job job, Customer customer, std::optional<Device> device,
                                                          Store store)
{
    const pdf::JobSheetInput input{.job = std::move(job),
                                   .customer = std::move(customer),
                                   .device = std::move(device),
                                   .letterPaper = {},
                                   .store = std::move(store),
                                   .createdImageBytes = std::nullopt,
                                   .finishedImageBytes = std::nullopt,
                                   .loaner = std::nullopt};
    const QString fileName = u"Auftrag_"_s + input.job.number + u".pdf"_s;
    QByteArray bytes = pdf::PDFApi::buildJobSheet(input).toPdf();
    pdf::saveDocument(fileName, bytes);
    co_return pdfAttachment(fileName, std::move(bytes));
}

QCoro::Task<std::optional<mail::MailAttachment>> kvaDocument(Kva kva, Job job, Customer customer, Store store)
{
    const QString fileName = u"Kostenvoranschlag_"_s + job.number + u".pdf"_s;
    const pdf::KvaInput input{.kva = std::move(kva),
                              .job = std::move(job),
                              .customer = std::move(customer),
                              .store = std::move(store),
                              .letterPaper = {}};
    co_return pdfAttachment(fileName, pdf::PDFApi::buildKva(input).toPdf());
}

} // namespace

mail::MailSettings installationMailSettings()
{
    mail::MailSettings settings;
    settings.senderPassword = updateCorvalindPassword();
    settings.supportPassword = errorCorvalindPassword();
    settings.customerFrontendUrl = customerFrontendUrl();
    return settings;
}

std::shared_ptr<JobNotifier> createJobNotifier()
{
    mail::JobMailDocuments documents;
    documents.jobSheet = jobSheet;
    documents.kvaDocument = kvaDocument;
    return std::make_shared<mail::MailJobNotifier>(installationMailSettings, std::move(documents));
}

std::shared_ptr<AppwriteJobRepository> createJobRepository(ScopePtr scope)
{
    return std::make_shared<AppwriteJobRepository>(std::move(scope), createJobNotifier());
}

} // namespace corvalind
