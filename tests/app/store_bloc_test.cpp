/*
 * Runs the store and user blocs against the suite's server without opening a window. A test signs
 * an owner in on the fixture's client, adds events to a bloc and waits for its state, because
 * answers and change messages arrive asynchronously. BlocRecorder keeps the states passed through
 * on the way, which the final state alone would not reveal. Changes made elsewhere are imitated by
 * writing through a repository or another owner's client and waiting for the bloc to follow.
 */
#include "shell_fixture.h"

#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "bloc/testing/bloc_recorder.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/store_ids.h"
#include "repositories/user_repository/appwrite_user_repository.h"

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class StoreBlocTest : public ShellTest
{
protected:
    void signIn(const TestShop &shop)
    {
        // The session belongs to the fixture's client, and the repositories reach the server
        // through the scope built on that client, so signing in here signs them in too.
        await(appwrite::Account(client()).createEmailPasswordSession(shop.ownerEmail, shop.ownerPassword));
    }
    std::shared_ptr<StoreBloc> makeStoreBloc()
    {
        // The bloc is also kept in the fixture so that TearDown can close it after a failed
        // assertion. One bloc per test is assumed: a second call would replace the first, which
        // TearDown would then no longer close.
        m_bloc = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(scope()),
                                             std::make_shared<AppwriteStoreRepository>(scope()));
        return m_bloc;
    }
    Json storeDocument(const TestShop &shop)
    {
        // Reads the stored document directly from the database, so a check does not depend on what
        // the bloc believes it has written.
        return await(appwrite::Databases(client()).getDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                               shop.storeId));
    }
    void TearDown() override
    {
        // The bloc is closed before the base class releases the scope and client that its
        // repositories work with. It is null in tests that make no store bloc, such as
        // SignedInProfile.
        if (m_bloc)
            m_bloc->close();
        ShellTest::TearDown();
    }
    std::shared_ptr<StoreBloc> m_bloc;
};

TEST_F(StoreBlocTest, LoadingTheStoreRecordsTheVersionAndFollowsTheShopOnce)
{
    const TestShop shop = createShop();
    signIn(shop);
    auto store = makeStoreBloc();
    // Set before the load, so the expected dark mode can only have come from the cache and not
    // from an event.
    cache().put(cache_keys::darkMode, true);
    store->add(store::GetStore{});
    // A loaded store alone is not enough: the subscription and remaining work may finish later,
    // and the second load below has to start from a bloc at rest.
    ASSERT_TRUE(waitUntil([&] { return store->state().store && store->followsStore() && waitForIdle(store); }));
    EXPECT_EQ(store->state().store->id, shop.storeId);
    EXPECT_TRUE(store->state().darkMode) << "the dark mode comes from the device's settings";
    EXPECT_EQ(jsonString(storeDocument(shop), "lastActiveVersion"), u"2.9.2"_s);
    // The list is optional and may still be absent; the comparison below then expects it to stay
    // absent.
    const std::optional<QList<Worker>> workers = store->state().worker;

    // A second load in the same run neither subscribes again nor reloads the staff.
    BlocRecorder recorder(store);
    store->add(store::GetStore{});
    ASSERT_TRUE(waitForIdle(store));
    ASSERT_FALSE(recorder.states().empty());
    EXPECT_EQ(recorder.last().status, StoreStatus::success);
    EXPECT_EQ(recorder.last().worker, workers);
    if (workers) {
        // Checking the final state would miss a staff list that was emptied and then filled again;
        // each state in between must hold the same list.
        for (const StoreState &state : recorder.states())
            EXPECT_EQ(state.worker, workers);
    }
    EXPECT_TRUE(store->followsStore());
}

TEST_F(StoreBlocTest, ChangingTheLightnessDuringALoadEndsTheLoadingState)
{
    const TestShop shop = createShop();
    signIn(shop);
    auto store = makeStoreBloc();
    BlocRecorder recorder(store);
    store->add(store::GetStore{});
    // Added without waiting, so the switch is handled while the request for the store is still
    // open.
    store->add(store::ChangeLightness{true});
    ASSERT_TRUE(recorder.waitForCount(1));
    // The load's own loading state equals the initial one; the switch is the first change seen.
    EXPECT_EQ(recorder.states().front().status, StoreStatus::success);
    EXPECT_TRUE(recorder.states().front().darkMode);
    EXPECT_FALSE(recorder.states().front().store) << "the store has not arrived yet";
    ASSERT_TRUE(waitUntil([&] { return store->state().store.has_value() && waitForIdle(store); }));
    // The store's arrival must not put back the dark mode that was in force when the load began.
    EXPECT_TRUE(store->state().darkMode);
}

TEST_F(StoreBlocTest, TheStatisticsOfTheCurrentYearArriveAndFollowChanges)
{
    const TestShop shop = createShop();
    signIn(shop);
    auto store = makeStoreBloc();
    store->add(store::GetStore{});
    // The statistics are asked for only once the shop is loaded.
    ASSERT_TRUE(waitUntil([&] { return store->state().store.has_value(); }));
    store->add(store::StatisticsSubscribe{});
    store->add(store::LoadStoreStatistics{});
    // Waiting for the subscription as well matters: a value written before it is in place could
    // pass unnoticed, and the last wait would time out.
    ASSERT_TRUE(waitUntil([&] { return store->state().statisticDocument && store->followsStatistics(); }));
    EXPECT_EQ(store->state().statisticDocument->year, Clock::today().year());
    // A separate repository does the writing, so the bloc can learn of the new value only through
    // its subscription.
    AppwriteStatisticsRepository statistics(scope());
    await(statistics.setStatisticsValue(StatisticsCategory::mostCommonPlz, u"12345"_s.toStdString()));
    EXPECT_TRUE(waitUntil([&] { return store->state().statisticDocument->mostCommonPlz == u"12345"_s; }));
}

TEST_F(StoreBlocTest, AfterAChangeOfShopUpdatesOfTheShopLeftAreIgnored)
{
    const TestShop first = createShop();
    const TestShop second = createShop();
    signIn(first);
    auto store = makeStoreBloc();
    store->add(store::GetStore{});
    ASSERT_TRUE(waitUntil([&] { return store->state().store && store->followsStore() && waitForIdle(store); }));
    // A copy, because the bloc's state is about to be replaced and the late message below is made
    // from this shop.
    const Store left = *store->state().store;
    ASSERT_EQ(left.id, first.storeId);

    // The bloc forgets the shop first, and then the session is deleted, since the same client has
    // to open one for the second owner.
    store->add(store::LogOut{});
    ASSERT_TRUE(waitForIdle(store));
    await(appwrite::Account(client()).deleteSession(u"current"_s));
    signIn(second);
    store->add(store::GetStore{});
    ASSERT_TRUE(waitUntil([&] {
        // The id is compared as well, so a state that still holds the first shop cannot end the
        // wait.
        return store->state().store && store->state().store->id == second.storeId && store->followsStore() &&
            waitForIdle(store);
    }));
    const Store loaded = *store->state().store;

    // A late message of the shop that was left, as its channel would have delivered it before the change.
    BlocRecorder recorder(store);
    Store late = left;
    late.storeName = u"Spätes Update"_s;
    // Adding the event by hand bypasses the subscription, so this part tests the bloc's own check
    // of the shop id. The part below tests that the old channel is no longer followed.
    store->add(store::UpdatedStore{late});
    ASSERT_TRUE(waitForIdle(store));
    EXPECT_EQ(store->state().store, loaded) << "the loaded shop stays";
    for (const StoreState &state : recorder.states())
        EXPECT_NE(state.store->id, first.storeId);

    // The first shop changed on another device: its channel is no longer followed, so nothing arrives.
    const std::shared_ptr<StoreScope> firstOwner = server().ownerScope(first);
    await(appwrite::Databases(firstOwner->client())
              .updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(), first.storeId,
                              Json{{"storeName", "Anderswo geändert"}}));
    // The shop now loaded changes too, and that change does arrive: the guard keeps the right shop's news.
    const std::shared_ptr<StoreScope> secondOwner = server().ownerScope(second);
    await(appwrite::Databases(secondOwner->client())
              .updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(), second.storeId,
                              Json{{"storeName", "Neuer Name"}}));
    // This also gives the test a point at which to stop: the first shop was written earlier, so by
    // the time the later change has arrived, the recorder has had its chance to catch a stray
    // update.
    ASSERT_TRUE(waitUntil([&] { return store->state().store->storeName == u"Neuer Name"_s; }));
    EXPECT_EQ(store->state().store->id, second.storeId);
    for (const StoreState &state : recorder.states())
        EXPECT_NE(state.store->storeName, u"Anderswo geändert"_s);
}

// One row per backend: whether the server can be reached and the status the user bloc must end in.
struct ProfileCase
{
    const char *name;
    bool reachable;
    MyUserStatus status;
};

class SignedInProfile
    : public StoreBlocTest
    , public ::testing::WithParamInterface<ProfileCase>
{ };

TEST_P(SignedInProfile, LoadsOrReportsAFailure)
{
    const TestShop shop = createShop();
    signIn(shop);
    // The profile is read once the shop is loaded (its branch lives in the shop's database).
    appwrite::ClientSettings offline{u"http://127.0.0.1:1/v1"_s, server().projectId(), {}};
    // The reachable case uses the fixture's signed-in scope. The other gets a scope of its own on
    // an endpoint where no server is expected to answer, so the fixture's client stays as it is.
    auto backend = GetParam().reachable ? scope()
                                        : std::make_shared<StoreScope>(std::make_shared<appwrite::Client>(offline));
    // No store bloc runs here to load the shop, so its ids are set by hand before the profile is
    // requested.
    backend->setStore(shop.databaseId, shop.storeId);
    auto myUser = std::make_shared<MyUserBloc>(std::make_shared<AppwriteUserRepository>(backend));
    myUser->add(my_user::GetMyUser{});
    // Success and failure both leave the loading status, so one wait serves both rows and the
    // comparison after it tells them apart.
    ASSERT_TRUE(waitUntil([&] { return myUser->state().status != MyUserStatus::loading; }));
    EXPECT_EQ(myUser->state().status, GetParam().status);
    if (GetParam().reachable) {
        ASSERT_TRUE(myUser->state().user);
        EXPECT_EQ(myUser->state().user->email, shop.ownerEmail);
        EXPECT_TRUE(myUser->state().user->admin);
    } else {
        // Not an empty profile that looks like a user without rights.
        EXPECT_FALSE(myUser->state().user);
    }
    myUser->close();
}

INSTANTIATE_TEST_SUITE_P(Backends, SignedInProfile,
                         ::testing::Values(ProfileCase{"reachable", true, MyUserStatus::success},
                                           ProfileCase{"unreachable", false, MyUserStatus::failure}));

} // namespace
