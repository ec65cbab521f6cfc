#include "loopback_socket.h"
#include "realtime_shop.h"
#include "relisten.h"
#include "support/wait_until.h"

#include "core/net/client_address.h"
#include "server/server_app.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvalind::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kCrowdWait = 60000; // ms; only ends a wait that would never end

// A guest's realtime socket from a chosen loopback address, spoken by hand (a WebSocket client cannot pick its
// address): the handshake without a session, then only what the server sends back.
class RawGuestSocket
{
public:
    RawGuestSocket(const char *fromAddress, const TestServer &server)
        : m_socket(fromAddress, server.port(), false)
    {
        m_socket.send(QByteArrayLiteral("GET /v1/realtime?project=") + server.projectId().toUtf8() +
                      QByteArrayLiteral("&channels%5B%5D=account HTTP/1.1\r\n"
                                        "Host: 127.0.0.1\r\n"
                                        "Upgrade: websocket\r\n"
                                        "Connection: Upgrade\r\n"
                                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                        "Sec-WebSocket-Version: 13\r\n\r\n"));
    }

    void poll() { m_socket.poll(); }
    bool greeted() const { return m_socket.received().contains(R"({"type":"connected")"); }
    bool turnedAway() const { return m_socket.received().contains(R"({"code":1013,)"); }
    bool madeRoom() const { return greeted() && turnedAway(); }
    // The hub has decided on it: let in, turned away, or the connection ended before.
    bool answered() const { return greeted() || turnedAway() || m_socket.closedByServer(); }

private:
    LoopbackSocket m_socket;
};

using Crowd = std::vector<std::unique_ptr<RawGuestSocket>>;

// Guest sockets from each address, a few of each at a time, every one answered by the hub before the next few go:
// what the hub holds afterwards is what it decided, not what is still on its way.
Crowd openCrowd(const TestServer &server, const std::vector<const char *> &addresses, int perAddress)
{
    constexpr int kWave = 4;
    Crowd crowd;
    for (int opened = 0; opened < perAddress; opened += kWave) {
        const std::size_t waveStart = crowd.size();
        for (const char *address : addresses) {
            for (int i = opened; i < std::min(perAddress, opened + kWave); ++i)
                crowd.push_back(std::make_unique<RawGuestSocket>(address, server));
        }
        const bool answered = waitUntil(
            [&] {
                return std::all_of(crowd.begin() + qsizetype(waveStart), crowd.end(), [](const auto &guest) {
                    guest->poll();
                    return guest->answered();
                });
            },
            kCrowdWait);
        EXPECT_TRUE(answered) << "guest " << waveStart << " and on had no answer";
    }
    return crowd;
}

qsizetype countOf(Crowd &crowd, bool (RawGuestSocket::*holds)() const)
{
    return std::count_if(crowd.begin(), crowd.end(), [holds](const auto &guest) {
        guest->poll();
        return ((*guest).*holds)();
    });
}

class RealtimeCrowdTest : public RealtimeShopTest
{
protected:
    server::RealtimeHub &hub() { return m_server.backend().realtime(); }

    std::unique_ptr<RealtimeSocket> openMember()
    {
        auto socket = openConditions(m_owner);
        const Json greeting = socket->next(kCrowdWait);
        EXPECT_EQ(greeting.value("type", std::string()), "connected") << greeting.dump();
        return socket;
    }

    static bool answersPing(RealtimeSocket &socket)
    {
        socket.send(Json{{"type", "ping"}});
        return socket.nextOfType("pong", kCrowdWait).is_object();
    }
};

struct CrowdCase
{
    const char *name;
    std::vector<const char *> addresses;
    int perAddress;
    qsizetype guestsLetIn; // what the hub holds of them
    qsizetype guestsMakingRoom; // turned away when the member comes
};

class RealtimeCrowdCases
    : public RealtimeCrowdTest
    , public ::testing::WithParamInterface<CrowdCase>
{ };

TEST_P(RealtimeCrowdCases, SignedInMemberHearsChangesBesideGuestCrowd)
{
    const CrowdCase &crowdCase = GetParam();
    // A hub of 64 with the default share per address; guests are not timed out while the crowd gathers.
    const server::RealtimeLimits limits;
    relisten(m_server, server::RealtimeLimits{64, limits.maxConnectionsPerAddress, 1h});
    Crowd crowd = openCrowd(m_server, crowdCase.addresses, crowdCase.perAddress);
    EXPECT_EQ(hub().connectionCount(), crowdCase.guestsLetIn);
    EXPECT_EQ(countOf(crowd, &RawGuestSocket::greeted), crowdCase.guestsLetIn);

    auto member = openMember();
    createCondition("Display tauschen");
    const Json event = member->nextOfType("event", kCrowdWait);
    EXPECT_EQ(event["data"]["payload"]["name"], "Display tauschen") << event.dump();

    // Room is made by closing a guest that was let in, with the protocol's "try again later".
    const auto madeRoom = [&crowd] { return countOf(crowd, &RawGuestSocket::madeRoom); };
    if (crowdCase.guestsMakingRoom > 0) {
        EXPECT_TRUE(waitUntil([&] { return madeRoom() == crowdCase.guestsMakingRoom; }, kCrowdWait));
    }
    EXPECT_EQ(madeRoom(), crowdCase.guestsMakingRoom);
    EXPECT_EQ(hub().connectionCount(), crowdCase.guestsLetIn - crowdCase.guestsMakingRoom + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, RealtimeCrowdCases,
    ::testing::Values(
        // One address holds its share (16) of the hub, no more.
        CrowdCase{"OneAddress", {"127.0.0.2"}, 200, 16, 0},
        // Ten addresses fill the hub (64) within their shares; the member takes the place of one guest.
        CrowdCase{"TenAddresses",
                  {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8",
                   "127.0.0.9", "127.0.0.10", "127.0.0.11"},
                  20,
                  64,
                  1}),
    [](const ::testing::TestParamInfo<CrowdCase> &crowd) { return std::string(crowd.param.name); });

TEST_F(RealtimeCrowdTest, GuestHeardFromLeastRecentlyMakesRoomAndNoMemberEver)
{
    relisten(m_server, server::RealtimeLimits{3, 16, 1h});
    auto first = openMember();
    auto older = openConditions({});
    ASSERT_EQ(older->next(kCrowdWait).value("type", std::string()), "connected");
    auto quieter = openConditions({});
    ASSERT_EQ(quieter->next(kCrowdWait).value("type", std::string()), "connected");
    ASSERT_TRUE(answersPing(*older)); // heard after the other guest connected

    const auto expectTurnedAway = [](RealtimeSocket &guest) {
        EXPECT_EQ(guest.nextOfType("error", kCrowdWait)["data"]["code"], 1013);
        EXPECT_TRUE(guest.waitClosed(kCrowdWait));
        EXPECT_NE(guest.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated) << "a client may come back later";
    };
    auto second = openMember(); // the hub is full: a guest makes room
    expectTurnedAway(*quieter);
    EXPECT_TRUE(answersPing(*older));
    auto third = openMember();
    expectTurnedAway(*older);

    for (const QString &session : {QString(), m_owner}) {
        SCOPED_TRACE(session.isEmpty() ? "guest" : "member");
        auto late = openConditions(session); // full of members: nobody makes room
        EXPECT_EQ(late->next(kCrowdWait)["data"]["code"], 1013);
        EXPECT_TRUE(late->waitClosed(kCrowdWait));
    }
    for (RealtimeSocket *member : {first.get(), second.get(), third.get()})
        EXPECT_TRUE(answersPing(*member));
    EXPECT_EQ(hub().connectionCount(), 3);
}

TEST_F(RealtimeCrowdTest, GuestThatDoesNotAuthenticateInTimeIsClosed)
{
    relisten(m_server, server::RealtimeLimits{64, 16, 300ms});
    // Both open before the guest: when the guest's time is up, theirs would have been up too.
    auto member = openMember();
    auto authenticated = openConditions({});
    ASSERT_EQ(authenticated->next(kCrowdWait).value("type", std::string()), "connected");
    authenticated->send(Json{{"type", "authentication"}, {"data", {{"session", m_owner.toStdString()}}}});
    ASSERT_EQ(authenticated->nextOfType("response", kCrowdWait)["data"]["success"], true);

    auto guest = openConditions({});
    ASSERT_EQ(guest->next(kCrowdWait).value("type", std::string()), "connected");
    EXPECT_EQ(guest->nextOfType("error", kCrowdWait)["data"]["code"], 1013);
    EXPECT_TRUE(guest->waitClosed(kCrowdWait));
    EXPECT_NE(guest->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated) << "a client may come back later";

    EXPECT_TRUE(answersPing(*member));
    EXPECT_TRUE(answersPing(*authenticated));
    createCondition("Akku prüfen");
    for (RealtimeSocket *socket : {member.get(), authenticated.get()})
        EXPECT_EQ(socket->nextOfType("event", kCrowdWait)["data"]["payload"]["name"], "Akku prüfen");
}

TEST_F(RealtimeCrowdTest, AddressTableEmptiesWhenSocketsGo)
{
    auto member = openMember(); // from 127.0.0.1
    Crowd crowd = openCrowd(m_server, {"127.0.0.2", "127.0.0.3", "127.0.0.4"}, 2);
    ASSERT_EQ(countOf(crowd, &RawGuestSocket::greeted), 6);
    EXPECT_EQ(hub().addressCount(), 4);

    crowd.clear();
    EXPECT_TRUE(waitUntil([&] { return hub().connectionCount() == 1; }, kCrowdWait));
    EXPECT_EQ(hub().addressCount(), 1);
    member.reset();
    EXPECT_TRUE(waitUntil([&] { return hub().connectionCount() == 0; }, kCrowdWait));
    EXPECT_EQ(hub().addressCount(), 0);
}

TEST(RealtimeClientAddress, CountsAnIpv6ClientByItsSlash64)
{
    const struct
    {
        const char *peer;
        const char *client;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2::1", "2001:db8:1:2::"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::"},
        {"2001:db8:1:3::1", "2001:db8:1:3::"},
        {"::1", "::"},
    };
    for (const auto &[peer, client] : cases)
        EXPECT_EQ(clientAddressOf(QHostAddress(QString::fromLatin1(peer))), QHostAddress(QString::fromLatin1(client)))
            << peer;
}

} // namespace
} // namespace corvalind::testing
