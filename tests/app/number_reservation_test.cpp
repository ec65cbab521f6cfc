#include "forwarding_proxy.h"
#include "shell_fixture.h"

#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "repositories/store_repository/number_counters.h"
#include "repositories/store_repository/store_ids.h"

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class NumberReservationRace : public ShellTest
{
protected:
    Json storeOf(StoreScope &scope)
    {
        return await(appwrite::Databases(scope.client())
                         .getDocument(store_ids::mainDatabase(), store_ids::storesCollection(), scope.storeId()));
    }
    void writeCounter(StoreScope &scope, const std::string &key, qint64 value)
    {
        await(appwrite::Databases(scope.client())
                  .updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(), scope.storeId(),
                                  Json{{key, value}}));
    }
};

// Another device takes a number while this device's reservation is on its way: the server raises the counter in
// one transaction per reservation, so each device gets a number of its own and none is handed out twice. The
// device is a plain member, who may not write the counter itself.
TEST_F(NumberReservationRace, AReservationOnItsWayMeetsAnotherDevicesAndGetsANumberOfItsOwn)
{
    const TestShop shop = createShop();
    server().createStaff(shop, u"theke@example.com"_s, u"theke-pass-1"_s, u"Theo Theke"_s, false);
    ForwardingProxy proxy(server().port());
    appwrite::ClientSettings settings = server().clientSettings();
    settings.endpoint = proxy.endpoint();
    auto device = std::make_shared<appwrite::Client>(settings);
    await(appwrite::Account(*device).createEmailPasswordSession(u"theke@example.com"_s, u"theke-pass-1"_s));
    const auto scope = std::make_shared<StoreScope>(device, shop.databaseId, shop.storeId);
    const std::shared_ptr<StoreScope> otherDevice = server().ownerScope(shop);

    const NumberCounter counter = NumberCounter::job;
    const std::string key = numberCounterKey(counter).toStdString();
    writeCounter(*otherDevice, key, 120500);

    // Hold this device's reservation at the proxy while the other device reserves.
    ForwardingProxy::Release heldCall;
    proxy.setGate([&](const ProxiedRequest &request, ForwardingProxy::Release release) {
        if (!heldCall && request.method == "POST" && request.target.contains("/executions"))
            heldCall = std::move(release);
        else
            release();
    });
    QCoro::Task<qint64> reservation = reserveNextNumber(scope, counter);
    ASSERT_TRUE(waitUntil([&] { return bool(heldCall); }));
    EXPECT_EQ(await(reserveNextNumber(otherDevice, counter)), 120501);
    heldCall();
    EXPECT_EQ(await(std::move(reservation)), 120502) << "after the other device's number, not on it";
    EXPECT_EQ(jsonInt(storeOf(*otherDevice), key, 0), 120502);

    // The member's own write of the counter is refused; its release of the last number goes through the server.
    EXPECT_THROW(writeCounter(*scope, key, 1), std::exception);
    EXPECT_TRUE(await(releaseReservedNumber(scope, counter, 120502)));
    EXPECT_EQ(jsonInt(storeOf(*otherDevice), key, 0), 120501);
}

} // namespace
