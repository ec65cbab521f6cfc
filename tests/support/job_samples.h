#pragma once

#include "repositories/customer_repository/models/customer.h"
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

} // namespace corvalind::testing
