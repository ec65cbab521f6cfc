// Two shops served side by side in one process, each through its own scope: what the web front-end does
// for many shops at once.
#include "support/catalogue_fixture.h"

#include "appwrite/databases.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/failures.h"
#include "repositories/condition_repository/appwrite_condition_repository.h"
#include "repositories/store_repository/number_counters.h"
#include "support/qt_printers.h"

#include <QCoro/QCoroTask>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::CatalogueTest;
using testing::TestShop;

QStringList namesOf(const QList<Condition> &conditions)
{
    QStringList names;
    for (const Condition &condition : conditions)
        names << condition.name;
    names.sort();
    return names;
}

class TwoShopsTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        static int shops = 0;
        ++shops;
        m_other = server().createShop(u"Zweite Werkstatt %1"_s.arg(shops), u"zweite%1@werkstatt.example"_s.arg(shops),
                                      u"geheim-456"_s);
        m_otherScope = server().ownerScope(m_other);
    }

    const TestShop &other() const { return m_other; }
    const std::shared_ptr<StoreScope> &otherScope() const { return m_otherScope; }

private:
    TestShop m_other;
    std::shared_ptr<StoreScope> m_otherScope;
};

TEST_F(TwoShopsTest, WritesOfOneShopAreInvisibleToTheOther)
{
    AppwriteConditionRepository here(scope());
    AppwriteConditionRepository there(otherScope());
    // Both writes are in flight at the same time.
    QCoro::Task<Condition> mine = here.createCondition({.index = 1, .name = u"Kratzer"_s});
    QCoro::Task<Condition> theirs = there.createCondition({.index = 1, .name = u"Wasserschaden"_s});
    const Condition madeHere = await(std::move(mine));
    const Condition madeThere = await(std::move(theirs));

    EXPECT_EQ(namesOf(await(here.listAllConditions())), QStringList{u"Kratzer"_s});
    EXPECT_EQ(namesOf(await(there.listAllConditions())), QStringList{u"Wasserschaden"_s});
    // Each document carries its own shop's id and lives in its own shop's database.
    const auto storeIdOf = [](const std::shared_ptr<StoreScope> &scope, const QString &id) {
        return jsonString(
            await(appwrite::Databases(scope->client())
                      .getDocument(scope->databaseId(), QLatin1String(backend_ids::collection::kConditions), id)),
            "storeID");
    };
    EXPECT_EQ(storeIdOf(scope(), madeHere.id), shop().storeId);
    EXPECT_EQ(storeIdOf(otherScope(), madeThere.id), other().storeId);
    // The other shop's record cannot be reached through this shop's scope.
    EXPECT_THROW(await(here.getConditionById(madeThere.id)), NotFoundError);
}

TEST_F(TwoShopsTest, BothWorkInterleavedWithTheirOwnCounters)
{
    // Numbers are reserved on each shop's own store document, alternately and overlapping.
    QList<qint64> mine;
    QList<qint64> theirs;
    for (int round = 0; round < 3; ++round) {
        QCoro::Task<qint64> a = reserveNextNumber(scope(), NumberCounter::job);
        QCoro::Task<qint64> b = reserveNextNumber(otherScope(), NumberCounter::job);
        mine << await(std::move(a));
        theirs << await(std::move(b));
    }
    // Both new shops start at the same counter; one counter shared between them would hand out every
    // number once only.
    ASSERT_EQ(mine.size(), 3);
    EXPECT_EQ(mine, (QList<qint64>{mine[0], mine[0] + 1, mine[0] + 2}));
    EXPECT_EQ(theirs, mine);

    // A repository of one scope keeps working while the other shop signs out and its scope is cleared.
    AppwriteConditionRepository here(scope());
    AppwriteConditionRepository there(otherScope());
    otherScope()->clearStore();
    EXPECT_ANY_THROW(await(there.listConditions(0)));
    await(here.createCondition({.index = 2, .name = u"Displaybruch"_s}));
    EXPECT_EQ(await(here.listConditions(0)).first, 1);
}

TEST_F(TwoShopsTest, ARepositoryMadeBeforeTheShopIsLoadedWorksOnceItIs)
{
    const std::shared_ptr<StoreScope> later = scopeOf(client());
    later->clearStore();
    AppwriteConditionRepository early(later);
    later->setStore(other().databaseId, other().storeId);
    // The ids are read at the call: the repository now reaches the shop the scope names. (This client is
    // not a member of the other shop, so the backend refuses it as not found.)
    EXPECT_THROW(await(early.listConditions(0)), NotFoundError);
    later->setStore(shop().databaseId, shop().storeId);
    EXPECT_EQ(await(early.listConditions(0)).first, 0);
}

} // namespace
} // namespace corvalind
