#pragma once

#include "repositories/common/store_scope.h"

#include <memory>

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
};

} // namespace corvalind
