#include "realtime_socket.h"

#include "server/server_app.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

std::unique_ptr<RealtimeSocket> openAccountChannel(TestServer &server)
{
    return std::make_unique<RealtimeSocket>(
        server.endpoint(), RealtimeSocket::channelsQuery(server.projectId(), {QStringLiteral("account")}));
}

TEST(RealtimeHostile, DeeplyNestedMessageIsRefusedAndTheSocketStaysOpen)
{
    TestServer server;
    auto socket = openAccountChannel(server);
    ASSERT_EQ(socket->next()["type"], "connected");
    socket->sendText(QString(30000, u'[') + QString(30000, u']'));
    const Json error = socket->next();
    EXPECT_EQ(error["type"], "error");
    EXPECT_EQ(error["data"]["code"], 1003);
    socket->send(Json{{"type", "ping"}});
    EXPECT_EQ(socket->next(), Json({{"type", "pong"}}));
    EXPECT_TRUE(socket->isOpen());
}

TEST(RealtimeHostile, ConnectionsBeyondTheCapAreToldToTryLater)
{
    TestServer server;
    server.backend().close();
    server.backend().setMaxRealtimeConnections(2);
    ASSERT_EQ(server.backend().listen(QHostAddress::LocalHost, server.port()), server.port());
    auto first = openAccountChannel(server);
    auto second = openAccountChannel(server);
    ASSERT_EQ(first->next()["type"], "connected");
    ASSERT_EQ(second->next()["type"], "connected");
    auto third = openAccountChannel(server);
    const Json refused = third->next();
    EXPECT_EQ(refused["type"], "error");
    EXPECT_EQ(refused["data"]["code"], 1013);
    EXPECT_TRUE(third->waitClosed());
    EXPECT_TRUE(first->isOpen());
}

} // namespace
} // namespace corvalind::testing
