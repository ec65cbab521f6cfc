#include "app/routes/editor_routes.h"

namespace corvalind {

RouteToMaintenance maintenanceRoute(HomePageContext) { return {}; }

} // namespace corvalind
