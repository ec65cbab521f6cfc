#pragma once

#include "appwrite/settings.h"
#include "core/utils/json.h"
#include "corvalind/backend_ids.h"

#include <QString>

#include <memory>

class QTemporaryDir;

namespace corvalind {
class StoreScope;
}

namespace corvalind::server {
class CorvalindServer;
}

namespace corvalind::testing {

struct TestShop
{
    QString storeId, databaseId, teamId, storeNumber, ownerUserId, ownerEmail, ownerPassword;
};

// The local backend in-process on 127.0.0.1, a free port and a fresh temporary data folder, for tests that
// need a real peer. Requests are served while the test runs an event loop (QCoro::waitFor does).
// With CORVALIND_TEST_DATABASE=postgresql in the environment it is a server of a chain instead, on a new database
// of the test program's throwaway PostgreSQL cluster (throws std::runtime_error where none can run).
// Writes keys of a shop's store document straight into the backend's store, past the service's checks: what
// another backend, an older server or a finished first run left there.
void writeStoreKeys(server::CorvalindServer &backend, const QString &storeId, const Json &keys);

// Where a TestServer keeps its documents: as the environment says (see above), its own SQLite file, or a new
// database of the program's PostgreSQL cluster whatever the environment says (for programs that compare the two).
enum class TestStore { FromEnvironment, Embedded, Postgres };

class TestServer
{
public:
    explicit TestServer(TestStore store = TestStore::FromEnvironment);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    QString endpoint() const; // "http://127.0.0.1:<port>/v1"
    QString projectId() const; // backend_ids::kProject
    quint16 port() const { return m_port; }
    QString dataFolder() const;
    appwrite::ClientSettings clientSettings() const; // a client of this server, without a stored session

    TestShop createShop(const QString &storeName, const QString &ownerEmail, const QString &ownerPassword);
    // Clears the shop's first-run flag, as the first-run wizard does when it is finished.
    void finishFirstRun(const TestShop &shop);
    // Makes the shop one from before the data layout changed, whose data awaits the migration: a shop this
    // server makes starts in the present layout.
    void markAsOlderShop(const TestShop &shop);
    QString createStaff(const TestShop &shop, const QString &email, const QString &password, const QString &name,
                        bool admin); // returns the user id
    // A new client of this server signed in as the shop's owner, in a scope with the shop's ids: what the
    // application has once the owner signed in and the shop is loaded.
    std::shared_ptr<StoreScope> ownerScope(const TestShop &shop) const;
    void restart(); // stop and start again on the same port and data folder
    // Writes keys of the shop's store document straight into the store, past the service's checks: what another
    // backend or an older server may have left there.
    void writeStoreKeys(const TestShop &shop, const Json &keys);

    server::CorvalindServer &backend() { return *m_server; }

private:
    void start(quint16 port);

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_database; // the shared database's URI, empty for the SQLite file
    std::unique_ptr<server::CorvalindServer> m_server;
    quint16 m_port = 0;
};

} // namespace corvalind::testing
