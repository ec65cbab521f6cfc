#include "app/demo_seed/demo_seed.h"

#include "appwrite/client.h"
#include "repositories/common/user_message.h"
#include "repositories/condition_repository/appwrite_condition_repository.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "server/demo/demo_login.h"

#include <algorithm>

namespace corvalind {

namespace {

struct DemoPerson
{
    const char16_t *anrede, *firstName, *lastName, *firm, *email, *mobile, *street, *plz, *city;
};

// The demo's customers; an empty firm or e-mail is left out.
const DemoPerson kPeople[] = {
    {u"Frau", u"Anna", u"Schäfer", u"", u"anna.schaefer@example.de", u"0171 2345678", u"Lindenstraße 4", u"10969",
     u"Berlin"},
    {u"Herr", u"Jürgen", u"Müller", u"", u"j.mueller@example.de", u"0160 9876543", u"Am Markt 17", u"14467",
     u"Potsdam"},
    {u"Frau", u"Leonie", u"Weiß", u"", u"", u"0152 1112233", u"Schönhauser Allee 80", u"10439", u"Berlin"},
    {u"Herr", u"Tobias", u"Krüger", u"Krüger Bau GmbH", u"einkauf@krueger-bau.example", u"030 4445566",
     u"Industriestraße 9", u"12099", u"Berlin"},
};

// The demo's jobs; device, fault and condition by their names in the server's demo catalogue, the status by
// its place among the shop's statuses. Each carries the return card handed to its customer, so the code
// field finds it.
struct DemoJob
{
    std::size_t customer;
    const char16_t *modell, *fault, *condition;
    qsizetype status;
    const char16_t *color, *imei, *notes, *returnCard;
};

const DemoJob kJobs[] = {
    {0, u"iPhone 13", u"Display defekt", u"Displaykratzer", 0, u"Mitternacht", u"356789104512347",
     u"Display nach Sturz gesplittert", u"RK-0001"},
    {1, u"Galaxy S23", u"Akku schwach", u"Leichte Gebrauchsspuren", 2, u"Phantom Black", u"351234567890128",
     u"Akku hält nur noch einen halben Tag", u"RK-0002"},
    {2, u"Pixel 8", u"Ladebuchse defekt", u"Neuwertig", 1, u"Obsidian", u"358240051111110",
     u"Lädt nur, wenn das Kabel schräg steckt", u"RK-0003"},
    {3, u"iPad Air (5. Gen.)", u"Kamera defekt", u"Gehäuse beschädigt", 4, u"Space Grau", u"DMPXK2ABCD12",
     u"Rückkamera zeigt nur Schwarz", u"RK-0004"},
    {0, u"Redmi Note 12", u"Software-Fehler", u"Leichte Gebrauchsspuren", 3, u"Blau", u"862345678901235",
     u"Startet immer neu", u"RK-0005"},
};

std::optional<QString> orNone(const char16_t *text)
{
    const QString value = QString::fromUtf16(text);
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

Customer customerOf(const DemoPerson &person)
{
    Customer customer = Customer::empty();
    customer.anrede = QString::fromUtf16(person.anrede);
    customer.firstName = QString::fromUtf16(person.firstName);
    customer.lastName = QString::fromUtf16(person.lastName);
    customer.firm = orNone(person.firm);
    customer.email = orNone(person.email);
    customer.mobile = QString::fromUtf16(person.mobile);
    customer.street = QString::fromUtf16(person.street);
    customer.plz = QString::fromUtf16(person.plz);
    customer.city = QString::fromUtf16(person.city);
    customer.category = QStringLiteral("Kunde");
    return customer;
}

// The record of the catalogue with this name; the demo cannot be made without it.
template <class Record, class Name>
Record named(const QList<Record> &records, const char16_t *wanted, Name nameOf)
{
    const QString name = QString::fromUtf16(wanted);
    const auto found = std::find_if(records.begin(), records.end(), [&](const Record &r) { return nameOf(r) == name; });
    if (found == records.end())
        throw UserMessage(QStringLiteral("Im Katalog des Demo-Geschäfts fehlt \"") + name + u'"');
    return *found;
}

// The catalogue records the demo's jobs name, read as the job editor reads them.
struct Catalogue
{
    QList<Device> devices;
    QList<Error> faults;
    QList<Condition> conditions;
    QList<Status> statuses; // by index

    static QCoro::Task<Catalogue> load(ScopePtr scope)
    {
        AppwriteDeviceRepository devices(scope);
        AppwriteErrorRepository faults(scope);
        AppwriteConditionRepository conditions(scope);
        AppwriteStatusRepository statuses(scope);
        Catalogue catalogue;
        catalogue.devices = co_await devices.listAllDevices();
        catalogue.faults = co_await faults.listAllErrorsLocal();
        catalogue.conditions = co_await conditions.listAllConditions();
        catalogue.statuses = co_await statuses.listAllStatus();
        std::sort(catalogue.statuses.begin(), catalogue.statuses.end(),
                  [](const Status &a, const Status &b) { return a.index < b.index; });
        if (catalogue.statuses.isEmpty())
            throw UserMessage(QStringLiteral("Das Demo-Geschäft hat keinen Auftragsstatus"));
        co_return catalogue;
    }

    Job jobOf(const DemoJob &seed, const QString &workerId) const
    {
        const Device device = named(devices, seed.modell, [](const Device &d) { return d.modell; });
        const Condition condition = named(conditions, seed.condition, [](const Condition &c) { return c.name; });
        const Status status = statuses.value(std::min(seed.status, statuses.size() - 1));
        Job job;
        job.status = status;
        job.statusId = status.id;
        job.statusName = status.name;
        job.worker = workerId;
        job.group = device.group;
        job.manufacturer = device.manufacturer;
        job.modell = device.modell;
        job.deviceID = device.id;
        job.color = QString::fromUtf16(seed.color);
        job.imei = QString::fromUtf16(seed.imei);
        job.additions = QStringLiteral("Hülle");
        job.condition = condition.name;
        job.conditionID = condition.id;
        job.error = {named(faults, seed.fault, [](const Error &e) { return e.name; })};
        job.notes = QString::fromUtf16(seed.notes);
        job.returnCard = QString::fromUtf16(seed.returnCard);
        job.historie = QList<JobHistorie>();
        job.rabatt = 0.0;
        // No hand-set repair price: the demo's jobs show and bill their faults' catalogue prices.
        job.jobSum = std::nullopt;
        job.extraFields = QList<ExtraFieldValue>();
        return job;
    }
};

} // namespace

QCoro::Task<DemoSeedResult> seedDemoShop(std::shared_ptr<StoreScope> scope)
{
    AppwriteStoreRepository stores(scope);
    const std::optional<Store> store = co_await stores.getCurrentStore();
    if (!store)
        throw UserMessage(QStringLiteral("Das Demo-Geschäft wurde nicht gefunden"));
    AppwriteCustomerRepository customers(scope);
    if (co_await customers.countCustomers() > 0)
        co_return DemoSeedResult{};

    AppwriteUserRepository users(scope);
    const MyUser owner = co_await users.getCurrentMyUser();
    const QString worker = owner.firstName + u' ' + owner.lastName;
    const Catalogue catalogue = co_await Catalogue::load(scope);

    DemoSeedResult result;
    QList<Customer> saved;
    for (const DemoPerson &person : kPeople) {
        saved.append(co_await customers.createCustomer(customerOf(person)));
        ++result.customers;
    }
    AppwriteJobRepository jobs(scope);
    for (const DemoJob &seed : kJobs) {
        const Device device = named(catalogue.devices, seed.modell, [](const Device &d) { return d.modell; });
        const Job job = catalogue.jobOf(seed, owner.id);
        co_await jobs.createJob(job, saved.at(qsizetype(seed.customer)), device, worker, *store);
        ++result.jobs;
    }
    // As the owner's "recalculate" in the statistics settings: the postcode figure is counted, not raised.
    AppwriteStatisticsRepository statistics(scope);
    co_await statistics.recalculateStatistics(StatisticsCategory::mostCommonPlz);
    co_return result;
}

QCoro::Task<DemoSeedResult> seedDemoShopOf(appwrite::ClientSettings settings, QString serverDataFolder)
{
    const server::DemoLogin login = server::readDemoLogin(serverDataFolder);
    if (login.email.isEmpty() || login.password.isEmpty())
        throw UserMessage(QStringLiteral("Keine Anmeldung des Demo-Geschäfts in ") +
                          server::demoLoginPath(serverDataFolder));
    settings.sessionFile.clear(); // the seeding's session ends with it
    auto scope = std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(settings));
    AppwriteUserRepository users(scope);
    co_await users.signIn(login.email, login.password);
    const DemoSeedResult result = co_await seedDemoShop(scope);
    co_await users.logOut();
    co_return result;
}

} // namespace corvalind
