#include "forwarding_proxy.h"
#include "shell_fixture.h"

#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "repositories/store_repository/number_counters.h"
#include "repositories/store_repository/store_ids.h"

#include <QTest>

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

// Another device takes a number between this device's read of the counter and its write: the write carries the
// version it was computed from, the server refuses it, and the number is computed again from a fresh read.
TEST_F(NumberReservationRace, AChangeBetweenReadAndWriteIsRefusedAndTheNumberTakenAgain)
{
    const TestShop shop = createShop();
    ForwardingProxy proxy(server().port());
    appwrite::ClientSettings settings = server().clientSettings();
    settings.endpoint = proxy.endpoint();
    auto device = std::make_shared<appwrite::Client>(settings);
    await(appwrite::Account(*device).createEmailPasswordSession(shop.ownerEmail, shop.ownerPassword));
    const auto scope = std::make_shared<StoreScope>(device, shop.databaseId, shop.storeId);
    const std::shared_ptr<StoreScope> otherDevice = server().ownerScope(shop);

    const NumberCounter counter = NumberCounter::job;
    const std::string key = numberCounterKey(counter).toStdString();
    writeCounter(*otherDevice, key, 120500);

    // Hold this device's first write of the store document at the proxy.
    ForwardingProxy::Release heldWrite;
    const QByteArray storePath = shop.storeId.toUtf8();
    proxy.setGate([&](const ProxiedRequest &request, ForwardingProxy::Release release) {
        if (!heldWrite && request.method == "PATCH" && request.target.contains(storePath))
            heldWrite = std::move(release);
        else
            release();
    });
    QCoro::Task<qint64> reservation = reserveNextNumber(scope, counter);
    ASSERT_TRUE(waitUntil([&] { return bool(heldWrite); }));
    QTest::qWait(5); // the other device's change lands in a later millisecond than the read
    writeCounter(*otherDevice, key, 120700);
    heldWrite();
    const qint64 reserved = await(std::move(reservation));

    EXPECT_EQ(reserved, 120701) << "computed from the other device's number, not over it";
    EXPECT_EQ(jsonInt(storeOf(*otherDevice), key, 0), 120701);
    std::vector<ProxiedRequest> writes;
    for (const ProxiedRequest &request : proxy.requests()) {
        if (request.method == "PATCH" && request.target.contains(storePath))
            writes.push_back(request);
    }
    ASSERT_EQ(writes.size(), 2U) << "the first write was refused and made again";
    for (const ProxiedRequest &write : writes)
        EXPECT_FALSE(write.header("X-Appwrite-Timestamp").isEmpty());
    EXPECT_NE(writes[0].header("X-Appwrite-Timestamp"), writes[1].header("X-Appwrite-Timestamp"))
        << "the second write carries the version of the fresh read";
}

} // namespace
