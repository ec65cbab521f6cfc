#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace corvalind::server {

class DocumentStorage;

// The settings a `customSMTP` value names: the object itself, or the JSON text of one as the store keeps it. A text
// holding a NUL character is refused (ApiError::nulCharacter()).
std::optional<Json> mailServerSettings(const Json &value);

// The shop's own SMTP server. The store document's `customSMTP` holds the JSON text of its host, port, ssl and
// user name, and "passwordSet" when a password is kept; the password itself lives in a table of this server's own,
// so no read, list, realtime event or export of the store document can carry it to a member's app.
class StoreMailServers
{
public:
    explicit StoreMailServers(DocumentStorage &store);

    // The password table; then moves the passwords that store documents written before it still hold.
    void prepare();

    // Rewrites a write of `customSMTP` (null and "" remove the server and its password). A new password replaces
    // the kept one; none, or an empty one, keeps it while host and user name stay those it was given for: a
    // password is never sent to another server than the one the administrator typed it for. A text that is not
    // a server's settings is refused with Appwrite's structure error.
    void seal(const QString &storeId, Json &data);

    struct Account
    {
        QString host;
        qint64 port = 0;
        bool ssl = true;
        QString userName;
        QString password;
    };
    // The store's server with its password; none when the store names no server.
    std::optional<Account> accountOf(const Json &store) const;
    // Settings typed but not saved yet (a test mail): an empty password is the kept one under the same rule.
    Account typedAccount(const Json &store, Account typed) const;

private:
    QString keptPassword(const QString &storeId, const QString &host, const QString &userName) const;
    void keep(const QString &storeId, const Account &account);
    void sealStored();

    DocumentStorage &m_store;
};

// The server a settings object names, its password empty when it has none. Throws Appwrite's structure error
// when a field is missing or of the wrong kind.
StoreMailServers::Account mailAccountFrom(const Json &settings);

} // namespace corvalind::server
