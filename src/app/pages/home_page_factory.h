#pragma once

#include "features/home/screens/home_pages.h"
#include "features/shell/blocs/home_page_context.h"

namespace corvalind {

// The page factory of the home screen: the screen of each home page whose feature is part of the
// application, wired to the signed-in user's state holders. The only place that knows every feature.
QWidget *createHomePage(HomeStatus status, const HomePageContext &context, QWidget *parent);
HomePageFactory homePageFactory(HomePageContext context);
// Whether the status has a page of its own yet (the others show a placeholder); the settings hub shows tiles only
// for these.
bool homePageBuilt(HomeStatus status);

} // namespace corvalind
