/*
 * Declares the account store that works directly on a SqliteDatabase owned elsewhere. It keeps no
 * copies of records, so a read made inside an open transaction sees what that transaction has
 * written so far. Like the connection, it may be used by one thread at a time.
 */
#pragma once

#include "server/storage/account_store.h"
#include "server/storage/sqlite.h"

namespace corvalind::server {

// The account records in the server's SQLite file, beside the documents. Its writes join a transaction the caller
// runs; a change shows to onChange() listeners through the connection's row hook, whoever made it.
class SqliteAccountStore final : public AccountStore
{
public:
    // Only keeps the reference; the tables are made by createTables().
    explicit SqliteAccountStore(SqliteDatabase &db);

    void createTables() override;

    bool insertUser(const User &user, const QString &passwordHash) override;
    std::optional<User> userById(const QString &id) const override;
    std::optional<User> userByEmail(const QString &email) const override;
    std::optional<Password> passwordOf(const QString &email) const override;
    bool replacePassword(const QString &email, const QString &hash, const QString &stamp) override;
    bool updateUser(const AccountChange &change) override;

    // keepPerUser counts the session being added, so 1 leaves the new one alone.
    void insertSession(const StoredSession &session, int keepPerUser) override;
    std::optional<CallerRecords> callerRecords(const QString &userId,
                                               const std::function<bool(const StoredSession &)> &picks) const override;
    std::optional<StoredSession> session(const QString &id) const override;
    bool deleteSession(const QString &id) override;

    void insertTeam(const StoredTeam &team) override;
    std::optional<StoredTeam> team(const QString &id) const override;

    void insertMembership(const Membership &membership) override;
    std::vector<Membership> membershipsOfUser(const QString &userId) const override;
    std::vector<Membership> membershipsOfTeam(const QString &teamId) const override;
    qint64 memberCount(const QString &teamId) const override;
    std::vector<MemberListing> memberPage(const QString &teamId, qint64 limit, qint64 offset) const override;
    void setRoles(const QString &teamId, const QString &userId, const QStringList &roles,
                  const QString &stamp) override;
    void removeMembership(const QString &teamId, const QString &userId) override;

    void insertKey(const StoredKey &key) override;
    std::optional<KeyHolder> keyBySecretHash(const QString &secretHash) const override;

    bool inTransaction() const override { return m_db.inTransaction(); }
    // Constant, as no count is kept here; changes are announced through onChange().
    qint64 sharedGeneration() const override { return 0; }
    // The connection holds the listener, not this object, so what it captures must stay valid
    // beyond the store's own life.
    void onChange(std::function<void()> listener) override;

private:
    // The answer holds until the write that follows only when both run in one transaction.
    bool emailTaken(const QString &email, const QString &exceptUserId) const;
    // Shared body of the two membership lists, which differ in their WHERE column.
    std::vector<Membership> memberships(const char *sql, const QString &id) const;

    // Not owned: the connection must outlive the store.
    SqliteDatabase &m_db;
};

} // namespace corvalind::server
