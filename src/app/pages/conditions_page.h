#pragma once

#include "features/conditions/screens/conditions_screen.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

// The condition catalogue's page of the home screen, loading its first page and following changes.
ConditionsScreen *createConditionsPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
