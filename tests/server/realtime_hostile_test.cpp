/*
 * Puts the realtime endpoint under abusive or excessive load and checks that it answers with a
 * clear error while other connections keep working. One test sends an extremely nested message;
 * the others fill the server up to its connection limit, once inside the test process and once in
 * a separately started server.
 */
#include "realtime_socket.h"

#include "corvalind/backend_ids.h"
#include "server/server_app.h"
#include "support/server_process.h"
#include "support/test_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace corvalind::testing {
namespace {

// Connects as a guest, without session headers, and leaves the first frame unread so that callers
// can check whether they were accepted or refused.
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
    // The brackets are balanced, so only the depth of 30000 levels is unusual. The later ping
    // shows that the connection survived.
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
    // The limit is changed while the server is closed. It then listens on the same port again, so
    // the endpoint known to the sockets stays valid.
    server.backend().close();
    server.backend().setMaxRealtimeConnections(2);
    ASSERT_EQ(server.backend().listen(QHostAddress::LocalHost, server.port()), server.port());
    auto first = openAccountChannel(server);
    auto second = openAccountChannel(server);
    // Reading both frames ensures that the two places are taken before the third socket tries.
    ASSERT_EQ(first->next()["type"], "connected");
    ASSERT_EQ(second->next()["type"], "connected");
    auto third = openAccountChannel(server);
    const Json refused = third->next();
    EXPECT_EQ(refused["type"], "error");
    EXPECT_EQ(refused["data"]["code"], 1013);
    EXPECT_TRUE(third->waitClosed());
    EXPECT_TRUE(first->isOpen());
}

// A chain's server is started with a cap above the former fixed 64: it holds that many sockets, and the next one is
// told that the server is full (the error frame's 1013, "try again later") before it is closed, which a client tells
// apart from a broken connection.
TEST(RealtimeHostile, AServerStartedWithARaisedCapHoldsThatManyAndTellsTheNextItIsFull)
{
    constexpr int kCap = 100;
    QTemporaryDir data;
    // All sockets come from one address, so the limit per address is set to 1000, ten times the
    // total of 100; only the total can refuse the next socket.
    ServerProcess server(QStringLiteral(CORVALIND_SERVER_EXE),
                         {QStringLiteral("--data"), data.path(), QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--max-realtime-connections"), QString::number(kCap),
                          QStringLiteral("--max-realtime-connections-per-address"), QString::number(10 * kCap)});
    const QString query = RealtimeSocket::channelsQuery(QString::fromLatin1(backend_ids::kProject),
                                                        {QStringLiteral("account")});
    // Keeps the sockets alive, since destroying one would free its place.
    std::vector<std::unique_ptr<RealtimeSocket>> held;
    for (int index = 0; index < kCap; ++index) {
        held.push_back(std::make_unique<RealtimeSocket>(server.endpoint(), query));
        ASSERT_EQ(held.back()->next().value("type", std::string()), "connected") << "socket " << index + 1;
    }
    RealtimeSocket refused(server.endpoint(), query);
    const Json error = refused.next();
    EXPECT_EQ(error.value("type", std::string()), "error") << error.dump();
    EXPECT_EQ(error["data"]["code"], 1013);
    EXPECT_EQ(error["data"]["message"], "Too many connections");
    EXPECT_TRUE(refused.waitClosed());
    EXPECT_TRUE(held.front()->isOpen());
}

} // namespace
} // namespace corvalind::testing
