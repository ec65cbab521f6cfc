/*
 * Checks over HTTP that a change to a session, password or membership shows on the very next
 * request, even though the server keeps the caller it found for a credential. The tests first use
 * a session successfully, then change something through a request or directly in accounts(), and
 * then repeat the request. One test splits a request over a raw socket, so that the session can
 * end between its head and the rest of its body.
 */
#include "raw_socket.h"
#include "world.h"

#include "server/server_app.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

// The caller of a credential is kept between requests; every change of who it is must show on the next one.
class CallerCacheTest : public ::testing::Test
{
protected:
    RawReply account(const QString &session) { return m_http.call("GET", QStringLiteral("/account"), session); }
    RawReply jobs(const TestShop &shop, const QString &session)
    {
        return m_http.call("GET", World::documentsPath(shop.databaseId, QLatin1String(World::kJobs)), session);
    }

    // Must stay the first member: m_http and both shops are initialised from it, and members are
    // built in the order they are declared.
    TestServer m_server;
    RawHttp m_http{m_server};
    TestShop m_nord = m_server.createShop(QStringLiteral("Nord"), QStringLiteral("nord@example.com"),
                                          QStringLiteral("nord-pass-1"));
    TestShop m_sued = m_server.createShop(QStringLiteral("Süd"), QStringLiteral("sued@example.com"),
                                          QStringLiteral("sued-pass-1"));
};

TEST_F(CallerCacheTest, SignOutTakesEffectAtOnce)
{
    const QString first = m_http.signIn(m_nord.ownerEmail, m_nord.ownerPassword);
    const QString second = m_http.signIn(m_nord.ownerEmail, m_nord.ownerPassword);
    // Asked twice so that the session's caller has already been looked up and reused before the
    // sign-out; a single request would not show a kept caller being dropped.
    ASSERT_EQ(account(first).status, 200);
    ASSERT_EQ(account(first).status, 200);
    ASSERT_EQ(m_http.call("DELETE", QStringLiteral("/account/sessions/current"), first).status, 204);
    EXPECT_EQ(account(first).status, 401);
    EXPECT_EQ(account(second).status, 200) << "the other session stays";
}

// The caller is found once, from a request's head, but a session that ends while the body is on its way takes
// effect on that request as well: it is refused, where the same request of a session that stays is written.
TEST_F(CallerCacheTest, ASessionEndedWhileTheBodyArrivesRefusesTheRequest)
{
    // The run without a sign-out is the control: its 201 shows that the split request is valid in
    // itself, so the 401 of the other run comes from the ended session.
    for (const bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "signed out meanwhile" : "still signed in");
        const QString session = m_http.signIn(m_nord.ownerEmail, m_nord.ownerPassword);
        const QByteArray body = dumpJson(
            Json{{"documentId", "unique()"},
                 {"data", {{"index", 1}, {"name", "Kratzer"}, {"storeID", m_nord.storeId.toStdString()}}}});
        const QByteArray request = rawRequest(
            "POST", "/v1" + World::documentsPath(m_nord.databaseId, QLatin1String(World::kConditions)).toUtf8(),
            "X-Appwrite-Project: " + m_server.projectId().toUtf8() + "\r\nX-Appwrite-Session: " + session.toUtf8() +
                "\r\nContent-Type: application/json\r\n",
            body);
        RawSocket socket(m_server.port());
        // The 4 is the length of the blank line that ends the head. Half of the body is held back,
        // so the server cannot complete the request before the sign-out.
        const qsizetype head = request.indexOf("\r\n\r\n") + 4;
        socket.send(request.left(head + body.size() / 2));
        // The condition never holds, so this simply waits out its time limit.
        RawSocket::waitUntil([] { return false; }, 100); // the server reads the head and finds its caller
        if (signOut) {
            ASSERT_EQ(m_http.call("DELETE", QStringLiteral("/account/sessions/current"), session).status, 204);
        }
        socket.send(request.mid(head + body.size() / 2));
        const std::optional<RawResponse> answer = socket.readResponse();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, signOut ? 401 : 201) << answer->body.toStdString();
    }
}

TEST_F(CallerCacheTest, NewPasswordEndsSessionsAtOnce)
{
    const QString session = m_http.signIn(m_nord.ownerEmail, m_nord.ownerPassword);
    ASSERT_EQ(jobs(m_nord, session).status, 200);
    // Set directly in the accounts and not through a request of this session, so the session has
    // to end without its own caller doing anything.
    ASSERT_TRUE(m_server.backend().accounts().setPassword(m_nord.ownerEmail, QStringLiteral("neues-pass-2")));
    EXPECT_EQ(jobs(m_nord, session).status, 401) << "a guest now";
    EXPECT_EQ(account(session).status, 401);
}

TEST_F(CallerCacheTest, MembershipChangesTakeEffectAtOnce)
{
    const QString worker = m_server.createStaff(m_nord, QStringLiteral("kai@example.com"), QStringLiteral("werkbank-1"),
                                                QStringLiteral("Kai"), false);
    auto &accounts = m_server.backend().accounts();
    // Kai now belongs to both shops, which lets the test take one membership away while the
    // session itself stays valid.
    accounts.addMembership(m_sued.teamId, worker, {});
    const QString session = m_http.signIn(QStringLiteral("kai@example.com"), QStringLiteral("werkbank-1"));
    ASSERT_EQ(jobs(m_sued, session).status, 200);
    ASSERT_EQ(jobs(m_sued, session).status, 200);

    accounts.removeMembership(m_sued.teamId, worker);
    // The answer is 404 and not 401: the session still signs Kai in, but a database of a shop he
    // no longer belongs to is reported as not found.
    const RawReply gone = jobs(m_sued, session);
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.type(), "database_not_found");
    EXPECT_EQ(jobs(m_nord, session).status, 200) << "the remaining membership still counts";

    // The refusal just given must not be kept either, so the same session gets in again without a
    // new sign-in.
    accounts.addMembership(m_sued.teamId, worker, {});
    EXPECT_EQ(jobs(m_sued, session).status, 200) << "a new membership counts at once too";
}

} // namespace
} // namespace corvalind::testing
