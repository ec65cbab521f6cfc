#include "catalogue_fixture.h"

#include "appwrite/account.h"
#include "repositories/common/backend_client.h"
#include "repositories/store_repository/current_store.h"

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

    const appwrite::ClientSettings settings = s_server->clientSettings();
    m_client = std::make_unique<appwrite::Client>(settings);
    await(appwrite::Account(*m_client).createEmailPasswordSession(email, password));

    setBackendClient(m_client.get());
    setCurrentDatabaseId(m_shop.databaseId);
    setCurrentStoreId(m_shop.storeId);
}

void CatalogueTest::TearDown()
{
    setCurrentDatabaseId({});
    setCurrentStoreId({});
    setBackendClient(nullptr);
    // Closed streams and subscriptions are released on the next turns of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace corvalind::testing
