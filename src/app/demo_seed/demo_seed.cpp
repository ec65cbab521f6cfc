/*
 * Runs the setup of the demo shop from sign-in to the end of its first run. seedDemoShopOf signs
 * in and hands its scope to seedDemoShop, which awaits the steps of demo_setup and demo_records
 * one after another and collects their counts in a DemoSeedResult. Later steps build on what
 * earlier ones saved, so the order matters: products need the tax rates, and the jobs take the
 * customers and devices. The shop's firstTime flag guards the whole run and is cleared last, so a
 * run that threw half-way is taken up again by the next one.
 */
#include "app/demo_seed/demo_seed.h"

#include "app/demo_seed/demo_records.h"
#include "app/demo_seed/demo_setup.h"
#include "appwrite/client.h"
#include "repositories/common/user_message.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/shop_basics.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "server/demo/demo_login.h"

#include <algorithm>

namespace corvalind {

namespace {

// Reads the shop afresh on each call and turns a missing one into a UserMessage, so callers use
// the Store without checking it.
QCoro::Task<Store> currentStore(std::shared_ptr<StoreScope> scope)
{
    AppwriteStoreRepository stores(scope);
    const std::optional<Store> store = co_await stores.getCurrentStore();
    if (!store)
        throw UserMessage(QStringLiteral("Das Demo-Geschäft wurde nicht gefunden"));
    co_return *store;
}

// The owner as the job editor names the clerk who saves: the last name of the shop's worker record.
QCoro::Task<demo_records::Clerk> ownerAsClerk(std::shared_ptr<StoreScope> scope, Store store)
{
    AppwriteUserRepository users(scope);
    const MyUser owner = co_await users.getCurrentMyUser();
    AppwriteStoreRepository stores(scope);
    const QList<Worker> workers = co_await stores.listWorkers(store.teamID);
    // The worker record is matched by the user's id. If the shop lists none for the owner, the
    // clerk gets the last name of the user account instead.
    const auto worker = std::find_if(workers.begin(), workers.end(), [&](const Worker &w) { return w.id == owner.id; });
    co_return demo_records::Clerk{.userId = owner.id,
                                  .name = worker != workers.end() ? worker->lastName : owner.lastName};
}

QCoro::Task<QString> ownerName(std::shared_ptr<StoreScope> scope)
{
    AppwriteUserRepository users(scope);
    const MyUser owner = co_await users.getCurrentMyUser();
    // Trimming drops the joining space when one of the names is empty. With both empty the result
    // is empty, and letterPaper then leaves out its "Inhaberin" label.
    co_return (owner.firstName + u' ' + owner.lastName).trimmed();
}

} // namespace

QString demoSeedStepName(DemoSeedStep step)
{
    // There is no default branch, so a compiler with switch warnings on can report a step that was
    // added to the enum but not named here.
    switch (step) {
    case DemoSeedStep::shopData:
        return QStringLiteral("Geschäftsdaten");
    case DemoSeedStep::statuses:
        return QStringLiteral("Auftragsstatus");
    case DemoSeedStep::process:
        return QStringLiteral("Auftragsabwicklung");
    case DemoSeedStep::taxRates:
        return QStringLiteral("Steuersätze");
    case DemoSeedStep::branch:
        return QStringLiteral("Filiale");
    case DemoSeedStep::storagePlaces:
        return QStringLiteral("Lagerfächer");
    case DemoSeedStep::loaners:
        return QStringLiteral("Leihgeräte");
    case DemoSeedStep::products:
        return QStringLiteral("Produkte und Lagerbestand");
    case DemoSeedStep::checklist:
        return QStringLiteral("Checkliste");
    case DemoSeedStep::letterPaper:
        return QStringLiteral("Briefpapier");
    case DemoSeedStep::customers:
        return QStringLiteral("Kunden");
    case DemoSeedStep::jobs:
        return QStringLiteral("Aufträge");
    case DemoSeedStep::statistics:
        return QStringLiteral("Statistiken");
    case DemoSeedStep::finished:
        return QStringLiteral("Ersteinrichtung abgeschlossen");
    }
    return {};
}

QCoro::Task<DemoSeedResult> seedDemoShop(std::shared_ptr<StoreScope> scope, DemoSeedOptions options)
{
    DemoSeedResult result;
    Store store = co_await currentStore(scope);
    // A shop past its first run gets the untouched result: all counts zero and finished false, by
    // which the caller tells this case from a run that made something.
    if (!store.firstTime)
        co_return result;
    const auto done = [&](DemoSeedStep step) {
        // The callback is optional, and calling an empty std::function would throw.
        if (options.afterStep)
            options.afterStep(step);
    };

    co_await demo_setup::shopData(scope, store);
    // shopData changes its own copy of the store, so this one has to be read again before the
    // branch, the checklist and the letter paper are made from it.
    store = co_await currentStore(scope);
    done(DemoSeedStep::shopData);
    result.statuses = co_await demo_setup::statuses(scope);
    done(DemoSeedStep::statuses);
    result.processes = co_await ensureMainProcess(std::make_shared<AppwriteProcessRepository>(scope));
    done(DemoSeedStep::process);
    result.taxRates = co_await ensureTaxRates(std::make_shared<AppwritePartRepository>(scope));
    done(DemoSeedStep::taxRates);
    result.branches = co_await ensureFirstBranch(std::make_shared<AppwriteBranchRepository>(scope), store);
    done(DemoSeedStep::branch);
    result.storagePlaces = co_await demo_setup::storagePlaces(scope);
    done(DemoSeedStep::storagePlaces);

    AppwriteDeviceRepository deviceRepository(scope);
    // Read once and shared: the loaners and products look up their device ids in this list, and
    // the jobs get the same one.
    const QList<Device> devices = co_await deviceRepository.listAllDevices();
    result.loaners = co_await demo_setup::loaners(scope, devices);
    done(DemoSeedStep::loaners);
    result.pieces = co_await demo_setup::products(scope, devices);
    done(DemoSeedStep::products);
    result.checklists = co_await demo_setup::checklist(scope, store);
    done(DemoSeedStep::checklist);
    const QString owner = co_await ownerName(scope);
    result.letterPapers = co_await demo_setup::letterPaper(scope, store, owner);
    done(DemoSeedStep::letterPaper);

    const demo_records::DemoCustomers customers = co_await demo_records::customers(scope);
    result.customers = customers.made;
    done(DemoSeedStep::customers);
    // Read again because the checklist and the letter paper were saved since the last reading.
    store = co_await currentStore(scope);
    const demo_records::Clerk clerk = co_await ownerAsClerk(scope, store);
    result.jobs = co_await demo_records::jobs(scope, store, customers.all, devices, clerk);
    done(DemoSeedStep::jobs);
    co_await demo_records::statistics(scope);
    done(DemoSeedStep::statistics);

    // finishFirstRun saves the store it is given, so it gets a fresh reading and not the copy from
    // before the jobs. Nothing that can still fail should come after it, since the next run would
    // stop at the firstTime check.
    co_await demo_setup::finishFirstRun(scope, co_await currentStore(scope));
    result.finished = true;
    done(DemoSeedStep::finished);
    co_return result;
}

QCoro::Task<DemoSeedResult> seedDemoShopOf(appwrite::ClientSettings settings, QString serverDataFolder,
                                           DemoSeedOptions options)
{
    const server::DemoLogin login = server::readDemoLogin(serverDataFolder);
    // Checked before a client exists, so a missing login is reported with the path of its file and
    // not as a failed sign-in.
    if (login.email.isEmpty() || login.password.isEmpty())
        throw UserMessage(QStringLiteral("Keine Anmeldung des Demo-Geschäfts in ") +
                          server::demoLoginPath(serverDataFolder));
    settings.sessionFile.clear(); // the seeding's session ends with it
    auto scope = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(settings));
    AppwriteUserRepository users(scope);
    // Has to come before the seeding: seedDemoShop builds its repositories on this same scope and
    // begins by asking for the current shop.
    co_await users.signIn(login.email, login.password);
    const DemoSeedResult result = co_await seedDemoShop(scope, std::move(options));
    co_await users.logOut();
    co_return result;
}

} // namespace corvalind
