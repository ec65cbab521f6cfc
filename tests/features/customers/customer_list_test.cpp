// The customer list's state holder against the local server: the offset rule, the supplier switch with the
// shop's counters, a reload after a failed load, the export of everything, realtime reloads and that a slow
// search answer never replaces a newer one.
#include "features/customers/blocs/customer_bloc.h"
#include "features/customers/customer_fixture.h"
#include "repositories/job_repository/appwrite_job_repository.h"

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

TEST(RecordListOffset, RequestsResolveAgainstTheShownTotal)
{
    struct Case
    {
        std::optional<int> requested;
        std::optional<int> total;
        int loaded;
    };
    const Case cases[] = {
        {50, 40, 25}, // beyond the total: one page back
        {25, 25, 25}, // equal to the total stays (an empty page)
        {10, 5, 10}, // below 25 never lowered
        {-5, 40, 0},           {-25, std::nullopt, 0}, {std::nullopt, 40, 0}, // absent: the first page
        {25, std::nullopt, 0}, // after a failed load the total counts as 0
        {75, 60, 50},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolveListOffset(c.requested, c.total), c.loaded)
            << "requested " << c.requested.value_or(-999) << " total " << c.total.value_or(-999);
}

class CustomerListTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        m_customers = std::make_shared<HeldCustomers>(scope());
        m_bloc = std::make_shared<CustomerBloc>(m_customers, std::make_shared<AppwriteJobRepository>(scope()));
    }
    void TearDown() override
    {
        m_bloc->close();
        m_bloc.reset();
        m_customers.reset();
        CatalogueTest::TearDown();
    }

    // Customers and suppliers stored through the repository, as the editor stores them.
    void store(int customerCount, int supplierCount)
    {
        for (int i = 0; i < customerCount; ++i)
            await(m_customers->real().createCustomer(person(u"Kundin"_s, lastName(u"Meier"_s, i))));
        for (int i = 0; i < supplierCount; ++i)
            await(m_customers->real().createCustomer(person(u"Lieferant"_s, lastName(u"Teile"_s, i), u"Lieferant"_s)));
    }

    // "MeierAa", "MeierBa", ...: words no other field of the record contains.
    static QString lastName(const QString &stem, int i) { return stem + QChar(u'A' + i % 26) + QChar(u'a' + i / 26); }

    // Sends the load and waits until the state holder settles on its answer.
    const CustomerState &load(customer_list::LoadCustomer event)
    {
        m_bloc->add(std::move(event));
        EXPECT_TRUE(waitUntil([&] { return m_bloc->isIdle(); }));
        return m_bloc->state();
    }

    Store shop(qint64 customerCount, qint64 supplierCount) const
    {
        Store store;
        store.customerCount = customerCount;
        store.supplierCount = supplierCount;
        return store;
    }

    std::shared_ptr<HeldCustomers> m_customers;
    std::shared_ptr<CustomerBloc> m_bloc;
};

TEST_F(CustomerListTest, PagesFollowTheOffsetRuleOnTheServer)
{
    store(30, 0);
    EXPECT_EQ(m_bloc->state().status, CustomerStatus::loading) << "the table shows progress until the first page";

    const CustomerState &first = load({.store = shop(30, 0)});
    ASSERT_EQ(first.status, CustomerStatus::loaded);
    EXPECT_EQ(first.data->size(), 25);
    EXPECT_EQ(first.totalDocumentCount, 30);

    EXPECT_EQ(load({.offset = 25, .store = shop(30, 0)}).data->size(), 5);
    // Records went away meanwhile: the shown total is 30 and an offset of 50 goes one page back.
    const CustomerState &back = load({.offset = 50, .store = shop(30, 0)});
    EXPECT_EQ(back.offset, 25);
    EXPECT_EQ(back.data->size(), 5);
    EXPECT_EQ(load({.offset = -10, .store = shop(30, 0)}).offset, 0);
}

TEST_F(CustomerListTest, SupplierSwitchCountsWithTheShopsCountersAndSearchesCountMatches)
{
    store(3, 2);
    // The counters say 40 and 7: without a search the list trusts them, also when the page holds fewer.
    const CustomerState &customersShown = load({.store = shop(40, 7)});
    EXPECT_EQ(customersShown.totalDocumentCount, 40);
    EXPECT_EQ(customersShown.data->size(), 3);
    EXPECT_FALSE(customersShown.filter.showSuppliers);

    const CustomerState &suppliers = load({.showSuppliers = true, .store = shop(40, 7)});
    EXPECT_TRUE(suppliers.filter.showSuppliers);
    EXPECT_EQ(suppliers.totalDocumentCount, 7);
    ASSERT_EQ(suppliers.data->size(), 2);
    for (const Customer &supplier : *suppliers.data)
        EXPECT_EQ(supplier.category, u"Lieferant"_s);

    // A search counts the matches among the kind shown; the switch stays through it.
    const CustomerState &search = load({.query = u"TeileBa"_s, .store = shop(40, 7)});
    EXPECT_TRUE(search.filter.showSuppliers);
    EXPECT_EQ(search.totalDocumentCount, 1);
    EXPECT_EQ(search.data->size(), 1);
    EXPECT_EQ(load({.query = u"Meier"_s, .store = shop(40, 7)}).totalDocumentCount, 0);

    // "Zurücksetzen": no search, customers again.
    const CustomerState &reset = load({.query = QString(), .showSuppliers = false, .store = shop(40, 7)});
    EXPECT_FALSE(reset.filter.showSuppliers);
    EXPECT_EQ(reset.query, QString());
    EXPECT_EQ(reset.totalDocumentCount, 40);
}

TEST_F(CustomerListTest, AFailedLoadForgetsThePageAndTheNextReloadStartsOver)
{
    store(27, 0);
    load({.query = u"Meier"_s, .store = shop(27, 0)});
    load({.offset = 25, .store = shop(27, 0)});
    ASSERT_EQ(m_bloc->state().offset, 25);

    m_customers->failNext = true;
    const CustomerState &failed = load({.offset = 25, .store = shop(27, 0)});
    EXPECT_EQ(failed.status, CustomerStatus::error);
    EXPECT_EQ(failed.message, u"Die Kunden konnten nicht geladen werden."_s);
    EXPECT_FALSE(failed.data || failed.totalDocumentCount || failed.offset || failed.query);

    // "Neu laden" asks for the state's offset and search, which are gone: the first page without a search.
    const CustomerState &reloaded = load(
        {.offset = failed.offset.value_or(0), .query = failed.query.value_or(QString()), .store = shop(27, 0)});
    EXPECT_EQ(reloaded.status, CustomerStatus::loaded);
    EXPECT_EQ(reloaded.offset, 0);
    EXPECT_EQ(reloaded.query, QString());
    EXPECT_EQ(reloaded.data->size(), 25);
}

TEST_F(CustomerListTest, ExportTakesTheWholeCollectionWhateverTheSearch)
{
    store(4, 2);
    const CustomerState &search = load({.query = u"MeierBa"_s, .store = shop(4, 2)});
    ASSERT_EQ(search.data->size(), 1);

    m_bloc->add(customer_list::ExportCsvCustomer{});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle(); }));
    const CustomerState &exported = m_bloc->state();
    ASSERT_EQ(exported.status, CustomerStatus::csvSuccess);
    ASSERT_TRUE(exported.csvData);
    EXPECT_EQ(exported.csvData->size(), 1 + 6) << "the header and every customer and supplier";
    EXPECT_EQ(exported.query, u"MeierBa"_s) << "the page stays as it was";
    EXPECT_EQ(exported.data->size(), 1);
}

TEST_F(CustomerListTest, ASlowSearchAnswerNeverReplacesANewerOne)
{
    store(3, 0);
    load({.store = shop(3, 0)});
    m_customers->held.insert(u"Meier"_s);
    m_bloc->add(customer_list::LoadCustomer{.query = u"Meier"_s, .store = shop(3, 0)});
    m_bloc->add(customer_list::LoadCustomer{.query = u"MeierCa"_s, .store = shop(3, 0)});
    ASSERT_TRUE(waitUntil(
        [&] { return m_bloc->state().status == CustomerStatus::loaded && m_bloc->state().query == u"MeierCa"_s; }));
    EXPECT_FALSE(m_bloc->isIdle()) << "the first search is still waiting for its answer";

    m_customers->held.clear(); // the older answer arrives last
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle(); }));
    EXPECT_EQ(m_bloc->state().query, u"MeierCa"_s);
    ASSERT_EQ(m_bloc->state().data->size(), 1);
    EXPECT_EQ(m_bloc->state().data->first().lastName, u"MeierCa"_s);
}

TEST_F(CustomerListTest, ARealtimeChangeReloadsThePageAndSearchShown)
{
    store(28, 1);
    m_bloc->add(customer_list::CustomerSubscribe{.store = shop(99, 1)});
    load({.query = u"Kundin"_s, .store = shop(28, 1)});
    load({.offset = 25, .store = shop(28, 1)});
    ASSERT_EQ(m_bloc->state().data->size(), 3);

    // Another device adds a customer: the list reloads page 2 of the same search and sees it.
    AppwriteCustomerRepository other(scope());
    await(other.createCustomer(person(u"Kundin"_s, u"Neu"_s)));
    ASSERT_TRUE(waitUntil([&] {
        return m_bloc->isIdle() && m_bloc->state().status == CustomerStatus::loaded &&
            m_bloc->state().data->size() == 4;
    }));
    EXPECT_EQ(m_bloc->state().offset, 25);
    EXPECT_EQ(m_bloc->state().query, u"Kundin"_s);
    EXPECT_FALSE(m_bloc->state().filter.showSuppliers);
}

} // namespace
