#pragma once

#include "server/services/accounts.h"
#include "server/storage/document_storage.h"

namespace corvalind::server {

struct ShopInfo
{
    QString storeId;
    QString storeName;
    QString databaseId;
    QString teamId;
    qint64 storeNumber = 0;
    QString ownerUserId;
    QString ownerEmail;
};

// Read, update and delete for the members of a shop's team: what every document of a shop carries.
Json teamPermissions(const QString &teamId);

// Creates what nothing in the application creates: the installation's own databases and documents, and
// shops (team, first administrator, store database, store document, first statuses).
class Provisioning
{
public:
    // The accounts and the documents share the store's transactions: a shop is made whole or not at all.
    Provisioning(AccountService &accounts, DocumentStorage &documents);

    // Idempotent: registers the main and template databases and the published-version document.
    void seedInstallation();
    ShopInfo createShop(const QString &storeName, const QString &ownerEmail, const QString &ownerPassword,
                        const QString &ownerName = {});
    QString createStaff(const QString &teamId, const QString &email, const QString &password, const QString &name,
                        bool admin);
    bool resetPassword(const QString &email, const QString &password);
    std::vector<ShopInfo> listShops() const;

    static void checkPassword(const QString &password); // throws ApiError 400 below 8 characters

private:
    Json storeDocument(const QString &storeName, const QString &ownerEmail, const QString &teamId,
                       const QString &databaseId, qint64 storeNumber) const;
    void seedStatuses(const DatabaseInfo &database, const QString &storeId);

    AccountService &m_accounts;
    DocumentStorage &m_documents;
};

} // namespace corvalind::server
