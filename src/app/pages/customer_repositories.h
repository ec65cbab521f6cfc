#pragma once

#include "features/shell/blocs/home_page_context.h"
#include "repositories/customer_repository/customer_repo.h"

#include <memory>

namespace corvalind {

// A customer repository of the signed-in shop, bound to its accounting-service connection when it has one
// (then numbers and every change go through the service's contacts).
std::shared_ptr<CustomerRepository> customerRepositoryFor(const HomePageContext &context);

// Whether the shop is connected to the accounting service.
bool hasAccountingConnection(const HomePageContext &context);

} // namespace corvalind
