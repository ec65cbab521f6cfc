#include "accounting_fixture.h"

#include "repositories/common/user_message.h"
#include "repositories/lexoffice/lex_customer_handler.h"

#include "appwrite/databases.h"
#include "appwrite/functions.h"
#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "corvalind/backend_ids.h"
#include "server/functions/accounting_tokens/accounting_tokens.h"
#include "server/server_app.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <memory>

namespace corvalind::testing {

using namespace Qt::StringLiterals;

void AccountingTest::SetUp()
{
    CatalogueTest::SetUp();
    m_service = std::make_unique<AccountingStandIn>();
    // The duration is noted and the coroutine finishes at once, so paging tests don't really wait.
    m_pause = std::make_unique<lexoffice::ScopedPause>([this](std::chrono::milliseconds duration) -> QCoro::Task<> {
        m_pauses.append(duration);
        co_return;
    });
    server::AccountingServiceSettings settings;
    settings.tokenUrl = u"http://"_s + m_service->host() + u"/oauth2/token"_s;
    settings.clientId = QLatin1String(AccountingStandIn::kClientId);
    settings.clientSecret = QLatin1String(AccountingStandIn::kClientSecret);
    settings.redirectUri = configuration().appWebAddress + u"/authentication/lexoffice"_s;
    server().backend().accountingTokens().setSettings(settings);
}

void AccountingTest::TearDown()
{
    // Undoes SetUp in reverse; the pause goes first because its callback writes to this fixture.
    m_pause.reset();
    m_service.reset();
    CatalogueTest::TearDown();
}

PartnerConfiguration AccountingTest::configuration() const
{
    return m_service->configuration(u"https://werkstatt.example"_s);
}

// Skips the sign-in and stores nothing. Both expiry times lie well ahead, at one hour and 700
// days. expiringIn() updates a stored document by id, so it needs a connection from connect()
// instead.
PartnerConnection AccountingTest::liveConnection()
{
    PartnerConnection connection;
    connection.configuration = configuration();
    connection.accessToken = m_service->issueAccessToken();
    connection.accessDies = Clock::nowUtc().addSecs(3600);
    connection.refreshDies = Clock::nowUtc().addDays(700);
    return connection;
}

std::unique_ptr<AppwritePartnerRepository> AccountingTest::partnerRepository()
{
    return std::make_unique<AppwritePartnerRepository>(scope(), QList<PartnerConfiguration>{configuration()},
                                                       [this](const QUrl &url) { m_opened.append(url); });
}

Json AccountingTest::runTokenFunction(appwrite::Client &caller, const Json &body)
{
    appwrite::Functions functions(caller);
    const appwrite::Execution execution = await(
        functions.createExecution(QString::fromLatin1(backend_ids::function::kAccountingTokens), dumpJsonString(body)));
    return parseJson(execution.responseBody);
}

QUrl AccountingTest::agreeAtService(AppwritePartnerRepository &partners)
{
    return agreeAt(await(partners.startLoginFlow(configuration())));
}

QUrl AccountingTest::agreeAt(const QUrl &signIn)
{
    // The user agrees on the service's page, which sends the browser back to our web route.
    QNetworkAccessManager browser;
    QNetworkRequest visit(signIn);
    // The code and state sit in the redirect's query, so the 302 must be kept and its Location
    // read rather than followed.
    visit.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(browser.get(visit));
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
    const QUrl back = QUrl::fromEncoded(reply->rawHeader("Location"));
    EXPECT_EQ(back.toString(QUrl::RemoveQuery), configuration().appWebAddress + u"/authentication/lexoffice"_s);
    return back;
}

Json AccountingTest::completeSignIn(AppwritePartnerRepository &partners, const QString &stateOverride)
{
    const QUrl back = agreeAtService(partners);
    const QUrlQuery returned(back);
    const QString code = returned.queryItemValue(u"code"_s, QUrl::FullyDecoded);
    // An empty override means the state the service returned; pass another to see how the token
    // function answers it.
    const QString state = stateOverride.isEmpty() ? returned.queryItemValue(u"state"_s, QUrl::FullyDecoded)
                                                  : stateOverride;
    // The state is database, store id and nonce joined by double underscores. value() gives an
    // empty string for a missing part, so a malformed override still reaches the function.
    const QStringList parts = state.split(u"__"_s);
    Json body = Json::object();
    body["application"] = "lexoffice";
    body["code"] = code.toStdString();
    body["storeSpecificDatabase"] = parts.value(0).toStdString();
    body["storeID"] = parts.value(1).toStdString();
    body["nonce"] = parts.value(2).toStdString();
    appwrite::Client guest(server().clientSettings());
    return runTokenFunction(guest, body);
}

PartnerConnection AccountingTest::expiringIn(const PartnerConnection &connection, int seconds)
{
    PartnerConnection aged = connection;
    // Negative seconds give a token already past its time. The stored document and the returned
    // copy both get the new time.
    aged.accessDies = Clock::nowUtc().addSecs(seconds);
    appwrite::Databases databases(client());
    await(databases.updateDocument(shop().databaseId,
                                   QString::fromLatin1(backend_ids::collection::kAccountingConnections), connection.id,
                                   Json::object({{"accessDies", toIsoStringUtc(aged.accessDies).toStdString()}})));
    return aged;
}

PartnerConnection AccountingTest::connect(AppwritePartnerRepository &partners)
{
    const Json answer = completeSignIn(partners);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    const QList<PartnerConnection> connections = await(partners.listAllConnections());
    EXPECT_EQ(connections.size(), 1);
    // On an empty list value(0) gives a default connection, so a failed sign-in shows as failed
    // checks, not as an out-of-range access.
    return connections.value(0);
}

void AccountingTest::expectContactIdRefused(const PartnerConnection &connection, const QString &contactId,
                                            Customer customer)
{
    SCOPED_TRACE(contactId.toStdString());
    // Clearing first lets the empty log at the end prove that both calls were refused before
    // anything was sent.
    service().clearReceived();
    customer.lexContactId = contactId;
    const QString refused = QStringLiteral("Die Kontakt-ID aus Lexware Office ist ungültig.");
    EXPECT_EQ(messageOf([&] { await(lexoffice::LexCustomerHandler::getLexofficeCustomer(connection, contactId)); }),
              refused);
    EXPECT_EQ(messageOf([&] { await(lexoffice::LexCustomerHandler::updateLexofficeCustomer(connection, customer)); }),
              refused);
    EXPECT_TRUE(service().received().isEmpty());
}

// The await belongs inside the call, so that its failure is caught here. Without a failure the
// returned placeholder makes the comparison fail readably; exceptions other than UserMessage pass
// through.
QString messageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const UserMessage &failure) {
        return failure.message();
    }
    return QStringLiteral("(kein Fehler)");
}

} // namespace corvalind::testing
