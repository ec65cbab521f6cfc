/*
 * Supplies the tracking question's starting texts, with a missing number or carrier turned into
 * empty text.
 */
#include "features/job_editor/blocs/job_dialogs/job_dialog_results.h"

using namespace Qt::StringLiterals;

namespace corvalind::job_dialogs {

TrackingData trackingDataOf(const std::optional<Job> &job)
{
    if (!job)
        return {};
    return {job->trackingNumber.value_or(QString()), job->deliveryService.value_or(QString())};
}

} // namespace corvalind::job_dialogs
