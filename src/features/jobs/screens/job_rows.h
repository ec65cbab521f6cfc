#pragma once

#include "components/data_table_types.h"
#include "repositories/branch_repository/models/branch.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/worker_repository/models/worker.h"

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// What the job list reads of the shop and the signed-in user; the page is drawn anew when it changes.
struct JobsScreenInputs
{
    bool mobileMode = false;
    bool useStoragePlaces = true;
    bool showRepeatTime = true;
    QColor repeatColor = QColor::fromRgba(0xFF2196F3);
    bool showIMEI = true;
    std::optional<QString> serialLabel{}; // the shop's own name for "Seriennummer"
    QList<Worker> workers{};
    std::optional<double> projectedSales{}; // while the shop's statistics are loaded
    QString userId{};
    std::optional<QString> userBranchId{};

    bool operator==(const JobsScreenInputs &) const = default;
};

// The columns of the list: "#" only with branches, the worker, "Nummer", "Modell", "Lager" only with storage
// places, "Kunde", "Status" and the narrow edit column.
QList<DataColumn> jobColumns(bool hasBranches, bool useStoragePlaces);

// The background of a job's row: the shop's repeat colour once the newest history entry is at least the
// status's repeat time old (whole days), else the status colour unless it is fully transparent, else by the
// status type (accepted estimate green, declined with return amber, declined with disposal red). None for a
// job without a status.
std::optional<QColor> jobRowColor(const Job &job, bool showRepeatTime, const QColor &repeatColor, const QDateTime &now);

// The branch chip of a row: the branch's number, or "-" when the job's branch is not among the shop's.
struct BranchChip
{
    QString text;
    QString tooltip;
    bool ownBranch = false; // the signed-in user's branch: drawn in the primary colour
};
BranchChip branchChipFor(const Job &job, const QList<Branch> &branches, const std::optional<QString> &userBranchId);

// The store worker the job belongs to, if any.
std::optional<Worker> workerOf(const Job &job, const QList<Worker> &workers);
// "AB": the first letters of first and last name.
QString workerInitials(const Worker &worker);

// Black or white, whichever reads better on `background`.
QColor inkOn(const QColor &background);

// Pictures of the row cells, drawn at their own size and kept for the next page.
QIcon branchChipIcon(const BranchChip &chip);
QIcon workerAvatarIcon(const Worker &worker);
QIcon editIcon(bool externalEstimate, const QColor &color);
QIcon unknownStatusIcon();

} // namespace corvalind
