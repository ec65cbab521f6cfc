#pragma once

#include "core/utils/json.h"
#include "repositories/customer_repository/models/customer.h"

namespace corvalind::lexoffice {

// The accounting service's contact for a customer: a company when company is set (callers set it exactly
// when the customer has a firm), else a person; a supplier has the vendor role alone, every other
// category the customer role alone. Number, title, worker, notice and code are not sent.
Json contactJson(const Customer &customer, bool company);

// A contact of the service as a customer without a document. Throws DocumentError when the contact has no
// roles or neither a person nor a company.
Customer customerFromContact(const Json &contact);

} // namespace corvalind::lexoffice
