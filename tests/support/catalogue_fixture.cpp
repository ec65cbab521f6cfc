/*
 * Keeps one server for the suite while every test makes a fresh shop on it, so tests do not meet
 * each other's records. SetUp takes the client out of the owner's scope, so client() and scope()
 * work over the same session.
 */
#include "catalogue_fixture.h"

#include "appwrite/account.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace corvalind::testing {

TestServer *CatalogueTest::s_server = nullptr;

void CatalogueTest::SetUpTestSuite() { s_server = new TestServer; }

void CatalogueTest::TearDownTestSuite()
{
    delete s_server;
    s_server = nullptr;
}

void CatalogueTest::SetUp()
{
    static int shops = 0;
    const QString email = QStringLiteral("inhaber%1@werkstatt.example").arg(++shops);
    const QString password = QStringLiteral("geheim-123");
    m_shop = s_server->createShop(QStringLiteral("Werkstatt %1").arg(shops), email, password);

    m_scope = s_server->ownerScope(m_shop);
    m_client = m_scope->sharedClient();
}

std::shared_ptr<StoreScope> CatalogueTest::scopeOf(appwrite::Client &other) const
{
    // Not owned: the test keeps the client.
    const std::shared_ptr<appwrite::Client> borrowed(&other, [](appwrite::Client *) {});
    return std::make_shared<StoreScope>(borrowed, m_shop.databaseId, m_shop.storeId);
}

void CatalogueTest::TearDown()
{
    m_scope.reset();
    // Closed streams and subscriptions are released on the next turns of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace corvalind::testing
