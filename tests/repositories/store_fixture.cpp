/*
 * Wraps the catalogue set-up and tear-down in a fresh set of app paths and an emptied cache, and
 * supplies helpers that put data into the backend and read it back. Accounts and teams are made
 * directly on the server's account service, while documents, files, places and loaners go through
 * client calls or repositories, each awaited before the helper returns. Writing and reading the
 * store both address the document named by the shop's store id, so a test can read, save and read
 * again to compare. The free functions at the end build small file contents and list the keys in
 * which two such readings differ.
 */
#include "store_fixture.h"

#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "appwrite/storage.h"
#include "core/cache.h"
#include "repositories/common/back_office.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"
#include "repositories/loaner_repository/appwrite_loaner_repository.h"
#include "repositories/storage_place_repository/appwrite_storage_place_repository.h"

#include "appwrite/exception.h"
#include "repositories/store_repository/store_ids.h"
#include "server/server_app.h"
#include "server/services/accounts.h"
#include "support/filled_png.h"

namespace corvalind::testing {

void StoreTest::SetUp()
{
    // The paths stand before the cache is cleared and the base set-up runs, so both already work
    // within this test's own folders.
    m_paths = std::make_unique<ScopedAppPaths>();
    cache().clearForTests();
    CatalogueTest::SetUp();
}

void StoreTest::TearDown()
{
    // The reverse of SetUp: the base is torn down while the paths still exist, the clearing then
    // also takes entries made during that tear-down, and the paths go last.
    CatalogueTest::TearDown();
    cache().clearForTests();
    m_paths.reset();
}

StoragePlace StoreTest::createPlace(qint64 index, const QString &name)
{
    StoragePlace place;
    place.index = index;
    place.name = name;
    return await(AppwriteStoragePlaceRepository(scope()).createStoragePlace(place));
}

Loaner StoreTest::createLoaner(const QString &name)
{
    Loaner loaner;
    loaner.name = name;
    return await(AppwriteLoanerRepository(scope()).createLoaner(loaner));
}

QString StoreTest::uniqueEmail(const QString &local)
{
    // The counter is static and runs on across tests, so the same local part never gives the same
    // address twice: "Anna" may give anna-1 and, on the next call, anna-2.
    static int made = 0;
    return QStringLiteral("%1-%2@werkstatt.example").arg(local.toLower()).arg(++made);
}

std::unique_ptr<appwrite::Client> StoreTest::guestClient() const
{
    const appwrite::ClientSettings settings = server().clientSettings();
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
    // The account gets kStaffPassword, so a test signs in by handing that same constant to
    // signedInClient.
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

Json StoreTest::readStore()
{
    return await(appwrite::Databases(client()).getDocument(store_ids::mainDatabase(), store_ids::storesCollection(),
                                                           shop().storeId));
}

bool StoreTest::fileExists(const QString &bucketId, const QString &fileId)
{
    // Only NotFoundError means the file is gone. Another exception leaves the helper and fails the
    // test, so a refused download is not mistaken for a deleted file.
    try {
        await(appwrite::Storage(client()).download(bucketId, fileId));
        return true;
    } catch (const NotFoundError &) {
        return false;
    }
}

QString StoreTest::storeFile(const QString &bucketId, const QString &name, const QByteArray &bytes)
{
    const Json file = await(appwrite::Storage(client()).createFile(bucketId, name, bytes));
    return jsonString(file, "$id");
}

QByteArray pngBytes(const QColor &colour) { return filledPng(QSize(4, 4), colour); }

QByteArray pdfBytes(const QString &text)
{
    return QByteArrayLiteral("%PDF-1.4\n% ") + text.toUtf8() + QByteArrayLiteral("\n%%EOF\n");
}

QStringList changedKeys(const Json &before, const Json &after)
{
    // The first pass takes keys that are new or have another value, the second only those that
    // vanished, so no key is listed twice. From {a:1, b:2} to {b:3, c:4} the result is a, b, c.
    QStringList keys;
    for (const auto &[key, value] : after.items()) {
        if (key.starts_with('$'))
            continue;
        if (!before.contains(key) || before.at(key) != value)
            keys << QString::fromStdString(key);
    }
    for (const auto &[key, value] : before.items()) {
        if (!key.starts_with('$') && !after.contains(key))
            keys << QString::fromStdString(key);
    }
    keys.sort();
    return keys;
}

void StoreTest::expectBookingRefused(const Json &body)
{
    // An exception of another type passes this catch and fails the test as well.
    try {
        await(runBackOffice(scope(), body));
        ADD_FAILURE() << "accepted";
    } catch (const UserMessage &refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("Ungültige Buchung."));
    }
}

} // namespace corvalind::testing
