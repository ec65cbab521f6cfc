#pragma once

#include "appwrite/settings.h"
#include "repositories/common/store_scope.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace corvalind {

// What one seeding run saved.
struct DemoSeedResult
{
    int customers = 0;
    int jobs = 0;

    bool operator==(const DemoSeedResult &) const = default;
};

// Fills the demo shop with its customers and jobs through the repositories a user's actions take: numbers
// from the shop's counters, the statistics, fault and manufacturer counters raised as for a user's save.
// Runs once: a shop that already holds a customer is left as it is. `scope` must be signed in as the demo
// shop's owner; the shop's ids are filled here.
QCoro::Task<DemoSeedResult> seedDemoShop(std::shared_ptr<StoreScope> scope);

// Signs in with the demo login of the server's data folder (demo-login.txt) and seeds the shop.
QCoro::Task<DemoSeedResult> seedDemoShopOf(appwrite::ClientSettings settings, QString serverDataFolder);

} // namespace corvalind
