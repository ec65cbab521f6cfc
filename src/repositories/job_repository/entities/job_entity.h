#pragma once

#include "core/utils/json.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/job_repository/models/job.h"

#include <optional>

namespace corvalind {

// The job document: 52 keys in a fixed order, nested records as JSON texts (the extra field values
// are a list of maps).
struct JobEntity
{
    // `status` is the job's resolved status record, when the caller has it.
    static Job fromJson(const Json &json, const std::optional<Status> &status = std::nullopt);
    // A list's stand-in for a document fromJson cannot read: its id and number where they read, and why.
    static Job unreadable(const Json &json, const QString &reason);

    // With passedCustomer the "customer" key holds that customer's snapshot (with "$id" and
    // "$updatedAt"); without it, the job's own customer text.
    static Json toJson(const Job &job, const QString &storeId,
                       const std::optional<Customer> &passedCustomer = std::nullopt);
};

} // namespace corvalind
