#include "repositories/accounting_fixture.h"

#include "appwrite/databases.h"
#include "corvalind/backend_ids.h"
#include "features/home/screens/partner_badges.h"
#include "features/partner_settings/screens/partner_screen.h"
#include "server/server_app.h"
#include "web/web_app.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::AccountingTest;
using testing::await;
using testing::waitUntil;

const QString kSucceeded = u"Anmeldung erfolgreich."_s;
const QString kFailed = u"Anmeldung fehlgeschlagen."_s;

// The sign-in's return page of the web program in-process, with the program's key, beside the local server and
// the service's stand-in.
class ReturnPageTest : public AccountingTest
{
protected:
    void SetUp() override
    {
        AccountingTest::SetUp();
        m_app = webProgram(server().clientSettings());
    }

    std::unique_ptr<web::WebApp> webProgram(appwrite::ClientSettings backend)
    {
        web::WebSettings settings;
        settings.backend = std::move(backend);
        settings.backend.apiKey = server().backend().accounts().createApiKey(u"web"_s, {u"execution.write"_s}).secret;
        auto app = std::make_unique<web::WebApp>(settings);
        m_port = app->listen(QHostAddress::LocalHost, 0);
        EXPECT_NE(m_port, 0);
        return app;
    }

    // The page as a browser shows it for that query: its status and text.
    std::pair<int, QString> visit(const QUrlQuery &query)
    {
        QUrl url(u"http://127.0.0.1:%1/authentication/lexoffice"_s.arg(m_port));
        url.setQuery(query);
        std::unique_ptr<QNetworkReply> reply(m_browser.get(QNetworkRequest(url)));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 30000));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QString::fromUtf8(reply->readAll())};
    }
    static QUrlQuery queryOf(const QString &code, const QString &state)
    {
        QUrlQuery query;
        if (!code.isNull())
            query.addQueryItem(u"code"_s, QString::fromLatin1(QUrl::toPercentEncoding(code)));
        if (!state.isNull())
            query.addQueryItem(u"state"_s, QString::fromLatin1(QUrl::toPercentEncoding(state)));
        return query;
    }
    qsizetype connections() { return await(partnerRepository()->listAllConnections()).size(); }

    std::unique_ptr<web::WebApp> m_app;
    quint16 m_port = 0;
    QNetworkAccessManager m_browser;
};

// The service sends the browser back with the code and the state it was given: the page hands both to the
// token function and says it worked. The same address once more is a replay and is refused.
TEST_F(ReturnPageTest, SignInSucceedsOnceAndReplayIsRefused)
{
    auto partners = partnerRepository();
    const QUrl back = agreeAtService(*partners);
    const auto [status, page] = visit(QUrlQuery(back));
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(page.contains(kSucceeded)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"Sie können dieses Fenster schliesen."_s));
    const QList<PartnerConnection> made = await(partners->listAllConnections());
    ASSERT_EQ(made.size(), 1);

    const auto [replayStatus, replayed] = visit(QUrlQuery(back));
    EXPECT_EQ(replayStatus, 200);
    EXPECT_TRUE(replayed.contains(kFailed)) << replayed.toStdString();
    const QList<PartnerConnection> after = await(partners->listAllConnections());
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first().id, made.first().id);
}

// A state the shop never made, or one of another shop, makes no connection; neither does a page without a code
// or without a state of ours, for which the function is not even asked.
TEST_F(ReturnPageTest, ForgedForeignAndIncompleteReturnsFail)
{
    auto partners = partnerRepository();
    const QUrlQuery returned(agreeAtService(*partners));
    const QString code = returned.queryItemValue(u"code"_s, QUrl::FullyDecoded);
    const QString state = returned.queryItemValue(u"state"_s, QUrl::FullyDecoded);
    const QStringList parts = state.split(u"__"_s);
    ASSERT_EQ(parts.size(), 3);
    const testing::TestShop other = server().createShop(u"Fremder Laden"_s, u"fremd@werkstatt.example"_s,
                                                        u"geheim-123"_s);

    struct Case
    {
        const char *name;
        QString code;
        QString state;
        bool functionAsked;
    } cases[] = {
        {"forged nonce", code, parts[0] + u"__"_s + parts[1] + u"__erfunden0123456789"_s, true},
        {"foreign shop", code, other.databaseId + u"__"_s + other.storeId + u"__"_s + parts[2], true},
        {"ids without nonce", code, parts[0] + u"__"_s + parts[1], false},
        {"no separator", code, parts[0] + parts[1], false},
        {"no state", code, QString(), false},
        {"empty state", code, u""_s, false},
        {"no code", QString(), state, false},
        {"empty code", u""_s, state, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service().clearReceived();
        const auto [status, page] = visit(queryOf(c.code, c.state));
        EXPECT_EQ(status, 200);
        EXPECT_TRUE(page.contains(kFailed)) << page.toStdString();
        EXPECT_FALSE(page.contains(kSucceeded));
        EXPECT_TRUE(service().receivedOn(u"/oauth2/token"_s).isEmpty());
        EXPECT_EQ(connections(), 0);
    }
    // Refused tries do not use the shop's pending sign-in up: its own return still connects, once.
    EXPECT_TRUE(visit(queryOf(code, state)).second.contains(kSucceeded));
    EXPECT_EQ(connections(), 1);
}

// A backend that cannot run the function, or answers with something that is not JSON, gives the failure text
// instead of an endless "Anmeldung wird durchgeführt".
TEST_F(ReturnPageTest, UnrunnableFunctionAndNonJsonAnswerFail)
{
    auto partners = partnerRepository();
    const QUrlQuery returned(agreeAtService(*partners));

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    appwrite::ClientSettings unreachable = server().clientSettings();
    unreachable.endpoint = u"http://127.0.0.1:%1/v1"_s.arg(closed.serverPort());
    closed.close();
    m_app = webProgram(unreachable);
    EXPECT_TRUE(visit(returned).second.contains(kFailed));

    // A proxy in front of the backend that answers an error page as the function's answer.
    QHttpServer gateway;
    gateway.route(u"/v1/functions/<arg>/executions"_s, [](const QString &) {
        return QHttpServerResponse("application/json",
                                   R"({"$id":"e1","status":"completed","responseBody":"<html>Bad Gateway</html>"})");
    });
    const quint16 gatewayPort = gateway.listen(QHostAddress::LocalHost, 0);
    ASSERT_NE(gatewayPort, 0);
    appwrite::ClientSettings garbled = server().clientSettings();
    garbled.endpoint = u"http://127.0.0.1:%1/v1"_s.arg(gatewayPort);
    m_app = webProgram(garbled);
    const auto [status, page] = visit(returned);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(page.contains(kFailed)) << page.toStdString();
    EXPECT_EQ(connections(), 0);
}

// The partner page's side of a connection (the browser's side runs in Chromium in accounting_connect.test.js):
// "Verbinden" opens the service's sign-in once and stays off while it is pending, a start that slips past the
// button opens nothing more; the return connects the shop, the badge shows it, the synchronisation opens once,
// and "Trennen" disconnects.
TEST_F(ReturnPageTest, PartnerPageConnectsOnceAndDisconnects)
{
    const PartnerConfiguration returning = configuration();
    const QString shots = qEnvironmentVariable("CORVALIND_ACCOUNTING_SHOTS"); // pictures only when asked for
    const auto shoot = [&](QWidget &widget, const QString &name) {
        if (!shots.isEmpty())
            widget.grab().save(shots + u'/' + name + u".png"_s);
    };
    QList<QUrl> opened;
    auto partners = std::make_shared<AppwritePartnerRepository>(scope(), QList<PartnerConfiguration>{returning},
                                                                [&](const QUrl &url) { opened << url; });
    auto bloc = std::make_shared<PartnerBloc>(partners, QList<PartnerConfiguration>{returning});
    bloc->add(partner::PartnerSubscribe{});
    bloc->add(partner::LoadPartnerConnections{});
    QList<PartnerState> syncOpened;
    PartnerScreen screen(bloc, {[&](const PartnerState &state) { syncOpened << state; }, [](const QUrl &) {}});
    screen.resize(900, 700);
    screen.show();
    int badgeClicks = 0;
    PartnerBadges badges(bloc, [&](QWidget *) { ++badgeClicks; });
    ASSERT_TRUE(waitUntil([&] { return bloc->state().status == PartnerStatus::success; }));
    const auto toggle = [&] { return screen.findChild<QPushButton *>(u"partnerToggle"_s); };
    ASSERT_NE(toggle(), nullptr);
    EXPECT_EQ(toggle()->text(), u"Verbinden"_s);
    EXPECT_EQ(screen.findChild<QToolButton *>(u"partnerSync"_s), nullptr);
    EXPECT_TRUE(badges.findChildren<QToolButton *>().isEmpty());

    QTest::mouseClick(toggle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1 && bloc->state().signInPending; }));
    ASSERT_TRUE(waitUntil([&] { return !toggle()->isEnabled(); }));
    shoot(screen, u"partner_sign_in_pending"_s);
    QTest::mouseClick(toggle(), Qt::LeftButton);
    bloc->add(partner::StartLogin{returning}); // one that slips past the button is refused as well

    const auto [status, page] = visit(QUrlQuery(agreeAt(opened.first())));
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(page.contains(kSucceeded)) << page.toStdString();
    EXPECT_EQ(opened.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().partnerConnections.size() == 1; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return toggle()->text() == u"Trennen"_s; }));
    EXPECT_FALSE(bloc->state().signInPending);
    EXPECT_NE(screen.findChild<QToolButton *>(u"partnerSync"_s), nullptr);
    appwrite::Databases databases(client());
    const appwrite::DocumentList stored = await(databases.listDocuments(
        shop().databaseId, QString::fromLatin1(backend_ids::collection::kAccountingConnections), {}));
    EXPECT_EQ(stored.documents.size(), 1u) << "the connection alone: no second pending sign-in was left";

    const QList<QToolButton *> shownBadges = badges.findChildren<QToolButton *>();
    ASSERT_EQ(shownBadges.size(), 1);
    EXPECT_EQ(shownBadges.first()->toolTip(), u"Mit "_s + returning.name + u" verbunden"_s);
    QTest::mouseClick(shownBadges.first(), Qt::LeftButton);
    EXPECT_EQ(badgeClicks, 1);

    waitUntil([] { return false; }, 500);
    ASSERT_EQ(syncOpened.size(), 1);
    EXPECT_TRUE(syncOpened.first().connectionFor(returning).has_value());
    bloc->add(partner::LoadPartnerConnections{});
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(syncOpened.size(), 1) << "a later reload opens nothing";

    QTest::mouseClick(toggle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bloc->state().partnerConnections.isEmpty(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return toggle()->text() == u"Verbinden"_s && toggle()->isEnabled(); }));
    EXPECT_TRUE(badges.findChildren<QToolButton *>().isEmpty());
    EXPECT_EQ(connections(), 0);
    bloc->close();
}

// A sign-in the user gives up does not keep "Verbinden" off for good: once its pending record no longer takes a
// code, a new sign-in can start.
TEST_F(ReturnPageTest, AbandonedSignInFreesConnectingAgain)
{
    std::shared_ptr<AppwritePartnerRepository> partners = partnerRepository();
    auto bloc = std::make_shared<PartnerBloc>(partners, QList<PartnerConfiguration>{configuration()});
    bloc->setSignInLifetime(std::chrono::milliseconds(400));
    bloc->add(partner::LoadPartnerConnections{});
    ASSERT_TRUE(waitUntil([&] { return bloc->state().status == PartnerStatus::success; }));
    bloc->add(partner::AddRemovePartner{configuration()});
    ASSERT_TRUE(waitUntil([&] { return bloc->state().signInPending && m_opened.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !bloc->state().signInPending; }, 5000));
    EXPECT_EQ(bloc->state().status, PartnerStatus::success);
    bloc->add(partner::AddRemovePartner{configuration()});
    ASSERT_TRUE(waitUntil([&] { return m_opened.size() == 2; }));
    EXPECT_TRUE(bloc->state().signInPending);
    bloc->close();
}

} // namespace
} // namespace corvalind
