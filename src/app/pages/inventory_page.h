#pragma once

#include "features/inventory/screens/parts_screen.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

// The product list page ("Warenwirtschaft"): the list's state holder over new repositories, the tax rates
// and then the first page, the realtime refresh, and the pages the list opens.
PartsScreen *createInventoryPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
