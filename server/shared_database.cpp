#include "server/shared_database.h"

#include "server/http/api_error.h"
#include "server/storage/postgres/pg_account_store.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_execution_store.h"
#include "server/storage/postgres/pg_rate_limiter.h"

#include <libpq-fe.h>

#include <optional>

namespace corvalind::server {

namespace {

bool isUnavailable(const ApiError &error) { return error.code() == SharedDatabase::awayError().code(); }

// A part made on the shared connection, made again on the next one after the connection broke. Held by the part
// that serves the server, whose callers keep it for the server's lifetime.
template <typename Part>
class OnConnection
{
public:
    using Make = std::function<std::unique_ptr<Part>(PgDatabase &)>;

    OnConnection(SharedDatabase &shared, Make make)
        : m_shared(shared)
        , m_make(std::move(make))
    { }

    // Runs work that changes nothing: a connection found broken (PostgreSQL restarted since) is opened again and
    // the work runs once more on it. ApiError 503 while the database is away.
    template <typename Work>
    auto read(Work work)
    {
        return run(std::move(work), SharedDatabase::Retry::OnNewConnection);
    }
    // Runs work that changes records: a connection that broke under it may have committed it or not, so it is not
    // run again. ApiError 503 then; the next use opens the connection again.
    template <typename Work>
    auto write(Work work)
    {
        return run(std::move(work), SharedDatabase::Retry::Never);
    }

private:
    template <typename Work>
    auto run(Work work, SharedDatabase::Retry retry)
    {
        using Result = decltype(work(std::declval<Part &>()));
        if constexpr (std::is_void_v<Result>) {
            m_shared.guarded([&] { work(current()); }, retry);
        } else {
            std::optional<Result> result;
            m_shared.guarded([&] { result.emplace(work(current())); }, retry);
            return std::move(*result);
        }
    }

    Part &current()
    {
        std::shared_ptr<PgDatabase> connection = m_shared.connection();
        if (connection != m_connection) {
            m_part.reset(); // before the connection it stands on
            m_connection = std::move(connection);
            m_part = m_make(*m_connection);
        }
        return *m_part;
    }

    SharedDatabase &m_shared;
    Make m_make;
    std::shared_ptr<PgDatabase> m_connection; // outlives m_part
    std::unique_ptr<Part> m_part;
};

// The accounts on the shared database. What the realtime side and the reading of a request's caller ask (the
// shared generation, a caller's records, a key's holder) never fails: while the database is away a credential
// finds nobody, and the request's answer is replaced by a 503 (SharedDatabase::losses()). Everything else fails
// with ApiError 503 then.
class SharedAccountStore final : public AccountStore
{
public:
    explicit SharedAccountStore(SharedDatabase &shared)
        : m_store(shared, [this](PgDatabase &db) {
            auto store = std::make_unique<PgAccountStore>(db);
            store->onChange([this] {
                for (const auto &listener : m_listeners)
                    listener();
            });
            return store;
        })
    { }

    void createTables() override
    {
        m_store.write([](PgAccountStore &store) { store.createTables(); });
    }

    bool insertUser(const User &user, const QString &passwordHash) override
    {
        return m_store.write([&](PgAccountStore &store) { return store.insertUser(user, passwordHash); });
    }
    std::optional<User> userById(const QString &id) const override
    {
        return m_store.read([&](PgAccountStore &store) { return store.userById(id); });
    }
    std::optional<User> userByEmail(const QString &email) const override
    {
        return m_store.read([&](PgAccountStore &store) { return store.userByEmail(email); });
    }
    std::optional<Password> passwordOf(const QString &email) const override
    {
        return m_store.read([&](PgAccountStore &store) { return store.passwordOf(email); });
    }
    bool replacePassword(const QString &email, const QString &hash, const QString &stamp) override
    {
        return m_store.write([&](PgAccountStore &store) { return store.replacePassword(email, hash, stamp); });
    }
    bool updateUser(const AccountChange &change) override
    {
        return m_store.write([&](PgAccountStore &store) { return store.updateUser(change); });
    }

    void insertSession(const StoredSession &session, int keepPerUser) override
    {
        m_store.write([&](PgAccountStore &store) { store.insertSession(session, keepPerUser); });
    }
    std::optional<CallerRecords> callerRecords(const QString &userId,
                                               const std::function<bool(const StoredSession &)> &picks) const override
    {
        return orNobody([&](PgAccountStore &store) { return store.callerRecords(userId, picks); });
    }
    std::optional<StoredSession> session(const QString &id) const override
    {
        return m_store.read([&](PgAccountStore &store) { return store.session(id); });
    }
    bool deleteSession(const QString &id) override
    {
        return m_store.write([&](PgAccountStore &store) { return store.deleteSession(id); });
    }

    void insertTeam(const StoredTeam &team) override
    {
        m_store.write([&](PgAccountStore &store) { store.insertTeam(team); });
    }
    std::optional<StoredTeam> team(const QString &id) const override
    {
        return m_store.read([&](PgAccountStore &store) { return store.team(id); });
    }

    void insertMembership(const Membership &membership) override
    {
        m_store.write([&](PgAccountStore &store) { store.insertMembership(membership); });
    }
    std::vector<Membership> membershipsOfUser(const QString &userId) const override
    {
        return m_store.read([&](PgAccountStore &store) { return store.membershipsOfUser(userId); });
    }
    std::vector<Membership> membershipsOfTeam(const QString &teamId) const override
    {
        return m_store.read([&](PgAccountStore &store) { return store.membershipsOfTeam(teamId); });
    }
    qint64 memberCount(const QString &teamId) const override
    {
        return m_store.read([&](PgAccountStore &store) { return store.memberCount(teamId); });
    }
    std::vector<MemberListing> memberPage(const QString &teamId, qint64 limit, qint64 offset) const override
    {
        return m_store.read([&](PgAccountStore &store) { return store.memberPage(teamId, limit, offset); });
    }
    void setRoles(const QString &teamId, const QString &userId, const QStringList &roles, const QString &stamp) override
    {
        m_store.write([&](PgAccountStore &store) { store.setRoles(teamId, userId, roles, stamp); });
    }
    void removeMembership(const QString &teamId, const QString &userId) override
    {
        m_store.write([&](PgAccountStore &store) { store.removeMembership(teamId, userId); });
    }

    void insertKey(const StoredKey &key) override
    {
        m_store.write([&](PgAccountStore &store) { store.insertKey(key); });
    }
    std::optional<KeyHolder> keyBySecretHash(const QString &secretHash) const override
    {
        return orNobody([&](PgAccountStore &store) { return store.keyBySecretHash(secretHash); });
    }

    // Only a transaction of this store's own runs on its connection, and each ends before its call returns.
    bool inTransaction() const override { return false; }
    qint64 sharedGeneration() const override
    {
        try {
            m_generation = m_store.read([](PgAccountStore &store) { return store.sharedGeneration(); });
        } catch (const ApiError &error) {
            if (!isUnavailable(error))
                throw;
        }
        return m_generation;
    }
    void onChange(std::function<void()> listener) override { m_listeners.push_back(std::move(listener)); }

private:
    template <typename Work>
    auto orNobody(Work work) const -> decltype(work(std::declval<PgAccountStore &>()))
    {
        try {
            return m_store.read(work);
        } catch (const ApiError &error) {
            if (!isUnavailable(error))
                throw;
            return std::nullopt;
        }
    }

    std::vector<std::function<void()>> m_listeners;
    mutable OnConnection<PgAccountStore> m_store;
    mutable qint64 m_generation = 0; // the last one read: while the database is away nothing can move it
};

// A limiter counting on the shared database; ApiError 503 while it is away.
class SharedLimiter final : public AttemptLimiter
{
public:
    SharedLimiter(SharedDatabase &shared, const QString &name, int limit, qint64 windowSeconds)
        : m_limit(limit)
        , m_limiter(shared, [name, limit, windowSeconds](PgDatabase &db) {
            return std::make_unique<PgRateLimiter>(db, name, limit, windowSeconds);
        })
    { }

    Result hit(const QString &key) override
    {
        return m_limiter.write([&](PgRateLimiter &limiter) { return limiter.hit(key); });
    }
    Result peek(const QString &key) override
    {
        return m_limiter.read([&](PgRateLimiter &limiter) { return limiter.peek(key); });
    }
    int limit() const override { return m_limit; }
    std::size_t keyCount() const override
    {
        return m_limiter.read([](const PgRateLimiter &limiter) { return limiter.keyCount(); });
    }

private:
    int m_limit;
    mutable OnConnection<PgRateLimiter> m_limiter;
};

// The executions on the shared database; ApiError 503 while it is away.
class SharedExecutionStore final : public ExecutionStore
{
public:
    explicit SharedExecutionStore(SharedDatabase &shared)
        : m_store(shared, [](PgDatabase &db) { return std::make_unique<PgExecutionStore>(db); })
    { }

    void createTables() override
    {
        m_store.write([](PgExecutionStore &store) { store.createTables(); });
    }
    void failInterrupted(const QString &reason) override
    {
        m_store.write([&](PgExecutionStore &store) { store.failInterrupted(reason); });
    }
    void insert(const QString &userId, const Json &execution) override
    {
        m_store.write([&](PgExecutionStore &store) { store.insert(userId, execution); });
    }
    void update(const Json &execution) override
    {
        m_store.write([&](PgExecutionStore &store) { store.update(execution); });
    }
    std::optional<StoredExecution> find(const QString &functionId, const QString &executionId) const override
    {
        return m_store.read([&](PgExecutionStore &store) { return store.find(functionId, executionId); });
    }
    qint64 guestExecutionCount() const override
    {
        return m_store.read([](PgExecutionStore &store) { return store.guestExecutionCount(); });
    }

private:
    mutable OnConnection<PgExecutionStore> m_store;
};

} // namespace

SharedDatabase::SharedDatabase(QString uri)
    : m_uri(std::move(uri))
    , m_connection(std::make_shared<PgDatabase>(m_uri))
{
    PgRateLimiter::createTables(*m_connection);
}

SharedDatabase::~SharedDatabase() = default;

std::unique_ptr<AccountStore> SharedDatabase::accountStore() { return std::make_unique<SharedAccountStore>(*this); }

AttemptLimiterFactory SharedDatabase::limiters()
{
    return [this](const QString &name, int limit, qint64 windowSeconds) {
        return std::make_unique<SharedLimiter>(*this, name, limit, windowSeconds);
    };
}

std::unique_ptr<ExecutionStore> SharedDatabase::executionStore()
{
    return std::make_unique<SharedExecutionStore>(*this);
}

bool SharedDatabase::lost() const { return PQstatus(m_connection->handle()) != CONNECTION_OK; }

ApiError SharedDatabase::awayError()
{
    return {503, QStringLiteral("general_server_error"),
            QStringLiteral("The database cannot be reached. Please try again later.")};
}

void SharedDatabase::unavailable()
{
    ++m_losses;
    throw awayError();
}

std::shared_ptr<PgDatabase> SharedDatabase::connection()
{
    if (!lost())
        return m_connection;
    if (std::chrono::steady_clock::now() - m_lastOpening < kReopenInterval)
        unavailable();
    reopen();
    return m_connection;
}

void SharedDatabase::reopen()
{
    // The event loop waits while the connection opens: a host that does not answer holds it briefly, and only
    // once in each interval, counted from the end of the last try.
    PgOptions options;
    options.connectTimeoutSeconds = 2;
    try {
        m_connection = std::make_shared<PgDatabase>(m_uri, options);
    } catch (const PgError &error) {
        m_lastOpening = std::chrono::steady_clock::now();
        qWarning("corvalind-server: the shared database is away: %s", error.what());
        unavailable();
    }
    m_lastOpening = std::chrono::steady_clock::now();
    qInfo("corvalind-server: connected to the shared database again");
}

void SharedDatabase::guarded(const std::function<void()> &work, Retry retry)
{
    try {
        work();
        return;
    } catch (const PgError &error) {
        if (!lost())
            throw;
        qWarning("corvalind-server: the connection to the shared database broke: %s", error.what());
        if (retry == Retry::Never)
            unavailable();
    }
    connection();
    try {
        work();
    } catch (const PgError &) {
        if (!lost())
            throw;
        unavailable();
    }
}

bool SharedDatabase::reachable()
{
    try {
        guarded([this] { connection()->query("SELECT 1"); }, Retry::OnNewConnection);
        return true;
    } catch (const ApiError &error) {
        if (!isUnavailable(error))
            throw;
        return false;
    }
}

} // namespace corvalind::server
