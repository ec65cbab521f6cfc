#include "loopback_socket.h"
#include "raw_socket.h"
#include "relisten.h"
#include "slow_attack.h"
#include "world.h"

#include "server/server_app.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace corvalind::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

QByteArray projectHeader(TestServer &server) { return "X-Appwrite-Project: " + server.projectId().toUtf8() + "\r\n"; }

QByteArray signInRequest(TestServer &server, const QString &email, const QString &password)
{
    const Json body{{"email", email.toStdString()}, {"password", password.toStdString()}};
    return rawRequest("POST", "/v1/account/sessions/email",
                      projectHeader(server) + "Content-Type: application/json\r\n",
                      QByteArray::fromStdString(body.dump()));
}

QByteArray conditionWrite(World &w, const QString &database, const QString &session)
{
    const Json body{{"documentId", "unique()"}, {"data", {{"name", "Kratzer"}, {"index", 1}}}};
    return rawRequest("POST", "/v1" + World::documentsPath(database, QLatin1String(World::kConditions)).toUtf8(),
                      projectHeader(w.server) + "X-Appwrite-Session: " + session.toUtf8() +
                          "\r\nContent-Type: application/json\r\n",
                      QByteArray::fromStdString(body.dump()));
}

// A shop's owner signs in once, then reads the shop's jobs and writes a condition, again and again.
Errand ownersErrand(World &w, const TestShop &shop, const QString &session)
{
    const QByteArray read = rawRequest(
        "GET", "/v1" + World::documentsPath(shop.databaseId, QLatin1String(World::kJobs)).toUtf8(),
        projectHeader(w.server) + "X-Appwrite-Session: " + session.toUtf8() + "\r\n");
    return {{{signInRequest(w.server, shop.ownerEmail, shop.ownerPassword), 201}},
            {{read, 200}, {conditionWrite(w, shop.databaseId, session), 201}}};
}

double answeredShare(const std::vector<milliseconds> &latencies)
{
    if (latencies.empty())
        return 0;
    return double(std::count_if(latencies.begin(), latencies.end(),
                                [](milliseconds latency) { return latency != Clients::kFailed; })) /
        double(latencies.size());
}

// Each attacking address sends 15 trickling heads and 15 trickling bodies, just under its connection cap.
const char *const kTricklers[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5",  "127.0.0.6",
                                  "127.0.0.7", "127.0.0.8", "127.0.0.9", "127.0.0.10", "127.0.0.11"};
constexpr const char *kSlowBodies = "127.0.0.12";

std::vector<SlowKind> tricklingKinds()
{
    std::vector<SlowKind> kinds;
    for (const char *from : kTricklers) {
        kinds.push_back({"trickled head", from, "GET /v1/ping HTTP/1.1\r\nHost: x\r\nX-Langsam: ", "a"});
        kinds.push_back({"trickled body", from,
                         "POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n{",
                         "x"});
    }
    return kinds;
}

// Eight bodies of the largest size from one address at 2.5 KiB/s each, and 300 connections from ten addresses
// that trickle their heads and bodies a byte every half second: shop owners who sign in, read and write meanwhile
// are answered, and about as fast as without the attack. Measured against the same owners without it, so that
// load on the machine moves both figures.
TEST(SlowClientShares, OwnersAreServedWhileSlowBodiesAndTricklesHoldConnections)
{
    World w;
    const std::vector<Errand> owners{ownersErrand(w, w.shopA, w.ownerA), ownersErrand(w, w.shopA, w.ownerA),
                                     ownersErrand(w, w.shopB, w.ownerB), ownersErrand(w, w.shopB, w.ownerB)};

    Clients unhindered(w.server.port(), owners, milliseconds(2000));
    ASSERT_TRUE(RawSocket::waitUntil([&] { return unhindered.finished(); }, 60000));
    unhindered.join();
    const milliseconds reference = percentile(unhindered.latencies(), 95);
    ASSERT_GE(answeredShare(unhindered.latencies()), 0.95);

    const QByteArray largest = QByteArray::number(w.server.backend().http()->limits().maxBodyBytes);
    SlowAttack slowBodies(
        w.server.port(),
        {{"slow body", kSlowBodies,
          "POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\nContent-Length: " + largest + "\r\n\r\n",
          QByteArray(256, 'x')}},
        8, milliseconds(100));
    SlowAttack tricklers(w.server.port(), tricklingKinds(), 15, milliseconds(500));
    // Every attacking connection is open (an unmended server refuses some at once; then the attack is in place
    // once the server took what it would).
    RawSocket::waitUntil([&] { return w.server.backend().http()->connectionCount() >= 308; }, 5000);
    Clients hindered(w.server.port(), owners, milliseconds(5000));
    ASSERT_TRUE(RawSocket::waitUntil([&] { return hindered.finished(); }, 60000));
    hindered.join();
    tricklers.stop();
    slowBodies.stop();

    const std::vector<milliseconds> latencies = hindered.latencies();
    ASSERT_GT(latencies.size(), 4u * 20);
    EXPECT_GE(answeredShare(latencies), 0.95);
    EXPECT_LT(percentile(latencies, 95).count(), std::max(milliseconds(200), 5 * reference).count())
        << "without the attack: " << reference.count() << " ms";
    RecordProperty("answered_percent", int(100 * answeredShare(latencies)));
    RecordProperty("p95_ms", int(percentile(latencies, 95).count()));
    RecordProperty("p95_unhindered_ms", int(reference.count()));
}

// The head of a guest's body of the given length (too large for a sign-in, and signed in it is not).
QByteArray announcedBody(qint64 length, const QByteArray &path = "/v1/account/sessions/email")
{
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

QByteArray smallGuestWrite()
{
    return announcedBody(10, "/v1/databases/main/collections/jobs/documents") + "0123456789";
}

// A body holds the budget with what arrived of it, not with what it announced: a client that announces the
// whole budget and sends little leaves the rest to others, and hands its bytes back when it goes.
TEST(SlowClientShares, BodyReservationGrowsWithTheBytes)
{
    TestServer server;
    server::HttpLimits limits;
    limits.maxBufferedBodyBytes = 4 * 1024 * 1024;
    limits.maxBodyBytes = limits.maxBufferedBodyBytes;
    relisten(server, limits);
    const server::HttpServer &http = *server.backend().http();

    auto announcing = std::make_unique<LoopbackSocket>("127.0.0.2", server.port());
    announcing->send(announcedBody(limits.maxBufferedBodyBytes) + QByteArray(1000, ' '));
    EXPECT_TRUE(RawSocket::waitUntil([&] { return http.bufferedBodyBytes() == 1000; }, 3000))
        << http.bufferedBodyBytes();
    announcing->send(QByteArray(5000, ' '));
    EXPECT_TRUE(RawSocket::waitUntil([&] { return http.bufferedBodyBytes() == 6000; }, 3000))
        << http.bufferedBodyBytes();

    LoopbackSocket other("127.0.0.3", server.port());
    other.send(signInRequest(server, QStringLiteral("niemand@example.com"), QStringLiteral("falsches-passwort")));
    EXPECT_EQ(awaitAnswer(other), 401) << "another client's request is read while the announced body waits";

    announcing.reset();
    EXPECT_TRUE(RawSocket::waitUntil([&] { return http.bufferedBodyBytes() == 0; }, 3000)) << http.bufferedBodyBytes();
}

struct StallCase
{
    const char *name;
    QByteArray piece; // sent every 50 ms after the fast start; empty: nothing more
};

// However much of a body arrived fast, it is closed once it stalls or trickles below the minimum rate: nothing
// it sent long ago buys it more than the body deadline.
TEST(SlowClientShares, StalledBodyIsClosedByItsDeadline)
{
    TestServer server;
    server::HttpLimits limits;
    limits.bodyTimeout = milliseconds(600);
    limits.minBodyRate = 1000;
    relisten(server, limits);
    const StallCase cases[] = {
        {"stalls after a fast start", {}}, {"trickles below the rate after a fast start", "x"}, // 20 bytes a second
    };
    for (const StallCase &c : cases) {
        SCOPED_TRACE(c.name);
        // 60 KB at once would have bought a minute at the minimum rate.
        LoopbackSocket socket("127.0.0.1", server.port());
        socket.send(announcedBody(1024 * 1024) + QByteArray(60'000, ' '));
        const Clock::time_point start = Clock::now();
        Clock::time_point nextPiece = start;
        RawSocket::waitUntil(
            [&] {
                socket.poll();
                if (socket.closedByServer())
                    return true;
                if (!c.piece.isEmpty() && Clock::now() >= nextPiece) {
                    socket.send(c.piece);
                    nextPiece += milliseconds(50);
                }
                return false;
            },
            5000);
        EXPECT_TRUE(socket.closedByServer());
        EXPECT_TRUE(socket.received().startsWith("HTTP/1.1 408")) << socket.received().left(200).toStdString();
        EXPECT_LT(elapsedSince(start).count(), 2000);
        EXPECT_TRUE(RawSocket::waitUntil([&] { return server.backend().http()->bufferedBodyBytes() == 0; }, 3000));
    }
}

struct ShareCase
{
    const char *name;
    const char *from;
    std::function<QByteArray(World &)> request;
    int status;
};

// Guests that fill their part of the budget are refused more, but a shop owner's write and a sign-in are read:
// what guests may not take stays for signed-in callers, and sign-ins have a share of their own.
TEST(SlowClientShares, SignedInCallersAndSignInsKeepTheirShare)
{
    World w;
    server::HttpLimits limits;
    limits.maxBufferedBodyBytes = 1024 * 1024;
    limits.maxGuestBufferedBytes = 512 * 1024;
    limits.maxSignInBufferedBytes = 64 * 1024;
    limits.maxBufferedBytesPerAddress = 256 * 1024;
    relisten(w.server, limits);
    const server::HttpServer &http = *w.server.backend().http();

    // Two guest addresses hold a quarter MiB each, the whole of the guests' part, and announce more.
    std::vector<std::unique_ptr<LoopbackSocket>> holders;
    for (const char *from : {"127.0.0.2", "127.0.0.3"}) {
        holders.push_back(std::make_unique<LoopbackSocket>(from, w.server.port()));
        holders.back()->send(announcedBody(limits.maxBufferedBodyBytes) +
                             QByteArray(int(limits.maxBufferedBytesPerAddress), ' '));
    }
    ASSERT_TRUE(RawSocket::waitUntil([&] { return http.bufferedBodyBytes() == limits.maxGuestBufferedBytes; }, 5000))
        << http.bufferedBodyBytes();

    const ShareCase cases[] = {
        {"a guest at its address's share", "127.0.0.2", [](World &) { return smallGuestWrite(); }, 503},
        {"another guest", "127.0.0.4", [](World &) { return smallGuestWrite(); }, 503},
        {"an owner's write", "127.0.0.2",
         [](World &world) { return conditionWrite(world, world.shopA.databaseId, world.ownerA); }, 201},
        {"a sign-in", "127.0.0.4",
         [](World &world) { return signInRequest(world.server, world.shopB.ownerEmail, world.shopB.ownerPassword); },
         201},
    };
    for (const ShareCase &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackSocket socket(c.from, w.server.port());
        socket.send(c.request(w));
        EXPECT_EQ(awaitAnswer(socket), c.status);
    }
    for (const auto &holder : holders) {
        holder->poll();
        EXPECT_FALSE(holder->closedByServer()) << "a body within its share and its deadline is kept";
    }
}

// At the connection limit a newcomer is let in by closing the connection that sent least of its request for the
// longest: a client that trickles its head goes before one that was just answered and waits for its next request.
// (No grace here: requests on their way within it are kept, and newcomers told the server is busy.)
TEST(SlowClientShares, TheLaggardGivesWayToANewcomer)
{
    TestServer server;
    server::HttpLimits limits;
    limits.maxConnections = 4;
    limits.shedGrace = milliseconds(0);
    relisten(server, limits);
    const server::HttpServer &http = *server.backend().http();
    std::vector<std::unique_ptr<LoopbackSocket>> tricklers;
    for (const char *from : {"127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        tricklers.push_back(std::make_unique<LoopbackSocket>(from, server.port()));
        tricklers.back()->send("G");
        ASSERT_TRUE(RawSocket::waitUntil([&] { return http.connectionCount() == qsizetype(tricklers.size()); }, 3000));
    }
    LoopbackSocket answered("127.0.0.2", server.port());
    answered.send(rawRequest("GET", "/v1/ping"));
    ASSERT_EQ(awaitAnswer(answered), 200);

    LoopbackSocket newcomer("127.0.0.6", server.port());
    newcomer.send(rawRequest("GET", "/v1/ping"));
    EXPECT_EQ(awaitAnswer(newcomer), 200);
    EXPECT_TRUE(awaitClosed(*tricklers.front())) << "the oldest trickler gave way";
    answered.send(rawRequest("GET", "/v1/ping"));
    EXPECT_EQ(awaitAnswer(answered), 200) << "the client that was answered keeps its connection";
}

struct RoomCase
{
    const char *name;
    QByteArray sent; // on each of the crowding client's connections
    int status; // the answer to its newcomer
};

// A client at its share of connections makes room only among its own: its newcomer closes its own longest idle
// connection, or is refused, and never another visitor's idle one, even with the server at its limit.
TEST(SlowClientShares, AClientAtItsShareTakesRoomOnlyFromItself)
{
    TestServer server;
    server::HttpLimits limits;
    limits.maxConnections = 4;
    limits.maxConnectionsPerAddress = 2;
    limits.shedGrace = milliseconds(0);
    relisten(server, limits);
    const server::HttpServer &http = *server.backend().http();
    const RoomCase cases[] = {
        {"its connections trickle their requests", "G", 503},
        {"its connections wait for their next requests", rawRequest("GET", "/v1/ping"), 200},
    };
    for (const RoomCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<LoopbackSocket>> visitor;
        for (int i = 0; i < 2; ++i) {
            visitor.push_back(std::make_unique<LoopbackSocket>("127.0.0.3", server.port()));
            visitor.back()->send(rawRequest("GET", "/v1/ping"));
            ASSERT_EQ(awaitAnswer(*visitor.back()), 200);
        }
        std::vector<std::unique_ptr<LoopbackSocket>> crowd;
        for (int i = 0; i < 2; ++i) {
            crowd.push_back(std::make_unique<LoopbackSocket>("127.0.0.2", server.port()));
            crowd.back()->send(c.sent);
            if (c.status == 200) {
                ASSERT_EQ(awaitAnswer(*crowd.back()), 200);
            }
        }
        ASSERT_TRUE(RawSocket::waitUntil([&] { return http.connectionCount() == 4; }, 3000));

        LoopbackSocket newcomer("127.0.0.2", server.port());
        newcomer.send(rawRequest("GET", "/v1/ping"));
        EXPECT_EQ(awaitAnswer(newcomer), c.status);
        if (c.status == 200) {
            EXPECT_TRUE(awaitClosed(*crowd.front())) << "its own longest idle connection gave way";
        }
        for (const auto &socket : visitor) {
            socket->send(rawRequest("GET", "/v1/ping"));
            EXPECT_EQ(awaitAnswer(*socket), 200) << "the other visitor keeps its idle connections";
        }
        visitor.clear();
        crowd.clear();
        ASSERT_TRUE(RawSocket::waitUntil([&] { return http.connectionCount() <= 1; }, 3000));
    }
}

struct HoldCase
{
    const char *name;
    QByteArray sent; // on each connection, whose client then holds it open without reading
    int status;
};

// What a client holds open beyond its share costs the server nothing: a connection over the cap is answered and
// closed at once, and of those whose answer is out and whose client does not close them the server keeps no
// more than the share, however many the client leaves open.
TEST(SlowClientShares, ConnectionsBeyondTheShareAreNotKeptForTheirClients)
{
    TestServer server;
    server::HttpLimits limits;
    limits.maxConnectionsPerAddress = 2;
    relisten(server, limits);
    const server::HttpServer &http = *server.backend().http();
    const HoldCase cases[] = {
        {"connections over the cap",
         "POST /v1/account/sessions/email HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n{", 503},
        {"answers that close their connections", rawRequest("GET", "/v1/ping", "Connection: close\r\n"), 200},
    };
    for (const HoldCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<LoopbackSocket>> held;
        for (int i = 0; i < 8; ++i) {
            held.push_back(std::make_unique<LoopbackSocket>("127.0.0.2", server.port()));
            held.back()->send(c.sent);
            if (i >= limits.maxConnectionsPerAddress || c.status == 200) {
                EXPECT_EQ(awaitAnswer(*held.back()), c.status);
                EXPECT_LE(http.connectionCount(), limits.maxConnectionsPerAddress);
            }
        }
        if (c.status == 503) {
            EXPECT_TRUE(awaitClosed(*held.back(), milliseconds(100))) << "closed with its answer, not by its client";
        }
        held.clear();
        ASSERT_TRUE(RawSocket::waitUntil([&] { return http.connectionCount() == 0; }, 3000));
    }
}

// Waiting connections cost descriptors: the server takes all the system allows.
TEST(SlowClientShares, DescriptorLimitIsRaisedToItsCeiling)
{
    TestServer server;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit lowered{std::min<rlim_t>(limit.rlim_max, 512), limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    relisten(server, server::HttpLimits{});
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
}

} // namespace
} // namespace corvalind::testing
