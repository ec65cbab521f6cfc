#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/job_repository/models/job.h"

#include <string>
#include <vector>

namespace corvalind::testing {

// The 52 keys of a job document in their written order.
extern const std::vector<std::string> kJobKeys;

// October 2024, UTC.
QDateTime utc(int day, int hour);

Customer someCustomer();
// A job with every field set, two faults, two history entries and three extra field values.
Job fullJob();
// A counter job for an iPhone in the status, with an empty history: what a save starts from.
Job iphoneJob(const Status &status);
// An otherwise empty job with a number and a document id, as bookings name their job.
Job jobNumbered(const char *number, const char *id);
// A walk-in customer's phone job with its number and only the keys the job reader requires.
Job plainJob(const QString &number);

// A new customer's phone as the counter takes it in: customer and device stored in the shop, and the job for them
// at `price`, without a status, as the job editor's first save gets it.
struct CounterIntake
{
    Customer customer;
    Device phone;
    Job job;
};
CounterIntake storedIntake(const ScopePtr &scope, double price);

} // namespace corvalind::testing
