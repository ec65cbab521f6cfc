/*
 * Starts one server for the suite, fills it with shops and users, then signs in a client for each
 * account; tests share them all through the static world pointer. The client helpers read the
 * endpoint and project id through that pointer, so they work only between the suite's set-up and
 * tear-down.
 */
#include "backend_fixture.h"

#include "appwrite/account.h"
#include "appwrite/exception.h"
#include "server/server_app.h"
#include "server/services/accounts.h"

namespace corvalind::testing {

using namespace appwrite;

BackendSuite::World *BackendSuite::world = nullptr;

ClientSettings BackendSuite::settings(const QString &sessionFile)
{
    ClientSettings result;
    result.endpoint = world->server.endpoint();
    result.projectId = world->server.projectId();
    result.sessionFile = sessionFile;
    return result;
}

std::unique_ptr<Client> BackendSuite::signedIn(const QString &email, const QString &password)
{
    auto client = std::make_unique<Client>(settings());
    // Blocks until the session exists and rethrows a refused sign-in, so the caller gets a
    // signed-in client or none.
    await(Account(*client).createEmailPasswordSession(email, password));
    return client;
}

void BackendSuite::SetUpTestSuite()
{
    world = new World;
    const QString password = QString::fromLatin1(kPassword);
    world->shopA = world->server.createShop(QStringLiteral("Reparatur Nord"), QStringLiteral("nord@example.de"),
                                            password);
    world->shopB = world->server.createShop(QStringLiteral("Reparatur Süd"), QStringLiteral("sued@example.de"),
                                            password);
    world->workerEmail = QStringLiteral("werker@example.de");
    world->server.createStaff(world->shopA, world->workerEmail, password, QStringLiteral("Wera Werker"), false);
    world->lonerEmail = QStringLiteral("allein@example.de");
    world->server.backend().accounts().createUser(world->lonerEmail, password, QStringLiteral("Ali Allein"));
    // No session is created for this one; the clients after it need the accounts made above.
    world->guest = std::make_unique<Client>(settings());
    world->ownerA = signedIn(world->shopA.ownerEmail);
    world->workerA = signedIn(world->workerEmail);
    world->ownerB = signedIn(world->shopB.ownerEmail);
    world->loner = signedIn(world->lonerEmail);
}

void BackendSuite::TearDownTestSuite()
{
    // Members go in reverse order of declaration, so the clients are destroyed before the server.
    delete world;
    world = nullptr;
}

} // namespace corvalind::testing
