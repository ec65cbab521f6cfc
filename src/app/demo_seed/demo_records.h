#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/store_repository/models/store.h"

#include <qcoro/qcorotask.h>

// The demo shop's customers and jobs, saved as the customer and job editors save them. A customer is known
// by its name and a job by the return card handed to its customer, so a second run finds what the first
// one saved and saves only the rest.
namespace corvalind::demo_records {

struct DemoCustomers
{
    QList<Customer> all; // in the demo's order
    int made = 0;
};

QCoro::Task<DemoCustomers> customers(std::shared_ptr<StoreScope> scope);

// Who saves the jobs: the owner's user id and the name the job history notes, as the job editor passes it.
struct Clerk
{
    QString userId;
    QString name;
};

// Returns the jobs made.
QCoro::Task<int> jobs(std::shared_ptr<StoreScope> scope, Store store, QList<Customer> customers, QList<Device> devices,
                      Clerk clerk);

// Recounts the figures the saves raise, as the owner's "recalculate" in the statistics settings does: a run
// that stopped between a save and its counting leaves them right.
QCoro::Task<void> statistics(std::shared_ptr<StoreScope> scope);

} // namespace corvalind::demo_records
