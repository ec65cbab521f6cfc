/*
 * Runs the realtime endpoint over real sockets: a client subscribes through its query string,
 * changes are made over plain HTTP, and the frames that reach the client are compared by position.
 * Frame 0 is the server's answer to the connection, so a test waits for it before it changes
 * anything. Later frames follow in order, which lets one check show both what arrived and that
 * nothing came in between.
 */
#include "world.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

// A realtime client that records every frame it receives.
class Listener
{
public:
    // An empty session sends no cookie and makes the client a guest. Without withProject the query
    // lacks its project, a request the server is expected to refuse.
    Listener(World &world, const QString &session, const QStringList &channels, bool withProject = true)
    {
        QStringList query;
        if (withProject)
            query << QStringLiteral("project=92c4f22ef12009688257");
        for (const QString &channel : channels)
            query << QStringLiteral("channels%5B%5D=") + QString::fromLatin1(QUrl::toPercentEncoding(channel));
        // The query goes in last: its escapes, such as %5B, would look like place markers to a
        // later arg() call.
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/realtime?%2").arg(world.server.port()).arg(query.join(u'&'))));
        if (!session.isEmpty())
            request.setRawHeader("Cookie", "a_session_92c4f22ef12009688257=" + session.toUtf8());
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            frames.push_back(parseJson(text));
        });
        m_socket.open(request);
    }

    // The count is the total since the socket opened, not the number of new frames: waitFor(3)
    // after two frames waits for one more, which is then frames[2]. The wait runs the event loop,
    // without which no frame would be delivered.
    bool waitFor(std::size_t count, int milliseconds = 3000)
    {
        return QTest::qWaitFor([&] { return frames.size() >= count; }, milliseconds);
    }
    void send(const Json &frame) { m_socket.sendTextMessage(QString::fromUtf8(dumpJson(frame))); }
    bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }

    std::vector<Json> frames;

private:
    QWebSocket m_socket;
};

QString channelOf(const World &w, const char *collection)
{
    return QStringLiteral("databases.%1.collections.%2.documents").arg(w.shopA.databaseId, QLatin1String(collection));
}

TEST(Realtime, MembersHearCommittedChangesOfTheirShopOnly)
{
    World w;
    Listener member(w, w.workerA, {channelOf(w, World::conditions)});
    // The owner of the other shop names this shop's channel outright and also the general one, so
    // neither way of asking may leak an event.
    Listener foreign(w, w.ownerB, {channelOf(w, World::conditions), QStringLiteral("documents")});
    Listener guest(w, {}, {channelOf(w, World::conditions)});
    // All three must be connected before the first change, or a missing event could just mean a
    // late subscription.
    ASSERT_TRUE(member.waitFor(1) && foreign.waitFor(1) && guest.waitFor(1));
    EXPECT_EQ(member.frames[0]["type"], "connected");
    EXPECT_EQ(member.frames[0]["data"]["channels"], Json::array({channelOf(w, World::conditions).toStdString()}));
    EXPECT_EQ(member.frames[0]["data"]["user"]["email"], "werker@example.com");
    EXPECT_TRUE(guest.frames[0]["data"]["user"].is_null());

    const QString conditions = World::documentsPath(w.shopA.databaseId, QLatin1String(World::conditions));
    ASSERT_EQ(w.http.call("POST", conditions, w.ownerA, Json{{"documentId", "delle"}, {"data", {{"name", "Delle"}, {"index", 3}}}}).status, 201);
    w.http.call("POST", conditions, w.ownerA, Json{{"documentId", "kaputt"}, {"data", {{"name", 1}}}}); // refused: no event
    ASSERT_EQ(w.http.call("DELETE", conditions + QStringLiteral("/delle"), w.ownerA).status, 204);
    // Three frames are the connection, the create and the delete. Had the refused document caused
    // an event, it would sit at index 2 and the delete checks below would fail.
    ASSERT_TRUE(member.waitFor(3));

    const Json &created = member.frames[1]["data"];
    EXPECT_EQ(member.frames[1]["type"], "event");
    const std::string prefix = "databases." + w.shopA.databaseId.toStdString() + ".collections." + World::conditions;
    // The list runs from the most specific name to the broadest, so its first, second and last
    // entries are checked along with its size.
    ASSERT_EQ(created["events"].size(), 22u);
    EXPECT_EQ(created["events"][0], prefix + ".documents.delle.create");
    EXPECT_EQ(created["events"][1], prefix + ".documents.delle");
    EXPECT_EQ(created["events"][21], "databases.*");
    EXPECT_EQ(created["payload"]["name"], "Delle");
    EXPECT_EQ(created["payload"]["$id"], "delle");
    const Json &deleted = member.frames[2]["data"];
    EXPECT_EQ(deleted["events"][0], prefix + ".documents.delle.delete");
    EXPECT_EQ(deleted["payload"]["index"], 3) << "a delete carries the deleted document";

    // Silence cannot be waited for, so the others get 200 ms after the member has heard
    // everything. Their single frame is the connection itself.
    QTest::qWait(200);
    EXPECT_EQ(foreign.frames.size(), 1u) << "another shop hears nothing";
    EXPECT_EQ(guest.frames.size(), 1u) << "a guest hears nothing";
}

TEST(Realtime, PingAuthenticationAndRefusals)
{
    World w;
    // Starts as a guest, so the event received further down can only be due to the authentication
    // message.
    Listener late(w, {}, {channelOf(w, World::conditions)});
    ASSERT_TRUE(late.waitFor(1));
    late.send(Json{{"type", "ping"}});
    ASSERT_TRUE(late.waitFor(2));
    EXPECT_EQ(late.frames[1], (Json{{"type", "pong"}}));
    late.send(Json{{"type", "authentication"}, {"data", {{"session", w.workerA.toStdString()}}}});
    ASSERT_TRUE(late.waitFor(3));
    EXPECT_EQ(late.frames[2]["data"]["to"], "authentication");
    EXPECT_EQ(late.frames[2]["data"]["success"], true);
    w.http.call("POST", World::documentsPath(w.shopA.databaseId, QLatin1String(World::conditions)), w.ownerA,
                Json{{"documentId", "unique()"}, {"data", {{"name", "Riss"}}}});
    ASSERT_TRUE(late.waitFor(4)) << "authenticated on the open socket";
    EXPECT_EQ(late.frames[3]["data"]["payload"]["name"], "Riss");
    // Valid JSON, but an array where the server expects an object with a type.
    late.send(Json::array({1, 2}));
    ASSERT_TRUE(late.waitFor(5));
    EXPECT_EQ(late.frames[4]["data"]["code"], 1003);
    EXPECT_FALSE(late.closed()) << "a bad message keeps the socket open";

    // The session is valid here, so the refusal is due to the empty channel list alone. The error
    // frame arrives first, then the socket closes.
    Listener noChannels(w, w.workerA, {});
    ASSERT_TRUE(noChannels.waitFor(1));
    EXPECT_EQ(noChannels.frames[0]["data"]["code"], 1008);
    EXPECT_TRUE(QTest::qWaitFor([&] { return noChannels.closed(); }, 3000));

    Listener noProject(w, w.workerA, {QStringLiteral("documents")}, false);
    ASSERT_TRUE(noProject.waitFor(1));
    EXPECT_EQ(noProject.frames[0]["data"]["code"], 1008);
}

TEST(Realtime, SignedOutSocketIsDropped)
{
    World w;
    Listener member(w, w.workerA, {QStringLiteral("documents")});
    ASSERT_TRUE(member.waitFor(1));
    // The socket was opened with this very session and stays connected while the session is
    // deleted over HTTP.
    ASSERT_EQ(w.http.call("DELETE", QStringLiteral("/account/sessions/current"), w.workerA).status, 204);
    w.http.call("POST", World::documentsPath(w.shopA.databaseId, QLatin1String(World::conditions)), w.ownerA,
                Json{{"documentId", "unique()"}, {"data", {{"name", "Bruch"}}}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return member.closed(); }, 3000));
    // Still only the connection frame: the change made after the sign-out was not delivered before
    // the socket closed.
    EXPECT_EQ(member.frames.size(), 1u);
}

} // namespace
} // namespace corvalind::testing
