#include "loopback_socket.h"
#include "raw_socket.h"
#include "relisten.h"
#include "slow_attack.h"
#include "world.h"

#include "server/server_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace corvalind::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Deadlines short enough for a test; the idle time stays long, so only the deadlines can end a request that
// keeps trickling in.
server::HttpLimits shortDeadlines()
{
    server::HttpLimits limits;
    limits.headerTimeout = milliseconds(1000);
    limits.bodyTimeout = milliseconds(1000);
    limits.minBodyRate = 1000;
    return limits;
}

const SlowKind kSlowBody{"slow body", "127.0.0.2",
                         "POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n{", "x"};
const SlowKind kSlowHead{"slow head", "127.0.0.3", "GET /v1/ping HTTP/1.1\r\nHost: x\r\nX-Langsam: ", "a"};

// 128 connections that send their body a byte at a time and 128 that send their head so, each opened again as
// soon as the server closes it: clients that read meanwhile are served as fast as ever, and no slow
// connection is kept beyond its deadline.
TEST(SlowClients, ReadersKeepTheirPaceWhileSlowHeadsAndBodiesTrickleIn)
{
    World w;
    const server::HttpLimits limits = shortDeadlines();
    relisten(w.server, limits);
    const QByteArray read = rawRequest(
        "GET", "/v1" + World::documentsPath(w.shopA.databaseId, QLatin1String(World::kJobs)).toUtf8(),
        "X-Appwrite-Project: " + w.server.projectId().toUtf8() + "\r\nX-Appwrite-Session: " + w.ownerA.toUtf8() +
            "\r\n");

    // The readers' pace without slow clients, on this machine at this moment: a machine under load (or a
    // sanitized build on two cores) answers everyone more slowly, and its load moves between the two
    // measurements. Slow clients that held the readers up would cost them their deadlines (a second here), well
    // beyond either bound.
    const std::vector<Errand> readers(16, Errand{{}, {{read}}});
    Clients unhindered(w.server.port(), readers, milliseconds(2000));
    ASSERT_TRUE(RawSocket::waitUntil([&] { return unhindered.finished(); }, 60000));
    unhindered.join();
    const milliseconds reference = percentile(unhindered.latencies(), 99);
    ASSERT_NE(reference, Clients::kFailed);

    SlowAttack attack(w.server.port(), {kSlowBody, kSlowHead}, 128, milliseconds(500));
    RawSocket::waitUntil([] { return false; }, 1500); // every slow connection is open and trickling
    Clients hindered(w.server.port(), readers, milliseconds(5000));
    ASSERT_TRUE(RawSocket::waitUntil([&] { return hindered.finished(); }, 60000));
    hindered.join();
    attack.stop();

    const std::vector<milliseconds> latencies = hindered.latencies();
    ASSERT_GT(latencies.size(), 16u * 50);
    EXPECT_EQ(std::count(latencies.begin(), latencies.end(), Clients::kFailed), 0) << "answers that never came";
    EXPECT_LT(percentile(latencies, 99).count(), std::max(milliseconds(400), 5 * reference).count())
        << "without slow clients: " << reference.count() << " ms";
    RecordProperty("p99_ms", int(percentile(latencies, 99).count()));
    RecordProperty("p99_unhindered_ms", int(reference.count()));
    RecordProperty("answers", int(latencies.size()));
    // The deadline and a second of slack for the timer and the attacker's own polling.
    const milliseconds allowed = std::max(limits.headerTimeout, limits.bodyTimeout) + milliseconds(1000);
    const std::pair<const SlowKind *, const char *> measures[] = {{&kSlowBody, "longest_body_hold_ms"},
                                                                  {&kSlowHead, "longest_head_hold_ms"}};
    for (const auto &[kind, measure] : measures) {
        SCOPED_TRACE(kind->name);
        EXPECT_LT(attack.longestHold(kind->name).count(), allowed.count());
        RecordProperty(measure, int(attack.longestHold(kind->name).count()));
    }
    EXPECT_GT(attack.timedOut(), 0) << "slow requests are told why they end";
}

struct PaceCase
{
    const char *name;
    QByteArray opening;
    QByteArray piece; // sent every 50 ms
    qsizetype total; // bytes of pieces at most
    int status; // the answer expected; 0: closed without one
    milliseconds within; // after the first byte
};

// A request is given its deadline from its first byte, and a body at least the minimum rate on top; blank lines
// before a request are no way around the head's deadline.
TEST(SlowClients, RequestsMustArriveWithinTheirDeadline)
{
    TestServer server;
    server::HttpLimits limits;
    limits.headerTimeout = milliseconds(600);
    limits.bodyTimeout = milliseconds(600);
    limits.minBodyRate = 1000;
    relisten(server, limits);
    const QByteArray post = "POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\nX-Appwrite-Project: " +
        server.projectId().toUtf8() + "\r\nContent-Length: 3000\r\n\r\n";
    const PaceCase cases[] = {
        {"head a byte at a time", "GET /v1/ping HTTP/1.1\r\n", "X", 1000, 408, milliseconds(1500)},
        {"blank lines only", "\r\n", "\r\n", 1000, 408, milliseconds(1500)},
        {"body a byte at a time", post, "x", 3000, 408, milliseconds(1500)},
        // 150 bytes per 50 ms is 3000 bytes a second: the whole body takes a second, longer than bodyTimeout.
        {"body above the minimum rate", post, QByteArray(150, ' '), 3000, 400, milliseconds(2000)},
    };
    for (const PaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackSocket socket("127.0.0.1", server.port());
        const Clock::time_point start = Clock::now();
        socket.send(c.opening);
        qsizetype sent = 0;
        RawSocket::waitUntil(
            [&] {
                socket.poll();
                if (!socket.received().isEmpty() || socket.closedByServer())
                    return true;
                if (elapsedSince(start).count() >= 50 * (sent / c.piece.size() + 1) && sent < c.total) {
                    socket.send(c.piece);
                    sent += c.piece.size();
                }
                return false;
            },
            5000);
        const milliseconds took = elapsedSince(start);
        EXPECT_TRUE(socket.received().startsWith("HTTP/1.1 " + QByteArray::number(c.status)))
            << socket.received().left(200).toStdString();
        EXPECT_LT(took.count(), c.within.count());
        if (c.status == 408) {
            EXPECT_GE(took.count(), 550) << "the deadline came early";
            EXPECT_TRUE(awaitClosed(socket));
        }
    }
}

// A client address holds a bounded share of the connections: its busy ones beyond the cap are refused, its idle
// ones give way to its new ones, and other clients are served all the while.
TEST(SlowClients, OneAddressCannotTakeTheSlotsOfOthers)
{
    TestServer server;
    server::HttpLimits limits;
    limits.maxConnections = 16;
    limits.maxConnectionsPerAddress = 4;
    relisten(server, limits);
    std::vector<std::unique_ptr<LoopbackSocket>> busy;
    for (int i = 0; i < 4; ++i) {
        busy.push_back(std::make_unique<LoopbackSocket>("127.0.0.2", server.port()));
        busy.back()->send("POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n{");
    }
    ASSERT_TRUE(RawSocket::waitUntil([&] { return server.backend().http()->connectionCount() == 4; }, 2000));
    LoopbackSocket fifth("127.0.0.2", server.port());
    EXPECT_EQ(awaitAnswer(fifth), 503);

    std::vector<std::unique_ptr<LoopbackSocket>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<LoopbackSocket>("127.0.0.3", server.port()));
        idle.back()->send(rawRequest("GET", "/v1/ping"));
        EXPECT_EQ(awaitAnswer(*idle.back()), 200);
    }
    LoopbackSocket newcomer("127.0.0.3", server.port());
    newcomer.send(rawRequest("GET", "/v1/ping"));
    EXPECT_EQ(awaitAnswer(newcomer), 200);
    EXPECT_TRUE(awaitClosed(*idle.front())) << "the longest idle connection of the address gave way";

    LoopbackSocket other("127.0.0.1", server.port());
    other.send(rawRequest("GET", "/v1/ping"));
    EXPECT_EQ(awaitAnswer(other), 200);
    for (const auto &socket : busy) {
        socket->poll();
        EXPECT_FALSE(socket->closedByServer()) << "a request on its way within its deadline keeps its connection";
    }
}

} // namespace
} // namespace corvalind::testing
