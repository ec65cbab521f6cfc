#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/store_repository/models/store.h"

#include <qcoro/qcorotask.h>

// The demo shop's first-run setup, one step per record family, each through the repository a settings page
// saves with. Every step reads what the shop holds first and makes only what is missing, so a run that
// stopped half-way is finished by the next one without making anything twice. Each returns how many
// records it made.
namespace corvalind::demo_setup {

// The shop data of the wizard's store step (address, telephone, web site) and the kiosk's price display,
// written while the shop is still in its first run.
QCoro::Task<int> shopData(std::shared_ptr<StoreScope> scope, Store store);
// The job statuses every new shop starts with (core/utils/starting_statuses.h), which the server made with the
// shop: a shop made before it had the whole list gets the missing ones, and statuses already there get their
// place, type and colour.
QCoro::Task<int> statuses(std::shared_ptr<StoreScope> scope);
// "Auftragsabwicklung" and the tax rates 19 %, 7 % and 0 % are made as a new shop's first run makes them
// (shop_basics.h).
QCoro::Task<int> storagePlaces(std::shared_ptr<StoreScope> scope);
QCoro::Task<int> loaners(std::shared_ptr<StoreScope> scope, QList<Device> devices);
// Products with their pieces in stock, brought in by one delivery; returns the pieces made.
QCoro::Task<int> products(std::shared_ptr<StoreScope> scope, QList<Device> devices);
// The template of the intake and outtake check.
QCoro::Task<int> checklist(std::shared_ptr<StoreScope> scope, Store store);
// The letter paper every document prints on; `owner` signs its footer.
QCoro::Task<int> letterPaper(std::shared_ptr<StoreScope> scope, Store store, QString owner);
// What the wizard's last step does: the first run is over.
QCoro::Task<void> finishFirstRun(std::shared_ptr<StoreScope> scope, Store store);

// The shop data the demo's documents and mails show.
Store withDemoShopData(Store store);

} // namespace corvalind::demo_setup
