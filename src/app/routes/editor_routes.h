#pragma once

#include "features/shell/blocs/home_page_context.h"
#include "features/shell/blocs/route_hooks.h"

namespace corvalind {

// The editors of the application as hooks for the features that open them, built over the signed-in
// user's state holders and backend. An editor whose feature is not part of the application yet gives an
// empty hook; the screens then say so.
RouteToJob jobRoute(HomePageContext context);
RouteToInvoice invoiceRoute(HomePageContext context);
RouteToCustomer customerRoute(HomePageContext context);
// The customers' own registration (the kiosk without a job), above the page of `caller`; left with the shop's PIN.
QCoro::Task<> openSelfRegistration(QWidget *caller, HomePageContext context);
RouteToDevice deviceRoute(HomePageContext context);
RouteToError errorRoute(HomePageContext context);
RouteToMaintenance maintenanceRoute(HomePageContext context);

} // namespace corvalind
