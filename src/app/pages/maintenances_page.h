#pragma once

#include "features/maintenance/screens/maintenances_screen.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

// The maintenance page: the list's state holder over a new repository, its first page, the realtime refresh
// and the maintenance editor's route.
MaintenancesScreen *createMaintenancesPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
