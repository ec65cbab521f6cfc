/*
 * Fills a shop with demo customers and jobs from fixed tables and has its statistics recalculated.
 * customers() turns each person into a stored customer; jobs() resolves the names in each job
 * against a catalogue read from the shop and creates the job for one of those customers. Both look
 * for an entry before creating it, so a repeated run adds only what is missing. jobs() picks
 * customers by position, so it needs the list from customers() complete and in its order.
 */
#include "app/demo_seed/demo_records.h"

#include "repositories/common/user_message.h"
#include "repositories/condition_repository/appwrite_condition_repository.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/process_repository/appwrite_process_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"

#include <algorithm>

namespace corvalind::demo_records {

namespace {

// Holds pointers to UTF-16 literals, which last as long as the program; customerOf() makes strings
// of them.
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

// The demo's jobs; device, fault, condition, status and storage place by their names in the shop. Each
// carries the return card handed to its customer, so the code field finds it. An agreed price is what the
// clerk settled with the customer at the counter (0: none, the fault prices of the catalogue count).
struct DemoJob
{
    // Position in kPeople counted from 0, and so in the list customers() returns. The value 0
    // occurs twice in the table: the first customer has two jobs. Reordering kPeople would hand
    // the jobs to other people.
    std::size_t customer;
    const char16_t *modell, *fault, *condition, *status, *place;
    // The return card is also the key by which jobs() recognises a job it has already made, so
    // each row needs its own.
    const char16_t *color, *imei, *notes, *returnCard;
    double agreedPrice;
};

const DemoJob kJobs[] = {
    {0, u"iPhone 13", u"Display defekt", u"Displaykratzer", u"Angenommen", u"Fach A1", u"Mitternacht",
     u"356789104512347", u"Display nach Sturz gesplittert", u"RK-0001", 199.00},
    {1, u"Galaxy S23", u"Akku schwach", u"Leichte Gebrauchsspuren", u"In Reparatur", u"Fach A2", u"Phantom Black",
     u"351234567890128", u"Akku hält nur noch einen halben Tag", u"RK-0002", 89.00},
    {2, u"Pixel 8", u"Ladebuchse defekt", u"Neuwertig", u"KVA angefordert", u"Fach A3", u"Obsidian", u"358240051111110",
     u"Lädt nur, wenn das Kabel schräg steckt", u"RK-0003", 0},
    {3, u"iPad Air (5. Gen.)", u"Kamera defekt", u"Gehäuse beschädigt", u"Abholbereit", u"Fach T1", u"Space Grau",
     u"DMPXK2ABCD12", u"Rückkamera zeigt nur Schwarz", u"RK-0004", 0},
    {0, u"Redmi Note 12", u"Software-Fehler", u"Leichte Gebrauchsspuren", u"Angenommen", u"Fach A4", u"Blau",
     u"862345678901235", u"Startet immer neu", u"RK-0005", 49.00},
};

// Turns an empty literal into nullopt, so that a missing firm or e-mail is stored as absent and
// not as an empty text.
std::optional<QString> orNone(const char16_t *text)
{
    const QString value = QString::fromUtf16(text);
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

Customer customerOf(const DemoPerson &person)
{
    // Fields the table does not have keep the values of the empty customer.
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

// The record of the shop with this name; the demo cannot be made without it.
template <class Record, class Name>
Record named(const QList<Record> &records, const char16_t *wanted, Name nameOf)
{
    // The comparison is exact, upper and lower case included, and the first match wins when
    // several records share a name. A seed therefore has to be spelled just as the shop spells the
    // record.
    const QString name = QString::fromUtf16(wanted);
    const auto found = std::find_if(records.begin(), records.end(), [&](const Record &r) { return nameOf(r) == name; });
    if (found == records.end())
        throw UserMessage(QStringLiteral("Im Demo-Geschäft fehlt \"") + name + u'"');
    // Returns a copy, which stays valid when the list is gone.
    return *found;
}

// The shop's records the demo's jobs name, read as the job editor reads them.
struct Catalogue
{
    // The devices are handed in by the caller; load() reads the other lists and the process from
    // the shop.
    QList<Device> devices;
    QList<Error> faults;
    QList<Condition> conditions;
    QList<Status> statuses;
    QList<StoragePlace> places;
    Process process;

    // The parameters are taken by value, so they live in the coroutine for as long as it is
    // suspended, whatever the caller does with its own.
    static QCoro::Task<Catalogue> load(std::shared_ptr<StoreScope> scope, QList<Device> devices)
    {
        AppwriteErrorRepository faults(scope);
        AppwriteConditionRepository conditions(scope);
        AppwriteStatusRepository statuses(scope);
        AppwriteStoragePlaceRepository places(scope);
        AppwriteProcessRepository processes(scope);
        Catalogue catalogue;
        catalogue.devices = std::move(devices);
        // The reads run one after another, each starting when the one before has finished.
        catalogue.faults = co_await faults.listAllErrorsLocal();
        catalogue.conditions = co_await conditions.listAllConditions();
        catalogue.statuses = co_await statuses.listAllStatus();
        catalogue.places = co_await places.listAllStoragePlaces();
        catalogue.process = co_await processes.getMainProcess();
        co_return catalogue;
    }

    Device deviceOf(const DemoJob &seed) const
    {
        return named(devices, seed.modell, [](const Device &d) { return d.modell; });
    }

    // Looks up device, condition, status and place before filling the job, and the fault on the
    // way. A name the shop lacks throws out of named(), so a partly filled job is never returned.
    // For status, device, condition and place the job carries the id as well as the name, both
    // taken from the same record.
    Job jobOf(const DemoJob &seed, const QString &workerId) const
    {
        const Device device = deviceOf(seed);
        const Condition condition = named(conditions, seed.condition, [](const Condition &c) { return c.name; });
        const Status status = named(statuses, seed.status, [](const Status &s) { return s.name; });
        const StoragePlace place = named(places, seed.place, [](const StoragePlace &p) { return p.name; });
        Job job;
        job.status = status;
        job.statusId = status.id;
        job.statusName = status.name;
        job.process = process.id;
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
        // Each demo job has exactly one fault, wrapped into the job's list.
        job.error = {named(faults, seed.fault, [](const Error &e) { return e.name; })};
        job.notes = QString::fromUtf16(seed.notes);
        job.returnCard = QString::fromUtf16(seed.returnCard);
        job.storagePlaceId = place.id;
        job.storage = place.name;
        job.historie = QList<JobHistorie>();
        // The first job gets 199.00; the third and fourth have 0 and keep the sum a new Job starts
        // with.
        if (seed.agreedPrice > 0)
            job.jobSum = seed.agreedPrice;
        job.extraFields = QList<ExtraFieldValue>();
        return job;
    }
};

} // namespace

QCoro::Task<DemoCustomers> customers(std::shared_ptr<StoreScope> scope)
{
    AppwriteCustomerRepository repository(scope);
    // Read once before the loop. No two people in the table share a name, so customers created
    // during this run need not be searched for.
    const QList<Customer> stored = co_await repository.listAllCustomers();
    DemoCustomers result;
    for (const DemoPerson &person : kPeople) {
        const Customer wanted = customerOf(person);
        // First and last name together are the key. A stored customer whose address or telephone
        // number has changed since is still recognised, and is used as stored instead of being
        // overwritten.
        const auto found = std::find_if(stored.begin(), stored.end(), [&](const Customer &c) {
            return c.firstName == wanted.firstName && c.lastName == wanted.lastName;
        });
        if (found != stored.end()) {
            // The stored customer takes the place a new one would have had, which keeps the list
            // parallel to kPeople. With two of the four people already stored, `all` ends with 4
            // entries and `made` with 2.
            result.all << *found;
            continue;
        }
        // Keeps the record the repository returns, not `wanted`, since jobs() needs the customer
        // as stored.
        result.all << co_await repository.createCustomer(wanted);
        ++result.made;
    }
    co_return result;
}

QCoro::Task<int> jobs(std::shared_ptr<StoreScope> scope, Store store, QList<Customer> customers, QList<Device> devices,
                      Clerk clerk)
{
    // Loaded once for all jobs, before any is created.
    const Catalogue catalogue = co_await Catalogue::load(scope, std::move(devices));
    AppwriteJobRepository repository(scope);
    int made = 0;
    for (const DemoJob &seed : kJobs) {
        // Only the return card is compared: a job that has since been edited in the shop still
        // counts as present and is left alone.
        if (co_await repository.getJobByReturnCard(QString::fromUtf16(seed.returnCard)))
            continue;
        // Names are resolved job by job. If the third job named an unknown status, the run would
        // end there with the first two stored, and the next run would skip those two by their
        // return cards.
        const Job job = catalogue.jobOf(seed, clerk.userId);
        // The index is used unchecked against the list's length, so the caller must pass at least
        // four customers, as the table goes up to index 3.
        co_await repository.createJob(job, customers.at(qsizetype(seed.customer)), catalogue.deviceOf(seed), clerk.name,
                                      store);
        ++made;
    }
    co_return made;
}

// Recalculates the eight categories one after another. It belongs after customers() and jobs(), as
// figures worked out earlier could not include their records.
QCoro::Task<void> statistics(std::shared_ptr<StoreScope> scope)
{
    AppwriteStatisticsRepository repository(scope);
    for (const StatisticsCategory category :
         {StatisticsCategory::newCustomers, StatisticsCategory::newJobs, StatisticsCategory::customerCount,
          StatisticsCategory::mostCommonPlz, StatisticsCategory::mostCommonError,
          StatisticsCategory::mostCommonManufacturer, StatisticsCategory::workerStatistics,
          StatisticsCategory::warningParts})
        co_await repository.recalculateStatistics(category);
}

} // namespace corvalind::demo_records
