#pragma once

#include "features/loaners/screens/loaners_screen.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

// The loaner page: the list's state holder over a new repository, its first page, the realtime refresh, the
// shop's words for device and serial, and the job and device editors' routes.
LoanersScreen *createLoanersPage(const HomePageContext &context, QWidget *parent);

} // namespace corvalind
