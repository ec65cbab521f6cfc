#pragma once

#include "repositories/kva_repository/models/kva_position.h"
#include "repositories/status_repository/models/status.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// A cost estimate of a job. Each new estimate of a job is a new document with the next version; the
// highest version is the current one.
struct Kva
{
    QString jobId;
    QString customerId;
    QString jobNumber;
    double kvaPrice = 0.0; // the whole price only while there are no required groups
    QString kvaDescription;
    QList<KvaGroup> requiredPositions; // one position chosen per group
    QList<KvaGroup> optionalPositions; // at most one position per group
    bool kvaNetto = false;
    QString status;
    StatusType statusType = StatusType::kvaAsked;
    std::optional<QString> declineReason;
    qint64 version = 0;
    std::optional<QString> id;
    QDateTime date;

    struct Changes
    {
        std::optional<QList<KvaGroup>> requiredPositions{};
        std::optional<QList<KvaGroup>> optionalPositions{};
        std::optional<QString> status{};
        std::optional<StatusType> statusType{};
    };
    Kva copyWith(const Changes &changes) const;

    // The least the customer pays: the cheapest position of every required group.
    double minSum() const;
    // The most the customer pays: the dearest position of every required and optional group.
    double topSum() const;

    QString toString() const;

    bool operator==(const Kva &) const = default;
};

// Counted in the projected sales: asked or accepted, not declined.
bool countsAsPotentialSale(const Kva &kva);

// Of the estimates in the order read, per job the one of highest version (the first read on a tie),
// in the order in which the jobs were first met.
QList<Kva> newestKvaPerJob(const QList<Kva> &kvas);

// How much the projected sales change when `created` is stored. A new version replaces the job's
// previous newest estimate, so that one's price leaves the figure when it was still counted;
// otherwise the figure would count every version of one offer.
double projectedSalesChangeOnCreate(const Kva &created, const std::optional<Kva> &previousNewest);

} // namespace corvalind
