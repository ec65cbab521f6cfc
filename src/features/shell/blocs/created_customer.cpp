#include "features/shell/blocs/created_customer.h"

#include "core/cache.h"

namespace corvalind {

QCoro::Task<std::optional<Customer>> createCustomerThrough(RouteToCustomer route, QWidget *context)
{
    cache().remove(cache_keys::createdCustomer);
    // Built before the await: a braced temporary inside a co_await expression is destroyed twice by our compiler.
    CustomerRouteArguments arguments{.customer = std::nullopt, .closeOnSave = true};
    co_await route(context, std::move(arguments));
    co_return cache().get<Customer>(cache_keys::createdCustomer);
}

} // namespace corvalind
