#pragma once

#include "repositories/common/store_scope.h"

#include <functional>
#include <memory>

class QWidget;

namespace corvalind {

class HomeBloc;
class MyUserBloc;
class PartnerBloc;
class StoreBloc;

// The state holders of the signed-in user that every page may read: the same instances that sit above the
// home screen. A page that needs a state holder of its own builds it with new repositories when it is
// shown and closes it when another page is chosen.
struct HomePageContext
{
    std::shared_ptr<StoreBloc> store;
    std::shared_ptr<MyUserBloc> myUser;
    std::shared_ptr<HomeBloc> home;
    // The backend the pages' own repositories work on.
    ScopePtr scope;
    // The shop's accounting-service connections.
    std::shared_ptr<PartnerBloc> partner{};
    // The user menu's actions, for a page that shows the menu where the home screen's top bar is hidden.
    std::function<void(QWidget *caller)> openProfile{};
    std::function<void()> logout{};
};

} // namespace corvalind
