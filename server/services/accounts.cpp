#include "server/services/accounts.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "server/http/api_error.h"
#include "server/http/json_input.h"
#include "server/storage/document_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <argon2.h>

namespace corvalind::server {

namespace {

constexpr int kMaxSessionsPerUser = 10;
constexpr qint64 kSessionLifetimeSeconds = 365LL * 24 * 3600;

QString now() { return toBackendTimestamp(Clock::nowUtc()); }

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    auto *generator = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        bytes[i] = char(generator->bounded(256));
    return bytes;
}

ApiError invalidCredentials()
{
    return {401, QStringLiteral("user_invalid_credentials"),
            QStringLiteral("Invalid credentials. Please check the email and password.")};
}

} // namespace

bool Caller::isMemberOf(const QString &teamId) const
{
    for (const auto &membership : memberships) {
        if (membership.teamId == teamId)
            return true;
    }
    return false;
}

bool Caller::hasRole(const QString &teamId, const QString &role) const
{
    for (const auto &membership : memberships) {
        if (membership.teamId == teamId && membership.roles.contains(role))
            return true;
    }
    return false;
}

QStringList Caller::teamIds() const
{
    QStringList ids;
    for (const auto &membership : memberships)
        ids.append(membership.teamId);
    return ids;
}

AccountService::AccountService(SqliteDatabase &db)
    : m_db(db)
    , m_hashing(std::make_unique<WorkerThreads>(2))
{
    m_db.onRowChange([this](std::string_view table) {
        if (table == "users" || table == "sessions" || table == "memberships" || table == "teams")
            forgetCallers();
    });
}

AccountService::~AccountService() = default;

void AccountService::forgetCallers()
{
    QMutexLocker lock(&m_callersMutex);
    m_callers.clear();
    ++m_generation;
}

void AccountService::createTables()
{
    m_db.exec("CREATE TABLE IF NOT EXISTS users (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
              "email TEXT NOT NULL UNIQUE, name TEXT NOT NULL, password_hash TEXT NOT NULL, prefs TEXT NOT NULL "
              "DEFAULT '{}', "
              "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, password_update TEXT NOT NULL, accessed_at TEXT NOT "
              "NULL)");
    m_db.exec("CREATE TABLE IF NOT EXISTS sessions (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
              "user_id TEXT NOT NULL, secret_hash TEXT NOT NULL, expire_ms INTEGER NOT NULL, expire TEXT NOT NULL, "
              "ip TEXT NOT NULL, created_at TEXT NOT NULL)");
    m_db.exec("CREATE INDEX IF NOT EXISTS sessions_user ON sessions (user_id)");
    m_db.exec("CREATE TABLE IF NOT EXISTS teams (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
              "name TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)");
    m_db.exec("CREATE TABLE IF NOT EXISTS memberships (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
              "team_id TEXT NOT NULL, user_id TEXT NOT NULL, roles TEXT NOT NULL, created_at TEXT NOT NULL, "
              "updated_at TEXT NOT NULL, UNIQUE (team_id, user_id))");
    m_db.exec("CREATE TABLE IF NOT EXISTS api_keys (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
              "name TEXT NOT NULL, scopes TEXT NOT NULL, secret_hash TEXT NOT NULL UNIQUE, created_at TEXT NOT NULL)");
}

const QStringList &AccountService::keyScopes()
{
    // Running the functions is all a server program of this system needs; documents stay with the staff.
    static const QStringList scopes{QStringLiteral("execution.write")};
    return scopes;
}

AccountService::NewKey AccountService::createApiKey(const QString &name, const QStringList &scopes)
{
    if (name.trimmed().isEmpty() || scopes.isEmpty())
        throw ApiError::argumentInvalid(QStringLiteral("A key needs a name and at least one scope."));
    for (const QString &scope : scopes)
        if (!keyScopes().contains(scope))
            throw ApiError::argumentInvalid(QStringLiteral("Unknown scope: ") + scope);
    NewKey key{DocumentStore::uniqueId(), QString::fromLatin1(randomBytes(32).toHex())};
    key.secret = key.id + u'_' + key.secret;
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO api_keys (id, name, scopes, secret_hash, created_at) VALUES (?, ?, ?, ?, ?)")
            .bindAll({key.id, name.trimmed(), scopes.join(u','), sha256Hex(key.secret.toUtf8()), now()})
            .run();
    });
    return key;
}

std::optional<KeyHolder> AccountService::keyHolder(const QString &secret) const
{
    // The secret is 256 random bits: looking its hash up leaks nothing a guesser could use.
    auto rows = m_db.prepare("SELECT id, name, scopes FROM api_keys WHERE secret_hash = ?");
    rows.bind(1, sha256Hex(secret.toUtf8()));
    if (!rows.step())
        return std::nullopt;
    return KeyHolder{rows.text(0), rows.text(1), rows.text(2).split(u',', Qt::SkipEmptyParts)};
}

QString AccountService::hashPassword(const QString &password)
{
    const QByteArray secret = password.toUtf8();
    const QByteArray salt = randomBytes(16);
    constexpr uint32_t kIterations = 2, kMemoryKiB = 19456, kLanes = 1, kHashLength = 32;
    const std::size_t length = argon2_encodedlen(kIterations, kMemoryKiB, kLanes, uint32_t(salt.size()), kHashLength,
                                                 Argon2_id);
    QByteArray encoded(qsizetype(length), '\0');
    const int rc = argon2id_hash_encoded(kIterations, kMemoryKiB, kLanes, secret.constData(),
                                         std::size_t(secret.size()), salt.constData(), std::size_t(salt.size()),
                                         kHashLength, encoded.data(), length);
    if (rc != ARGON2_OK)
        throw std::runtime_error(argon2_error_message(rc));
    return QString::fromLatin1(encoded.constData());
}

bool AccountService::verifyPassword(const QString &encoded, const QString &password)
{
    const QByteArray hash = encoded.toLatin1();
    const QByteArray secret = password.toUtf8();
    return argon2id_verify(hash.constData(), secret.constData(), std::size_t(secret.size())) == ARGON2_OK;
}

QString AccountService::createUser(const QString &email, const QString &password, const QString &name)
{
    const QString hash = hashPassword(password);
    const QString id = DocumentStore::uniqueId();
    const QString stamp = now();
    m_db.transaction([&] {
        auto exists = m_db.prepare("SELECT 1 FROM users WHERE email = ?");
        exists.bind(1, email.trimmed().toLower());
        if (exists.step())
            throw ApiError(409, QStringLiteral("user_already_exists"),
                           QStringLiteral("A user with the same id, email, or phone already exists in this project."));
        m_db.prepare("INSERT INTO users (id, email, name, password_hash, created_at, updated_at, password_update, "
                     "accessed_at) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
            .bindAll({id, email.trimmed().toLower(), name, hash, stamp, stamp, stamp, stamp})
            .run();
    });
    return id;
}

bool AccountService::setPassword(const QString &email, const QString &password)
{
    const QString hash = hashPassword(password);
    return m_db.transaction([&] {
        m_db.prepare("UPDATE users SET password_hash = ?, password_update = ?, updated_at = ? WHERE email = ?")
            .bindAll({hash, now(), now(), email.trimmed().toLower()})
            .run();
        const bool found = m_db.changes() > 0;
        if (found) {
            // A new password ends every session opened with the old one.
            m_db.prepare("DELETE FROM sessions WHERE user_id = (SELECT id FROM users WHERE email = ?)")
                .bind(1, email.trimmed().toLower())
                .run();
        }
        return found;
    });
}

User AccountService::readUser(const Statement &row) const
{
    User user;
    user.id = row.text(0);
    user.email = row.text(1);
    user.name = row.text(2);
    user.prefs = tryParseJson(row.text(3).toUtf8()).value_or(Json::object());
    user.createdAt = row.text(4);
    user.updatedAt = row.text(5);
    user.passwordUpdate = row.text(6);
    user.accessedAt = row.text(7);
    return user;
}

std::optional<User> AccountService::userByEmail(const QString &email) const
{
    auto row = m_db.prepare("SELECT id, email, name, prefs, created_at, updated_at, password_update, accessed_at "
                            "FROM users WHERE email = ?");
    row.bind(1, email.trimmed().toLower());
    if (!row.step())
        return std::nullopt;
    return readUser(row);
}

std::optional<User> AccountService::userById(const QString &id) const
{
    auto row = m_db.prepare("SELECT id, email, name, prefs, created_at, updated_at, password_update, accessed_at "
                            "FROM users WHERE id = ?");
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    return readUser(row);
}

QString AccountService::createTeam(const QString &name)
{
    const QString id = DocumentStore::uniqueId();
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO teams (id, name, created_at, updated_at) VALUES (?, ?, ?, ?)")
            .bindAll({id, name, now(), now()})
            .run();
    });
    return id;
}

QString AccountService::addMembership(const QString &teamId, const QString &userId, const QStringList &roles)
{
    const QString id = DocumentStore::uniqueId();
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO memberships (id, team_id, user_id, roles, created_at, updated_at) VALUES (?, ?, ?, "
                     "?, ?, ?)")
            .bindAll({id, teamId, userId, QString::fromUtf8(dumpJson(toJson(roles))), now(), now()})
            .run();
    });
    return id;
}

Json AccountService::sessionShape(const QString &sessionId, const QString &userId, const QString &email,
                                  const QString &createdAt, const QString &expire, const QString &clientAddress)
{
    Json session = Json::object();
    session["$id"] = sessionId.toStdString();
    session["$createdAt"] = createdAt.toStdString();
    session["$updatedAt"] = createdAt.toStdString();
    session["userId"] = userId.toStdString();
    session["expire"] = expire.toStdString();
    session["provider"] = "email";
    session["providerUid"] = email.toStdString();
    session["providerAccessToken"] = "";
    session["providerAccessTokenExpiry"] = "";
    session["providerRefreshToken"] = "";
    session["ip"] = clientAddress.toStdString();
    for (const char *field :
         {"osCode", "osName", "osVersion", "clientType", "clientCode", "clientName", "clientVersion", "clientEngine",
          "clientEngineVersion", "deviceName", "deviceBrand", "deviceModel"})
        session[field] = "";
    session["countryCode"] = "--";
    session["countryName"] = "Unknown";
    session["current"] = true;
    session["factors"] = Json::array({"password"});
    session["secret"] = "";
    session["mfaUpdatedAt"] = "";
    return session;
}

std::optional<Json> AccountService::sessionJson(const QString &sessionId) const
{
    auto row = m_db.prepare("SELECT s.user_id, u.email, s.created_at, s.expire, s.ip FROM sessions s "
                            "JOIN users u ON u.id = s.user_id WHERE s.id = ?");
    row.bind(1, sessionId);
    if (!row.step())
        return std::nullopt;
    return sessionShape(sessionId, row.text(0), row.text(1), row.text(2), row.text(3), row.text(4));
}

std::optional<AccountService::PasswordRow> AccountService::passwordRow(const QString &email) const
{
    auto row = m_db.prepare("SELECT id, password_hash FROM users WHERE email = ?");
    row.bind(1, email.trimmed().toLower());
    if (!row.step())
        return std::nullopt;
    return PasswordRow{row.text(0), row.text(1)};
}

// An unknown e-mail is checked against this hash: the same time as a real check, so the answer time does not
// tell which e-mails exist.
const QString &AccountService::equaliserHash()
{
    static const QString unusedHash = hashPassword(QStringLiteral("timing-equaliser"));
    return unusedHash;
}

NewSession AccountService::createEmailSession(const QString &email, const QString &password,
                                              const QString &clientAddress)
{
    const auto row = passwordRow(email);
    if (!verifyPassword(row ? row->hash : equaliserHash(), password) || !row)
        throw invalidCredentials();
    return openSession(row->userId, email, clientAddress);
}

QCoro::Task<NewSession> AccountService::createEmailSessionAsync(QString email, QString password, QString clientAddress)
{
    const auto row = passwordRow(email);
    auto checking = m_hashing->run([hash = row ? row->hash : QString(), password] {
        return verifyPassword(hash.isEmpty() ? equaliserHash() : hash, password);
    });
    const bool valid = co_await checking;
    // The account may have gone or changed its password while the hash was checked.
    const auto current = passwordRow(email);
    if (!valid || !row || !current || current->hash != row->hash)
        throw invalidCredentials();
    co_return openSession(row->userId, email, clientAddress);
}

NewSession AccountService::openSession(const QString &userId, const QString &email, const QString &clientAddress)
{
    const QByteArray secret = randomBytes(128).toHex();
    const QString sessionId = DocumentStore::uniqueId();
    const QDateTime created = Clock::nowUtc();
    const QDateTime expire = created.addSecs(kSessionLifetimeSeconds);
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO sessions (id, user_id, secret_hash, expire_ms, expire, ip, created_at) VALUES (?, ?, "
                     "?, ?, ?, ?, ?)")
            .bindAll({sessionId, userId, sha256Hex(secret), expire.toMSecsSinceEpoch(), toBackendTimestamp(expire),
                      clientAddress, toBackendTimestamp(created)})
            .run();
        m_db.prepare("DELETE FROM sessions WHERE user_id = ? AND seq NOT IN "
                     "(SELECT seq FROM sessions WHERE user_id = ? ORDER BY seq DESC LIMIT ?)")
            .bindAll({userId, userId, qint64(kMaxSessionsPerUser)})
            .run();
        m_db.prepare("UPDATE users SET accessed_at = ? WHERE id = ?")
            .bindAll({toBackendTimestamp(created), userId})
            .run();
    });

    Json credential = Json::object();
    credential["id"] = userId.toStdString();
    credential["secret"] = secret.toStdString();
    const Json session = sessionShape(sessionId, userId, email.trimmed().toLower(), toBackendTimestamp(created),
                                      toBackendTimestamp(expire), clientAddress);
    return {session, QString::fromLatin1(dumpJson(credential).toBase64())};
}

Caller AccountService::authenticate(const QString &credential) const
{
    if (credential.isEmpty())
        return {};
    // BLAKE2b keys the cache as safely as SHA-256 (nothing but the credential itself finds its caller) at a
    // fraction of the cost, which every request pays.
    const QByteArray key = QCryptographicHash::hash(credential.toUtf8(), QCryptographicHash::Blake2b_256);
    const qint64 nowMs = Clock::nowUtc().toMSecsSinceEpoch();
    {
        QMutexLocker lock(&m_callersMutex);
        if (const auto found = m_callers.constFind(key); found != m_callers.cend()) {
            if (found->sessionExpireMs > nowMs)
                return *found;
            m_callers.erase(found);
            return {};
        }
    }
    const auto parsed = parseUntrustedJson(QByteArray::fromBase64(credential.toLatin1()));
    if (!parsed || !parsed->is_object())
        return {};
    const quint64 generation = m_generation;
    Caller caller = lookUp(jsonString(*parsed, "id"), sha256Hex(jsonString(*parsed, "secret").toUtf8()).toLatin1());
    // Only what committed is kept, and only if nothing changed while it was read.
    constexpr qsizetype kMaxCallers = 4096;
    QMutexLocker lock(&m_callersMutex);
    if (caller.user && !m_db.inTransaction() && generation == m_generation) {
        if (m_callers.size() >= kMaxCallers)
            m_callers.clear();
        m_callers.insert(key, caller);
    }
    return caller;
}

Caller AccountService::lookUp(const QString &userId, const QByteArray &secretHash) const
{
    Caller caller;
    auto rows = m_db.prepare("SELECT id, secret_hash, expire_ms FROM sessions WHERE user_id = ?");
    rows.bind(1, userId);
    const qint64 nowMs = Clock::nowUtc().toMSecsSinceEpoch();
    while (rows.step()) {
        if (constantTimeEquals(rows.text(1).toLatin1(), secretHash) && rows.integer(2) > nowMs) {
            caller.sessionId = rows.text(0);
            caller.sessionExpireMs = rows.integer(2);
            caller.user = userById(userId);
            if (caller.user)
                caller.memberships = membershipsOf(userId);
            break;
        }
    }
    return caller;
}

void AccountService::deleteSession(const QString &sessionId)
{
    m_db.transaction([&] {
        m_db.prepare("DELETE FROM sessions WHERE id = ?").bind(1, sessionId).run();
        if (m_db.changes() == 0)
            throw ApiError(404, QStringLiteral("user_session_not_found"),
                           QStringLiteral("The current user session could not be found."));
    });
}

std::vector<Membership> AccountService::readMemberships(Statement &rows) const
{
    std::vector<Membership> result;
    while (rows.step()) {
        Membership membership{rows.text(0), rows.text(1), rows.text(2), {}, rows.text(4), rows.text(5)};
        const Json roles = tryParseJson(rows.text(3).toUtf8()).value_or(Json::array());
        for (const auto &role : roles) {
            if (role.is_string())
                membership.roles.append(toQString(role.get<std::string>()));
        }
        result.push_back(std::move(membership));
    }
    return result;
}

std::vector<Membership> AccountService::membershipsOf(const QString &userId) const
{
    auto rows = m_db.prepare("SELECT id, team_id, user_id, roles, created_at, updated_at FROM memberships "
                             "WHERE user_id = ? ORDER BY seq");
    rows.bind(1, userId);
    return readMemberships(rows);
}

std::vector<Membership> AccountService::membershipsOfTeam(const QString &teamId) const
{
    auto rows = m_db.prepare("SELECT id, team_id, user_id, roles, created_at, updated_at FROM memberships "
                             "WHERE team_id = ? ORDER BY seq");
    rows.bind(1, teamId);
    return readMemberships(rows);
}

void AccountService::setMembershipRoles(const QString &teamId, const QString &userId, const QStringList &roles)
{
    m_db.prepare("UPDATE memberships SET roles = ?, updated_at = ? WHERE team_id = ? AND user_id = ?")
        .bindAll({QString::fromUtf8(dumpJson(toJson(roles))), now(), teamId, userId})
        .run();
}

void AccountService::updateAccount(const QString &userId, const QString &email, const QString &name,
                                   const QString &password)
{
    m_db.transaction([&] {
        auto taken = m_db.prepare("SELECT 1 FROM users WHERE email = ? AND id <> ?");
        taken.bindAll({email, userId});
        if (taken.step())
            throw ApiError(409, QStringLiteral("user_already_exists"),
                           QStringLiteral("A user with the same id, email, or phone already exists in this project."));
        m_db.prepare("UPDATE users SET email = ?, name = ?, updated_at = ? WHERE id = ?")
            .bindAll({email, name, now(), userId})
            .run();
        if (password.isEmpty())
            return;
        m_db.prepare("UPDATE users SET password_hash = ?, password_update = ? WHERE id = ?")
            .bindAll({hashPassword(password), now(), userId})
            .run();
        // A new password ends every session opened with the old one.
        m_db.prepare("DELETE FROM sessions WHERE user_id = ?").bind(1, userId).run();
    });
}

void AccountService::removeMembership(const QString &teamId, const QString &userId)
{
    m_db.transaction([&] {
        m_db.prepare("DELETE FROM memberships WHERE team_id = ? AND user_id = ?").bindAll({teamId, userId}).run();
        if (!membershipsOf(userId).empty())
            return;
        m_db.prepare("DELETE FROM sessions WHERE user_id = ?").bind(1, userId).run();
        m_db.prepare("DELETE FROM users WHERE id = ?").bind(1, userId).run();
    });
}

Json AccountService::accountJson(const User &user)
{
    Json account = Json::object();
    account["$id"] = user.id.toStdString();
    account["$createdAt"] = user.createdAt.toStdString();
    account["$updatedAt"] = user.updatedAt.toStdString();
    account["name"] = user.name.toStdString();
    account["registration"] = user.createdAt.toStdString();
    account["status"] = true;
    account["labels"] = Json::array();
    account["passwordUpdate"] = user.passwordUpdate.toStdString();
    account["email"] = user.email.toStdString();
    account["phone"] = "";
    account["emailVerification"] = false;
    account["phoneVerification"] = false;
    account["mfa"] = false;
    account["prefs"] = user.prefs.is_object() ? user.prefs : Json::object();
    account["targets"] = Json::array();
    account["accessedAt"] = user.accessedAt.toStdString();
    return account;
}

Json AccountService::teamsJson(const Caller &caller) const
{
    Json teams = Json::array();
    for (const auto &membership : caller.memberships) {
        auto row = m_db.prepare(
            "SELECT t.id, t.name, t.created_at, t.updated_at, "
            "(SELECT COUNT(*) FROM memberships m WHERE m.team_id = t.id) FROM teams t WHERE t.id = ?");
        row.bind(1, membership.teamId);
        if (!row.step())
            continue;
        Json team = Json::object();
        team["$id"] = row.text(0).toStdString();
        team["$createdAt"] = row.text(2).toStdString();
        team["$updatedAt"] = row.text(3).toStdString();
        team["name"] = row.text(1).toStdString();
        team["total"] = row.integer(4);
        team["prefs"] = Json::object();
        teams.push_back(std::move(team));
    }
    Json result = Json::object();
    result["total"] = qint64(teams.size());
    result["teams"] = std::move(teams);
    return result;
}

Json AccountService::membershipsJson(const Caller &caller, const QString &teamId, qint64 limit, qint64 offset) const
{
    if (!caller.isMemberOf(teamId))
        throw ApiError(404, QStringLiteral("team_not_found"),
                       QStringLiteral("Team with the requested ID could not be found."));
    auto count = m_db.prepare("SELECT COUNT(*) FROM memberships WHERE team_id = ?");
    count.bind(1, teamId);
    count.step();
    Json memberships = Json::array();
    auto rows = m_db.prepare(
        "SELECT m.id, m.created_at, m.updated_at, m.user_id, u.name, u.email, t.id, t.name, m.roles "
        "FROM memberships m JOIN users u ON u.id = m.user_id JOIN teams t ON t.id = m.team_id "
        "WHERE m.team_id = ? ORDER BY m.seq LIMIT ? OFFSET ?");
    rows.bindAll({teamId, limit, offset});
    while (rows.step()) {
        Json membership = Json::object();
        membership["$id"] = rows.text(0).toStdString();
        membership["$createdAt"] = rows.text(1).toStdString();
        membership["$updatedAt"] = rows.text(2).toStdString();
        membership["userId"] = rows.text(3).toStdString();
        membership["userName"] = rows.text(4).toStdString();
        membership["userEmail"] = rows.text(5).toStdString();
        membership["teamId"] = rows.text(6).toStdString();
        membership["teamName"] = rows.text(7).toStdString();
        membership["invited"] = rows.text(1).toStdString();
        membership["joined"] = rows.text(1).toStdString();
        membership["confirm"] = true;
        membership["mfa"] = false;
        membership["roles"] = tryParseJson(rows.text(8).toUtf8()).value_or(Json::array());
        memberships.push_back(std::move(membership));
    }
    Json result = Json::object();
    result["total"] = count.integer(0);
    result["memberships"] = std::move(memberships);
    return result;
}

} // namespace corvalind::server
