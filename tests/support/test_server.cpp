/*
 * Runs the backend inside the test process on a temporary folder and, depending on the TestStore,
 * on its own SQLite file or a new PostgreSQL database. The constructor settles folder and database
 * once, then start() builds the server and keeps the port it got, from which endpoint() and
 * clientSettings() are derived. restart() replaces only the server object, so folder, database and
 * port outlive it. Shops and staff are made through the server's provisioning, while store keys go
 * straight into its document storage.
 */
#include "support/test_server.h"

#include "appwrite/account.h"
#include "appwrite/client.h"
#include "repositories/common/store_scope.h"
#include "server/schema/project_schema.h"
#include "server/server_app.h"
#include "server/storage/document_store.h"
#include "support/postgres_cluster.h"

#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace corvalind::testing {

namespace {

// A new database of the program's cluster when the store is one (or the environment asks for one), else none.
QString testDatabase(TestStore store)
{
    if (store == TestStore::Embedded)
        return {};
    const QString wanted = qEnvironmentVariable("CORVALIND_TEST_DATABASE");
    // An unset variable reads as an empty string, so both mean the embedded store.
    // TestStore::Postgres passes this check and the next one and goes on to the cluster, whatever
    // the variable holds.
    if (store == TestStore::FromEnvironment && wanted.isEmpty())
        return {};
    if (store == TestStore::FromEnvironment && wanted != u"postgresql")
        throw std::runtime_error("CORVALIND_TEST_DATABASE is empty or postgresql, not " + wanted.toStdString());
    QString whyNot;
    PostgresCluster *cluster = PostgresCluster::shared(&whyNot);
    if (!cluster)
        throw std::runtime_error("no PostgreSQL cluster for the test server: " + whyNot.toStdString());
    return cluster->createDatabase();
}

} // namespace

TestServer::TestServer(TestStore store)
    : m_folder(std::make_unique<QTemporaryDir>())
    , m_database(testDatabase(store))
{
    if (!m_folder->isValid())
        throw std::runtime_error("no temporary folder for the test server");
    start(0);
}

TestServer::~TestServer() = default;

void TestServer::start(quint16 port)
{
    m_server = std::make_unique<server::CorvalindServer>(m_folder->path(), m_database);
    m_port = m_server->listen(QHostAddress::LocalHost, port);
    if (m_port == 0)
        throw std::runtime_error("the test server cannot listen");
}

QString TestServer::endpoint() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port); }

QString TestServer::projectId() const { return m_server->projectId(); }

QString TestServer::dataFolder() const { return m_folder->path(); }

TestShop TestServer::createShop(const QString &storeName, const QString &ownerEmail, const QString &ownerPassword)
{
    const server::ShopInfo shop = m_server->provisioning().createShop(storeName, ownerEmail, ownerPassword);
    return {shop.storeId,     shop.databaseId, shop.teamId,  QString::number(shop.storeNumber),
            shop.ownerUserId, shop.ownerEmail, ownerPassword};
}

void TestServer::finishFirstRun(const TestShop &shop) { writeStoreKeys(shop, Json{{"FirstTime", false}}); }

void TestServer::markAsOlderShop(const TestShop &shop) { writeStoreKeys(shop, Json{{"2Ready", false}}); }

void writeStoreKeys(server::CorvalindServer &backend, const QString &storeId, const Json &keys)
{
    server::DocumentStorage &documents = backend.storage();
    const server::DatabaseInfo main = *documents.database(server::ProjectSchema::mainDatabaseId);
    const server::Collection &stores = *documents.collection(main, server::ProjectSchema::storesCollectionId);
    documents.update(main, stores, storeId, keys, std::nullopt);
}

void TestServer::writeStoreKeys(const TestShop &shop, const Json &keys)
{
    // The namespace must be named: inside the class the plain name finds this member, and the free
    // function would not be considered.
    testing::writeStoreKeys(*m_server, shop.storeId, keys);
}

QString TestServer::createStaff(const TestShop &shop, const QString &email, const QString &password,
                                const QString &name, bool admin)
{
    return m_server->provisioning().createStaff(shop.teamId, email, password, name, admin);
}

std::shared_ptr<StoreScope> TestServer::ownerScope(const TestShop &shop) const
{
    auto client = std::make_shared<appwrite::Client>(clientSettings());
    // The server answers from this same thread's event loop, which waitFor() turns; a wait that
    // blocked the thread would never see the reply. The session has to exist before the client is
    // moved into the scope.
    QCoro::waitFor(appwrite::Account(*client).createEmailPasswordSession(shop.ownerEmail, shop.ownerPassword));
    return std::make_shared<StoreScope>(std::move(client), shop.databaseId, shop.storeId);
}

void TestServer::restart()
{
    const quint16 port = m_port;
    // The old server has to be gone before start() runs: make_unique builds the new one before the
    // assignment destroys the old, so both would want the same port at once.
    m_server.reset();
    start(port);
}

appwrite::ClientSettings TestServer::clientSettings() const
{
    appwrite::ClientSettings settings;
    settings.endpoint = endpoint();
    settings.projectId = projectId();
    return settings;
}

} // namespace corvalind::testing
