#pragma once

#include "core/utils/json.h"
#include "repositories/job_repository/models/external_kva.h"
#include "repositories/job_repository/models/job_historie.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "repositories/common/user_message.h"

namespace corvalind {

// The job's PIN was right, but the shop has closed the job to outside access again.
class OutsideAccessClosed : public UserMessage
{
public:
    using UserMessage::UserMessage;
};

// Throws OutsideAccessClosed for a function answer that says the job is closed.
void throwIfClosed(const Json &answer);

// A status the shop offers an outside repairer.
struct OutsideStatus
{
    QString id;
    QString name;

    bool operator==(const OutsideStatus &) const = default;
};

// A job as an outside repairer sees it: the device, its faults, the lock code, the delivery note's free text, the
// status and the history. The shop's customer and everything else of the job stay with the shop.
struct OutsideJob
{
    QString id;
    QString number;
    QString status;
    QString statusId;
    QString group;
    QString manufacturer;
    QString modell;
    QString imei;
    QString code;
    QString freeText;
    QStringList faults; // by name
    QList<JobHistorie> historie; // newest first

    static OutsideJob fromJson(const Json &json);
    // What a save sends: the id, the status and the history.
    Json toUploadJson() const;

    bool operator==(const OutsideJob &) const = default;
};

// The outside repairer's function's answer to "load".
struct OutsideJobAnswer
{
    OutsideJob job;
    QList<OutsideStatus> statuses;
    QList<ExternalKVA> estimates; // newest version first
    QMap<QString, QString> customNames;

    // Throws UserMessage with the answer's "error", or "Auftrag konnte nicht gefunden werden" when the answer
    // holds no job.
    static OutsideJobAnswer fromAnswer(const Json &answer);
};

} // namespace corvalind
