#pragma once

#include "repositories/job_repository/models/external_kva.h"
#include "repositories/job_repository/models/outside_job.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvalind::appwrite {
class Client;
}

namespace corvalind {

// What opens a job for an outside repairer: the shop's store number, the job number and the job's PIN, and who
// asks (the visitor's address, by which the function counts failed tries).
struct OutsideAccess
{
    QString storeNumber;
    QString jobNumber;
    QString pin;
    QString visitor;
};

// The outside repairer's jobs, through the outside-repairer function only: a server program's client (with its
// key) reads and writes nothing of the shop directly. Every failure is a UserMessage with the function's German
// text.
class OutsideRepairerJobs
{
public:
    explicit OutsideRepairerJobs(std::shared_ptr<appwrite::Client> client);

    QCoro::Task<OutsideJobAnswer> getThirdPartyJobByNumber(OutsideAccess access);
    // Sends the chosen status and the history; the function keeps only the repairer's own entries of it. With the
    // job as the page loaded it, the function keeps what the shop or another page changed meanwhile and takes only
    // the page's own changes; answers the shop's status name when it kept that status over the page's choice.
    QCoro::Task<std::optional<QString>> updateThirdPartyJob(OutsideAccess access, OutsideJob job,
                                                            std::optional<OutsideJob> loaded = std::nullopt);
    // The estimate's id is made before the first try, so a retry after a lost answer stores it once.
    QCoro::Task<void> createThirdPartyKva(OutsideAccess access, QString jobId, ExternalKVA estimate);

private:
    QCoro::Task<Json> run(OutsideAccess access, Json body);

    std::shared_ptr<appwrite::Client> m_client;
};

} // namespace corvalind
