#pragma once

#include "repositories/job_repository/models/delivery_note.h"
#include "repositories/job_repository/models/job.h"

#include <QString>

#include <optional>

namespace corvalind::job_dialogs {

// What the dialogs around a job hand back to the editor, which turns it into its own events: each dialog
// changes only the editor's values, and the job keeps them when it is saved.

// The delivery note and the outside repairer's PIN the job is to hold; both none when the note was deleted.
struct DeliveryNoteChange
{
    std::optional<DeliveryNote> deliveryNote;
    std::optional<qint64> pin;
    bool operator==(const DeliveryNoteChange &) const = default;
};

// The parcel's tracking number and carrier as entered; empty texts are an answer too.
struct TrackingData
{
    QString trackingNumber;
    QString deliveryService;
    bool operator==(const TrackingData &) const = default;
};

// What the tracking question starts from: the job's own data, empty for a job not yet stored.
TrackingData trackingDataOf(const std::optional<Job> &job);

} // namespace corvalind::job_dialogs
