#pragma once

#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace corvalind::server {

struct User
{
    QString id;
    QString email;
    QString name;
    Json prefs = Json::object();
    QString createdAt;
    QString updatedAt;
    QString passwordUpdate;
    QString accessedAt;
};

struct Membership
{
    QString id;
    QString teamId;
    QString userId;
    QStringList roles;
    QString createdAt;
    QString updatedAt;
};

// A server program's key (X-Appwrite-Key): it acts for no user and holds only its scopes.
struct KeyHolder
{
    QString id;
    QString name;
    QStringList scopes;
};

struct StoredSession
{
    QString id;
    QString userId;
    QString secretHash; // hex SHA-256 of the secret
    qint64 expireMs = 0;
    QString expire;
    QString ip;
    QString createdAt;
    QString email; // the owner's, filled where a session is read
};

struct StoredTeam
{
    QString id;
    QString name;
    QString createdAt;
    QString updatedAt;
    qint64 memberCount = 0; // filled where a team is read
};

// A membership with the names a team's member list shows.
struct MemberListing
{
    Membership membership;
    QString userName;
    QString userEmail;
    QString teamName;
};

struct StoredKey
{
    KeyHolder holder;
    QString secretHash;
    QString createdAt;
};

// The records behind accounts: users, sessions, teams, memberships and API keys. Values go in and come out typed;
// how they are kept is the side's own (an SQLite file of one server, or a PostgreSQL database several servers
// share). Every write that belongs together is one transaction of the side, so a side shared by several servers
// gives the answers one server would.
class AccountStore
{
public:
    virtual ~AccountStore() = default;

    virtual void createTables() = 0;

    // False when the e-mail address is taken (compared as stored: the service writes it folded).
    virtual bool insertUser(const User &user, const QString &passwordHash) = 0;
    virtual std::optional<User> userById(const QString &id) const = 0;
    virtual std::optional<User> userByEmail(const QString &email) const = 0;
    struct Password
    {
        QString userId;
        QString hash;
    };
    virtual std::optional<Password> passwordOf(const QString &email) const = 0;
    // Sets the hash of the account with the e-mail and ends its sessions; false when there is none.
    virtual bool replacePassword(const QString &email, const QString &hash, const QString &stamp) = 0;
    struct AccountChange
    {
        QString userId;
        QString email;
        QString name;
        QString stamp;
        std::optional<QString> passwordHash; // a new one ends the account's sessions
    };
    // False when another account has the e-mail address; nothing changes then.
    virtual bool updateUser(const AccountChange &change) = 0;

    // Keeps the session, ends the owner's oldest ones beyond `keepPerUser` and notes the owner's access.
    virtual void insertSession(const StoredSession &session, int keepPerUser) = 0;
    struct CallerRecords
    {
        StoredSession session; // id, secret hash and expiry
        std::optional<User> user;
        std::vector<Membership> memberships;
    };
    // The first of the user's sessions that `picks` takes (shown its id, secret hash and expiry), with the user and
    // its memberships; nothing when it takes none. One call, so a side reads them together where that is cheaper.
    virtual std::optional<CallerRecords> callerRecords(
        const QString &userId, const std::function<bool(const StoredSession &)> &picks) const = 0;
    virtual std::optional<StoredSession> session(const QString &id) const = 0;
    // False when there was no such session.
    virtual bool deleteSession(const QString &id) = 0;

    virtual void insertTeam(const StoredTeam &team) = 0;
    virtual std::optional<StoredTeam> team(const QString &id) const = 0;

    virtual void insertMembership(const Membership &membership) = 0;
    // In the order they were made.
    virtual std::vector<Membership> membershipsOfUser(const QString &userId) const = 0;
    virtual std::vector<Membership> membershipsOfTeam(const QString &teamId) const = 0;
    virtual qint64 memberCount(const QString &teamId) const = 0;
    virtual std::vector<MemberListing> memberPage(const QString &teamId, qint64 limit, qint64 offset) const = 0;
    virtual void setRoles(const QString &teamId, const QString &userId, const QStringList &roles,
                          const QString &stamp) = 0;
    // Ends the membership; the account and its sessions go too when it belongs to no other team.
    virtual void removeMembership(const QString &teamId, const QString &userId) = 0;

    virtual void insertKey(const StoredKey &key) = 0;
    virtual std::optional<KeyHolder> keyBySecretHash(const QString &secretHash) const = 0;

    // Whether a transaction of the connection is open: what is read then may not be committed yet.
    virtual bool inTransaction() const = 0;
    // Moves whenever another server sharing the records changed any of them; a side that no other server writes
    // answers 0 and reports its changes through onChange() alone. Read before what depends on it.
    virtual qint64 sharedGeneration() const = 0;
    // Called whenever this server changes a record, before the change commits.
    virtual void onChange(std::function<void()> listener) = 0;
};

// The text the roles of a membership are kept as, both ways.
QString rolesText(const QStringList &roles);
QStringList rolesOf(const QString &text);

// Reads the columns of the queries both sides write alike, from a row of either (text(i), integer(i)).
namespace account_rows {

// id, email, name, prefs, created_at, updated_at, password_update, accessed_at
template <typename Row>
User user(const Row &row)
{
    return {row.text(0), row.text(1), row.text(2), tryParseJson(row.text(3).toUtf8()).value_or(Json::object()),
            row.text(4), row.text(5), row.text(6), row.text(7)};
}

// id, team_id, user_id, roles, created_at, updated_at
template <typename Row>
Membership membership(const Row &row, int first = 0)
{
    return {row.text(first),     row.text(first + 1), row.text(first + 2), rolesOf(row.text(first + 3)),
            row.text(first + 4), row.text(first + 5)};
}

// The membership's six columns, then user name, user email, team name
template <typename Row>
MemberListing memberListing(const Row &row)
{
    return {membership(row), row.text(6), row.text(7), row.text(8)};
}

// id, user_id, created_at, expire, ip, email
template <typename Row>
StoredSession session(const Row &row)
{
    StoredSession session;
    session.id = row.text(0);
    session.userId = row.text(1);
    session.createdAt = row.text(2);
    session.expire = row.text(3);
    session.ip = row.text(4);
    session.email = row.text(5);
    return session;
}

// id, secret_hash, expire_ms
template <typename Row>
StoredSession sessionSecret(const Row &row)
{
    StoredSession session;
    session.id = row.text(0);
    session.secretHash = row.text(1);
    session.expireMs = row.integer(2);
    return session;
}

// id, name, created_at, updated_at, member count
template <typename Row>
StoredTeam team(const Row &row)
{
    return {row.text(0), row.text(1), row.text(2), row.text(3), row.integer(4)};
}

// id, name, scopes
template <typename Row>
KeyHolder keyHolder(const Row &row)
{
    return {row.text(0), row.text(1), row.text(2).split(u',', Qt::SkipEmptyParts)};
}

} // namespace account_rows

} // namespace corvalind::server
