#pragma once

#include "core/utils/json.h"
#include "server/storage/account_store.h"
#include "server/storage/reader_pool.h"
#include "server/storage/sqlite.h"

#include <QHash>
#include <QMutex>
#include <qcoro/qcorotask.h>

#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace corvalind::server {

// Who sends a request: a signed-in user with its team memberships, a server program's key, or a guest. A key
// holder counts as a guest wherever documents and files are concerned: its scopes say what it may do besides.
struct Caller
{
    std::optional<User> user;
    std::optional<KeyHolder> key;
    QString sessionId;
    qint64 sessionExpireMs = 0;
    std::vector<Membership> memberships;

    bool isGuest() const { return !user.has_value(); }
    bool hasScope(const QString &scope) const { return key && key->scopes.contains(scope); }
    bool isMemberOf(const QString &teamId) const;
    bool hasRole(const QString &teamId, const QString &role) const;
    QStringList teamIds() const;
};

struct NewSession
{
    Json session; // the REST shape
    QString credential; // the value the client sends back (cookie, X-Appwrite-Session)
};

// Accounts, e-mail/password sessions, teams and memberships. Passwords are kept as Argon2id hashes, session
// secrets only as their SHA-256; a session credential is compared in constant time.
//
// A credential's caller is worked out once and kept until anything of users, sessions, memberships or teams
// changes: sign-out, a new password or a changed membership take effect with the next request, also when another
// server sharing the records made the change (the store's shared generation, asked with every request: on a shared
// database it is heard as the other servers announce it, and read from the database only while it cannot be).
// Argon2 runs on worker threads of its own (few, so a flood of sign-ins cannot take the readers' cores).
class AccountService
{
public:
    // The records in the server's SQLite file.
    explicit AccountService(SqliteDatabase &db);
    explicit AccountService(std::unique_ptr<AccountStore> store);
    ~AccountService();

    void createTables();

    QString createUser(const QString &email, const QString &password, const QString &name);
    bool setPassword(const QString &email, const QString &password);
    std::optional<User> userByEmail(const QString &email) const;
    std::optional<User> userById(const QString &id) const;
    QString createTeam(const QString &name);
    QString addMembership(const QString &teamId, const QString &userId, const QStringList &roles);

    // Throws ApiError 401 user_invalid_credentials.
    NewSession createEmailSession(const QString &email, const QString &password, const QString &clientAddress);
    // The same with the password check on a hashing thread; the event loop goes on meanwhile.
    QCoro::Task<NewSession> createEmailSessionAsync(QString email, QString password, QString clientAddress);
    // An unknown, expired or malformed credential gives a guest.
    Caller authenticate(const QString &credential) const;
    // Changes whenever a kept caller may have become wrong; a holder of a Caller (a realtime socket)
    // asks again when it moved.
    quint64 callerGeneration() const { return m_generation + quint64(m_store->sharedGeneration()); }
    void deleteSession(const QString &sessionId);
    // The REST shape of a stored session ("secret" empty, as every caller but an API key sees it).
    std::optional<Json> sessionJson(const QString &sessionId) const;

    static Json accountJson(const User &user);
    Json teamsJson(const Caller &caller) const;
    // Throws ApiError 404 team_not_found when the caller is not a member.
    Json membershipsJson(const Caller &caller, const QString &teamId, qint64 limit, qint64 offset) const;
    std::vector<Membership> membershipsOf(const QString &userId) const;
    std::vector<Membership> membershipsOfTeam(const QString &teamId) const;
    void setMembershipRoles(const QString &teamId, const QString &userId, const QStringList &roles);
    // Throws ApiError 409 user_already_exists when another account has the e-mail address. An empty password
    // keeps the old one; a new one ends the account's sessions.
    void updateAccount(const QString &userId, const QString &email, const QString &name, const QString &password);
    // Ends the membership; the account goes too when it belongs to no other team.
    void removeMembership(const QString &teamId, const QString &userId);

    // Keys of server programs (the web program), sent as X-Appwrite-Key. Only the SHA-256 of a key's secret
    // is stored; the secret is shown once, when the key is made. Scopes outside kKeyScopes are refused.
    struct NewKey
    {
        QString id;
        QString secret;
    };
    static const QStringList &keyScopes();
    NewKey createApiKey(const QString &name, const QStringList &scopes);
    std::optional<KeyHolder> keyHolder(const QString &secret) const;

    static QString hashPassword(const QString &password);
    static bool verifyPassword(const QString &encoded, const QString &password);

private:
    std::optional<AccountStore::Password> passwordRow(const QString &email) const;
    NewSession openSession(const QString &userId, const QString &email, const QString &clientAddress);
    static const QString &equaliserHash();
    Caller lookUp(const QString &userId, const QByteArray &secretHash) const;
    void forgetCallers();

    static Json sessionShape(const StoredSession &session);

    struct KeptCaller
    {
        Caller caller;
        qint64 sharedGeneration = 0; // the store's when the caller was read
    };

    std::unique_ptr<AccountStore> m_store;
    std::unique_ptr<WorkerThreads> m_hashing;
    mutable QMutex m_callersMutex;
    mutable QHash<QByteArray, KeptCaller> m_callers; // by a BLAKE2b hash of the credential
    std::atomic<quint64> m_generation = 0;
};

} // namespace corvalind::server
