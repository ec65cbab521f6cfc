#pragma once

#include "server/storage/account_store.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_listener.h"

#include <chrono>
#include <optional>

namespace corvalind::server {

// The account records in a PostgreSQL database that several servers share, in the tables the SQLite side keeps.
// Every write first moves the one row of `account_generation`: the writes of all servers take their turns there,
// so they run one at a time as on one SQLite file (two servers taking the same e-mail or trimming one user's
// sessions at once give the answers of one), and the row's count tells every server's kept callers that something
// changed once the write commits. The write announces the new count on kGenerationChannel as it commits
// (PgGenerationWatch).
class PgAccountStore final : public AccountStore
{
public:
    static constexpr const char *kGenerationChannel = "corvalind_accounts";

    explicit PgAccountStore(PgDatabase &db);

    void createTables() override;

    bool insertUser(const User &user, const QString &passwordHash) override;
    std::optional<User> userById(const QString &id) const override;
    std::optional<User> userByEmail(const QString &email) const override;
    std::optional<Password> passwordOf(const QString &email) const override;
    bool replacePassword(const QString &email, const QString &hash, const QString &stamp) override;
    bool updateUser(const AccountChange &change) override;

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
    qint64 sharedGeneration() const override;
    void onChange(std::function<void()> listener) override;

private:
    template <typename Work>
    decltype(auto) changing(Work &&work);
    bool emailTaken(const QString &email, const QString &exceptUserId) const;
    std::vector<Membership> memberships(std::string_view sql, const QString &id) const;

    PgDatabase &m_db;
    std::vector<std::function<void()>> m_listeners;
};

// The shared account generation as PostgreSQL announces its moves, heard on a connection of its own, so that a
// request's caller check costs no round trip. Whatever reached the connection's socket is taken in before each
// answer: a change another server committed counts from the moment its announcement arrived. While the watch does
// not listen (its connection broke, it is being opened again) it knows nothing and answers none, and the caller
// reads the row instead; opened (when first asked) and opened again, it listens before it reads the row, so no move
// falls between the two.
class PgGenerationWatch
{
public:
    // Application name of the watch's connection, for whoever looks at the database's sessions.
    static constexpr const char *kApplicationName = "corvalind-account-watch";

    PgGenerationWatch(QString uri, std::chrono::milliseconds reopenDelay);

    // The newest generation announced; none while not listening.
    std::optional<qint64> generation();

private:
    void takeIn(const QString &payload);

    qint64 m_generation = 0;
    PgListener m_listener; // last: gone before what it hands to
};

} // namespace corvalind::server
