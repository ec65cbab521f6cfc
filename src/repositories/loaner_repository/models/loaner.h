#pragma once

#include "core/utils/file_output.h"
#include "repositories/job_repository/models/job_historie.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// A device of the shop that a customer borrows while the own device is in repair.
struct Loaner
{
    QString name;
    QString group; // device group as in the device catalogue
    QString manufacturer;
    QString modell;
    std::optional<QString> deviceId; // the catalogue device it is
    QString imei; // IMEI or serial number
    std::optional<QString> jobID; // the job it is handed out for
    std::optional<QString> connectedJob; // that job's number
    std::optional<QList<JobHistorie>> historie; // hand-outs and returns, newest first
    bool issued = false; // true while handed out
    QString id;
    QDateTime updatedAt;
    QDateTime createdAt;

    // Whether a job link is held; an empty text counts as held, so a half-cleared link still blocks deletion.
    bool isLinked() const { return jobID.has_value() || connectedJob.has_value(); }

    // The label in the job screens.
    QString toString() const;

    static CsvRows toCsvRows(const QList<Loaner> &loaners);

    bool operator==(const Loaner &) const = default;
};

// The history to store when an editor that opened the loaner with `opened` saves `edited` while the stored list
// is `stored` now: the editor's additions, changes and removals are applied to the stored list, so entries
// written meanwhile by another device (a hand-out, a return) are kept and entries removed there stay removed.
// Newest first.
QList<JobHistorie> mergeLoanerHistory(const QList<JobHistorie> &stored, const QList<JobHistorie> &opened,
                                      const QList<JobHistorie> &edited);

} // namespace corvalind
