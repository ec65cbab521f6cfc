#pragma once

// The editor's service header names the signed-in user without including its record.
#include "repositories/user_repository/models/my_user.h"

#include "features/job_editor/blocs/add_job/add_job_services.h"

#include <functional>
#include <memory>

namespace corvalind {

class DocumentOpener;

namespace pdf {
class PrintSink;
}

// The job editor's documents laid out by the document layer: sheets go into the Downloads folder and are opened
// through the editor page's opener, labels go to the system print dialog over that page. The addresses they
// carry are the installation's (app/installation.h); one that is not set is left off and named in the log.
class AppJobDocuments final : public JobDocuments
{
public:
    // Where the labels are printed, over the given page.
    using Printer = std::function<std::unique_ptr<pdf::PrintSink>(QWidget *page)>;

    explicit AppJobDocuments(std::shared_ptr<DocumentOpener> opener, Printer printer = {});

    QCoro::Task<std::optional<QString>> jobSheet(JobSheet sheet) override;
    QCoro::Task<std::optional<QString>> historySheet(HistorySheet sheet) override;
    QCoro::Task<void> labels(Labels labels) override;
    QCoro::Task<std::optional<QString>> estimateSheet(EstimateSheet sheet) override;
    QCoro::Task<std::optional<QString>> deliveryNoteSheet(DeliveryNoteSheet sheet) override;
    void open(const QString &path) override;

private:
    std::shared_ptr<DocumentOpener> m_opener;
    Printer m_printer;
};

} // namespace corvalind
