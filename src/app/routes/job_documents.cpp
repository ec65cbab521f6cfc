#include "app/routes/job_documents.h"

#include "app/routes/job_document_files.h"
#include "pdf_api/document_files.h"

namespace corvalind {

namespace files = job_document_files;

QCoro::Task<std::optional<QString>> AppJobDocuments::jobSheet(JobSheet sheet)
{
    std::optional<files::LoanerLine> loaner;
    if (sheet.loaner)
        loaner = files::LoanerLine{.name = sheet.loaner->name, .imei = sheet.loaner->imei};
    co_return files::jobSheet(sheet.job, sheet.customer, sheet.device,
                              {.draw = sheet.withLetterPaper, .pdf = sheet.letterPaper}, sheet.store,
                              sheet.createdSignature, sheet.finishedSignature, loaner);
}

QCoro::Task<std::optional<QString>> AppJobDocuments::historySheet(HistorySheet sheet)
{
    co_return files::historySheet(sheet.job, sheet.customer, {.draw = sheet.withLetterPaper, .pdf = sheet.letterPaper},
                                  sheet.store, sheet.images);
}

QCoro::Task<void> AppJobDocuments::labels(Labels labels)
{
    files::labels(labels.job, labels.customer, labels.branch, labels.store, labels.fullSet);
    co_return;
}

QCoro::Task<std::optional<QString>> AppJobDocuments::estimateSheet(EstimateSheet sheet)
{
    co_return files::estimateSheet(sheet.kva, sheet.job, sheet.customer, sheet.store,
                                   {.draw = sheet.withLetterPaper, .pdf = sheet.letterPaper});
}

QCoro::Task<std::optional<QString>> AppJobDocuments::deliveryNoteSheet(DeliveryNoteSheet sheet)
{
    co_return files::deliveryNoteSheet(sheet.deliveryNote, sheet.job, sheet.pin, sheet.freeText, sheet.store,
                                       sheet.user);
}

void AppJobDocuments::open(const QString &path) { pdf::DesktopLauncher().openFile(path); }

} // namespace corvalind
