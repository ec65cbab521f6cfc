#include "app/routes/editor_routes.h"

namespace corvalind {

RouteToDevice deviceRoute(HomePageContext) { return {}; }

} // namespace corvalind
