/*
 * Runs the estimate repository against the test server and checks both what it stores and what it
 * does to the projected sales in the statistics. Estimates go in through createKva(), updateKva()
 * and changeKvaStatus(), and come back through the repository's own reads, the raw document or the
 * statistics repository. Each projected sales figure builds on the calls before it, so the order
 * of steps inside that test matters.
 */
#include "support/catalogue_fixture.h"

#include "appwrite/databases.h"
#include "core/cache.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "support/qt_printers.h"

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::CatalogueTest;

Kva estimate(const char *jobId, qint64 version, double price, StatusType type = StatusType::kvaAsked)
{
    Kva kva;
    kva.jobId = QString::fromUtf8(jobId);
    kva.customerId = u"c1"_s;
    kva.jobNumber = u"1042"_s;
    kva.kvaPrice = price;
    kva.kvaDescription = u"Display tauschen"_s;
    kva.status = u"KVA angefordert"_s;
    kva.statusType = type;
    kva.version = version;
    kva.date = QDateTime(QDate(2025, 2, 3), QTime(10, 15), Qt::UTC);
    return kva;
}

class KvaRepositoryTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to set up first.
        CatalogueTest::SetUp();
        // The year's statistics document is another one in every test's shop.
        cache().clearForTests();
    }
    // Reads the figure through the statistics repository, so a test sees the side effect of an
    // estimate call and not its return value.
    double projectedSales()
    {
        return await(AppwriteStatisticsRepository(scope()).loadStatisticDocument()).projectedSales;
    }
};

TEST_F(KvaRepositoryTest, DocumentWithPositionsThroughTheServer)
{
    Kva kva = estimate("j1", 0, 0.0);
    // One required group with two choices, then one optional group with a single position and one
    // that is empty; the empty one has to survive the round trip too.
    kva.requiredPositions = {{{u"Original"_s, 120.0, 150.0, false}, {u"Nachbau"_s, 70.5, std::nullopt, true}}};
    kva.optionalPositions = {{{u"Folie"_s, 12.0, std::nullopt, false}}, {}};
    kva.kvaNetto = true;
    kva.declineReason = u"zu teuer"_s;
    AppwriteKvaRepository repository(scope());
    const Kva stored = await(repository.createKva(kva));
    ASSERT_TRUE(stored.id.has_value());
    Kva expected = kva;
    expected.id = stored.id;
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(await(repository.getKvaById(*stored.id)), stored);
    // The lowest sum is the cheaper required position, 70.5. The highest is 120 + 12 = 132, as the
    // empty group adds nothing.
    EXPECT_DOUBLE_EQ(stored.minSum(), 70.5);
    EXPECT_DOUBLE_EQ(stored.topSum(), 132.0);

    appwrite::Databases databases(client());
    const Json document = await(
        databases.getDocument(shop().databaseId, QString::fromLatin1(KvaRecords::collectionId), *stored.id));
    // The key may be absent or null. contains() has to come first, because operator[] on a const
    // Json needs an existing key.
    EXPECT_FALSE(document.contains("storeID") && !document["storeID"].is_null());
    EXPECT_EQ(document["Status"], "KVA angefordert");
    EXPECT_EQ(document["requiredPositions"][0],
              R"([{"d":"Original","p":120.0,"r":150.0,"s":false},{"d":"Nachbau","p":70.5,"r":null,"s":true}])");
}

// The figure runs 100, 120, 80, 80, 80, 0: a newer version adds 20, the lower price takes off 40,
// saving the same price again changes nothing, accepting keeps the amount and declining takes all
// of it off.
TEST_F(KvaRepositoryTest, ProjectedSalesFollowThePrices)
{
    AppwriteKvaRepository repository(scope());
    EXPECT_FALSE(await(repository.getMostRecentKva(u"j1"_s)).has_value());
    await(repository.createKva(estimate("j1", 0, 100.0)));
    // A new version replaces the one before it: only the difference is added.
    EXPECT_DOUBLE_EQ(projectedSales(), 100.0);
    const Kva second = await(repository.createKva(estimate("j1", 1, 120.0)));
    EXPECT_DOUBLE_EQ(projectedSales(), 120.0);

    Kva cheaper = second;
    cheaper.kvaPrice = 80.0;
    const Kva updated = await(repository.updateKva(cheaper, *cheaper.id));
    EXPECT_DOUBLE_EQ(projectedSales(), 80.0);
    // Saving without a price change must not count the estimate a second time.
    await(repository.updateKva(updated, *updated.id));
    EXPECT_DOUBLE_EQ(projectedSales(), 80.0);

    const Status accepted{.name = u"KVA angenommen"_s, .index = 2, .type = StatusType::kvaAccepted};
    const Kva acceptedKva = await(repository.changeKvaStatus(updated, accepted));
    EXPECT_EQ(acceptedKva.status, u"KVA angenommen"_s);
    EXPECT_EQ(acceptedKva.statusType, StatusType::kvaAccepted);
    const Status declined{.name = u"Abgelehnt"_s, .index = 3, .type = StatusType::kvaDeclinedReturn};
    EXPECT_DOUBLE_EQ(projectedSales(), 80.0);
    // Passes the record returned by the accepting call, so the change starts from the accepted
    // state.
    await(repository.changeKvaStatus(acceptedKva, declined));
    EXPECT_DOUBLE_EQ(projectedSales(), 0.0);

    // Both versions of the job remain stored, and the newest comes first.
    const auto page = await(repository.listJobKvas(u"j1"_s));
    EXPECT_EQ(page.first, 2);
    EXPECT_EQ(page.second.value(0).version, 1);
    EXPECT_EQ(await(repository.getMostRecentKva(u"j1"_s))->statusType, StatusType::kvaDeclinedReturn);

    // No document has the id "x": the update must fail and must not create one, so the count stays
    // at 2.
    EXPECT_ANY_THROW(await(repository.updateKva(estimate("j1", 2, 10.0), u"x"_s)));
    EXPECT_EQ(await(repository.listJobKvas(u"j1"_s)).first, 2);
}

TEST_F(KvaRepositoryTest, PotentialSalesTakeTheNewestOpenVersionPerJob)
{
    AppwriteKvaRepository repository(scope());
    // The saves are awaited one by one, which fixes the reading order for job b, whose two
    // estimates share version 0. Job a gets version 2 before version 1, and job c drops out
    // because its only estimate is declined.
    for (const Kva &kva :
         {estimate("a", 0, 100.0), estimate("b", 0, 50.0, StatusType::kvaAccepted), estimate("a", 2, 130.0),
          estimate("c", 0, 70.0, StatusType::kvaDeclinedTrash), estimate("a", 1, 110.0), estimate("b", 0, 55.0)})
        await(repository.createKva(kva));
    const QList<Kva> potential = await(repository.listAllPotentialKvas());
    ASSERT_EQ(potential.size(), 2);
    EXPECT_EQ(potential[0].jobId, u"a"_s);
    EXPECT_EQ(potential[0].kvaPrice, 130.0);
    EXPECT_EQ(potential[1].jobId, u"b"_s);
    EXPECT_EQ(potential[1].kvaPrice, 50.0); // equal versions: the first read
}

} // namespace
} // namespace corvalind
