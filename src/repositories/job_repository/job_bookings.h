#pragma once

#include "repositories/common/store_scope.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// What one save of a job moves besides the job document: storage places, loaners and pieces. The back office
// books it in one transaction, so a save costs one call, and either all of it happens or none.
struct JobBookingRequest
{
    QString jobId;
    QString jobNumber;
    QString worker{}; // the author of the loaners' history entries
    QStringList placesToRelease{}; // released only while they hold this job
    QStringList placesToTake{};
    QStringList loanersToReturn{}; // returned only while not handed out for another job
    QStringList loanersToTake{};
    QStringList piecesToFree{}; // freed only while booked on this job or on nothing
    QStringList piecesToBook{}; // ids or short codes; one used elsewhere refuses the whole booking

    bool isEmpty() const;
};

// What the back office moved (pieces by id), and the products at their warning level afterwards.
struct JobBookingResult
{
    QStringList placesReleased;
    QStringList placesTaken;
    QStringList loanersReturned;
    QStringList loanersTaken;
    QStringList piecesFreed;
    QStringList piecesBooked;
    std::optional<qint64> warningParts;
};

// What deleting a job gave back. `deleted` is false when the job was gone already: a retry after a lost answer.
struct JobDeletion
{
    bool deleted = false;
    QStringList piecesFreed;
    std::optional<qint64> warningParts;
};

// Books the request; a refusal arrives as UserMessage with the back office's German text.
QCoro::Task<JobBookingResult> bookForJob(ScopePtr scope, JobBookingRequest request);

// Deletes the job with what it holds (place, loaner, pieces, each only while this job holds it) in one
// transaction of the back office: a delete happens whole or not at all, and one repeated finds nothing to do.
QCoro::Task<JobDeletion> deleteJobWithHoldings(ScopePtr scope, QString jobId, QString jobNumber, QString worker);

// The requests that give back what `result` took (freeing, releasing, returning) and what it gave up
// (taking and booking again), each a booking of its own so one that cannot be done leaves the other.
JobBookingRequest undoingTaken(const JobBookingRequest &request, const JobBookingResult &result);
JobBookingRequest undoingReleased(const JobBookingRequest &request, const JobBookingResult &result);

} // namespace corvalind
