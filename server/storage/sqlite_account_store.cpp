/*
 * Stores accounts as rows in one SQLite connection. A read prepares a statement, binds the
 * caller's values and passes the row to a reader that picks columns by number, so a SELECT list
 * and its reader have to change together. Changes made of several statements run inside the
 * connection's transaction(), which joins one already open, so they apply as a whole or not at
 * all. The tables of createTables() must exist before the other statements are prepared, as SQLite
 * resolves table names when it compiles them.
 */
#include "server/storage/sqlite_account_store.h"

namespace corvalind::server {

namespace {

// The caller binds the values first; no matching row gives nullopt. The reader gets the statement
// standing on its row, so whatever it returns must not point into the statement's text, which goes
// when the statement does.
template <typename Read>
auto firstStatementRow(Statement &rows, Read read) -> std::optional<decltype(read(rows))>
{
    if (!rows.step())
        return std::nullopt;
    return read(rows);
}

// Keeps the order the SQL asks for; no match gives an empty vector.
template <typename Read>
auto statementRows(Statement &rows, Read read) -> std::vector<decltype(read(rows))>
{
    std::vector<decltype(read(rows))> result;
    while (rows.step())
        result.push_back(read(rows));
    return result;
}

} // namespace

SqliteAccountStore::SqliteAccountStore(SqliteDatabase &db)
    : m_db(db)
{ }

// The listener runs per changed row, not per transaction: replacing the password of a user with
// three sessions calls it four times, once for the user and three times for the deleted sessions.
// A rollback may still follow the call. Changes to api_keys do not reach it.
void SqliteAccountStore::onChange(std::function<void()> listener)
{
    m_db.onRowChange([listener = std::move(listener)](std::string_view table) {
        if (table == "users" || table == "sessions" || table == "memberships" || table == "teams")
            listener();
    });
}

// IF NOT EXISTS leaves a table that is already there as it stands, so a column added to these
// texts does not appear in an existing file. No foreign keys are declared: deleting a user removes
// nothing else by itself, and the methods here delete the dependent rows themselves.
void SqliteAccountStore::createTables()
{
    // AUTOINCREMENT never hands out a seq again, even after the newest row is deleted, so ordering
    // by seq is ordering by insertion. The session limit and the membership lists depend on that.
    m_db.exec("CREATE TABLE IF NOT EXISTS users (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
              "email TEXT NOT NULL UNIQUE, name TEXT NOT NULL, password_hash TEXT NOT NULL, prefs TEXT NOT NULL "
              "DEFAULT '{}', "
              "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, password_update TEXT NOT NULL, accessed_at TEXT NOT "
              "NULL)");
    // The expiry is stored twice, as a number that callerRecords() reads and as text that
    // session() reads; both must name the same moment.
    m_db.exec("CREATE TABLE IF NOT EXISTS sessions (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
              "user_id TEXT NOT NULL, secret_hash TEXT NOT NULL, expire_ms INTEGER NOT NULL, expire TEXT NOT NULL, "
              "ip TEXT NOT NULL, created_at TEXT NOT NULL)");
    // Signing in, checking a caller and ending a user's sessions all search by user_id.
    m_db.exec("CREATE INDEX IF NOT EXISTS sessions_user ON sessions (user_id)");
    m_db.exec("CREATE TABLE IF NOT EXISTS teams (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
              "name TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)");
    // The pair is unique, so a team and a user together name at most one membership.
    m_db.exec("CREATE TABLE IF NOT EXISTS memberships (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
              "team_id TEXT NOT NULL, user_id TEXT NOT NULL, roles TEXT NOT NULL, created_at TEXT NOT NULL, "
              "updated_at TEXT NOT NULL, UNIQUE (team_id, user_id))");
    m_db.exec("CREATE TABLE IF NOT EXISTS api_keys (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
              "name TEXT NOT NULL, scopes TEXT NOT NULL, secret_hash TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL)");
}

// Leaves out the row of exceptUserId, so a user who saves an unchanged email does not collide with
// itself. The column declares no collation, so emails are compared exactly, upper and lower case
// apart.
bool SqliteAccountStore::emailTaken(const QString &email, const QString &exceptUserId) const
{
    auto taken = m_db.prepare("SELECT 1 FROM users WHERE email = ? AND id <> ?");
    taken.bindAll({email, exceptUserId});
    return taken.step();
}

// Returns false for an email another user has. The outermost transaction takes SQLite's write lock
// as it begins, so no other connection can insert the same email between the check and the INSERT.
// An id already in use is not looked for and fails on its UNIQUE constraint instead.
bool SqliteAccountStore::insertUser(const User &user, const QString &passwordHash)
{
    return m_db.transaction([&] {
        if (emailTaken(user.email, user.id))
            return false;
        // prefs is not listed and starts as its default, an empty JSON object.
        m_db.prepare("INSERT INTO users (id, email, name, password_hash, created_at, updated_at, password_update, "
                     "accessed_at) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .bindAll({user.id, user.email, user.name, passwordHash, user.createdAt, user.updatedAt, user.passwordUpdate,
                      user.accessedAt})
            .run();
        return true;
    });
}

std::optional<User> SqliteAccountStore::userById(const QString &id) const
{
    auto row = m_db.prepare("SELECT id, email, name, prefs, created_at, updated_at, password_update, accessed_at "
                            "FROM users WHERE id = ?");
    row.bind(1, id);
    return firstStatementRow(row, account_rows::user<Statement>);
}

std::optional<User> SqliteAccountStore::userByEmail(const QString &email) const
{
    auto row = m_db.prepare("SELECT id, email, name, prefs, created_at, updated_at, password_update, accessed_at "
                            "FROM users WHERE email = ?");
    row.bind(1, email);
    return firstStatementRow(row, account_rows::user<Statement>);
}

// The user lookups leave the hash out of what they select; it is read here, apart from the User.
std::optional<AccountStore::Password> SqliteAccountStore::passwordOf(const QString &email) const
{
    auto row = m_db.prepare("SELECT id, password_hash FROM users WHERE email = ?");
    row.bind(1, email);
    return firstStatementRow(row, [](const Statement &found) { return Password{found.text(0), found.text(1)}; });
}

// Returns false, with nothing changed, when no user has the email.
bool SqliteAccountStore::replacePassword(const QString &email, const QString &hash, const QString &stamp)
{
    return m_db.transaction([&] {
        m_db.prepare("UPDATE users SET password_hash = ?, password_update = ?, updated_at = ? WHERE email = ?")
            .bindAll({hash, stamp, stamp, email})
            .run();
        // Has to be read before the DELETE below, which sets the count anew. SQLite counts the
        // rows an UPDATE matched even if their values stay the same, so zero means the email is
        // unknown.
        const bool found = m_db.changes() > 0;
        if (found) {
            // Ends every session of the user in the same transaction, so none opened under the old
            // password outlives it.
            m_db.prepare("DELETE FROM sessions WHERE user_id = (SELECT id FROM users WHERE email = ?)")
                .bind(1, email)
                .run();
        }
        return found;
    });
}

// False means the email belongs to another user, and then neither the name nor the password is
// changed.
bool SqliteAccountStore::updateUser(const AccountChange &change)
{
    return m_db.transaction([&] {
        if (emailTaken(change.email, change.userId))
            return false;
        m_db.prepare("UPDATE users SET email = ?, name = ?, updated_at = ? WHERE id = ?")
            .bindAll({change.email, change.name, change.stamp, change.userId})
            .run();
        // Without a new password the sessions stay; returning from the lambda still commits the
        // update above.
        if (!change.passwordHash)
            return true;
        m_db.prepare("UPDATE users SET password_hash = ?, password_update = ? WHERE id = ?")
            .bindAll({*change.passwordHash, change.stamp, change.userId})
            .run();
        m_db.prepare("DELETE FROM sessions WHERE user_id = ?").bind(1, change.userId).run();
        return true;
    });
}

// Adds the session, trims the user's older ones and notes the access in one transaction, so a
// reader does not see more than the limit in between.
void SqliteAccountStore::insertSession(const StoredSession &session, int keepPerUser)
{
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO sessions (id, user_id, secret_hash, expire_ms, expire, ip, created_at) VALUES (?, ?, "
                     "?, ?, ?, ?, ?)")
            .bindAll({session.id, session.userId, session.secretHash, session.expireMs, session.expire, session.ip,
                      session.createdAt})
            .run();
        // Runs after the INSERT so that the new session, which has the highest seq, is among those
        // kept. With keepPerUser 2 and stored seqs 4 and 7, a new row 9 leaves 9 and 7 and deletes
        // 4. A limit of 0 would delete the new session too, and SQLite takes a negative one as no
        // limit.
        m_db.prepare("DELETE FROM sessions WHERE user_id = ? AND seq NOT IN "
                     "(SELECT seq FROM sessions WHERE user_id = ? ORDER BY seq DESC LIMIT ?)")
            .bindAll({session.userId, session.userId, qint64(keepPerUser)})
            .run();
        m_db.prepare("UPDATE users SET accessed_at = ? WHERE id = ?")
            .bindAll({session.createdAt, session.userId})
            .run();
    });
}

// Offers the user's sessions to `picks` one by one and stops at the first it accepts. Expired
// sessions are not filtered out, so `picks` has to judge the expiry as well as the secret. The
// session it sees is read from the id, secret hash and expire_ms alone. An unknown user and a user
// with no accepted session both give nullopt.
std::optional<AccountStore::CallerRecords> SqliteAccountStore::callerRecords(
    const QString &userId, const std::function<bool(const StoredSession &)> &picks) const
{
    // The sessions stay open while the user and its memberships are read: one read of the file, not three.
    auto rows = m_db.prepare("SELECT id, secret_hash, expire_ms FROM sessions WHERE user_id = ?");
    rows.bind(1, userId);
    while (rows.step()) {
        StoredSession session = account_rows::sessionSecret(rows);
        // `rows` is still in the middle of its run here, which keeps SQLite's read transaction
        // open: session, user and memberships come from the same state of the file.
        if (picks(session))
            return CallerRecords{std::move(session), userById(userId), membershipsOfUser(userId)};
    }
    return std::nullopt;
}

// The join supplies the email, and with it a session whose user no longer exists is not found.
std::optional<StoredSession> SqliteAccountStore::session(const QString &id) const
{
    auto row = m_db.prepare("SELECT s.id, s.user_id, s.created_at, s.expire, s.ip, u.email FROM sessions s "
                            "JOIN users u ON u.id = s.user_id WHERE s.id = ?");
    row.bind(1, id);
    return firstStatementRow(row, account_rows::session<Statement>);
}

// Returns whether the session was there, so deleting it a second time gives false.
bool SqliteAccountStore::deleteSession(const QString &id)
{
    return m_db.transaction([&] {
        m_db.prepare("DELETE FROM sessions WHERE id = ?").bind(1, id).run();
        return m_db.changes() > 0;
    });
}

void SqliteAccountStore::insertTeam(const StoredTeam &team)
{
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO teams (id, name, created_at, updated_at) VALUES (?, ?, ?, ?)")
            .bindAll({team.id, team.name, team.createdAt, team.updatedAt})
            .run();
    });
}

// The member count is computed on each read instead of being stored, so adding or removing a
// membership needs no update of the team.
std::optional<StoredTeam> SqliteAccountStore::team(const QString &id) const
{
    auto row = m_db.prepare("SELECT t.id, t.name, t.created_at, t.updated_at, "
                            "(SELECT COUNT(*) FROM memberships m WHERE m.team_id = t.id) FROM teams t WHERE t.id = ?");
    row.bind(1, id);
    return firstStatementRow(row, account_rows::team<Statement>);
}

// A second membership for the same team and user breaks the UNIQUE pair and is refused by SQLite.
void SqliteAccountStore::insertMembership(const Membership &membership)
{
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO memberships (id, team_id, user_id, roles, created_at, updated_at) VALUES (?, ?, ?, "
                     "?, ?, ?)")
            .bindAll({membership.id, membership.teamId, membership.userId, rolesText(membership.roles),
                      membership.createdAt, membership.updatedAt})
            .run();
    });
}

// `sql` must select the six membership columns in the order the callers below use and have one
// placeholder, which takes the id.
std::vector<Membership> SqliteAccountStore::memberships(const char *sql, const QString &id) const
{
    auto rows = m_db.prepare(sql);
    rows.bind(1, id);
    return statementRows(rows, [](const Statement &row) { return account_rows::membership(row); });
}

std::vector<Membership> SqliteAccountStore::membershipsOfUser(const QString &userId) const
{
    return memberships("SELECT id, team_id, user_id, roles, created_at, updated_at FROM memberships "
                       "WHERE user_id = ? ORDER BY seq",
                       userId);
}

std::vector<Membership> SqliteAccountStore::membershipsOfTeam(const QString &teamId) const
{
    return memberships("SELECT id, team_id, user_id, roles, created_at, updated_at FROM memberships "
                       "WHERE team_id = ? ORDER BY seq",
                       teamId);
}

qint64 SqliteAccountStore::memberCount(const QString &teamId) const
{
    auto count = m_db.prepare("SELECT COUNT(*) FROM memberships WHERE team_id = ?");
    count.bind(1, teamId);
    // A COUNT without GROUP BY always yields one row, 0 for an unknown team, so there is no empty
    // case to handle.
    count.step();
    return count.integer(0);
}

// Ordered by seq, so a new member lands at the end and does not shift earlier pages: limit 25 with
// offset 50 gives the 51st to the 75th member. The joins drop a membership whose user or team is
// missing, though memberCount() counts it.
std::vector<MemberListing> SqliteAccountStore::memberPage(const QString &teamId, qint64 limit, qint64 offset) const
{
    auto rows = m_db.prepare(
        "SELECT m.id, m.team_id, m.user_id, m.roles, m.created_at, m.updated_at, u.name, u.email, t.name "
        "FROM memberships m JOIN users u ON u.id = m.user_id JOIN teams t ON t.id = m.team_id "
        "WHERE m.team_id = ? ORDER BY m.seq LIMIT ? OFFSET ?");
    rows.bindAll({teamId, limit, offset});
    return statementRows(rows, account_rows::memberListing<Statement>);
}

void SqliteAccountStore::setRoles(const QString &teamId, const QString &userId, const QStringList &roles,
                                  const QString &stamp)
{
    m_db.prepare("UPDATE memberships SET roles = ?, updated_at = ? WHERE team_id = ? AND user_id = ?")
        .bindAll({rolesText(roles), stamp, teamId, userId})
        .run();
}

// A user exists only as long as it belongs to some team: taking away the last membership also
// deletes its sessions and the user itself.
void SqliteAccountStore::removeMembership(const QString &teamId, const QString &userId)
{
    m_db.transaction([&] {
        m_db.prepare("DELETE FROM memberships WHERE team_id = ? AND user_id = ?").bindAll({teamId, userId}).run();
        // Asked after the DELETE, so any row found is a membership in another team.
        auto other = m_db.prepare("SELECT 1 FROM memberships WHERE user_id = ?");
        other.bind(1, userId);
        if (other.step())
            return;
        // Nothing cascades, and callerRecords() finds sessions by user id alone, so rows left here
        // could still be picked.
        m_db.prepare("DELETE FROM sessions WHERE user_id = ?").bind(1, userId).run();
        m_db.prepare("DELETE FROM users WHERE id = ?").bind(1, userId).run();
    });
}

void SqliteAccountStore::insertKey(const StoredKey &key)
{
    m_db.transaction([&] {
        // The scopes share one column, joined by commas: x and y are stored as "x,y". A scope that
        // held a comma itself could not be told from two.
        m_db.prepare("INSERT INTO api_keys (id, name, scopes, secret_hash, created_at) VALUES (?, ?, ?, ?, ?)")
            .bindAll({key.holder.id, key.holder.name, key.holder.scopes.join(u','), key.secretHash, key.createdAt})
            .run();
    });
}

// Expects the hash, not the secret. The column is UNIQUE, so there is at most one match, found
// through the constraint's index.
std::optional<KeyHolder> SqliteAccountStore::keyBySecretHash(const QString &secretHash) const
{
    auto rows = m_db.prepare("SELECT id, name, scopes FROM api_keys WHERE secret_hash = ?");
    rows.bind(1, secretHash);
    return firstStatementRow(rows, account_rows::keyHolder<Statement>);
}

} // namespace corvalind::server
