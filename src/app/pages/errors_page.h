#pragma once

#include "features/errors/screens/errors_screen.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

// The fault catalogue page (reached from the settings): the list's state holder over a new repository, its
// first page, the realtime refresh and the fault editor's route.
ErrorsScreen *createErrorsPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
