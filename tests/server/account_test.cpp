/*
 * Sends HTTP requests to a test server and checks raw statuses, headers and bodies for sign-in,
 * sign-out, rejected credentials, teams and health. Signing in yields a credential, which is
 * base64 of a JSON object holding a user id and a secret. The tests hand that credential back as
 * the third argument of the call, or place it in headers of their own to try the other carriers.
 */
#include "support/raw_http.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

// GoogleTest builds a new fixture object for each test, so the shop is created again every time.
// The server has to stay the first member: members are initialised in declaration order, and both
// others are built from it.
class AccountTest : public ::testing::Test
{
protected:
    TestServer server;
    RawHttp http{server};
    // The mixed case of the address matters: sign-in uses another casing and expects the
    // lower-case form back.
    TestShop shop = server.createShop(QStringLiteral("Handy Ecke"), QStringLiteral("Inhaber@Example.com"),
                                      QStringLiteral("geheim-123"));
};

TEST_F(AccountTest, SignInGivesSessionCarriersAndAccount)
{
    const RawReply reply = http.call("POST", QStringLiteral("/account/sessions/email"), {},
                                     Json{{"email", "INHABER@example.com"}, {"password", "geheim-123"}});
    ASSERT_EQ(reply.status, 201) << reply.body.toStdString();
    const Json session = reply.json();
    EXPECT_EQ(session["userId"], shop.ownerUserId.toStdString());
    EXPECT_EQ(session["provider"], "email");
    EXPECT_EQ(session["providerUid"], "inhaber@example.com");
    // The body leaves the secret empty; the usable credential is read from the reply's headers
    // below.
    EXPECT_EQ(session["secret"], "");
    EXPECT_EQ(session["current"], true);

    const auto fallback = parseJson(reply.header("X-Fallback-Cookies"));
    const std::string credential = fallback["a_session_92c4f22ef12009688257"].get<std::string>();
    const auto decoded = parseJson(QByteArray::fromBase64(QByteArray::fromStdString(credential)));
    EXPECT_EQ(decoded["id"], shop.ownerUserId.toStdString());
    EXPECT_EQ(decoded["secret"].get<std::string>().size(), 256u);
    const auto cookies = reply.headerValues("Set-Cookie");
    // Stops the test here on a wrong count, because the next line indexes the second cookie.
    ASSERT_EQ(cookies.size(), 2u);
    // Only the start is compared, since cookie attributes may follow the value.
    EXPECT_TRUE(cookies[1].startsWith("a_session_92c4f22ef12009688257=" + QByteArray::fromStdString(credential)));

    // Every carrier the protocol names identifies the same account.
    const QByteArray value = QByteArray::fromStdString(credential);
    // The first case puts an unrelated cookie in front, so the session cookie must be found by
    // name and not by position.
    const std::vector<Headers> carriers{
        {{"Cookie", "other=1; a_session_92c4f22ef12009688257=" + value}},
        {{"Cookie", "a_session_92c4f22ef12009688257_legacy=" + value}},
        {{"X-Appwrite-Session", value}},
        {{"X-Fallback-Cookies", "{\"a_session_92c4f22ef12009688257\":\"" + value + "\"}"}},
    };
    for (const auto &carrier : carriers) {
        // The credential argument stays empty, so the carrier header alone has to identify the
        // account.
        const RawReply account = http.call("GET", QStringLiteral("/account"), {}, nullptr, carrier);
        ASSERT_EQ(account.status, 200) << carrier.front().first.toStdString();
        EXPECT_EQ(account.json()["$id"], shop.ownerUserId.toStdString());
        EXPECT_EQ(account.json()["email"], "inhaber@example.com");
        EXPECT_TRUE(account.json()["prefs"].is_object());
    }
    // Looks at the raw text because empty preferences must be written as an object, not as an
    // empty array.
    EXPECT_TRUE(http.call("GET", QStringLiteral("/account"), QString::fromLatin1(value)).body.contains("\"prefs\":{}"));
}

TEST_F(AccountTest, SignOutEndsTheSessionAndClearsCookies)
{
    const QString session = http.signIn(shop.ownerEmail, shop.ownerPassword);
    // Without a real session, the 401 checks at the end would say nothing about signing out.
    ASSERT_FALSE(session.isEmpty());
    const RawReply out = http.call("DELETE", QStringLiteral("/account/sessions/current"), session);
    EXPECT_EQ(out.status, 204);
    EXPECT_TRUE(out.body.isEmpty());
    EXPECT_EQ(out.header("X-Fallback-Cookies"), "[]");
    // An expiry date in the past makes a browser drop the cookie.
    EXPECT_TRUE(out.header("Set-Cookie").contains("expires=Thu, 01 Jan 1970"));

    // Sends the old credential again: it must be refused by the server even if a client ignores
    // the cleared cookies.
    const RawReply after = http.call("GET", QStringLiteral("/account"), session);
    EXPECT_EQ(after.status, 401);
    EXPECT_EQ(after.type(), "general_unauthorized_scope");
    EXPECT_EQ(http.call("DELETE", QStringLiteral("/account/sessions/current"), session).status, 401);
}

TEST_F(AccountTest, ForgedOrTamperedCredentialsMakeAGuest)
{
    const QString session = http.signIn(shop.ownerEmail, shop.ownerPassword);
    Json decoded = parseJson(QByteArray::fromBase64(session.toLatin1()));
    std::string secret = decoded["secret"].get<std::string>();
    // Guarantees a different secret of the same length: a leading 'a' becomes 'b', anything else
    // becomes 'a'. The user id stays genuine, so only the secret can cause the refusal.
    secret[0] = secret[0] == 'a' ? 'b' : 'a';
    decoded["secret"] = secret;
    // Three kinds of bad credential: a real id with a wrong secret, text that is not base64, and
    // well-formed base64 JSON that lacks a secret.
    const std::vector<QString> forged{QString::fromLatin1(dumpJson(decoded).toBase64()), QStringLiteral("not base64 !"),
                                      QString::fromLatin1(QByteArray("{\"id\":\"x\"}").toBase64())};
    for (const QString &credential : forged) {
        const RawReply reply = http.call("GET", QStringLiteral("/account"), credential);
        EXPECT_EQ(reply.status, 401) << credential.toStdString();
        EXPECT_EQ(reply.type(), "general_unauthorized_scope");
    }
}

TEST_F(AccountTest, TeamsAndMembershipsOfTheCaller)
{
    // A second shop has to exist, or a total of one team would not show that the list is limited
    // to the caller's own.
    const TestShop other = server.createShop(QStringLiteral("Andere"), QStringLiteral("b@example.com"),
                                             QStringLiteral("geheim-456"));
    const QString workerId = server.createStaff(shop, QStringLiteral("kai@example.com"), QStringLiteral("werkbank-1"),
                                                QStringLiteral("Kai Müller"), false);
    const QString session = http.signIn(QStringLiteral("kai@example.com"), QStringLiteral("werkbank-1"));

    const Json teams = http.call("GET", QStringLiteral("/teams"), session).json();
    ASSERT_EQ(teams["total"], 1);
    EXPECT_EQ(teams["teams"][0]["$id"], shop.teamId.toStdString());
    // Counts the owner and the worker created above.
    EXPECT_EQ(teams["teams"][0]["total"], 2);

    const RawReply members = http.call(
        "GET",
        QStringLiteral("/teams/") + shop.teamId + QStringLiteral("/memberships") +
            RawHttp::queryString({Json{{"method", "limit"}, {"values", Json::array({100})}}}),
        session);
    ASSERT_EQ(members.status, 200) << members.body.toStdString();
    const Json list = members.json();
    ASSERT_EQ(list["total"], 2);
    // The checks rely on the order of the list, owner first and then the worker.
    const Json &owner = list["memberships"][0];
    const Json &worker = list["memberships"][1];
    EXPECT_EQ(owner["userId"], shop.ownerUserId.toStdString());
    EXPECT_EQ(owner["roles"], Json::array({"admin"}));
    EXPECT_EQ(worker["userId"], workerId.toStdString());
    EXPECT_EQ(worker["userName"], "Kai Müller");
    EXPECT_EQ(worker["roles"], Json::array());
    EXPECT_EQ(worker["confirm"], true);

    // The other team exists, yet a caller outside it gets "not found" and not a permission error.
    const RawReply foreign = http.call("GET", QStringLiteral("/teams/") + other.teamId + QStringLiteral("/memberships"),
                                       session);
    EXPECT_EQ(foreign.status, 404);
    EXPECT_EQ(foreign.type(), "team_not_found");
    EXPECT_EQ(http.call("GET", QStringLiteral("/teams")).status, 401);
}

} // namespace
} // namespace corvalind::testing

namespace corvalind::testing {
namespace {

// Monitoring and the start script ask for the health of the service without signing in.
TEST_F(AccountTest, HealthAndVersionAnswerWithoutSignIn)
{
    const RawReply health = http.call("GET", QStringLiteral("/health"), {});
    ASSERT_EQ(health.status, 200) << health.body.toStdString();
    EXPECT_EQ(health.json()["status"], "pass");
    EXPECT_EQ(health.json()["name"], "http");
    const RawReply version = http.call("GET", QStringLiteral("/health/version"), {});
    ASSERT_EQ(version.status, 200);
    // Compares the exact text, so a change of the reported version must be made here too.
    EXPECT_EQ(version.json()["version"], "1.6.2");
}

} // namespace
} // namespace corvalind::testing
