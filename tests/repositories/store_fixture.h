#pragma once

#include "core/utils/app_paths.h"
#include "repositories/loaner_repository/models/loaner.h"
#include "repositories/storage_place_repository/models/storage_place.h"
#include "support/catalogue_fixture.h"

#include <QColor>
#include <QString>

#include <memory>

namespace corvalind::testing {

// A shop of its own per test like the catalogue tests, plus folders and preferences in a temporary place
// and an empty cache, so the store's cache entries of one test never reach the next.
class StoreTest : public CatalogueTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An address no other test of the suite uses: the server and its accounts live for the whole suite.
    static QString uniqueEmail(const QString &local);
    // A client of the same server without a session.
    std::unique_ptr<appwrite::Client> guestClient() const;
    // A client signed in as the given account.
    std::unique_ptr<appwrite::Client> signedInClient(const QString &email, const QString &password) const;
    // An account straight in the backend, in no team or in the given team without a role.
    QString createAccount(const QString &email, const QString &name, const QString &teamId = {});
    QString createTeam(const QString &name);
    // Writes keys of the shop's store document as its owner.
    void writeStore(const Json &data);
    // Reads the shop's store document as its owner.
    Json readStore();
    // Whether a file can still be downloaded.
    bool fileExists(const QString &bucketId, const QString &fileId);
    // A storage place and a loaner of the shop, free, as jobs book them.
    StoragePlace createPlace(qint64 index, const QString &name);
    Loaner createLoaner(const QString &name);
    // Sends a back-office body the server must refuse whole: a test fails when it is accepted or refused for
    // another reason than a malformed booking.
    void expectBookingRefused(const Json &body);
    // A file in a bucket, stored as the shop's owner; returns its id.
    QString storeFile(const QString &bucketId, const QString &name, const QByteArray &bytes);

private:
    std::unique_ptr<ScopedAppPaths> m_paths;
};

// Small real files: the server reads the type from the content.
QByteArray pngBytes(const QColor &colour);
QByteArray pdfBytes(const QString &text);
// The store document's keys whose values differ, without the backend's own "$" keys.
QStringList changedKeys(const Json &before, const Json &after);

inline const QString kStaffPassword = QStringLiteral("mitarbeiter-123");

} // namespace corvalind::testing
