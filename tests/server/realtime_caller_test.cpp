#include "realtime_socket.h"
#include "support/raw_http.h"

#include "server/server_app.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

constexpr const char *conditions = "649f34631f25ea2324dd";

// A socket keeps its caller between events; a change of membership or password reaches it with the next event.
class RealtimeCallerTest : public ::testing::Test
{
protected:
    TestServer server;
    RawHttp http{server};
    TestShop shop = server.createShop(QStringLiteral("Handy Ecke"), QStringLiteral("inhaber@example.com"),
                                      QStringLiteral("geheim-123"));
    QString owner = http.signIn(shop.ownerEmail, shop.ownerPassword);
    QString workerId = server.createStaff(shop, QStringLiteral("kai@example.com"), QStringLiteral("werkbank-1"),
                                          QStringLiteral("Kai"), false);
    QString worker = http.signIn(QStringLiteral("kai@example.com"), QStringLiteral("werkbank-1"));

    std::unique_ptr<RealtimeSocket> open(const QString &session)
    {
        const QString channel =
            QStringLiteral("databases.%1.collections.%2.documents").arg(shop.databaseId, QLatin1String(conditions));
        auto socket = std::make_unique<RealtimeSocket>(
            server.endpoint(), RealtimeSocket::channelsQuery(server.projectId(), {channel}),
            std::vector<std::pair<QByteArray, QByteArray>>{{"X-Appwrite-Session", session.toUtf8()},
                                                           {"X-Appwrite-Project", server.projectId().toUtf8()}});
        EXPECT_EQ(socket->next().value("type", std::string()), "connected");
        return socket;
    }

    void createCondition(const std::string &name)
    {
        const RawReply reply = http.call(
            "POST",
            QStringLiteral("/databases/%1/collections/%2/documents").arg(shop.databaseId, QLatin1String(conditions)),
            owner,
            Json{{"documentId", "unique()"},
                 {"data", {{"index", 1}, {"name", name}, {"storeID", shop.storeId.toStdString()}}}});
        ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
    }
};

TEST_F(RealtimeCallerTest, RemovedMemberHearsNothingMore)
{
    // The worker also belongs to a second shop, so the account and its session outlive the removal.
    const TestShop other = server.createShop(QStringLiteral("Andere"), QStringLiteral("andere@example.com"),
                                             QStringLiteral("geheim-456"));
    server.backend().accounts().addMembership(other.teamId, workerId, {});
    auto socket = open(worker);
    createCondition("Vorher");
    EXPECT_EQ(socket->nextOfType("event")["data"]["payload"]["name"], "Vorher");

    server.backend().accounts().removeMembership(shop.teamId, workerId);
    createCondition("Nachher");
    EXPECT_EQ(socket->drain(), std::vector<Json>{});
    EXPECT_TRUE(socket->isOpen()) << "the session itself is still valid";
}

TEST_F(RealtimeCallerTest, NewPasswordDropsTheSocketAtTheNextEvent)
{
    auto socket = open(worker);
    createCondition("Vorher");
    EXPECT_EQ(socket->nextOfType("event")["data"]["payload"]["name"], "Vorher");

    ASSERT_TRUE(
        server.backend().accounts().setPassword(QStringLiteral("kai@example.com"), QStringLiteral("neue-werkbank")));
    createCondition("Nachher");
    EXPECT_TRUE(socket->waitClosed());
    EXPECT_EQ(socket->nextOfType("event", 200), Json());
}

} // namespace
} // namespace corvalind::testing
