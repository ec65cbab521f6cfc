/*
 * Keeps users, sessions, teams, memberships and API keys in PostgreSQL tables that several servers
 * share. Every write apart from createTables() runs through changing(), which raises one shared
 * counter, announces the new value and calls the local listeners before it does the work, all in
 * one transaction. Reads go straight to the tables and leave the counter alone. PgGenerationWatch
 * is the receiving end: it listens for the announced values and keeps the highest, so that a
 * server can learn of writes made elsewhere. The tables must exist before anything else here is
 * called.
 */
#include "server/storage/postgres/pg_account_store.h"

#include <algorithm>

namespace corvalind::server {

namespace {

// The advisory lock the account tables are made under ("cvacct" in ASCII): servers that start together make them
// once.
constexpr qint64 kAccountSchemaLock = 0x637661'636374;

// The seq columns record the order of insertion, which listings and the limit on sessions rely on.
// No foreign keys tie the tables together, so a method that deletes a user has to delete the
// dependent rows itself. The CHECK on a boolean primary key lets account_generation hold one row
// at most, and ON CONFLICT DO NOTHING keeps the counter where it stands when a server starts
// again.
constexpr std::string_view kAccountSchema = R"(
CREATE TABLE IF NOT EXISTS users (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id text COLLATE "C" NOT NULL UNIQUE, email text COLLATE "C" NOT NULL UNIQUE, name text NOT NULL,
  password_hash text NOT NULL, prefs text NOT NULL DEFAULT '{}', created_at text NOT NULL, updated_at text NOT NULL,
  password_update text NOT NULL, accessed_at text NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id text COLLATE "C" NOT NULL UNIQUE, user_id text COLLATE "C" NOT NULL, secret_hash text NOT NULL,
  expire_ms bigint NOT NULL, expire text NOT NULL, ip text NOT NULL, created_at text NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions (user_id);
CREATE TABLE IF NOT EXISTS teams (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id text COLLATE "C" NOT NULL UNIQUE, name text NOT NULL, created_at text NOT NULL, updated_at text NOT NULL);
CREATE TABLE IF NOT EXISTS memberships (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id text COLLATE "C" NOT NULL UNIQUE, team_id text COLLATE "C" NOT NULL, user_id text COLLATE "C" NOT NULL,
  roles text NOT NULL, created_at text NOT NULL, updated_at text NOT NULL, UNIQUE (team_id, user_id));
CREATE INDEX IF NOT EXISTS memberships_user ON memberships (user_id);
CREATE TABLE IF NOT EXISTS api_keys (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id text COLLATE "C" NOT NULL UNIQUE, name text NOT NULL, scopes text NOT NULL,
  secret_hash text COLLATE "C" NOT NULL UNIQUE, created_at text NOT NULL);
CREATE TABLE IF NOT EXISTS account_generation (single boolean PRIMARY KEY DEFAULT true CHECK (single),
  generation bigint NOT NULL);
INSERT INTO account_generation (single, generation) VALUES (true, 0) ON CONFLICT DO NOTHING;
)";

qint64 generationIn(PgDatabase &db)
{
    const PgResult row = db.query("SELECT generation FROM account_generation");
    return row.rows() == 0 ? 0 : row.integer(0, 0);
}

} // namespace

PgAccountStore::PgAccountStore(PgDatabase &db)
    : m_db(db)
{ }

// There is no way to take a listener out again, so whatever it captures must stay valid for as
// long as writes are made through this store.
void PgAccountStore::onChange(std::function<void()> listener) { m_listeners.push_back(std::move(listener)); }

// Answers whatever `work` answers, void included. The UPDATE locks the single counter row until
// the transaction ends, so writers on all servers go one after another, and a check followed by a
// write inside `work` cannot be overtaken by another changing() call.
template <typename Work>
decltype(auto) PgAccountStore::changing(Work &&work)
{
    return m_db.transaction([&]() -> decltype(auto) {
        // Taken first, so that what follows reads what the writer before committed. The announcement goes out
        // with the commit, and never for a write rolled back.
        m_db.query("WITH moved AS (UPDATE account_generation SET generation = generation + 1 RETURNING generation) "
                   "SELECT pg_notify($1, generation::text) FROM moved",
                   {QString::fromLatin1(kGenerationChannel)});
        // Listeners run before the work and before the commit: the rows are still the old ones at
        // this point, and a listener is also called for a write that then turns out to change
        // nothing, such as an insertUser() whose email is taken.
        for (const auto &listener : m_listeners)
            listener();
        return work();
    });
}

qint64 PgAccountStore::sharedGeneration() const { return generationIn(m_db); }

// The first callback reads the counter from the table, because PostgreSQL does not keep
// notifications for a connection that was not listening when they were sent. The second takes in
// the values announced from then on.
PgGenerationWatch::PgGenerationWatch(QString uri, std::chrono::milliseconds reopenDelay)
    : m_listener(
          {std::move(uri), QString::fromLatin1(PgAccountStore::kGenerationChannel),
           QString::fromLatin1(kApplicationName), reopenDelay, "the accounts' changes"},
          [this](PgDatabase &connection) { m_generation = std::max(m_generation, generationIn(connection)); },
          [this](const QString &payload) { takeIn(payload); })
{ }

void PgGenerationWatch::takeIn(const QString &payload)
{
    bool number = false;
    const qint64 generation = payload.toLongLong(&number);
    // The maximum keeps the value from going backwards when the table was read ahead of a
    // notification: with 42 held, a payload of "41" leaves 42 and "43" makes it 43. A payload that
    // is not a number is passed over.
    if (number)
        m_generation = std::max(m_generation, generation);
}

std::optional<qint64> PgGenerationWatch::generation()
{
    // Opened when first asked, once the tables are there.
    m_listener.start();
    // An empty answer means that there is no number to go by, which is different from generation
    // 0, the value of a fresh table.
    if (!m_listener.takeArrived())
        return std::nullopt;
    return m_generation;
}

void PgAccountStore::createTables()
{
    m_db.transaction([&] {
        // IF NOT EXISTS alone does not stop two connections that create the same table at once
        // from colliding in the catalog. The lock has to come before the schema and lasts until
        // the commit, so the next server finds the tables finished.
        m_db.lockUntilTransactionEnds(kAccountSchemaLock);
        m_db.exec(kAccountSchema);
    });
}

bool PgAccountStore::emailTaken(const QString &email, const QString &exceptUserId) const
{
    // The user's own row is left out, so that saving an account with its email unchanged is no
    // conflict. The comparison is exact: spellings that differ in letter case count as different
    // emails.
    return m_db.query("SELECT 1 FROM users WHERE email = $1 AND id <> $2", {email, exceptUserId}).rows() > 0;
}

bool PgAccountStore::insertUser(const User &user, const QString &passwordHash)
{
    return changing([&] {
        // Checked under the counter's lock, so of two servers adding the same email the later one
        // gets false instead of an error from the UNIQUE constraint. A repeated id is not covered
        // by this check and does run into its constraint.
        if (emailTaken(user.email, user.id))
            return false;
        m_db.query("INSERT INTO users (id, email, name, password_hash, created_at, updated_at, password_update, "
                   "accessed_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                   {user.id, user.email, user.name, passwordHash, user.createdAt, user.updatedAt, user.passwordUpdate,
                    user.accessedAt});
        return true;
    });
}

std::optional<User> PgAccountStore::userById(const QString &id) const
{
    // The column list must stay the same as in userByEmail(), since both hand their row to the
    // same reader. The password hash is left out and is read by passwordOf() alone.
    return firstResultRow(
        m_db.query("SELECT id, email, name, prefs, created_at, updated_at, password_update, accessed_at "
                   "FROM users WHERE id = $1",
                   {id}),
        account_rows::user<PgResultRow>);
}

std::optional<User> PgAccountStore::userByEmail(const QString &email) const
{
    return firstResultRow(
        m_db.query("SELECT id, email, name, prefs, created_at, updated_at, password_update, accessed_at "
                   "FROM users WHERE email = $1",
                   {email}),
        account_rows::user<PgResultRow>);
}

std::optional<AccountStore::Password> PgAccountStore::passwordOf(const QString &email) const
{
    return firstResultRow(m_db.query("SELECT id, password_hash FROM users WHERE email = $1", {email}),
                          [](const PgResultRow &found) {
                              return Password{found.text(0), found.text(1)};
                          });
}

bool PgAccountStore::replacePassword(const QString &email, const QString &hash, const QString &stamp)
{
    return changing([&] {
        // RETURNING delivers the id that the sessions are stored under, as the caller knows only
        // the email. No row means an unknown email, and no session is touched then.
        const PgResult changed = m_db.query("UPDATE users SET password_hash = $1, password_update = $2, "
                                            "updated_at = $2 WHERE email = $3 RETURNING id",
                                            {hash, stamp, email});
        if (changed.rows() == 0)
            return false;
        m_db.query("DELETE FROM sessions WHERE user_id = $1", {changed.text(0, 0)});
        return true;
    });
}

bool PgAccountStore::updateUser(const AccountChange &change)
{
    return changing([&] {
        if (emailTaken(change.email, change.userId))
            return false;
        // The number of rows changed is not looked at: true says that the email was free, and an
        // unknown user id also ends in true.
        m_db.query("UPDATE users SET email = $1, name = $2, updated_at = $3 WHERE id = $4",
                   {change.email, change.name, change.stamp, change.userId});
        if (!change.passwordHash)
            return true;
        m_db.query("UPDATE users SET password_hash = $1, password_update = $2 WHERE id = $3",
                   {*change.passwordHash, change.stamp, change.userId});
        // Sessions end only when the password changes, in the same transaction; a new name or
        // email leaves them open.
        m_db.query("DELETE FROM sessions WHERE user_id = $1", {change.userId});
        return true;
    });
}

void PgAccountStore::insertSession(const StoredSession &session, int keepPerUser)
{
    changing([&] {
        m_db.query("INSERT INTO sessions (id, user_id, secret_hash, expire_ms, expire, ip, created_at) "
                   "VALUES ($1, $2, $3, $4, $5, $6, $7)",
                   {session.id, session.userId, session.secretHash, session.expireMs, session.expire, session.ip,
                    session.createdAt});
        // Comes after the insert, so the new session counts among those kept. With keepPerUser 3
        // and sessions of seq 4, 7, 9 and 12, the last being new, 4 is deleted. Expired sessions
        // take up places too.
        m_db.query("DELETE FROM sessions WHERE user_id = $1 AND seq NOT IN "
                   "(SELECT seq FROM sessions WHERE user_id = $1 ORDER BY seq DESC LIMIT $2)",
                   {session.userId, qint64(keepPerUser)});
        m_db.query("UPDATE users SET accessed_at = $1 WHERE id = $2", {session.createdAt, session.userId});
    });
}

// `picks` sees the user's sessions in no set order, and the first it accepts wins. Expiry is not
// filtered here, so `picks` has to judge expireMs itself. The user and the memberships are queried
// only after a match.
std::optional<AccountStore::CallerRecords> PgAccountStore::callerRecords(
    const QString &userId, const std::function<bool(const StoredSession &)> &picks) const
{
    const PgResult rows = m_db.query("SELECT id, secret_hash, expire_ms FROM sessions WHERE user_id = $1", {userId});
    for (int row = 0; row < rows.rows(); ++row) {
        StoredSession session = account_rows::sessionSecret(PgResultRow{rows, row});
        if (picks(session))
            return CallerRecords{std::move(session), userById(userId), membershipsOfUser(userId)};
    }
    return std::nullopt;
}

std::optional<StoredSession> PgAccountStore::session(const QString &id) const
{
    // The join hides a session whose user no longer exists.
    return firstResultRow(m_db.query("SELECT s.id, s.user_id, s.created_at, s.expire, s.ip, u.email FROM sessions s "
                                     "JOIN users u ON u.id = s.user_id WHERE s.id = $1",
                                     {id}),
                          account_rows::session<PgResultRow>);
}

bool PgAccountStore::deleteSession(const QString &id)
{
    return changing([&] { return m_db.query("DELETE FROM sessions WHERE id = $1", {id}).affectedRows() > 0; });
}

void PgAccountStore::insertTeam(const StoredTeam &team)
{
    changing([&] {
        m_db.query("INSERT INTO teams (id, name, created_at, updated_at) VALUES ($1, $2, $3, $4)",
                   {team.id, team.name, team.createdAt, team.updatedAt});
    });
}

std::optional<StoredTeam> PgAccountStore::team(const QString &id) const
{
    return firstResultRow(m_db.query("SELECT t.id, t.name, t.created_at, t.updated_at, "
                                     "(SELECT COUNT(*) FROM memberships m WHERE m.team_id = t.id) FROM teams t "
                                     "WHERE t.id = $1",
                                     {id}),
                          account_rows::team<PgResultRow>);
}

void PgAccountStore::insertMembership(const Membership &membership)
{
    changing([&] {
        m_db.query("INSERT INTO memberships (id, team_id, user_id, roles, created_at, updated_at) "
                   "VALUES ($1, $2, $3, $4, $5, $6)",
                   {membership.id, membership.teamId, membership.userId, rolesText(membership.roles),
                    membership.createdAt, membership.updatedAt});
    });
}

std::vector<Membership> PgAccountStore::memberships(std::string_view sql, const QString &id) const
{
    // `sql` must use $1 as its only parameter and select the six membership columns in the order
    // both callers do.
    return resultRows(m_db.query(sql, {id}), [](const PgResultRow &row) { return account_rows::membership(row); });
}

std::vector<Membership> PgAccountStore::membershipsOfUser(const QString &userId) const
{
    return memberships("SELECT id, team_id, user_id, roles, created_at, updated_at FROM memberships "
                       "WHERE user_id = $1 ORDER BY seq",
                       userId);
}

std::vector<Membership> PgAccountStore::membershipsOfTeam(const QString &teamId) const
{
    return memberships("SELECT id, team_id, user_id, roles, created_at, updated_at FROM memberships "
                       "WHERE team_id = $1 ORDER BY seq",
                       teamId);
}

qint64 PgAccountStore::memberCount(const QString &teamId) const
{
    return m_db.query("SELECT COUNT(*) FROM memberships WHERE team_id = $1", {teamId}).integer(0, 0);
}

std::vector<MemberListing> PgAccountStore::memberPage(const QString &teamId, qint64 limit, qint64 offset) const
{
    // Ordering by seq keeps pages in the order members were added: limit 25 and offset 50 give the
    // 51st to the 75th. The joins drop a membership without its user or team row, which
    // memberCount() would still count.
    return resultRows(
        m_db.query("SELECT m.id, m.team_id, m.user_id, m.roles, m.created_at, m.updated_at, u.name, u.email, t.name "
                   "FROM memberships m JOIN users u ON u.id = m.user_id JOIN teams t ON t.id = m.team_id "
                   "WHERE m.team_id = $1 ORDER BY m.seq LIMIT $2 OFFSET $3",
                   {teamId, limit, offset}),
        account_rows::memberListing<PgResultRow>);
}

void PgAccountStore::setRoles(const QString &teamId, const QString &userId, const QStringList &roles,
                              const QString &stamp)
{
    changing([&] {
        m_db.query("UPDATE memberships SET roles = $1, updated_at = $2 WHERE team_id = $3 AND user_id = $4",
                   {rolesText(roles), stamp, teamId, userId});
    });
}

void PgAccountStore::removeMembership(const QString &teamId, const QString &userId)
{
    changing([&] {
        m_db.query("DELETE FROM memberships WHERE team_id = $1 AND user_id = $2", {teamId, userId});
        // A user left without a membership in any team loses the account as well: for a member of
        // two teams, the first removal keeps the user and the second deletes sessions and user.
        if (m_db.query("SELECT 1 FROM memberships WHERE user_id = $1 LIMIT 1", {userId}).rows() > 0)
            return;
        m_db.query("DELETE FROM sessions WHERE user_id = $1", {userId});
        m_db.query("DELETE FROM users WHERE id = $1", {userId});
    });
}

void PgAccountStore::insertKey(const StoredKey &key)
{
    changing([&] {
        m_db.query("INSERT INTO api_keys (id, name, scopes, secret_hash, created_at) VALUES ($1, $2, $3, $4, $5)",
                   {key.holder.id, key.holder.name, key.holder.scopes.join(u','), key.secretHash, key.createdAt});
    });
}

std::optional<KeyHolder> PgAccountStore::keyBySecretHash(const QString &secretHash) const
{
    // The hash is itself the search key, so a given secret must hash to the same text every time;
    // the UNIQUE constraint allows one match at most.
    return firstResultRow(m_db.query("SELECT id, name, scopes FROM api_keys WHERE secret_hash = $1", {secretHash}),
                          account_rows::keyHolder<PgResultRow>);
}

} // namespace corvalind::server
