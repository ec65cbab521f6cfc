// The application's whole-collection reads against the local server, past the 5,000 at which the backend's
// offsets and totals stop: every document once, in the list's order.

#include "support/catalogue_fixture.h"

#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "server/server_app.h"
#include "server/storage/document_storage.h"

#include <map>
#include <set>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::CatalogueTest;

class WholeCollectionScaleTest : public CatalogueTest
{
protected:
    // Writes the customers straight into the shop's store in one transaction; answers their ids in creation order.
    std::vector<QString> storeCustomers(int count)
    {
        server::DocumentStorage &store = server().backend().storage();
        const auto database = store.database(shop().databaseId.toStdString());
        const server::Collection *customers = database ? store.collection(*database, CustomerRecords::collectionId)
                                                       : nullptr;
        EXPECT_NE(customers, nullptr);
        if (!customers)
            return {};
        std::vector<Json> data;
        data.reserve(std::size_t(count));
        std::vector<server::NewDocument> documents;
        std::vector<QString> ids;
        for (int i = 0; i < count; ++i) {
            // Numbers repeat now and then: the order's ties fall back to creation order.
            const int number = i - (i % 7 == 6 ? 1 : 0);
            Customer customer = Customer::empty();
            customer.number = QString::number(100000 + number);
            customer.lastName = u"Kunde %1"_s.arg(number);
            customer.category = u"Kunde"_s;
            data.push_back(CustomerEntity::toJson(customer, shop().storeId));
            ids.push_back(u"kunde%1"_s.arg(i));
            documents.push_back({ids.back(), &data.back()});
        }
        Json permissions = Json::array();
        for (const char *right : {"read", "update", "delete"})
            permissions.push_back(std::string(right) + "(\"team:" + shop().teamId.toStdString() + "\")");
        store.createMany(*database, *customers, documents, permissions);
        return ids;
    }
};

TEST_F(WholeCollectionScaleTest, TwelveThousandCustomersAreEachReadOnce)
{
    constexpr int kCustomers = 12000;
    const std::vector<QString> written = storeCustomers(kCustomers);
    ASSERT_EQ(written.size(), std::size_t(kCustomers));

    AppwriteCustomerRepository repository(scope());
    const QList<Customer> all = await(repository.listAllCustomers());
    std::map<QString, int> seen;
    for (const Customer &customer : all)
        ++seen[customer.id];
    EXPECT_EQ(all.size(), kCustomers);
    EXPECT_EQ(seen.size(), std::size_t(kCustomers));
    EXPECT_EQ(std::set<QString>(written.begin(), written.end()), [&] {
        std::set<QString> ids;
        for (const auto &[id, times] : seen)
            ids.insert(id);
        return ids;
    }());
    // In the family's order: highest number first, ties in creation order.
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first().id, written.back());
    EXPECT_EQ(all.last().id, written.front());
    for (qsizetype i = 1; i < all.size(); ++i)
        ASSERT_GE(all[i - 1].number.toLongLong(), all[i].number.toLongLong()) << "at " << i;

    // Counting reads only the numbers, and counts them all.
    EXPECT_EQ(await(repository.countCustomers(false)), qint64(kCustomers));
}

TEST_F(WholeCollectionScaleTest, ADocumentDeletedBetweenPagesDoesNotEndTheRead)
{
    const std::vector<QString> written = storeCustomers(2 * appwrite::kWholeReadPageSize + 30);
    ASSERT_FALSE(written.empty());
    appwrite::Databases databases(client());
    const QString collection = QLatin1String(CustomerRecords::collectionId);
    const appwrite::PageRequest pages = databases.pagesOf(shop().databaseId, collection);
    // Right after the first page is read, its last document goes: the next page cannot start after it.
    QString deleted;
    int requests = 0;
    const appwrite::PageRequest deleting = [&](QStringList queries) -> QCoro::Task<appwrite::DocumentList> {
        ++requests;
        appwrite::DocumentList page = co_await pages(std::move(queries));
        if (deleted.isEmpty() && !page.documents.empty()) {
            deleted = jsonString(page.documents.back(), "$id");
            co_await databases.deleteDocument(shop().databaseId, collection, deleted);
        }
        co_return page;
    };
    const QList<QString> read = await(collectWholeCollection<QString>(
        deleting, {}, [](const Json &document) { return jsonString(document, "$id"); }));

    QList<QString> expected(written.begin(), written.end());
    EXPECT_EQ(deleted, expected[appwrite::kWholeReadPageSize - 1]);
    EXPECT_EQ(read, expected) << "each document once, the deleted one from the page read before it went";
    EXPECT_EQ(requests, 4) << "the first page, the refused cursor, and two more pages";
}

} // namespace
} // namespace corvalind
