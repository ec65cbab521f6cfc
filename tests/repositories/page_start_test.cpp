// A list's pages read from where they start (an offset, next to shown records, the end) against the local server:
// the list turned round is the list read backwards also where its own order ties, and a page starts next to the
// shown records that are still there.

#include "support/catalogue_fixture.h"

#include "repositories/common/failures.h"
#include "repositories/common/page_queries.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::CatalogueTest;

QStringList idsOf(const QList<Customer> &customers)
{
    QStringList ids;
    for (const Customer &customer : customers)
        ids << customer.id;
    return ids;
}

class PageStartTest : public CatalogueTest
{
protected:
    // Forty customers whose numbers come in pairs: the list's own order ties twenty times.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        AppwriteCustomerRepository customers(scope());
        for (int i = 0; i < kCustomers; ++i) {
            Customer customer = Customer::empty();
            customer.number = QString::number(2000 + i / 2);
            customer.lastName = u"Paar %1"_s.arg(i / 2);
            customer.category = u"Kunde"_s;
            await(customers.createCustomer(customer));
        }
        m_list = idsOf(page(0).second) + idsOf(page(kPageSize).second);
        ASSERT_EQ(m_list.size(), kCustomers);
    }

    RecordPage<Customer> page(PageStart start)
    {
        AppwriteCustomerRepository customers(scope());
        return await(customers.listCustomers(std::move(start), false));
    }

    // The whole list in its order, read by offset.
    const QStringList &list() const { return m_list; }

    static constexpr int kCustomers = 40;

private:
    QStringList m_list;
};

TEST_F(PageStartTest, TurnedRoundTheListReadsExactlyBackwards)
{
    struct Case
    {
        const char *name;
        std::function<PageStart(const QStringList &list)> start;
        int from, count; // the slice of the list the page holds
    };
    const Case cases[] = {
        {"the last page", [](const QStringList &) { return PageStart::atEnd(); }, kCustomers - kPageSize, kPageSize},
        {"before the last page",
         [](const QStringList &list) { return PageStart::before(list.mid(kCustomers - kPageSize)); }, 0,
         kCustomers - kPageSize},
        {"after the first page", [](const QStringList &list) { return PageStart::after(list.mid(0, kPageSize)); },
         kPageSize, kCustomers - kPageSize},
        {"before a page inside a pair", [](const QStringList &list) { return PageStart::before(list.mid(11, 5)); }, 0,
         11},
        {"after a page inside a pair", [](const QStringList &list) { return PageStart::after(list.mid(0, 11)); }, 11,
         kPageSize},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RecordPage<Customer> read = page(c.start(list()));
        EXPECT_EQ(idsOf(read.second), list().mid(c.from, c.count));
        EXPECT_EQ(read.first, kCustomers);
    }
}

TEST_F(PageStartTest, APageStartsNextToTheShownRecordsThatAreStillThere)
{
    QStringList remaining = list();
    const auto remove = [&](const QString &id) {
        Customer gone = Customer::empty();
        gone.id = id;
        await(AppwriteCustomerRepository(scope()).deleteCustomer(gone));
        remaining.removeAll(id);
    };
    // The last two records of the first page go: the next page starts after the third last.
    const QStringList first = list().mid(0, kPageSize);
    remove(first.at(kPageSize - 1));
    remove(first.at(kPageSize - 2));
    const qsizetype after = remaining.indexOf(first.at(kPageSize - 3)) + 1;
    EXPECT_EQ(idsOf(page(PageStart::after(first)).second), remaining.mid(after, kPageSize));
    // The first record of a page near the end goes: the page before it ends before the second.
    const QStringList shown = list().mid(kCustomers - 10);
    remove(shown.at(0));
    const qsizetype before = remaining.indexOf(shown.at(1));
    EXPECT_EQ(idsOf(page(PageStart::before(shown)).second),
              remaining.mid(std::max<qsizetype>(0, before - kPageSize), std::min<qsizetype>(before, kPageSize)));
}

TEST_F(PageStartTest, APageWithNoShownRecordLeftIsNotFound)
{
    AppwriteCustomerRepository customers(scope());
    const QStringList shown = list().mid(0, 3);
    for (const QString &id : shown) {
        Customer gone = Customer::empty();
        gone.id = id;
        await(customers.deleteCustomer(gone));
    }
    EXPECT_THROW(page(PageStart::after(shown)), NotFoundError);
    EXPECT_THROW(page(PageStart::before(shown)), NotFoundError);
}

} // namespace
} // namespace corvalind
