#pragma once

#include "features/branches/screens/branches_screen.h"
#include "features/shell/blocs/home_page_context.h"
#include "features/support/screens/support_screen.h"
#include "features/workers/screens/workers_screen.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvalind {

// The staff page: the list's state holder over new repositories, loading branches then workers.
WorkersScreen *createWorkersPage(const HomePageContext &context, QWidget *parent);

// The branch page: the list's state holder, the first page and the realtime refresh.
BranchsScreen *createBranchesPage(const HomePageContext &context, QWidget *parent);

// The support page with the signed-in user's address and the installation's support account.
SupportScreen *createSupportPage(const HomePageContext &context, QWidget *parent);

// "Profil bearbeiten": the worker editor for the signed-in user, over the page stack of `context`. The worker is
// read from the staff list, so the statuses blocked for the user are kept by the save.
std::function<QCoro::Task<>(QWidget *context)> ownProfileRoute(HomePageContext context);

// The game behind the release notes, over the page stack of `context`.
QCoro::Task<> openSnakeGame(QWidget *context);

} // namespace corvalind
