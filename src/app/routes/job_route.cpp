#include "app/routes/editor_routes.h"

namespace corvalind {

RouteToJob jobRoute(HomePageContext context)
{
    // The editor joins the application with its feature's screens.
    Q_UNUSED(context);
    return {};
}

} // namespace corvalind
