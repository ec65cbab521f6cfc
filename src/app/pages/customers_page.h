#pragma once

#include "features/customers/screens/customers_screen.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

// The customers page of the home screen: the list's state holder over new customer and job repositories,
// its first page and the realtime refresh with the signed-in shop, the editors as hooks.
CustomersScreen *createCustomersPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
