#pragma once

#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/part_repository/part_repo.h"
#include "repositories/process_repository/appwrite_process_repository.h"
#include "repositories/store_repository/models/store.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace corvalind {

// What every shop needs before its first job and its first invoice: the standard process "Auftragsabwicklung",
// which new jobs get, the tax rates 19 %, 7 % and 0 %, and a first branch, which every worker is assigned to. The first
// run of a new shop and the demo's seeding make them through these, so both shops start alike. Each makes only what the
// shop lacks and returns how many records it made, so a run that stopped half-way is finished by the next one.
struct ShopBasicsRepositories
{
    std::shared_ptr<AppwriteProcessRepository> processes;
    std::shared_ptr<PartRepository> parts;
    std::shared_ptr<AppwriteBranchRepository> branches;

    // The backend implementations of one shop.
    static ShopBasicsRepositories over(ScopePtr scope);
};

inline const QString kMainProcessName = QStringLiteral("Auftragsabwicklung");

// Makes the standard process, or marks a process of that name as the main one.
QCoro::Task<int> ensureMainProcess(std::shared_ptr<AppwriteProcessRepository> processes);
// Adds each of 19 %, 7 % and 0 % the shop has no rate of.
QCoro::Task<int> ensureTaxRates(std::shared_ptr<PartRepository> parts);
// A shop without a branch gets branch 1, named and addressed as `store` is.
QCoro::Task<int> ensureFirstBranch(std::shared_ptr<AppwriteBranchRepository> branches, Store store);
// All of the above; `store` with the address the shop gave.
QCoro::Task<void> ensureShopBasics(ShopBasicsRepositories repositories, Store store);

} // namespace corvalind
