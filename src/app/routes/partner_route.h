#pragma once

#include "features/shell/blocs/home_page_context.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace corvalind {

// Pushes the partner page over the caller's page stack; a new accounting connection, or the page's
// "Synchronisieren", opens the first synchronisation over it.
QCoro::Task<> openPartnerPage(HomePageContext context, QWidget *caller);

} // namespace corvalind
