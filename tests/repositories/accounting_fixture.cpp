#include "accounting_fixture.h"

#include "appwrite/functions.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "server/functions/accounting_tokens/accounting_tokens.h"
#include "server/server_app.h"

#include <QUrlQuery>

namespace corvalind::testing {

using namespace Qt::StringLiterals;

void AccountingTest::SetUp()
{
    CatalogueTest::SetUp();
    m_service = std::make_unique<AccountingStandIn>();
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
    m_pause.reset();
    m_service.reset();
    CatalogueTest::TearDown();
}

PartnerConfiguration AccountingTest::configuration() const
{
    PartnerConfiguration configuration = PartnerConfiguration::lexoffice();
    configuration.scheme = u"http"_s;
    configuration.apiHost = m_service->host();
    configuration.webHost = m_service->host();
    configuration.signInHost = m_service->host();
    configuration.appWebAddress = u"https://werkstatt.example"_s;
    configuration.clientId = QLatin1String(AccountingStandIn::kClientId);
    return configuration;
}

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

Json AccountingTest::completeSignIn(AppwritePartnerRepository &partners, const QString &stateOverride)
{
    const QUrl signIn = await(partners.startLoginFlow(configuration()));
    const QUrlQuery asked(signIn);
    const QString code = m_service->issueCode(asked.queryItemValue(u"code_challenge"_s),
                                              asked.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
    const QString state = stateOverride.isEmpty() ? asked.queryItemValue(u"state"_s, QUrl::FullyDecoded)
                                                  : stateOverride;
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

PartnerConnection AccountingTest::connect(AppwritePartnerRepository &partners)
{
    const Json answer = completeSignIn(partners);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    const QList<PartnerConnection> connections = await(partners.listAllConnections());
    EXPECT_EQ(connections.size(), 1);
    return connections.value(0);
}

} // namespace corvalind::testing
