#pragma once

#include "features/shell/blocs/route_hooks.h"

namespace corvalind {

// Opens the customer editor for a new customer, closing on save, and gives the customer created there (none
// when the editor was left without saving). Only a customer created now counts, never one left from an
// earlier editor; the cache entry stays for the caller to keep or drop.
QCoro::Task<std::optional<Customer>> createCustomerThrough(RouteToCustomer route, QWidget *context);

} // namespace corvalind
