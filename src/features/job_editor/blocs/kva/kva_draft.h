#pragma once

#include "features/job_editor/blocs/kva/kva_groups.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/status_repository/models/status.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// A decided estimate (accepted or declined) is a record of what the customer agreed to; only a new estimate
// or one still asked may change.
bool isKvaEditable(const std::optional<Kva> &kva);

// Versions count from 0 in the records and from 1 on the screen. `stored` are the job's stored estimates.
qint64 nextKvaVersion(const QList<Kva> &stored);
qint64 shownKvaVersion(const std::optional<Kva> &kva, const QList<Kva> &stored);

// What the estimate editor holds while it is open.
struct KvaDraft
{
    KvaGroupModel required{};
    KvaGroupModel optional{};
    QString price{}; // the simple form's price as typed
    QString description{};
    bool netto = false;
    bool groupForm = false; // required groups instead of one price and one description
    bool editable = true;

    // The estimate to edit (none: a new one). With the shop's group estimates switched on, a new estimate
    // starts with one empty position, and a simple one is carried into a group of its price and description.
    static KvaDraft open(const std::optional<Kva> &kva, bool advancedKva);
};

// What the estimate takes from the job it belongs to.
struct KvaJobContext
{
    QString jobId{};
    QString customerId{};
    QString jobNumber{};
    QList<Kva> stored{}; // the job's stored estimates
    std::optional<Status> kvaStatus{}; // the shop's status for an asked estimate
};

// The estimate as saved: asked again, every choice of the customer cleared, the next version for a new one.
// The simple form's price and description are kept beside the groups.
Kva buildKva(const KvaDraft &draft, const std::optional<Kva> &given, const KvaJobContext &job, QDateTime now);

// Whether saving an estimate offers to put the job into the asked status: only for a stored job whose chosen
// status is not already one of an asked estimate.
bool offersKvaStatus(bool jobStored, const std::optional<Status> &chosenStatus);

} // namespace corvalind
