/*
 * Adds the records a shop lacks before its first job and invoice. Each step reads what is stored
 * and writes only what is missing, so a repeat after a finished run adds nothing. The steps run
 * one after another; a failure stops the later ones, and what was written before it stays.
 */
#include "repositories/store_repository/shop_basics.h"

#include "repositories/part_repository/appwrite_part_repository.h"

#include <algorithm>

namespace corvalind {

namespace {

const double kBasicTaxRates[] = {19.0, 7.0, 0.0};

} // namespace

ShopBasicsRepositories ShopBasicsRepositories::over(ScopePtr scope)
{
    return {std::make_shared<AppwriteProcessRepository>(scope), std::make_shared<AppwritePartRepository>(scope),
            std::make_shared<AppwriteBranchRepository>(scope)};
}

QCoro::Task<int> ensureMainProcess(std::shared_ptr<AppwriteProcessRepository> processes)
{
    const QList<Process> stored = co_await processes->listAllProcesses();
    const auto existing = std::find_if(stored.begin(), stored.end(),
                                       [](const Process &process) { return process.name == kMainProcessName; });
    if (existing == stored.end()) {
        // Named first: a braced temporary inside a co_await is destroyed twice by our compiler.
        const Process process{.index = 0, .name = kMainProcessName, .main = true};
        co_await processes->createProcess(process);
        co_return 1;
    }
    // Marking an existing process makes no new record, so the result stays 0.
    if (!existing->main) {
        Process marked = *existing;
        marked.main = true;
        co_await processes->updateProcess(marked);
    }
    co_return 0;
}

QCoro::Task<int> ensureTaxRates(std::shared_ptr<PartRepository> parts)
{
    const QList<Tax> stored = (co_await parts->listTaxRates()).second;
    // Rates are compared with the stored list and appended to the copy: a shop with 19 and 5 ends
    // with 19, 5, 7, 0 and the result is 2. Comparing doubles exactly works because 19, 7 and 0
    // have exact binary values.
    QList<Tax> edited = stored;
    for (const double rate : kBasicTaxRates) {
        if (std::none_of(stored.begin(), stored.end(), [rate](const Tax &tax) { return tax.tax == rate; }))
            edited << Tax{.tax = rate, .id = {}};
    }
    const int made = int(edited.size() - stored.size());
    if (made > 0)
        co_await parts->updateTaxRates(stored, edited, {});
    co_return made;
}

QCoro::Task<int> ensureFirstBranch(std::shared_ptr<AppwriteBranchRepository> branches, Store store)
{
    // One stored branch is enough to stop here, whatever its name or number.
    if (!(co_await branches->listBranchs()).second.isEmpty())
        co_return 0;
    const Branch branch{.number = 1,
                        .name = store.storeName,
                        .street = store.street,
                        .plz = store.plz,
                        .city = store.city,
                        .email = store.email,
                        .telephoneNumber = store.telephoneNumber};
    co_await branches->createBranch(branch);
    co_return 1;
}

QCoro::Task<void> ensureShopBasics(ShopBasicsRepositories repositories, Store store)
{
    co_await ensureMainProcess(repositories.processes);
    co_await ensureTaxRates(repositories.parts);
    // The store is moved away here, so a step added after this one must not read it.
    co_await ensureFirstBranch(repositories.branches, std::move(store));
}

} // namespace corvalind
