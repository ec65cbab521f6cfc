#pragma once

#include "features/dashboard/screens/dashboard.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

struct MyUserState;
struct StoreState;

// What the dashboard shows of the root store state and the signed-in user.
DashboardInputs dashboardInputs(const StoreState &store, const MyUserState &user);

// The dashboard as the first home page: a state holder of its own over new fault and device repositories,
// loaded at once and closed with the page; the page follows the store state and the signed-in user, and
// its menu button (narrow windows) opens the settings page.
Dashboard *createDashboardPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
