/*
 * Runs the customer repository against the fixture's server and checks what is stored, found,
 * counted and copied. Where old or incomplete records are needed, documents are written straight
 * through the database client and then read back through the repository. One seeded set of three
 * customers and a supplier backs the search, list and count tests, so their expected values change
 * with it. Number counters and statistics are compared around creating and deleting, and the last
 * test follows a changed customer into the jobs that hold a copy.
 */
#include "support/catalogue_fixture.h"
#include "support/job_samples.h"

#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/number_counters.h"
#include "support/qt_printers.h"

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::CatalogueTest;

// Everyone gets the same address, and the summary expected further down contains it, so a change
// here changes that test too.
Customer person(const char *number, const char *first, const char *last, const char *category)
{
    Customer customer = Customer::empty();
    customer.number = QString::fromUtf8(number);
    customer.firstName = QString::fromUtf8(first);
    customer.lastName = QString::fromUtf8(last);
    customer.street = u"Hauptstraße 1"_s;
    customer.plz = u"10115"_s;
    customer.city = u"Berlin"_s;
    customer.category = QString::fromUtf8(category);
    return customer;
}

QStringList lastNames(const QList<Customer> &customers)
{
    QStringList names;
    for (const Customer &customer : customers)
        names << customer.lastName;
    return names;
}

class CustomerRepositoryTest : public CatalogueTest
{
protected:
    // Writes the JSON as given, past the repository, so a test controls each stored value, such as
    // a null category. Callers need the $id in the server's answer for reading the document back.
    Json storeDocument(const Json &data, const char *collection = CustomerRecords::collectionId)
    {
        appwrite::Databases databases(client());
        return await(databases.createDocument(shop().databaseId, QString::fromLatin1(collection), u"unique()"_s, data));
    }
    // Built from the server's answer, so the result carries the id it was stored under and can
    // serve as a parent or as a job's customer.
    Customer storeCustomer(const Customer &customer)
    {
        return CustomerEntity::fromJson(storeDocument(CustomerEntity::toJson(customer, shop().storeId)));
    }
    // The numbers go in as 1003, 1001, 2001, 1002, so a result sorted by number cannot come from
    // the order of creation. The search cases also need the shared last name Muster.
    void seed()
    {
        Customer firm = person("1003", "Jörg", "Äpfelbaum", "Kunde");
        firm.firm = u"Obsthof GmbH"_s;
        firm.email = u"joerg@obsthof.example"_s;
        firm.mobile = u"0170 123"_s;
        storeCustomer(firm);
        storeCustomer(person("1001", "Erika", "Muster", "Kunde"));
        storeCustomer(person("2001", "Ersatz", "Teile", "Lieferant"));
        // Imported from a file without a category column: a customer all the same.
        Json imported = CustomerEntity::toJson(person("1002", "Max", "Muster", "Kunde"), shop().storeId);
        imported["category"] = nullptr;
        storeDocument(imported);
    }
};

TEST_F(CustomerRepositoryTest, DocumentCategoryAndSummaryThroughTheServer)
{
    Customer customer = person("1001", "Erika", "Muster", "Kunde");
    customer.firm = u"Muster GmbH"_s;
    customer.email = u"erika@muster.example"_s;
    customer.lexContactId = u"lex-1"_s;
    customer.version = 3;
    customer.code = u"  "_s;
    customer.notice = u""_s;
    customer.parentCustomers = {u"p1"_s};
    const Json stored = storeDocument(CustomerEntity::toJson(customer, shop().storeId));
    // Number, names, firm, email and address are joined with single spaces, and unset fields such
    // as the mobile number leave no gap.
    EXPECT_EQ(stored["summary"], "1001 Erika Muster Muster GmbH erika@muster.example Hauptstraße 1 10115 Berlin");
    EXPECT_EQ(stored["lecContactId"], "lex-1");
    EXPECT_TRUE(stored["code"].is_null());
    EXPECT_TRUE(stored["notice"].is_null());

    AppwriteCustomerRepository repository(scope());
    const Customer read = await(repository.getCustomerById(QString::fromStdString(stored["$id"].get<std::string>())));
    EXPECT_EQ(read.lexContactId, u"lex-1"_s);
    EXPECT_EQ(read.version, 3);
    EXPECT_EQ(read.parentCustomers, QStringList{u"p1"_s});
    EXPECT_EQ(read.toShortString(), u"1001 Erika Muster Muster GmbH erika@muster.example"_s);

    // Older documents: other category words.
    for (const auto &[storedCategory, expected] : {std::pair{Json("vendor"), "Lieferant"},
                                                   {Json("Firma"), "Kunde"},
                                                   {Json(nullptr), "Kunde"},
                                                   {Json("Partner"), "partner"}}) {
        Json legacy = CustomerEntity::toJson(person("1", "A", "B", "Kunde"), shop().storeId);
        // On reading, vendor becomes Lieferant, while Firma and null become Kunde. Partner is none
        // of the known words and survives in lower case instead of being turned into a customer.
        legacy["category"] = storedCategory;
        const Json document = storeDocument(legacy);
        const Customer old = await(
            repository.getCustomerById(QString::fromStdString(document["$id"].get<std::string>())));
        EXPECT_EQ(old.category, QString::fromUtf8(expected)) << storedCategory.dump();
    }
}

struct SearchCase
{
    const char *name;
    const char *text;
    CustomerQueryOptions options;
    QStringList lastNames;
    qint64 total = -1; // all matches; the number of the page's records unless given
};

// GoogleTest finds this overload through the namespace of SearchCase; without it, a failing case
// would be reported as the raw bytes of the struct.
void PrintTo(const SearchCase &c, std::ostream *os) { *os << c.name; }

class CustomerSearchTest
    : public CustomerRepositoryTest
    , public ::testing::WithParamInterface<SearchCase>
{ };

TEST_P(CustomerSearchTest, FindsByWordsOverTheFields)
{
    seed();
    AppwriteCustomerRepository repository(scope());
    const auto page = await(repository.queryCustomers(QString::fromUtf8(GetParam().text), GetParam().options));
    EXPECT_EQ(lastNames(page.second), GetParam().lastNames) << GetParam().name;
    // The total covers all matches, not just the page: with start 3 one record comes back but the
    // total is 4. Where a case leaves it at -1, the number of expected names is used.
    EXPECT_EQ(page.first, GetParam().total >= 0 ? GetParam().total : GetParam().lastNames.size()) << GetParam().name;
}

// An unset showSupplier returns both kinds, and a text of blanks filters nothing. Every word has
// to match somewhere: muster fits two records and max leaves one of them, while obsthof is found
// in the firm and 0170 in the mobile number of the same record. Highest number first means 2001,
// 1003, 1002, 1001, so a start of 3 leaves only 1001.
INSTANTIATE_TEST_SUITE_P(
    Texts, CustomerSearchTest,
    ::testing::Values(
        SearchCase{"everyone, highest number first", "", {}, {u"Teile"_s, u"Äpfelbaum"_s, u"Muster"_s, u"Muster"_s}},
        SearchCase{"customers only", " ", {.showSupplier = false}, {u"Äpfelbaum"_s, u"Muster"_s, u"Muster"_s}},
        SearchCase{"suppliers only", "", {.showSupplier = true}, {u"Teile"_s}},
        SearchCase{"umlauts in any case", "äPFEL", {}, {u"Äpfelbaum"_s}},
        SearchCase{"two words", "muster  max", {}, {u"Muster"_s}},
        SearchCase{"firm and mobile", "obsthof 0170", {}, {u"Äpfelbaum"_s}},
        SearchCase{"summary", "1001 erika", {.searchBySummary = true}, {u"Muster"_s}},
        SearchCase{"second page", "", {.start = 3}, {u"Muster"_s}, 4}));

TEST_F(CustomerRepositoryTest, ListsCountsAndWholeCollection)
{
    seed();
    AppwriteCustomerRepository repository(scope());
    const auto customers = await(repository.listCustomers(0, false));
    EXPECT_EQ(customers.first, 3);
    EXPECT_EQ(lastNames(await(repository.listCustomers(0, true)).second), QStringList{u"Teile"_s});
    EXPECT_EQ(await(repository.countCustomers()), 3);
    EXPECT_EQ(await(repository.countCustomers(true)), 1);

    const QList<Customer> all = await(repository.listAllCustomers());
    ASSERT_EQ(all.size(), 4);
    const CsvRows rows = await(repository.generateCsvRows());
    // The header plus one row for each of the four records, supplier included, so record n of the
    // list sits in row n + 1.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].first().toString(), u"kunde-Nummer"_s);
    EXPECT_EQ(rows[0].last().toString(), u"kunde-ID"_s);
    EXPECT_EQ(rows[1].last().toString(), all[0].id);
}

TEST_F(CustomerRepositoryTest, NumbersAndCountsOfNewCustomersAndSuppliers)
{
    cache().clearForTests(); // the year's statistics document is another one in every test's shop
    appwrite::Databases databases(client());
    const auto store = [&] {
        return await(databases.getDocument(QString::fromLatin1(backend_ids::database::kMain),
                                           QString::fromLatin1(backend_ids::collection::kStores), shop().storeId));
    };
    // Months count from 1 and the list from 0, so June is read from index 5.
    const auto newThisMonth = [this] {
        return await(AppwriteStatisticsRepository(scope()).loadStatisticDocument())
            .newCustomers.value(Clock::today().month() - 1);
    };
    const Json before = store();
    // When the store document lacks the counter or holds no integer there, the default stands for
    // the last number given out. The end() check must come first, because the iterator cannot be
    // dereferenced there.
    const auto last = [&](NumberCounter counter) {
        const auto value = before.find(numberCounterKey(counter).toStdString());
        return value != before.end() && value->is_number_integer() ? value->get<qint64>()
                                                                   : numberCounterDefault(counter);
    };
    const qint64 lastCustomer = last(NumberCounter::customer);
    const qint64 lastSupplier = last(NumberCounter::supplier);

    AppwriteCustomerRepository repository(scope());
    const Customer first = await(repository.createCustomer(person("", "Erika", "Muster", "Kunde")));
    const Customer supplier = await(repository.createCustomer(person("", "Ersatz", "Teile", "Lieferant")));
    const Customer second = await(repository.createCustomer(person("", "Max", "Muster", "Kunde")));
    // If the last customer number was 1000, the two customers get 1001 and 1002. The supplier
    // created between them draws from a counter of its own and leaves no gap.
    EXPECT_EQ(first.number, QString::number(lastCustomer + 1));
    EXPECT_EQ(second.number, QString::number(lastCustomer + 2));
    EXPECT_EQ(supplier.number, QString::number(lastSupplier + 1));
    EXPECT_EQ(cache().get<Customer>(cache_keys::createdCustomer), second);
    EXPECT_EQ(await(repository.getCustomerById(second.id)), second);

    Json after = store();
    EXPECT_EQ(after["customerNumber"], lastCustomer + 2);
    EXPECT_EQ(after["deliveryNumber"], lastSupplier + 1);
    EXPECT_EQ(after["customerCount"], 2);
    EXPECT_EQ(after["supplierCount"], 1);
    // The monthly figure does not tell the kinds apart: two customers and one supplier make 3.
    EXPECT_EQ(newThisMonth(), 3);

    await(repository.deleteCustomer(first));
    after = store();
    EXPECT_EQ(after["customerCount"], 1);
    EXPECT_EQ(after["supplierCount"], 1);
    EXPECT_EQ(newThisMonth(), 2);
    EXPECT_EQ(await(repository.countCustomers()), 1);
}

TEST_F(CustomerRepositoryTest, ParentsThatCannotBeReadAreLeftOut)
{
    const Customer parent = storeCustomer(person("1", "Mutter", "Firma", "Kunde"));
    Customer child = person("2", "Kind", "Filiale", "Kunde");
    // The unknown id comes first, which shows that a failed read does not stop the parents after
    // it.
    child.parentCustomers = {u"gibt-es-nicht"_s, parent.id};
    AppwriteCustomerRepository repository(scope());
    EXPECT_EQ(await(repository.getParentCustomers(child)), QList<Customer>{parent});
}

TEST_F(CustomerRepositoryTest, AChangeReachesTheCopyInEveryJob)
{
    const Customer stored = storeCustomer(person("1001", "Erika", "Muster", "Kunde"));
    Job linked = testing::fullJob();
    linked.customerId = stored.id;
    appwrite::Databases databases(client());
    const QString jobs = QString::fromLatin1(JobRecords::collectionId);
    const Json first = await(databases.createDocument(shop().databaseId, jobs, u"unique()"_s,
                                                      JobEntity::toJson(linked, shop().storeId, stored)));
    // An older job knows its customer only from the copy.
    Job legacy = testing::fullJob();
    legacy.customerId = std::nullopt;
    const Json second = await(databases.createDocument(shop().databaseId, jobs, u"unique()"_s,
                                                       JobEntity::toJson(legacy, shop().storeId, stored)));
    const Json other = await(
        databases.createDocument(shop().databaseId, jobs, u"unique()"_s,
                                 JobEntity::toJson(testing::fullJob(), shop().storeId, testing::someCustomer())));

    AppwriteCustomerRepository repository(scope());
    AppwriteJobRepository jobRepository(scope());
    const auto idOf = [](const Json &document) { return QString::fromStdString(document["$id"].get<std::string>()); };
    // The second round starts from the same stored customer, but by then the copies say Schmidt.
    // Looking for the name first stored would find the older job once and miss it the second time.
    for (const char *lastName : {"Schmidt", "Schulz"}) {
        const Customer changed = await(
            repository.updateCustomer(stored.copyWith({.lastName = QString::fromUtf8(lastName)})));
        EXPECT_EQ(changed.lastName, QString::fromUtf8(lastName));
        for (const Json &job : {first, second})
            EXPECT_EQ(await(jobRepository.getJobById(idOf(job))).customer, changed.toShortString()) << lastName;
        EXPECT_EQ(await(jobRepository.getJobById(idOf(other))).customer, testing::someCustomer().toShortString());
    }
}

} // namespace
} // namespace corvalind
