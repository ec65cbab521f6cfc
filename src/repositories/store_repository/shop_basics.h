#pragma once

#include "repositories/part_repository/part_repo.h"
#include "repositories/process_repository/appwrite_process_repository.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace corvalind {

// What every shop needs before its first job and its first invoice: the standard process "Auftragsabwicklung",
// which new jobs get, and the tax rates 19 %, 7 % and 0 %. The first run of a new shop and the demo's seeding make
// them through these, so both shops start alike. Each makes only what the shop lacks and returns how many records
// it made, so a run that stopped half-way is finished by the next one.
struct ShopBasicsRepositories
{
    std::shared_ptr<AppwriteProcessRepository> processes;
    std::shared_ptr<PartRepository> parts;
};

inline const QString kMainProcessName = QStringLiteral("Auftragsabwicklung");

// Makes the standard process, or marks a process of that name as the main one.
QCoro::Task<int> ensureMainProcess(std::shared_ptr<AppwriteProcessRepository> processes);
// Adds each of 19 %, 7 % and 0 % the shop has no rate of.
QCoro::Task<int> ensureTaxRates(std::shared_ptr<PartRepository> parts);
// Both of the above.
QCoro::Task<void> ensureShopBasics(ShopBasicsRepositories repositories);

} // namespace corvalind
