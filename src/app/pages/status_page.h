#pragma once

#include "features/shell/blocs/home_page_context.h"
#include "features/statuses/screens/status_screen.h"

namespace corvalind {

// The status catalogue's page of the home screen, loading its first page and following changes.
StatusScreen *createStatusPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
