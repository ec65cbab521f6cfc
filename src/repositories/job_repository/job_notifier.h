#pragma once

#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/status_repository/models/status.h"
#include "repositories/store_repository/models/store.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// The customer mails a job save sends. Each answers whether a mail actually left: the job's history says
// "Der Kunde wurde … benachrichtigt" only then. A customer without an address gets nothing and the answer is
// false. A failure to build or send the mail is raised.
class JobNotifier
{
public:
    virtual ~JobNotifier() = default;

    // The order confirmation with the job sheet, on the store's template of the kind `job` when switched on.
    virtual QCoro::Task<bool> sendJobEmail(Job job, Customer customer, std::optional<Device> device, Store store) = 0;
    virtual QCoro::Task<bool> sendKVAEmail(std::optional<Kva> kva, Job job, Customer customer, Store store) = 0;
    virtual QCoro::Task<bool> sendStatusNotificationEmail(Job job, Customer customer, Status status, Store store,
                                                          std::optional<QString> carrier,
                                                          std::optional<QString> trackingNumber) = 0;
};

// Sends nothing and says so: the notifier of an installation without mail, and of the web pages.
class SilentJobNotifier : public JobNotifier
{
public:
    QCoro::Task<bool> sendJobEmail(Job, Customer, std::optional<Device>, Store) override { co_return false; }
    QCoro::Task<bool> sendKVAEmail(std::optional<Kva>, Job, Customer, Store) override { co_return false; }
    QCoro::Task<bool> sendStatusNotificationEmail(Job, Customer, Status, Store, std::optional<QString>,
                                                  std::optional<QString>) override
    {
        co_return false;
    }
};

} // namespace corvalind
