/*
 * Keeps users, passwords, sessions, API keys, teams and memberships, and turns a request's
 * credential into a Caller with its user and memberships. The rows live in an AccountStore; this
 * code adds the hashing, the folding of e-mail addresses, the session lifetime and the JSON that
 * clients receive. Both ways of signing in end in openSession(), whose credential authenticate()
 * later resolves through lookUp(). Resolved callers are cached until the store reports a change,
 * and a generation counter keeps a lookup that overlapped such a change out of the cache.
 */
#include "server/services/accounts.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "server/http/api_error.h"
#include "server/http/json_input.h"
#include "server/storage/document_store.h"
#include "server/storage/sqlite_account_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <argon2.h>

namespace corvalind::server {

namespace {

// Handed to the store with each new session, which applies the limit.
constexpr int kMaxSessionsPerUser = 10;
// 31,536,000 seconds, counted from the sign-in; authenticate() does not extend it. The LL suffix
// makes the product 64 bits wide.
constexpr qint64 kSessionLifetimeSeconds = 365LL * 24 * 3600;

QString now() { return toBackendTimestamp(Clock::nowUtc()); }

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Looks at every byte instead of stopping at the first difference, so the time taken does not tell
// how much of a guess was right. The early return on length gives nothing away where lookUp() uses
// it: both sides are SHA-256 in hex, 64 characters.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Bytes for salts and secrets, drawn from the operating system's generator and not from a seeded
// one. bounded(256) excludes its limit, so each byte is 0 to 255.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    auto *generator = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        bytes[i] = char(generator->bounded(256));
    return bytes;
}

ApiError emailTaken()
{
    return {409, QStringLiteral("user_already_exists"),
            QStringLiteral("A user with the same id, email, or phone already exists in this project.")};
}

// Addresses are kept trimmed and in lower case: the sign-in finds an account however its address is typed.
QString foldedEmail(const QString &email) { return email.trimmed().toLower(); }

// Serves for an unknown e-mail and a wrong password alike, so the answer does not tell which of
// the two it was.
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

// The role must belong to the membership of this very team: an owner of team A who is a plain
// member of team B does not have the owner role in B.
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
    : AccountService(std::make_unique<SqliteAccountStore>(db))
{ }

AccountService::AccountService(std::unique_ptr<AccountStore> store)
    : m_store(std::move(store))
    , m_hashing(std::make_unique<WorkerThreads>(2))
{
    // The only link between writes and the cache of callers: the methods that write do not call
    // forgetCallers() themselves.
    m_store->onChange([this] { forgetCallers(); });
}

AccountService::~AccountService() = default;

// Clearing and counting happen under one lock, so authenticate(), which compares the generation
// under the same lock, cannot put a caller read before the change into the emptied cache.
void AccountService::forgetCallers()
{
    QMutexLocker lock(&m_callersMutex);
    m_callers.clear();
    ++m_generation;
}

void AccountService::createTables() { m_store->createTables(); }

const QStringList &AccountService::keyScopes()
{
    // Running the functions is all a server program of this system needs; documents stay with the staff.
    static const QStringList scopes{QStringLiteral("execution.write")};
    return scopes;
}

// Returns the only plain copy of the secret; the store gets its hash, so a lost key cannot be
// shown again and has to be replaced by a new one.
AccountService::NewKey AccountService::createApiKey(const QString &name, const QStringList &scopes)
{
    if (name.trimmed().isEmpty() || scopes.isEmpty())
        throw ApiError::argumentInvalid(QStringLiteral("A key needs a name and at least one scope."));
    // All scopes are checked before anything is written: one unknown scope refuses the whole key.
    for (const QString &scope : scopes)
        if (!keyScopes().contains(scope))
            throw ApiError::argumentInvalid(QStringLiteral("Unknown scope: ") + scope);
    NewKey key{DocumentStore::uniqueId(), QString::fromLatin1(randomBytes(32).toHex())};
    // The id becomes part of the secret, which then reads as the id, an underscore and 64 hex
    // digits. The hash covers this whole string, so keyHolder() must be given it complete.
    key.secret = key.id + u'_' + key.secret;
    m_store->insertKey({{key.id, name.trimmed(), scopes}, sha256Hex(key.secret.toUtf8()), now()});
    return key;
}

std::optional<KeyHolder> AccountService::keyHolder(const QString &secret) const
{
    // The secret is 256 random bits: looking its hash up leaks nothing a guesser could use.
    return m_store->keyBySecretHash(sha256Hex(secret.toUtf8()));
}

// The result is Argon2's encoded text, which carries the parameters and the salt beside the hash.
// verifyPassword() therefore needs nothing else, and hashes made earlier still verify after the
// constants here are changed.
QString AccountService::hashPassword(const QString &password)
{
    const QByteArray secret = password.toUtf8();
    const QByteArray salt = randomBytes(16);
    // Two passes over 19456 KiB, which is 19 MiB, in one lane. Each hash in progress takes that
    // much memory, so raising the numbers costs memory and time at every sign-in.
    constexpr uint32_t kIterations = 2, kMemoryKiB = 19456, kLanes = 1, kHashLength = 32;
    const std::size_t length = argon2_encodedlen(kIterations, kMemoryKiB, kLanes, uint32_t(salt.size()), kHashLength,
                                                 Argon2_id);
    QByteArray encoded(qsizetype(length), '\0');
    const int rc = argon2id_hash_encoded(kIterations, kMemoryKiB, kLanes, secret.constData(),
                                         std::size_t(secret.size()), salt.constData(), std::size_t(salt.size()),
                                         kHashLength, encoded.data(), length);
    if (rc != ARGON2_OK)
        throw std::runtime_error(argon2_error_message(rc));
    // The buffer length counts the closing NUL, so the text is read as a C string up to it, not
    // with the size of the array.
    return QString::fromLatin1(encoded.constData());
}

// Anything but ARGON2_OK counts as a mismatch, including a stored text that cannot be decoded.
bool AccountService::verifyPassword(const QString &encoded, const QString &password)
{
    const QByteArray hash = encoded.toLatin1();
    const QByteArray secret = password.toUtf8();
    return argon2id_verify(hash.constData(), secret.constData(), std::size_t(secret.size())) == ARGON2_OK;
}

QString AccountService::createUser(const QString &email, const QString &password, const QString &name)
{
    const QString hash = hashPassword(password);
    const QString stamp = now();
    User user;
    user.id = DocumentStore::uniqueId();
    user.email = foldedEmail(email);
    user.name = name;
    user.createdAt = user.updatedAt = user.passwordUpdate = user.accessedAt = stamp;
    // Whether the address is free is left to the insert itself and not asked beforehand. The
    // address was folded above, so spellings that differ in case or outer spaces count as the
    // same.
    if (!m_store->insertUser(user, hash))
        throw emailTaken();
    return user.id;
}

bool AccountService::setPassword(const QString &email, const QString &password)
{
    // A new password ends every session opened with the old one.
    return m_store->replacePassword(foldedEmail(email), hashPassword(password), now());
}

std::optional<User> AccountService::userByEmail(const QString &email) const
{
    return m_store->userByEmail(foldedEmail(email));
}

std::optional<User> AccountService::userById(const QString &id) const { return m_store->userById(id); }

QString AccountService::createTeam(const QString &name)
{
    const QString stamp = now();
    const StoredTeam team{DocumentStore::uniqueId(), name, stamp, stamp};
    m_store->insertTeam(team);
    return team.id;
}

QString AccountService::addMembership(const QString &teamId, const QString &userId, const QStringList &roles)
{
    const QString stamp = now();
    const Membership membership{DocumentStore::uniqueId(), teamId, userId, roles, stamp, stamp};
    m_store->insertMembership(membership);
    return membership.id;
}

// Builds the session object clients expect. Fields the store has no data for get fixed values, and
// the update time repeats the creation time. The secret cannot be given here, since StoredSession
// holds only its hash.
Json AccountService::sessionShape(const StoredSession &stored)
{
    Json session = Json::object();
    session["$id"] = stored.id.toStdString();
    session["$createdAt"] = stored.createdAt.toStdString();
    session["$updatedAt"] = stored.createdAt.toStdString();
    session["userId"] = stored.userId.toStdString();
    session["expire"] = stored.expire.toStdString();
    session["provider"] = "email";
    session["providerUid"] = stored.email.toStdString();
    session["providerAccessToken"] = "";
    session["providerAccessTokenExpiry"] = "";
    session["providerRefreshToken"] = "";
    session["ip"] = stored.ip.toStdString();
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
    const std::optional<StoredSession> stored = m_store->session(sessionId);
    if (!stored)
        return std::nullopt;
    return sessionShape(*stored);
}

std::optional<AccountStore::Password> AccountService::passwordRow(const QString &email) const
{
    return m_store->passwordOf(foldedEmail(email));
}

// An unknown e-mail is checked against this hash: the same time as a real check, so the answer time does not
// tell which e-mails exist.
const QString &AccountService::equaliserHash()
{
    // Made at the first call and kept. Initialising a static local is thread-safe, which matters
    // because the hashing threads call this too. It comes from hashPassword(), so checking it
    // costs what checking a newly made hash costs.
    static const QString unusedHash = hashPassword(QStringLiteral("timing-equaliser"));
    return unusedHash;
}

NewSession AccountService::createEmailSession(const QString &email, const QString &password,
                                              const QString &clientAddress)
{
    const auto row = passwordRow(email);
    // The check runs before the row is tested. With !row first, an unknown e-mail would skip the
    // hashing and be answered noticeably faster.
    if (!verifyPassword(row ? row->hash : equaliserHash(), password) || !row)
        throw invalidCredentials();
    return openSession(row->userId, email, clientAddress);
}

// Does the same as createEmailSession() without holding the calling thread during the hash. The
// strings are taken by value because the coroutine still needs them after it was suspended.
QCoro::Task<NewSession> AccountService::createEmailSessionAsync(QString email, QString password, QString clientAddress)
{
    const auto row = passwordRow(email);
    // The hash and the password are copied into the task, so the worker thread does not touch the
    // store or this coroutine's locals. An empty hash tells it that the e-mail is unknown.
    auto checking = m_hashing->run([hash = row ? row->hash : QString(), password] {
        return verifyPassword(hash.isEmpty() ? equaliserHash() : hash, password);
    });
    const bool valid = co_await checking;
    // The account may have gone or changed its password while the hash was checked.
    const auto current = passwordRow(email);
    // Comparing the hashes catches a password replaced during the check: the old one was valid
    // when read, but a session opened now would outlast the change that ended the others. The null
    // tests come before the hashes are dereferenced.
    if (!valid || !row || !current || current->hash != row->hash)
        throw invalidCredentials();
    co_return openSession(row->userId, email, clientAddress);
}

// Checks no password: callers must have done so. Both the stored record and the returned JSON come
// from the same StoredSession.
NewSession AccountService::openSession(const QString &userId, const QString &email, const QString &clientAddress)
{
    // 128 random bytes become 256 hex digits. The hash is taken over that hex text, not the raw
    // bytes, and authenticate() hashes the same text as it comes back from the client.
    const QByteArray secret = randomBytes(128).toHex();
    const QString sessionId = DocumentStore::uniqueId();
    const QDateTime created = Clock::nowUtc();
    const QDateTime expire = created.addSecs(kSessionLifetimeSeconds);
    const StoredSession session{sessionId,
                                userId,
                                sha256Hex(secret),
                                expire.toMSecsSinceEpoch(),
                                toBackendTimestamp(expire),
                                clientAddress,
                                toBackendTimestamp(created),
                                foldedEmail(email)};
    m_store->insertSession(session, kMaxSessionsPerUser);

    // The credential is Base64 of a small JSON object with the user's id and the plain secret. It
    // names the user, not the session; lookUp() finds the session by the secret's hash.
    Json credential = Json::object();
    credential["id"] = userId.toStdString();
    credential["secret"] = secret.toStdString();
    return {sessionShape(session), QString::fromLatin1(dumpJson(credential).toBase64())};
}

// Gives the caller behind a credential. An empty, malformed, unknown or expired one yields an
// empty Caller, not an error, so whoever needs a signed-in user must test caller.user.
Caller AccountService::authenticate(const QString &credential) const
{
    if (credential.isEmpty())
        return {};
    // BLAKE2b keys the cache as safely as SHA-256 (nothing but the credential itself finds its caller) at a
    // fraction of the cost, which every request pays.
    const QByteArray key = QCryptographicHash::hash(credential.toUtf8(), QCryptographicHash::Blake2b_256);
    const qint64 nowMs = Clock::nowUtc().toMSecsSinceEpoch();
    // Read before the records: a change that commits meanwhile moves it past what the kept caller carries.
    const qint64 shared = m_store->sharedGeneration();
    {
        QMutexLocker lock(&m_callersMutex);
        if (const auto found = m_callers.constFind(key); found != m_callers.cend()) {
            // A kept caller is used only while the shared generation is the one it was read under;
            // otherwise it is dropped and read again below. The expiry is tested at every hit,
            // since time passing is no change the store would report. An expired one is answered
            // as nobody without asking the store.
            if (found->sharedGeneration == shared) {
                if (found->caller.sessionExpireMs > nowMs)
                    return found->caller;
                m_callers.erase(found);
                return {};
            }
            m_callers.erase(found);
        }
    }
    // fromBase64() skips characters that do not belong instead of failing, so it is the JSON parse
    // and the object test that turn garbage away.
    const auto parsed = parseUntrustedJson(QByteArray::fromBase64(credential.toLatin1()));
    if (!parsed || !parsed->is_object())
        return {};
    const QString id = jsonString(*parsed, "id");
    // No account's id holds a NUL, which PostgreSQL could not even look for.
    if (id.contains(QChar(u'\0')))
        return {};
    // Noted before the lookup: if it is 7 here and a change makes it 8 while the records are read,
    // the test below fails. The caller is still returned for this request but not kept.
    const quint64 generation = m_generation;
    Caller caller = lookUp(id, sha256Hex(jsonString(*parsed, "secret").toUtf8()).toLatin1());
    // Only what committed is kept, and only if nothing changed while it was read.
    constexpr qsizetype kMaxCallers = 4096;
    QMutexLocker lock(&m_callersMutex);
    // Callers without a user are not kept, so made-up credentials do not fill the cache. Inside a
    // transaction the records read may yet be rolled back, so they are not kept either.
    if (caller.user && !m_store->inTransaction() && generation == m_generation) {
        // At 4096 entries the whole cache is emptied rather than one entry picked out; callers
        // still active are read from the store once more.
        if (m_callers.size() >= kMaxCallers)
            m_callers.clear();
        m_callers.emplace(key, KeptCaller{caller, shared});
    }
    return caller;
}

// Reads the caller from the store, past the cache. The test handed to callerRecords() accepts a
// session only if its hash matches and its expiry lies ahead, so another user's secret under this
// id finds nothing.
Caller AccountService::lookUp(const QString &userId, const QByteArray &secretHash) const
{
    const qint64 nowMs = Clock::nowUtc().toMSecsSinceEpoch();
    std::optional<AccountStore::CallerRecords> found = m_store->callerRecords(
        userId, [&](const StoredSession &session) {
            return constantTimeEquals(session.secretHash.toLatin1(), secretHash) && session.expireMs > nowMs;
        });
    Caller caller;
    if (!found)
        return caller;
    caller.sessionId = found->session.id;
    caller.sessionExpireMs = found->session.expireMs;
    caller.user = std::move(found->user);
    // A session without its user gets no memberships, so every team check on the caller fails.
    if (caller.user)
        caller.memberships = std::move(found->memberships);
    return caller;
}

// The store's false means there was no such session, which is reported as a 404 instead of passing
// for a successful sign-out.
void AccountService::deleteSession(const QString &sessionId)
{
    if (!m_store->deleteSession(sessionId))
        throw ApiError(404, QStringLiteral("user_session_not_found"),
                       QStringLiteral("The current user session could not be found."));
}

std::vector<Membership> AccountService::membershipsOf(const QString &userId) const
{
    return m_store->membershipsOfUser(userId);
}

std::vector<Membership> AccountService::membershipsOfTeam(const QString &teamId) const
{
    return m_store->membershipsOfTeam(teamId);
}

// Kept callers carry the old roles until the store's change notice empties the cache.
void AccountService::setMembershipRoles(const QString &teamId, const QString &userId, const QStringList &roles)
{
    m_store->setRoles(teamId, userId, roles, now());
}

// An empty password keeps the present one, passed to the store as no hash. E-mail and name are
// handed over each time, so a caller changing only one of them must pass the other's current
// value.
void AccountService::updateAccount(const QString &userId, const QString &email, const QString &name,
                                   const QString &password)
{
    // Hashed before the write: the store stays free for others meanwhile.
    const std::optional<QString> hash = password.isEmpty() ? std::nullopt : std::optional(hashPassword(password));
    if (!m_store->updateUser({userId, foldedEmail(email), name, now(), hash}))
        throw emailTaken();
}

void AccountService::removeMembership(const QString &teamId, const QString &userId)
{
    m_store->removeMembership(teamId, userId);
}

// The account object clients expect, with fixed values for what is not tracked here. Preferences
// that are not a JSON object are replaced by an empty object, so clients can rely on the type.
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

// Lists the teams in the order of the caller's memberships, with one store read per team.
Json AccountService::teamsJson(const Caller &caller) const
{
    Json teams = Json::array();
    for (const auto &membership : caller.memberships) {
        const std::optional<StoredTeam> stored = m_store->team(membership.teamId);
        // The caller may have been read earlier than the team, so a team that is gone is left out.
        // The total follows the list: three memberships with one team missing give 2.
        if (!stored)
            continue;
        Json team = Json::object();
        team["$id"] = stored->id.toStdString();
        team["$createdAt"] = stored->createdAt.toStdString();
        team["$updatedAt"] = stored->updatedAt.toStdString();
        team["name"] = stored->name.toStdString();
        team["total"] = stored->memberCount;
        team["prefs"] = Json::object();
        teams.push_back(std::move(team));
    }
    Json result = Json::object();
    // Must be read before the move in the next line, which empties the array.
    result["total"] = qint64(teams.size());
    result["teams"] = std::move(teams);
    return result;
}

Json AccountService::membershipsJson(const Caller &caller, const QString &teamId, qint64 limit, qint64 offset) const
{
    // To someone outside the team it is answered as not found rather than forbidden, so the reply
    // does not confirm that the team exists.
    if (!caller.isMemberOf(teamId))
        throw ApiError(404, QStringLiteral("team_not_found"),
                       QStringLiteral("Team with the requested ID could not be found."));
    // Counts the whole team, not the page, so that clients can tell how many pages there are: with
    // 60 members, a limit of 25 and an offset of 50, the total is 60 beside the last 10 entries.
    const qint64 total = m_store->memberCount(teamId);
    Json memberships = Json::array();
    for (const MemberListing &listed : m_store->memberPage(teamId, limit, offset)) {
        const Membership &stored = listed.membership;
        Json membership = Json::object();
        membership["$id"] = stored.id.toStdString();
        membership["$createdAt"] = stored.createdAt.toStdString();
        membership["$updatedAt"] = stored.updatedAt.toStdString();
        membership["userId"] = stored.userId.toStdString();
        membership["userName"] = listed.userName.toStdString();
        membership["userEmail"] = listed.userEmail.toStdString();
        membership["teamId"] = stored.teamId.toStdString();
        membership["teamName"] = listed.teamName.toStdString();
        // A membership is in force as soon as it is added, with no invitation to accept, so both
        // times are its creation and it counts as confirmed.
        membership["invited"] = stored.createdAt.toStdString();
        membership["joined"] = stored.createdAt.toStdString();
        membership["confirm"] = true;
        membership["mfa"] = false;
        membership["roles"] = toJson(stored.roles);
        memberships.push_back(std::move(membership));
    }
    Json result = Json::object();
    result["total"] = total;
    result["memberships"] = std::move(memberships);
    return result;
}

} // namespace corvalind::server
