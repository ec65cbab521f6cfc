#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

namespace corvalind {

// Behaviour class of a job status, stored as its number.
enum class StatusType {
    defaultStatus = 0,
    kvaAsked = 1,
    kvaAccepted = 2,
    kvaDeclinedReturn = 3,
    kvaDeclinedTrash = 4,
    inRepair = 5,
    createdExternally = 6,
    deviceSend = 7,
};

// Throws DocumentError for a number outside 0..7.
StatusType statusTypeFromNumber(qint64 number);
QString statusTypeLabel(StatusType type); // "KVA angefordert - 1"

// A job status the shop defines; the lowest index is a job's first status, the highest its last.
struct Status
{
    QString name;
    qint64 index = 0;
    StatusType type = StatusType::defaultStatus;
    qint64 repeatTime = 3; // days
    std::optional<QColor> color;
    bool external = true;
    bool internal = true;
    QString emailText;
    bool notification = false;
    bool clearStorage = false;
    QString id;
    QDateTime updatedAt;
    QDateTime createdAt;

    QString toString() const { return name; }

    bool operator==(const Status &) const = default;
};

} // namespace corvalind
