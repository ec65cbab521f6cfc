#pragma once

#include "components/custom_data_table.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

// What a list page's table reads of the signed-in session: the mobile switch as it is now, whether the
// user is an administrator and whether the shop's statistics are loaded (each time the table asks), and
// the way back to the settings page. The page factory hands it to each list screen it builds.
DataTableEnvironment dataTableEnvironment(const HomePageContext &context);

} // namespace corvalind
