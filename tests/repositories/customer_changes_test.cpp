/*
 * Checks customer matching, numbering, yearly figures, paging and the customer copies kept in jobs
 * by running AppwriteCustomerRepository against shops on the fixture's server. Starting data is
 * mostly written straight into the database, so the repository under test has no part in it; the
 * numbering and yearly tests create customers through the repository, because its counters are
 * what they look at. Results are then read back through the repository, the store document or the
 * job documents themselves. The absolute counts rest on a shop that starts without customers.
 */
#include "store_fixture.h"
#include "support/job_samples.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "core/utils/clock.h"
#include "repositories/common/user_message.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/number_counters.h"

#include <QTimeZone>

#include <set>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::StoreTest;

// The address is the same for every caller, so two persons with equal names match each other
// unless a test changes a field afterwards.
Customer person(const QString &first, const QString &last, const QString &category = u"Kunde"_s)
{
    Customer customer = Customer::empty();
    customer.firstName = first;
    customer.lastName = last;
    customer.street = u"Hauptstraße 1"_s;
    customer.plz = u"10115"_s;
    customer.city = u"Berlin"_s;
    customer.category = category;
    return customer;
}

class CustomerChangesTest : public StoreTest
{
protected:
    // Returns the customer parsed from the server's answer, so it carries the id and times that
    // later updates and comparisons need. Client and shop must belong together, as the write goes
    // to that shop's database under that client's session.
    static Customer storeCustomer(const Customer &customer, appwrite::Client &owner, const testing::TestShop &where)
    {
        appwrite::Databases databases(owner);
        return CustomerEntity::fromJson(
            await(databases.createDocument(where.databaseId, QString::fromLatin1(CustomerRecords::collectionId),
                                           u"unique()"_s, CustomerEntity::toJson(customer, where.storeId))));
    }
    Customer storeCustomer(const Customer &customer) { return storeCustomer(customer, client(), shop()); }
    // A customer of another shop, written by that shop's owner.
    void storeElsewhere(const Customer &customer, const testing::TestShop &where)
    {
        // The temporary scope lives until the end of this statement, which is long enough because
        // storeCustomer waits for the write before it returns.
        storeCustomer(customer, server().ownerScope(where)->client(), where);
    }
    // The fallback of -1 keeps a missing field apart from a counter that really stands at 0.
    qint64 storeValue(const char *key) { return jsonInt(readStore(), key, -1); }
};

// ---- matching a returning customer --------------------------------------------------------------------------

struct MatchCase
{
    const char *name;
    const char *firstName, *lastName, *street, *plz, *city;
    const char *expected; // the first name of the matching customer; null: none
};

TEST_F(CustomerChangesTest, TheBackOfficeFunctionFindsTheCustomerByNameAndAddress)
{
    // The shop knows Erika (and another Erika elsewhere) and a supplier with a customer's very data; another
    // shop knows Max.
    storeCustomer(person(u"Erika"_s, u"Muster"_s));
    // Differs from the first Erika in the city alone. Both share the first name, so the city check
    // at the end of the loop is what tells them apart.
    Customer other = person(u"Erika"_s, u"Muster"_s);
    other.city = u"Potsdam"_s;
    storeCustomer(other);
    storeCustomer(person(u"Ersatz"_s, u"Teile"_s, u"Lieferant"_s));
    const testing::TestShop elsewhere = server().createShop(u"Nachbarladen"_s, uniqueEmail(u"nachbar"_s),
                                                            u"nachbar-123"_s);
    storeElsewhere(person(u"Max"_s, u"Mustermann"_s), elsewhere);

    // Case and surplus blanks are ignored, inside a value too: "hauptstraße  1" with two blanks
    // still finds "Hauptstraße 1". Otherwise a value must agree as a whole, so "Erik" does not
    // find "Erika".
    const MatchCase cases[] = {
        {"exact", "Erika", "Muster", "Hauptstraße 1", "10115", "Berlin", "Erika"},
        {"case and surplus blanks", " ERIKA ", "muster", "hauptstraße  1", "10115 ", "berlin", "Erika"},
        {"another city", "Erika", "Muster", "Hauptstraße 1", "10115", "Hamburg", nullptr},
        {"another first name", "Erik", "Muster", "Hauptstraße 1", "10115", "Berlin", nullptr},
        {"a supplier never matches", "Ersatz", "Teile", "Hauptstraße 1", "10115", "Berlin", nullptr},
        {"another shop's customer", "Max", "Mustermann", "Hauptstraße 1", "10115", "Berlin", nullptr},
        {"nothing typed", "", "", "", "", "", nullptr},
    };
    AppwriteCustomerRepository repository(scope());
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Customer> found = await(
            repository.matchCustomer(QString::fromUtf8(c.firstName), QString::fromUtf8(c.lastName),
                                     QString::fromUtf8(c.street), QString::fromUtf8(c.plz), QString::fromUtf8(c.city)));
        if (!c.expected) {
            // The streamed text is evaluated only when the check fails, and then found does hold a
            // customer, so the dereference is valid.
            EXPECT_EQ(found, std::nullopt) << found->firstName.toStdString();
            continue;
        }
        // An ASSERT leaves the whole test, so the lines below never dereference an empty result;
        // the remaining cases are then not run.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->firstName, QString::fromUtf8(c.expected));
        EXPECT_EQ(found->city, u"Berlin"_s);
    }
}

TEST_F(CustomerChangesTest, OfSeveralMatchingCustomersTheOneChangedLastIsAnswered)
{
    // The two records agree in all that is matched and differ in the email, so the id alone shows
    // which one was answered.
    const Customer first = storeCustomer(person(u"Erika"_s, u"Muster"_s).copyWith({.email = u"alt@example.de"_s}));
    const Customer second = storeCustomer(person(u"Erika"_s, u"Muster"_s).copyWith({.email = u"neu@example.de"_s}));
    AppwriteCustomerRepository repository(scope());
    const auto match = [&] {
        return await(repository.matchCustomer(u"Erika"_s, u"Muster"_s, u"Hauptstraße 1"_s, u"10115"_s, u"Berlin"_s));
    };
    ASSERT_TRUE(match().has_value());
    EXPECT_EQ(match()->id, second.id);
    // A later change time than the second's creation.
    ASSERT_TRUE(testing::waitUntil([&] { return QDateTime::currentDateTimeUtc() > second.createdAt; }));
    // The mobile number is not among the matched values, so both records still match and only the
    // order of their change times is turned round.
    await(repository.updateCustomer(first.copyWith({.mobile = u"0170 1"_s})));
    EXPECT_EQ(match()->id, first.id);
}

TEST_F(CustomerChangesTest, MatchingForAShopThatIsNotTheCallersIsRefused)
{
    const testing::TestShop elsewhere = server().createShop(u"Fremder Laden"_s, uniqueEmail(u"fremd"_s),
                                                            u"fremd-123"_s);
    storeElsewhere(person(u"Erika"_s, u"Muster"_s), elsewhere);
    // Our owner names the other shop: the function answers with an error, not with its customer.
    auto foreign = std::make_shared<StoreScope>(scope()->sharedClient(), elsewhere.databaseId, elsewhere.storeId);
    AppwriteCustomerRepository repository(foreign);
    try {
        // The other shop does hold a customer with exactly these data. An empty answer would
        // therefore fail the test as much as a match: only the thrown UserMessage passes.
        await(repository.matchCustomer(u"Erika"_s, u"Muster"_s, u"Hauptstraße 1"_s, u"10115"_s, u"Berlin"_s));
        ADD_FAILURE() << "answered for another shop";
    } catch (const UserMessage &refusal) {
        EXPECT_EQ(refusal.message(), u"Kein Zugriff auf diesen Laden."_s);
    }
}

// ---- numbers, statistics, job copies -------------------------------------------------------------------------

TEST_F(CustomerChangesTest, TwoDevicesCreatingCustomersAtOnceGetDistinctNumbersAndBothCount)
{
    // A shop that has not drawn a number yet may lack the field, so the counter's default serves
    // as the last number.
    const qint64 last = jsonInt(readStore(), "customerNumber", numberCounterDefault(NumberCounter::customer));
    AppwriteCustomerRepository here(scope());
    // A second scope for the same shop plays the other device, so the two repositories do not
    // share one scope object.
    AppwriteCustomerRepository there(server().ownerScope(shop()));
    std::set<qint64> numbers;
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        // A QCoro task starts running when it is called, so both creations are under way before
        // the first await. Awaiting the first before starting the second would remove the race
        // this test is about.
        QCoro::Task<Customer> first = here.createCustomer(person(u"Hier"_s, QString::number(round)));
        QCoro::Task<Customer> second = there.createCustomer(person(u"Dort"_s, QString::number(round)));
        // Numbers are kept as integers so that the set sorts by value; as text, "1000" would come
        // before "999".
        numbers.insert(await(std::move(first)).number.toLongLong());
        numbers.insert(await(std::move(second)).number.toLongLong());
    }
    // Eight distinct numbers between last + 1 and last + 8 leave no gap: with last = 1000 they are
    // exactly 1001 to 1008.
    EXPECT_EQ(numbers.size(), size_t(2 * kRounds));
    EXPECT_EQ(*numbers.begin(), last + 1);
    EXPECT_EQ(*numbers.rbegin(), last + 2 * kRounds);
    EXPECT_EQ(storeValue("customerNumber"), last + 2 * kRounds);
    EXPECT_EQ(storeValue("customerCount"), 2 * kRounds);
    EXPECT_EQ(await(here.countCustomers()), 2 * kRounds);
}

TEST_F(CustomerChangesTest, DeletingACustomerOfAnEarlierYearLowersThatYearsFiguresOnly)
{
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime lastYear(QDate(2025, 3, 12), QTime(10, 0), berlin);
    const QDateTime thisYear(QDate(2026, 3, 20), QTime(10, 0), berlin);
    // The clock is replaced only while the lambda runs, so the statistics document of that year is
    // loaded whatever clock the caller has.
    const auto newCustomers = [&](const QDateTime &when) {
        const ScopedClock clock(when, berlin);
        return await(AppwriteStatisticsRepository(scope()).loadStatisticDocument()).newCustomers;
    };
    {
        // Two customers came in March a year ago.
        const ScopedClock clock(lastYear, berlin);
        AppwriteStatisticsRepository statistics(scope());
        await(statistics.incrementStatisticsValue(StatisticsCategory::newCustomers, 2));
    }
    Customer old;
    {
        const ScopedClock clock(thisYear, berlin);
        AppwriteCustomerRepository repository(scope());
        old = await(repository.createCustomer(person(u"Alt"_s, u"Kunde"_s)));
        await(repository.createCustomer(person(u"Neu"_s, u"Kunde"_s)));
    }
    // Months count from zero, so index 2 is March in both years. Both years start from 2, which
    // lets the checks after the deletion show which one went down.
    ASSERT_EQ(newCustomers(lastYear).value(2), 2);
    ASSERT_EQ(newCustomers(thisYear).value(2), 2);

    // The record says it was created a year ago, in March.
    old.createdAt = lastYear.toUTC();
    {
        const ScopedClock clock(thisYear, berlin);
        // The deletion runs under this year's clock with a record dated last year. The year to
        // lower must come from createdAt: going by the clock would take this year from 2 to 1 and
        // leave last year at 2.
        await(AppwriteCustomerRepository(scope()).deleteCustomer(old));
    }
    EXPECT_EQ(newCustomers(lastYear).value(2), 1);
    EXPECT_EQ(newCustomers(thisYear).value(2), 2);
    // Two customers were created and one deleted. The 2 added to last year's statistics never were
    // records and do not enter this counter.
    EXPECT_EQ(storeValue("customerCount"), 1);
}

TEST_F(CustomerChangesTest, ExactlyAHundredCustomersAreCountedAndReadWhole)
{
    // A full first page: only the empty second page tells that nothing follows.
    for (int i = 0; i < 100; ++i)
        storeCustomer(person(u"Kunde"_s, QString::number(i)).copyWith({.number = QString::number(1000 + i)}));
    // One supplier shows that the plain count leaves suppliers out, that passing true counts them
    // alone, and that the full list holds both kinds: 100 + 1 = 101.
    storeCustomer(person(u"Liefer"_s, u"Ant"_s, u"Lieferant"_s));
    AppwriteCustomerRepository repository(scope());
    EXPECT_EQ(await(repository.countCustomers()), 100);
    EXPECT_EQ(await(repository.countCustomers(true)), 1);
    const QList<Customer> all = await(repository.listAllCustomers());
    ASSERT_EQ(all.size(), 101);
    // A list of the right length could still hold one customer twice and miss another; the set of
    // ids would then be smaller than 101.
    QSet<QString> ids;
    for (const Customer &customer : all)
        ids.insert(customer.id);
    EXPECT_EQ(ids.size(), 101) << "no customer read twice";
}

TEST_F(CustomerChangesTest, AChangeReachesEveryJobBeyondTheFirstHundred)
{
    const Customer stored = storeCustomer(person(u"Erika"_s, u"Muster"_s));
    Job job = testing::fullJob();
    job.customerId = stored.id;
    appwrite::Databases databases(client());
    const QString jobs = QString::fromLatin1(JobRecords::collectionId);
    // Each job stores its own copy of the customer as it was before the change, so all 101 copies
    // start with the name Muster.
    const Json data = JobEntity::toJson(job, shop().storeId, stored);
    for (int i = 0; i < 101; ++i)
        await(databases.createDocument(shop().databaseId, jobs, u"unique()"_s, data));

    const Customer changed = await(
        AppwriteCustomerRepository(scope()).updateCustomer(stored.copyWith({.lastName = u"Schulz"_s})));
    // The limit must exceed 101, since Appwrite would otherwise return a shorter default page.
    // Only the customer field is fetched, as nothing else is compared.
    const appwrite::DocumentList all = await(databases.listDocuments(
        shop().databaseId, jobs, {appwrite::Query::limit(200), appwrite::Query::select({u"customer"_s})}));
    ASSERT_EQ(all.total, 101);
    int copiesChanged = 0;
    // The copy is JSON text inside the job document and has to be parsed first. Each comparison
    // adds 1 or 0, so an update that stopped after one page of a hundred would give 100 here.
    for (const Json &document : all.documents)
        copiesChanged += CustomerEntity::fromJson(parseJson(jsonString(document, "customer"))).lastName ==
            changed.lastName;
    EXPECT_EQ(copiesChanged, 101);
}

} // namespace
} // namespace corvalind
