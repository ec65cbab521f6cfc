#include "support/backend_fixture.h"

#include "appwrite/account.h"
#include "appwrite/session_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvalind::testing {
namespace {

using namespace appwrite;

class Sessions : public BackendSuite
{ };

TEST_F(Sessions, CredentialIsStoredOwnerOnlyAndServesTheNextStart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("corvalind/session"));
    const QString email = QStringLiteral("start@example.de");
    world->server.createStaff(world->shopA, email, QString::fromLatin1(kPassword), QStringLiteral("Stefan Start"),
                              false);
    {
        Client first(settings(file));
        const Json session = await(Account(first).createEmailPasswordSession(email, QString::fromLatin1(kPassword)));
        EXPECT_EQ(jsonString(session, "secret"), QString()); // the credential never travels in the body
        ASSERT_TRUE(first.hasSession());
        EXPECT_EQ(readSessionFile(file), first.session());
        struct stat status
        { };
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    Client second(settings(file));
    EXPECT_EQ(jsonString(await(Account(second).get()), "email"), email);

    await(Account(second).deleteSession(QStringLiteral("current")));
    EXPECT_FALSE(second.hasSession());
    EXPECT_FALSE(QFile::exists(file));
    Client third(settings(file));
    EXPECT_EQ(failureOf(Account(third).get()).first, 401);
}

TEST_F(Sessions, SignedOutSessionNoLongerWorksEvenIfKeptElsewhere)
{
    auto client = signedIn(world->shopB.ownerEmail);
    const QString old = client->session();
    await(Account(*client).deleteSession(QStringLiteral("current")));
    Client replay(settings());
    replay.setSession(old);
    EXPECT_EQ(failureOf(Account(replay).get()).first, 401);
}

TEST_F(Sessions, SigningInTwiceNamesTheExistingSession)
{
    const auto [code, type] = failureOf(
        Account(*world->workerA).createEmailPasswordSession(world->workerEmail, QString::fromLatin1(kPassword)));
    EXPECT_EQ(code, 401);
    EXPECT_EQ(type, QStringLiteral("user_session_already_exists"));
    // The session already held stays usable.
    EXPECT_EQ(jsonString(await(Account(*world->workerA).get()), "email"), world->workerEmail);
}

TEST_F(Sessions, WrongPasswordsAreCountedUntilTooManyRequests)
{
    const QString email = QStringLiteral("vergessen@example.de");
    world->server.createStaff(world->shopA, email, QString::fromLatin1(kPassword), QStringLiteral("Vera Vergessen"),
                              false);
    Client client(settings());
    std::vector<int> codes;
    for (int attempt = 0; attempt < 11; ++attempt)
        codes.push_back(
            failureOf(Account(client).createEmailPasswordSession(email, QStringLiteral("falsch-falsch"))).first);
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 10), std::vector<int>(10, 401));
    EXPECT_EQ(codes.back(), 429);
    EXPECT_FALSE(client.hasSession());
}

} // namespace
} // namespace corvalind::testing
