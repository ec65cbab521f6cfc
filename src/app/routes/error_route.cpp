#include "app/routes/editor_routes.h"

namespace corvalind {

RouteToError errorRoute(HomePageContext) { return {}; }

} // namespace corvalind
