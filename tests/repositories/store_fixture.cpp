#include "store_fixture.h"

#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "appwrite/storage.h"
#include "core/cache.h"
#include "repositories/store_repository/store_ids.h"
#include "server/server_app.h"
#include "server/services/accounts.h"

namespace corvalind::testing {

void StoreTest::SetUp()
{
    m_paths = std::make_unique<ScopedAppPaths>();
    cache().clearForTests();
    CatalogueTest::SetUp();
}

void StoreTest::TearDown()
{
    CatalogueTest::TearDown();
    cache().clearForTests();
    m_paths.reset();
}

std::unique_ptr<appwrite::Client> StoreTest::guestClient() const
{
    appwrite::ClientSettings settings;
    settings.endpoint = server().endpoint();
    settings.projectId = server().projectId();
    return std::make_unique<appwrite::Client>(settings);
}

std::unique_ptr<appwrite::Client> StoreTest::signedInClient(const QString &email, const QString &password) const
{
    std::unique_ptr<appwrite::Client> client = guestClient();
    await(appwrite::Account(*client).createEmailPasswordSession(email, password));
    return client;
}

QString StoreTest::createAccount(const QString &email, const QString &name, const QString &teamId)
{
    const QString userId = server().backend().accounts().createUser(email, kStaffPassword, name);
    if (!teamId.isEmpty())
        server().backend().accounts().addMembership(teamId, userId, {});
    return userId;
}

QString StoreTest::createTeam(const QString &name) { return server().backend().accounts().createTeam(name); }

void StoreTest::writeStore(const Json &data)
{
    await(appwrite::Databases(client()).updateDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                       shop().storeId, data));
}

QString StoreTest::storeFile(const QString &bucketId, const QString &name, const QByteArray &bytes)
{
    const Json file = await(appwrite::Storage(client()).createFile(bucketId, name, bytes));
    return jsonString(file, "$id");
}

} // namespace corvalind::testing
