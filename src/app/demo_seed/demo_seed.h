#pragma once

#include "appwrite/settings.h"
#include "repositories/common/store_scope.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace corvalind {

// What one seeding run made.
struct DemoSeedResult
{
    int statuses = 0;
    int processes = 0;
    int taxRates = 0;
    int branches = 0;
    int storagePlaces = 0;
    int loaners = 0;
    int pieces = 0; // pieces of the products brought into stock
    int checklists = 0;
    int letterPapers = 0;
    int customers = 0;
    int jobs = 0;
    bool finished = false; // this run ended the shop's first run

    bool operator==(const DemoSeedResult &) const = default;
};

// The seeding's steps, in the order they run.
enum class DemoSeedStep {
    shopData,
    statuses,
    process,
    taxRates,
    branch,
    storagePlaces,
    loaners,
    products,
    checklist,
    letterPaper,
    customers,
    jobs,
    statistics,
    finished,
};

// The German name of a step, for the progress lines.
QString demoSeedStepName(DemoSeedStep step);

struct DemoSeedOptions
{
    // Told after each step; a step that fails is not told.
    std::function<void(DemoSeedStep)> afterStep{};
};

// Sets the demo shop up as its first run would: shop data, statuses, the standard process, tax rates, storage
// places, loaners, products in stock, the checklist and the letter paper, then its customers and jobs, all
// through the repositories a user's actions take (numbers from the shop's counters, the statistics, fault and
// manufacturer counters raised as for a user's save). Ends the shop's first run last: a shop whose first run
// is over is left as it is, and a run that stopped before is finished without making anything twice.
// `scope` must be signed in as the demo shop's owner; the shop's ids are filled here.
QCoro::Task<DemoSeedResult> seedDemoShop(std::shared_ptr<StoreScope> scope, DemoSeedOptions options = {});

// Signs in with the demo login of the server's data folder (demo-login.txt) and seeds the shop.
QCoro::Task<DemoSeedResult> seedDemoShopOf(appwrite::ClientSettings settings, QString serverDataFolder,
                                           DemoSeedOptions options = {});

} // namespace corvalind
