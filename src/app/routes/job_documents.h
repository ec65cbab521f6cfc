#pragma once

// The editor's service header names the signed-in user without including its record.
#include "repositories/user_repository/models/my_user.h"

#include "features/job_editor/blocs/add_job/add_job_services.h"

#include <memory>

namespace corvalind {

class DocumentOpener;

// The job editor's documents laid out by the document layer: sheets go into the Downloads folder and are opened
// through the editor page's opener, labels go to the system print dialog over that page.
class AppJobDocuments final : public JobDocuments
{
public:
    explicit AppJobDocuments(std::shared_ptr<DocumentOpener> opener);

    QCoro::Task<std::optional<QString>> jobSheet(JobSheet sheet) override;
    QCoro::Task<std::optional<QString>> historySheet(HistorySheet sheet) override;
    QCoro::Task<void> labels(Labels labels) override;
    QCoro::Task<std::optional<QString>> estimateSheet(EstimateSheet sheet) override;
    QCoro::Task<std::optional<QString>> deliveryNoteSheet(DeliveryNoteSheet sheet) override;
    void open(const QString &path) override;

private:
    std::shared_ptr<DocumentOpener> m_opener;
};

} // namespace corvalind
