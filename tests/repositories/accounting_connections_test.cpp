#include "accounting_fixture.h"

#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/user_message.h"
#include "repositories/partner_repository/entities/partner_connection_entity.h"
#include "server/functions/accounting_tokens/accounting_tokens.h"
#include "server/server_app.h"
#include "support/qt_printers.h"

#include <QUrlQuery>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::AccountingStandIn;
using testing::AccountingTest;
using testing::await;
using testing::waitUntil;

const QString kConnections = QString::fromLatin1(backend_ids::collection::kAccountingConnections);

// The known configurations decide which useCase values are accepted; anything else, including the
// marker of a pending sign-in, raises DocumentError.
TEST(AccountingConnectionRecord, ReadsDocumentsOfKnownUseCasesOnly)
{
    const QList<PartnerConfiguration> known{PartnerConfiguration::lexoffice()};
    // The empty refreshToken is deliberate: a connection reads that way on the client and must
    // still parse. There is no user id in the document, so the entity fills in the fixed text
    // checked below.
    Json document = parseJson(QByteArray(R"({"useCase":"lexoffice","accessToken":"a",
        "accessDies":"2026-12-14T10:00:00.000Z","refreshToken":"","refreshDies":"2028-12-14T10:00:00.000Z",
        "$id":"c1"})"));
    const PartnerConnection connection = PartnerConnectionEntity::fromJson(document, known);
    EXPECT_EQ(connection.userId, u"will be added later"_s);
    EXPECT_EQ(connection.id, u"c1"_s);
    EXPECT_EQ(connection.accessDies, QDateTime(QDate(2026, 12, 14), QTime(10, 0), QTimeZone::utc()));
    EXPECT_EQ(connection.configuration, PartnerConfiguration::lexoffice());

    // Each case changes a single field of the document that parsed above, so a throw can only come
    // from that field.
    struct Case
    {
        const char *name;
        const char *key;
        Json value;
    } broken[] = {
        {"pending sign-in", "useCase", "lexofficeVerifier"},
        {"unknown service", "useCase", "andere"},
        {"no access token", "accessToken", nullptr},
        {"pending expiry", "accessDies", ""},
    };
    for (const Case &c : broken) {
        SCOPED_TRACE(c.name);
        Json changed = document;
        changed[c.key] = c.value;
        EXPECT_THROW(PartnerConnectionEntity::fromJson(changed, known), DocumentError);
    }
}

// A copy takes over the refresh token but drops the expiry and the id unless they are passed, so
// code that copies a connection must set both again if it needs them.
TEST(AccountingConnectionRecord, CopyKeepsTokensButNotTheirExpiry)
{
    PartnerConnection connection;
    connection.accessToken = u"a"_s;
    connection.refreshToken = u"r"_s;
    connection.accessDies = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    connection.id = u"c1"_s;
    const PartnerConnection copy = connection.copyWith({.accessToken = u"b"_s});
    EXPECT_EQ(copy.accessToken, u"b"_s);
    EXPECT_EQ(copy.refreshToken, u"r"_s);
    EXPECT_FALSE(copy.accessDies.isValid());
    EXPECT_TRUE(copy.id.isEmpty());
}

TEST(AccountingSignIn, VerifierAndChallengeHaveTheirForms)
{
    // 44 characters is the padded Base64 length of 32 bytes: ten groups of three bytes give 40
    // characters, the last two bytes give three more and one '='. Plus and slash must not occur
    // because the URL-safe alphabet is used.
    const QString verifier = AppwritePartnerRepository::generateCodeVerifier();
    EXPECT_EQ(verifier.size(), 44);
    EXPECT_TRUE(verifier.endsWith(u'='));
    EXPECT_FALSE(verifier.contains(u'+') || verifier.contains(u'/'));
    EXPECT_NE(verifier, AppwritePartnerRepository::generateCodeVerifier());
    // The published S256 example: padding is not part of the verifier that is hashed.
    EXPECT_EQ(AppwritePartnerRepository::codeChallenge(u"dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk="_s),
              u"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"_s);
    // Two calls in a row must differ, since the nonce is what ties a returning code to one
    // particular sign-in.
    EXPECT_NE(AppwritePartnerRepository::generateNonce(), AppwritePartnerRepository::generateNonce());
}

class AccountingConnectionsTest : public AccountingTest
{
protected:
    // Reads the stored documents directly, past the repository's filtering and mapping, so tests
    // can check raw fields and count documents that listAllConnections would leave out.
    std::vector<Json> connectionDocuments()
    {
        appwrite::Databases databases(client());
        return await(databases.listDocuments(shop().databaseId, kConnections, {})).documents;
    }
};

TEST_F(AccountingConnectionsTest, SignInConnectsTheShopWithoutHandingOutTheRefreshToken)
{
    auto partners = partnerRepository();
    // An empty object is the token function's answer on success; a refusal carries its text under
    // "error".
    const Json answer = completeSignIn(*partners);
    EXPECT_EQ(answer, Json::object());

    ASSERT_EQ(m_opened.size(), 1);
    const QUrlQuery asked(m_opened.first());
    EXPECT_EQ(m_opened.first().path(), u"/oauth2/authorize"_s);
    // The state is database id, store id and nonce joined by "__". The return page has nothing
    // else to say which shop a code belongs to, so the order of the parts is part of the contract
    // with the token function.
    const QStringList state = asked.queryItemValue(u"state"_s).split(u"__"_s);
    ASSERT_EQ(state.size(), 3);
    EXPECT_EQ(state[0], shop().databaseId);
    EXPECT_EQ(state[1], shop().storeId);
    EXPECT_GE(state[2].size(), 32);
    EXPECT_EQ(asked.queryItemValue(u"code_challenge_method"_s), u"S256"_s);
    EXPECT_EQ(asked.queryItemValue(u"client_id"_s), QLatin1String(AccountingStandIn::kClientId));
    // Full decoding gives back the plain address, so it can be compared here and passed to
    // issueCode unchanged in the later tests.
    EXPECT_EQ(asked.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded),
              u"https://werkstatt.example/authentication/lexoffice"_s);
    EXPECT_EQ(asked.queryItemValue(u"response_type"_s), u"code"_s);
    EXPECT_EQ(asked.queryItemValue(u"connection_name"_s), u"Corvalind"_s);

    // The pending sign-in was consumed; one connection stands, and what clients read of it holds no refresh token.
    const std::vector<Json> documents = connectionDocuments();
    ASSERT_EQ(documents.size(), 1U);
    EXPECT_EQ(documents.front()["useCase"], "lexoffice");
    EXPECT_EQ(documents.front()["refreshToken"], "");
    const QList<PartnerConnection> listed = await(partners->listAllConnections());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(service().isAccessTokenValid(listed.first().accessToken));
    // The bound is 50 minutes from now, a lower limit only, so time spent in the test itself does
    // not matter.
    EXPECT_GT(listed.first().accessDies, Clock::nowUtc().addSecs(3000));
    EXPECT_TRUE(listed.first().refreshToken.isEmpty());

    // Signing in again replaces the connection.
    connect(*partners);
    // One document after two sign-ins shows that the older connection was replaced and did not
    // stay beside the new one.
    EXPECT_EQ(connectionDocuments().size(), 1U);
}

// The return page runs without a session: only a code for a sign-in this shop started moments ago is taken.
TEST_F(AccountingConnectionsTest, CodeExchangeRefusesWhatTheShopDidNotStart)
{
    auto partners = partnerRepository();
    // The same text answers every refused state, so a caller cannot tell from it which part was
    // wrong.
    const QString signInInvalid =
        u"Die Anmeldung bei Lexware Office ist abgelaufen oder ungültig. Bitte starten Sie die Verbindung erneut."_s;
    const testing::TestShop other = server().createShop(u"Fremder Laden"_s, u"fremd@shop.example"_s, u"geheim-123"_s);

    struct Case
    {
        const char *name;
        // Receives the three parts of a genuine state and returns the altered one. With parts db,
        // st and n, the first case yields "db__st" and the second "db__st__geraten".
        std::function<QString(const QStringList &state)> state;
        QString error;
    } cases[] = {
        {"no nonce", [](const QStringList &s) { return s[0] + u"__"_s + s[1]; }, signInInvalid},
        {"guessed nonce", [](const QStringList &s) { return s[0] + u"__"_s + s[1] + u"__geraten"_s; }, signInInvalid},
        {"another shop's ids",
         [&](const QStringList &s) { return other.databaseId + u"__"_s + other.storeId + u"__"_s + s[2]; },
         signInInvalid},
        // Without sign-in nobody learns whether a store and database belong together.
        {"database of another store",
         [&](const QStringList &s) { return other.databaseId + u"__"_s + s[1] + u"__"_s + s[2]; }, signInInvalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts its own sign-in, so the parts it alters come from a current one and
        // the refusal cannot be put down to an earlier case.
        const QUrl signIn = await(partners->startLoginFlow(configuration()));
        const QStringList state = QUrlQuery(signIn).queryItemValue(u"state"_s).split(u"__"_s);
        const Json answer = completeSignIn(*partners, c.state(state));
        EXPECT_EQ(jsonString(answer, "error"), c.error);
    }
    EXPECT_TRUE(await(partners->listAllConnections()).isEmpty());
    // Drops the requests logged so far; the count at the end of the test then covers the two
    // exchanges below alone.
    service().clearReceived();

    // A code is taken once: the same return again finds no pending sign-in.
    const QUrl signIn = await(partners->startLoginFlow(configuration()));
    const QUrlQuery asked(signIn);
    const QStringList state = asked.queryItemValue(u"state"_s).split(u"__"_s);
    // The body a return page would send. It holds no verifier: the server has kept that since the
    // sign-in started and adds it itself.
    Json body = Json::object({{"application", "lexoffice"},
                              {"code",
                               service()
                                   .issueCode(asked.queryItemValue(u"code_challenge"_s),
                                              asked.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded))
                                   .toStdString()},
                              {"storeSpecificDatabase", state[0].toStdString()},
                              {"storeID", state[1].toStdString()},
                              {"nonce", state[2].toStdString()}});
    appwrite::Client guest(server().clientSettings());
    EXPECT_EQ(runTokenFunction(guest, body), Json::object());
    EXPECT_EQ(jsonString(runTokenFunction(guest, body), "error"), signInInvalid);
    // Two calls but one request: the second was refused before the service was asked, because the
    // first had already used up the pending sign-in.
    EXPECT_EQ(service().receivedOn(u"/oauth2/token"_s).size(), 1);
}

TEST_F(AccountingConnectionsTest, CodeExchangeRefusesAStaleSignInAndAWrongVerifier)
{
    auto partners = partnerRepository();
    const QDateTime started = Clock::nowUtc();
    // Started sixteen minutes ago.
    const QUrl signIn = [&] {
        // The clock stands 960 seconds back only inside this lambda. The sign-in is recorded as
        // that old, while the exchange below runs at the present time.
        ScopedClock then(started.addSecs(-16 * 60));
        return await(partners->startLoginFlow(configuration()));
    }();
    const QUrlQuery asked(signIn);
    const QStringList state = asked.queryItemValue(u"state"_s).split(u"__"_s);
    appwrite::Client guest(server().clientSettings());
    // Uses the stale sign-in's ids and nonce whatever challenge is passed; a caller that means
    // another sign-in has to replace the nonce.
    auto bodyFor = [&](const QString &challenge) {
        return Json::object({{"application", "lexoffice"},
                             {"code",
                              service()
                                  .issueCode(challenge, asked.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded))
                                  .toStdString()},
                             {"storeSpecificDatabase", state[0].toStdString()},
                             {"storeID", state[1].toStdString()},
                             {"nonce", state[2].toStdString()}});
    };
    EXPECT_TRUE(runTokenFunction(guest, bodyFor(asked.queryItemValue(u"code_challenge"_s))).contains("error"));

    // A code issued for another challenge: the service refuses the verifier the server sends.
    const QUrl fresh = await(partners->startLoginFlow(configuration()));
    const QStringList freshState = QUrlQuery(fresh).queryItemValue(u"state"_s).split(u"__"_s);
    Json body = bodyFor(AppwritePartnerRepository::codeChallenge(AppwritePartnerRepository::generateCodeVerifier()));
    // The fresh nonce gets the request past the age check, so the refusal below comes from the
    // service comparing verifier and challenge. Its text therefore differs from the one for an
    // expired sign-in.
    body["nonce"] = freshState[2].toStdString();
    EXPECT_EQ(jsonString(runTokenFunction(guest, body), "error"),
              u"Lexware Office hat die Anmeldung abgelehnt. Bitte verbinden Sie sich erneut."_s);
    EXPECT_TRUE(await(partners->listAllConnections()).isEmpty());
}

TEST_F(AccountingConnectionsTest, RenewsOnlyATokenThatDiesWithinFiveMinutes)
{
    auto partners = partnerRepository();
    PartnerConnection connection = connect(*partners);

    // 400 seconds is above the limit of 300, so the connection comes back unchanged and no token
    // request is sent.
    connection = expiringIn(connection, 400);
    service().clearReceived();
    EXPECT_EQ(await(partners->refreshToken(configuration(), connection)), connection);
    EXPECT_TRUE(service().receivedOn(u"/oauth2/token"_s).isEmpty());

    // The second round matters: a refresh token works once, so it succeeds only if the server
    // stored the new one it got in the first round.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        connection = expiringIn(connection, 200);
        service().clearReceived();
        const PartnerConnection renewed = await(partners->refreshToken(configuration(), connection));
        EXPECT_NE(renewed.accessToken, connection.accessToken);
        EXPECT_TRUE(service().isAccessTokenValid(renewed.accessToken));
        EXPECT_GT(renewed.accessDies, Clock::nowUtc().addSecs(3000));
        // The id stays the same because renewal updates the existing document; a new one would
        // leave other devices holding an id that no longer leads to the connection.
        EXPECT_EQ(renewed.id, connection.id);
        EXPECT_TRUE(renewed.refreshToken.isEmpty());
        const QList<AccountingStandIn::Received> grants = service().receivedOn(u"/oauth2/token"_s);
        ASSERT_EQ(grants.size(), 1);
        const QUrlQuery form(QString::fromUtf8(grants.first().body));
        EXPECT_EQ(form.queryItemValue(u"grant_type"_s), u"refresh_token"_s);
        // The client's copy has an empty refresh token, yet the request carries one: the server
        // supplies it, and the client never sees it.
        EXPECT_FALSE(form.queryItemValue(u"refresh_token"_s).isEmpty());
        connection = renewed;
    }
    EXPECT_EQ(connectionDocuments().front()["refreshToken"], "");

    // Another device still holds the old copy: its renewal takes the connection as renewed, without spending
    // the refresh token a second time.
    PartnerConnection stale = connection;
    // Only the local copy is aged. With 100 seconds left it asks for a renewal, but the stored
    // connection is still fresh, so its token is returned.
    stale.accessToken = u"alt"_s;
    stale.accessDies = Clock::nowUtc().addSecs(100);
    service().clearReceived();
    EXPECT_EQ(await(partners->refreshToken(configuration(), stale)).accessToken, connection.accessToken);
    EXPECT_TRUE(service().receivedOn(u"/oauth2/token"_s).isEmpty());
}

// Two devices renew at the same moment: the service takes each refresh token once, so only one of them may
// spend it, and both get the renewed connection.
TEST_F(AccountingConnectionsTest, RenewalsAtTheSameTimeSpendTheRefreshTokenOnce)
{
    auto partners = partnerRepository();
    auto otherDevice = partnerRepository();
    const PartnerConnection dying = expiringIn(connect(*partners), 60);
    service().clearReceived();
    // QCoro tasks start running when called, so both renewals are under way before either is
    // awaited. Awaiting the first before creating the second would run them one after the other
    // and prove nothing about the race.
    QCoro::Task<PartnerConnection> first = partners->refreshToken(configuration(), dying);
    QCoro::Task<PartnerConnection> second = otherDevice->refreshToken(configuration(), dying);
    const PartnerConnection one = await(std::move(first));
    const PartnerConnection other = await(std::move(second));
    EXPECT_EQ(one.accessToken, other.accessToken);
    EXPECT_TRUE(service().isAccessTokenValid(one.accessToken));
    // Equal tokens alone could hide a second request; the count shows that the refresh token was
    // spent once.
    EXPECT_EQ(service().receivedOn(u"/oauth2/token"_s).size(), 1);
}

TEST_F(AccountingConnectionsTest, RenewalIsRefusedToOutsidersAndReportedToStaff)
{
    auto partners = partnerRepository();
    const PartnerConnection connection = connect(*partners);
    // The body names a real connection and its real store, so the two refusals below depend on who
    // is calling: first a client without a session, then the owner of another shop.
    Json body = Json::object({{"application", "lexoffice"},
                              {"connectionId", connection.id.toStdString()},
                              {"storeSpecificDatabase", shop().databaseId.toStdString()},
                              {"createRefresh", true},
                              {"storeID", shop().storeId.toStdString()}});
    appwrite::Client guest(server().clientSettings());
    EXPECT_EQ(jsonString(runTokenFunction(guest, body), "error"), u"Kein Zugriff auf diesen Laden."_s);
    const testing::TestShop other = server().createShop(u"Nachbar"_s, u"nachbar@shop.example"_s, u"geheim-123"_s);
    const auto neighbour = server().ownerScope(other);
    EXPECT_EQ(jsonString(runTokenFunction(neighbour->client(), body), "error"), u"Kein Zugriff auf diesen Laden."_s);

    // The service no longer takes the refresh token: the staff member sees the function's German text.
    const PartnerConnection dying = expiringIn(connection, 10);
    // The next token request is answered with status 400, which the function turns into its own
    // German text and the repository throws as UserMessage.
    service().script("POST", u"/oauth2/token"_s, 400, Json::object({{"error", "invalid_grant"}}));
    try {
        await(partners->refreshToken(configuration(), dying));
        // Without this the test would pass when nothing is thrown, since the expectation on the
        // text sits in the catch block.
        ADD_FAILURE() << "renewal succeeded";
    } catch (const UserMessage &failure) {
        EXPECT_EQ(failure.message(), u"Lexware Office hat die Anmeldung abgelehnt. Bitte verbinden Sie sich erneut."_s);
    }
}

TEST_F(AccountingConnectionsTest, RemovalSurvivesAFailedSubscriptionCleanup)
{
    auto partners = partnerRepository();
    const PartnerConnection connection = connect(*partners);
    appwrite::Databases databases(client());
    const QString main = QString::fromLatin1(backend_ids::database::kMain);
    const QString stores = QString::fromLatin1(backend_ids::collection::kStores);
    // The organization id is set first so that finding it null afterwards shows the removal
    // cleared it.
    await(databases.updateDocument(main, stores, shop().storeId, Json::object({{"lexOrganizationId", "org-1"}})));

    service().addEventSubscription();
    // Listing the subscriptions fails, so cleanup cannot learn what to delete. Removal must still
    // finish without throwing, and the subscription stays at the service, as the last expectation
    // shows.
    service().script("GET", u"/v1/event-subscriptions"_s, 500, Json::object());
    await(partners->removePartner(configuration(), connection));
    EXPECT_TRUE(await(databases.getDocument(main, stores, shop().storeId))["lexOrganizationId"].is_null());
    EXPECT_TRUE(connectionDocuments().empty());
    EXPECT_EQ(service().eventSubscriptionIds().size(), 1);
}

// Deleting stops at the first subscription the service confirms; one it refuses is skipped.
TEST_F(AccountingConnectionsTest, CleanupDeletesUntilTheFirstConfirmedSubscription)
{
    auto partners = partnerRepository();
    const PartnerConnection connection = liveConnection();
    const QString refused = service().addEventSubscription();
    const QString removed = service().addEventSubscription();
    const QString kept = service().addEventSubscription();
    service().script("DELETE", u"/v1/event-subscriptions/"_s + refused, 500, Json::object());
    await(partners->cancelAllLexofficeSubscriptions(configuration(), connection));
    // The first deletion is answered with 500 and passed over, the second is confirmed and ends
    // the loop, and the third is left untouched.
    EXPECT_EQ(service().eventSubscriptionIds(), (QStringList{refused, kept}));
    Q_UNUSED(removed);
}

TEST_F(AccountingConnectionsTest, PendingSignInsAreNeitherListedNorStreamed)
{
    auto partners = partnerRepository();
    RecordStream<PartnerConnection> *stream = partners->connectedPartners(u"lexoffice"_s);
    QList<std::optional<PartnerConnection>> seen;
    // Records the newest value at each change; nullopt stands for no connection. The lambda writes
    // to a local list, which is why the subscription is cancelled before the test ends.
    QObject::connect(stream, &RecordStreamBase::changed, [&] { seen << stream->latest(); });
    waitUntil([] { return false; }, 300); // the subscription is in place

    await(partners->startLoginFlow(configuration()));
    EXPECT_TRUE(await(partners->listAllConnections()).isEmpty());
    // The pending sign-in does cause a change, so the test waits for one before it checks that the
    // stream still reports no connection. Checking at once could pass merely because nothing had
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.last(), std::nullopt);

    const PartnerConnection connection = connect(*partners);
    // Earlier changes may still come in, so the wait looks for the new id and does not take the
    // next value for the right one.
    ASSERT_TRUE(
        waitUntil([&] { return !seen.isEmpty() && seen.last().has_value() && seen.last()->id == connection.id; }));
    EXPECT_EQ(seen.last()->accessToken, connection.accessToken);
    partners->cancelSubscription();
}

TEST_F(AccountingConnectionsTest, ConnectionsWhoseRefreshTokenDiedAreNotListed)
{
    auto partners = partnerRepository();
    const PartnerConnection connection = connect(*partners);
    appwrite::Databases databases(client());
    // Only the refresh token's expiry moves into the past; the access token has just been issued.
    // The listing thus goes by refreshDies, even while the access token would still work.
    await(databases.updateDocument(shop().databaseId, kConnections, connection.id,
                                   Json::object({{"refreshDies", "2020-01-01T00:00:00.000Z"}})));
    EXPECT_TRUE(await(partners->listAllConnections()).isEmpty());
}

} // namespace
} // namespace corvalind
