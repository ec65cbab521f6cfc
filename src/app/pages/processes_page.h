#pragma once

#include "features/customers/screens/processes_screen.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

// The processes page (reached from the settings): the list's state holder over a new repository, its first
// page and the realtime refresh.
ProcessesScreen *createProcessesPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
