/*
 * Puts the accounts, files, documents, executions and rate limits on one PostgreSQL connection
 * that is replaced after it breaks. The stores here wrap a Pg store and pass calls through
 * OnConnection, which rebuilds the Pg store when the connection has changed, while
 * SharedDatabase::guarded() turns a break into a second run or a 503. Work given as a read may run
 * twice, work given as a write at most once. The document store also sends the work of reader and
 * bulk writer threads to their own connections. The shared connection is swapped without a lock,
 * so its use belongs on one thread.
 */
#include "server/shared_database.h"

#include "server/http/api_error.h"
#include "server/storage/postgres/pg_account_store.h"
#include "server/storage/postgres/pg_bulk_writer.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_document_store.h"
#include "server/storage/postgres/pg_execution_store.h"
#include "server/storage/postgres/pg_file_store.h"
#include "server/storage/postgres/pg_rate_limiter.h"

#include <algorithm>
#include <optional>

namespace corvalind::server {

namespace {

// Compares the code alone, so an ApiError that carries the same code for another reason also
// counts as the database being away.
bool isUnavailable(const ApiError &error) { return error.code() == SharedDatabase::awayError().code(); }

// A part made on the shared connection, made again on the next one after the connection broke. Held by the part
// that serves the server, whose callers keep it for the server's lifetime.
template <typename Part>
class OnConnection
{
public:
    using Make = std::function<std::unique_ptr<Part>(PgDatabase &)>;

    // Only stores `make`: current() builds the part at the first use, so a holder may pass a
    // function that captures its own `this` while it is still being constructed. The function is
    // called again for a new connection, so whatever it captures by reference must live as long as
    // this object.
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
            // current() is called inside the guarded function, not before it, so that a second run
            // gets the part of the new connection instead of the one that broke.
            m_shared.guarded([&] { work(current()); }, retry);
        } else {
            // guarded() takes a function without a result, so the value is carried out through
            // this optional, which also spares Result a default constructor. guarded() returns
            // normally only after a run that filled it, so it can be dereferenced without a check.
            std::optional<Result> result;
            m_shared.guarded([&] { result.emplace(work(current())); }, retry);
            return std::move(*result);
        }
    }

    Part &current()
    {
        std::shared_ptr<PgDatabase> connection = m_shared.connection();
        // A reopened connection is a new object, so comparing pointers is enough to notice it. The
        // old object is still held in m_connection at this point, so the new one cannot have been
        // given the same address.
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
        : m_shared(shared)
        , m_store(shared,
                  [this](PgDatabase &db) {
                      auto store = std::make_unique<PgAccountStore>(db);
                      // A newly built PgAccountStore gets this one forwarding listener, while the
                      // subscribers stay in m_listeners. They are therefore still told of changes
                      // after a reconnect, and one added later is reached too, because the list is
                      // read when the change happens.
                      store->onChange([this] {
                          for (const auto &listener : m_listeners)
                              listener();
                      });
                      return store;
                  })
        , m_watch(shared.uri(), SharedDatabase::kReopenInterval)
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
        // The read may be repeated on a new connection, so `picks` can be asked twice about the
        // same session and should not gather state from its calls.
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

    // The documents' transactions (a new shop's) run on the same connection.
    bool inTransaction() const override { return m_shared.inTransaction(); }
    qint64 sharedGeneration() const override
    {
        // The watch is asked first, and the database only when the watch has no number. Both ways
        // leave the number in m_generation: if 7 was the last one known and the read ends in a
        // 503, 7 is returned again. Before any number is known the answer is 0. Errors other than
        // the 503 still reach the caller.
        if (const std::optional<qint64> heard = m_watch.generation())
            return m_generation = *heard;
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
    // The result type of `work` must be an optional, since nullopt stands for nobody. The 503 is
    // dropped here, but unavailable() counted the loss before throwing it, so the caller's empty
    // answer can still be told from a real one by the count.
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

    SharedDatabase &m_shared;
    std::vector<std::function<void()>> m_listeners;
    mutable OnConnection<PgAccountStore> m_store;
    mutable PgGenerationWatch m_watch;
    mutable qint64 m_generation = 0; // the last one known: while the database is away nothing can move it
};

// A limiter counting on the shared database; ApiError 503 while it is away.
class SharedLimiter final : public AttemptLimiter
{
public:
    SharedLimiter(SharedDatabase &shared, const QString &name, int limit, qint64 windowSeconds, std::size_t maxKeys)
        : m_limit(limit)
        , m_maxKeys(std::max<std::size_t>(1, maxKeys))
        , m_limiter(shared, [name, limit, windowSeconds, maxKeys](PgDatabase &db) {
            return std::make_unique<PgRateLimiter>(db, name, limit, windowSeconds, maxKeys);
        })
    { }

    Result hit(const QString &key) override
    {
        // A hit whose connection broke before the answer arrived may already be counted, and
        // running it again would count one attempt twice. That is why it goes as a write, while
        // peek() may be repeated.
        return m_limiter.write([&](PgRateLimiter &limiter) { return limiter.hit(key); });
    }
    Result peek(const QString &key) override
    {
        return m_limiter.read([&](PgRateLimiter &limiter) { return limiter.peek(key); });
    }
    void forget(const QString &key) override
    {
        m_limiter.write([&](PgRateLimiter &limiter) { limiter.forget(key); });
    }
    // limit() and maxKeys() answer from the copies kept here, so they work while the database is
    // away; keyCount() has to ask it and can fail.
    int limit() const override { return m_limit; }
    std::size_t keyCount() const override
    {
        return m_limiter.read([](const PgRateLimiter &limiter) { return limiter.keyCount(); });
    }
    std::size_t maxKeys() const override { return m_maxKeys; }

private:
    int m_limit;
    std::size_t m_maxKeys;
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
    // The connection may break after the row was committed but before the answer came, so a 503
    // from here does not prove that the execution was not stored.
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

// The documents on the shared database, written on its connection; ApiError 503 while it is away. Work that
// runs on a reader thread reads on that thread's own connection and never touches the shared one.
class SharedDocumentStore final : public DocumentStorage
{
public:
    // `schema` is captured by reference and used again for a new connection, so it must outlive
    // this store; the uri is copied. Both shared.connection() and the creation of the system
    // tables can throw, so the store can be built only while the database answers.
    SharedDocumentStore(SharedDatabase &shared, const ProjectSchema &schema)
        : m_firstConnection(shared.connection())
        , m_readerStore(std::make_unique<PgDocumentStore>(*m_firstConnection, schema, readerConnector(shared.uri())))
        , m_store(shared,
                  [&schema, uri = shared.uri()](PgDatabase &db) {
                      return std::make_unique<PgDocumentStore>(db, schema, readerConnector(uri));
                  })
        , m_shared(shared)
    {
        m_store.write([](PgDocumentStore &store) { store.createSystemTables(); });
    }

    void registerDatabase(const DatabaseInfo &database) override
    {
        write([&](PgDocumentStore &store) { store.registerDatabase(database); });
    }
    void ensureAllTables() override
    {
        write([](PgDocumentStore &store) { store.ensureAllTables(); });
    }
    std::optional<DatabaseInfo> database(const std::string &id) const override
    {
        return read([&](PgDocumentStore &store) { return store.database(id); });
    }
    QStringList databaseIdsOfTeams(const QStringList &teamIds) const override
    {
        return read([&](PgDocumentStore &store) { return store.databaseIdsOfTeams(teamIds); });
    }
    const Collection *collection(const DatabaseInfo &database, const std::string &collectionId) const override
    {
        return read([&](PgDocumentStore &store) { return store.collection(database, collectionId); });
    }

    std::optional<Json> get(const DatabaseInfo &database, const Collection &collection, const QString &id,
                            const RowFilter &filter) const override
    {
        return read([&](PgDocumentStore &store) { return store.get(database, collection, id, filter); });
    }
    std::optional<QByteArray> getText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                      const RowFilter &filter,
                                      const std::optional<std::vector<std::string>> &select) const override
    {
        return read([&](PgDocumentStore &store) { return store.getText(database, collection, id, filter, select); });
    }
    std::optional<qint64> updatedMs(const DatabaseInfo &database, const Collection &collection,
                                    const QString &id) const override
    {
        return read([&](PgDocumentStore &store) { return store.updatedMs(database, collection, id); });
    }
    DocumentPage list(const DatabaseInfo &database, const Collection &collection, const CompiledQuery &query,
                      const RowFilter &filter) const override
    {
        return read([&](PgDocumentStore &store) { return store.list(database, collection, query, filter); });
    }
    QByteArray listText(const DatabaseInfo &database, const Collection &collection, const CompiledQuery &query,
                        const RowFilter &filter) const override
    {
        return read([&](PgDocumentStore &store) { return store.listText(database, collection, query, filter); });
    }
    // Never run twice: the visitor would see the documents before the break again.
    void forEach(const DatabaseInfo &database, const Collection &collection, CompiledQuery query,
                 const std::function<bool(Json &)> &visit, const RowFilter &filter) const override
    {
        if (PgReaderPool::current()) {
            PgReaderPool::read([&] { m_readerStore->forEach(database, collection, std::move(query), visit, filter); });
            return;
        }
        // Nothing is changed here; write() is used because it passes Retry::Never. It also takes
        // the bulk writer's thread to its own store, so only reader threads need the separate
        // branch above.
        write([&](PgDocumentStore &store) { store.forEach(database, collection, query, visit, filter); });
    }

    Json create(const DatabaseInfo &database, const Collection &collection, const QString &id, const Json &data,
                const Json &permissions) override
    {
        // If the commit went through but its answer was lost, a second run would meet the document
        // that the first one stored under this id.
        return write([&](PgDocumentStore &store) { return store.create(database, collection, id, data, permissions); });
    }
    std::string createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                           const Json &data, const Json &permissions) override
    {
        return write(
            [&](PgDocumentStore &store) { return store.createText(database, collection, id, data, permissions); });
    }
    std::string createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                           ReadValues data, const Json &permissions) override
    {
        return write([&](PgDocumentStore &store) {
            // Moving `data` out is allowed only because write() runs the work at most once. Under
            // read(), a second run would find the values already moved away.
            return store.createText(database, collection, id, std::move(data), permissions);
        });
    }
    Json update(const DatabaseInfo &database, const Collection &collection, const QString &id, const Json &data,
                const std::optional<Json> &permissions) override
    {
        return write([&](PgDocumentStore &store) { return store.update(database, collection, id, data, permissions); });
    }
    void remove(const DatabaseInfo &database, const Collection &collection, const QString &id) override
    {
        write([&](PgDocumentStore &store) { store.remove(database, collection, id); });
    }

    std::set<QString> existingIds(const DatabaseInfo &database, const Collection &collection,
                                  const std::vector<QString> &ids) const override
    {
        return read([&](PgDocumentStore &store) { return store.existingIds(database, collection, ids); });
    }
    std::optional<Json> createMany(const DatabaseInfo &database, const Collection &collection,
                                   const std::vector<NewDocument> &documents, const Json &permissions) override
    {
        return write(
            [&](PgDocumentStore &store) { return store.createMany(database, collection, documents, permissions); });
    }
    std::optional<Json> removeAll(const DatabaseInfo &database, const Collection &collection) override
    {
        return write([&](PgDocumentStore &store) { return store.removeAll(database, collection); });
    }
    qint64 lastSequence(const DatabaseInfo &database, const Collection &collection) const override
    {
        return read([&](PgDocumentStore &store) { return store.lastSequence(database, collection); });
    }
    void setTimes(const DatabaseInfo &database, const Collection &collection, const QString &id,
                  const DocumentTimes &times) override
    {
        write([&](PgDocumentStore &store) { store.setTimes(database, collection, id, times); });
    }
    void removeSequences(const DatabaseInfo &database, const Collection &collection, qint64 first, qint64 last,
                         const CompiledQuery &passing) override
    {
        write([&](PgDocumentStore &store) { store.removeSequences(database, collection, first, last, passing); });
    }
    qint64 countAll(const DatabaseInfo &database, const Collection &collection, const RowFilter &filter) const override
    {
        return read([&](PgDocumentStore &store) { return store.countAll(database, collection, filter); });
    }

    // The answer concerns the connection the calling thread works on: the bulk writer's, then a
    // reader's, and otherwise the shared one. A worker thread is thus not told of a transaction
    // that is open on the shared connection.
    bool inTransaction() const override
    {
        if (const PgDocumentStore *bulk = PgBulkWriter::current())
            return bulk->inTransaction();
        const PgDatabase *pooled = PgReaderPool::current();
        return pooled ? pooled->inTransaction() : m_shared.inTransaction();
    }
    void takeTurn(const std::string &key) override
    {
        write([&](PgDocumentStore &store) { store.takeTurn(key); });
    }
    void afterCommit(std::function<void()> work) override
    {
        // As in createText(), the move relies on the work not being run a second time.
        write([&](PgDocumentStore &store) { store.afterCommit(std::move(work)); });
    }
    // The worker threads come from m_readerStore, the same store that read() uses on them, so they
    // do not depend on the part that is rebuilt after a reconnect.
    std::unique_ptr<WorkerThreads> readers(int size) const override { return m_readerStore->readers(size); }
    StoreConnection storeConnection() const override
    {
        if (const PgDocumentStore *bulk = PgBulkWriter::current())
            return bulk->storeConnection();
        if (PgDatabase *pooled = PgReaderPool::current())
            return pooled;
        // The raw pointer does not keep the connection alive. It should be fetched again for each
        // use, because a later reopening may replace the object behind it. This call may itself
        // reopen a lost connection, or throw a 503.
        return m_shared.connection().get();
    }

protected:
    void runTransaction(const std::function<void()> &work) override
    {
        // The whole transaction is one write, so it is not started again after a break. Calls that
        // `work` makes to stores on the shared connection are guarded inside this one, and
        // guarded() sees the open transaction and does not repeat them singly either.
        write([&](PgDocumentStore &store) { store.transaction(work); });
    }

private:
    // Static because the constructor calls it while the members are still being initialised. The
    // connector owns its copy of the uri and opens a separate connection at each call.
    static PgConnector readerConnector(QString uri)
    {
        return [uri = std::move(uri)] { return std::make_unique<PgDatabase>(uri); };
    }

    // The bulk writer's thread reads and writes on its own connection, and never touches the shared one.
    template <typename Work>
    auto read(Work work) const -> decltype(work(std::declval<PgDocumentStore &>()))
    {
        if (PgDocumentStore *bulk = PgBulkWriter::current())
            return work(*bulk);
        // On a reader thread the work runs against m_readerStore within the pool's own read(), so
        // SharedDatabase::guarded() and its retry rules do not apply to it.
        if (PgReaderPool::current())
            return PgReaderPool::read([&] { return work(*m_readerStore); });
        return m_store.read(std::move(work));
    }
    // There is no branch for reader threads: a write called from one would go to the shared
    // connection, which their work must not touch. Writes belong on the thread that uses the
    // shared connection or on the bulk writer's.
    template <typename Work>
    auto write(Work work) const -> decltype(work(std::declval<PgDocumentStore &>()))
    {
        if (PgDocumentStore *bulk = PgBulkWriter::current())
            return work(*bulk);
        return m_store.write(std::move(work));
    }

    // Not replaced after a reconnect, unlike the connection inside m_store, because m_readerStore
    // was built on a reference to this very object. It may be long closed and must still exist.
    // The declaration order makes it the first of the two to be built and the last to be
    // destroyed.
    std::shared_ptr<PgDatabase> m_firstConnection; // outlives m_readerStore, whose reads never touch it
    std::unique_ptr<PgDocumentStore> m_readerStore; // serves the reader threads
    mutable OnConnection<PgDocumentStore> m_store;
    SharedDatabase &m_shared;
};

// The files' metadata on the shared database; ApiError 503 while it is away.
class SharedFileStore final : public FileStore
{
public:
    explicit SharedFileStore(SharedDatabase &shared)
        : m_store(shared, [](PgDatabase &db) { return std::make_unique<PgFileStore>(db); })
    { }

    void createTables() override
    {
        m_store.write([](PgFileStore &store) { store.createTables(); });
    }
    std::vector<StoredFile> filesWithId(const QString &bucketId, const QString &fileId) const override
    {
        return m_store.read([&](PgFileStore &store) { return store.filesWithId(bucketId, fileId); });
    }
    std::optional<StoredFile> file(const FileKey &key) const override
    {
        return m_store.read([&](PgFileStore &store) { return store.file(key); });
    }
    bool insert(const StoredFile &file) override
    {
        return m_store.write([&](PgFileStore &store) { return store.insert(file); });
    }
    void setContentType(const FileKey &key, const QString &mimeType, const QString &signature) override
    {
        m_store.write([&](PgFileStore &store) { store.setContentType(key, mimeType, signature); });
    }
    bool remove(const FileKey &key) override
    {
        return m_store.write([&](PgFileStore &store) { return store.remove(key); });
    }
    std::optional<StoredFile> changeChunks(const FileKey &key, const std::function<bool(StoredFile &)> &change) override
    {
        // Sent as a write, so `change` is not called again after a broken connection: the first
        // call's effect may already be committed, and a repeat would apply it on top.
        return m_store.write([&](PgFileStore &store) { return store.changeChunks(key, change); });
    }

private:
    mutable OnConnection<PgFileStore> m_store;
};

} // namespace

// Opens the connection at once and catches nothing, so a PgError at this point ends the
// construction instead of becoming a 503. The limiters' tables are created here because
// SharedLimiter has no step of its own for that.
SharedDatabase::SharedDatabase(QString uri)
    : m_uri(std::move(uri))
    , m_connection(std::make_shared<PgDatabase>(m_uri))
{
    PgRateLimiter::createTables(*m_connection);
}

SharedDatabase::~SharedDatabase() = default;

// The store keeps a reference to this object, as do those from the other factory methods below, so
// the SharedDatabase must outlive them all.
std::unique_ptr<DocumentStorage> SharedDatabase::documentStore(const ProjectSchema &schema)
{
    return std::make_unique<SharedDocumentStore>(*this, schema);
}

std::unique_ptr<AccountStore> SharedDatabase::accountStore() { return std::make_unique<SharedAccountStore>(*this); }

std::unique_ptr<FileStore> SharedDatabase::fileStore() { return std::make_unique<SharedFileStore>(*this); }

AttemptLimiterFactory SharedDatabase::limiters()
{
    // The factory captures `this` too, so neither it nor the limiters it makes may be used after
    // this object is gone.
    return AttemptLimiterFactory([this](const QString &name, int limit, qint64 windowSeconds, std::size_t maxKeys) {
        return std::make_unique<SharedLimiter>(*this, name, limit, windowSeconds, maxKeys);
    });
}

std::unique_ptr<ExecutionStore> SharedDatabase::executionStore()
{
    return std::make_unique<SharedExecutionStore>(*this);
}

// Tells what the connection object knows at this moment. guarded() asks it after a PgError to tell
// a broken connection from a statement that merely failed.
bool SharedDatabase::lost() const { return !m_connection->isOpen(); }

bool SharedDatabase::inTransaction() const { return m_connection->inTransaction(); }

ApiError SharedDatabase::awayError() { return ApiError::databaseAway(); }

void SharedDatabase::unavailable()
{
    // Counted before the throw, because orNobody(), sharedGeneration() and reachable() catch the
    // exception and the count is then what remains of the loss.
    ++m_losses;
    throw awayError();
}

std::shared_ptr<PgDatabase> SharedDatabase::connection()
{
    if (!lost())
        return m_connection;
    // While the lost connection still reports an open transaction it is not replaced: the rest of
    // that transaction's work would otherwise run on a new connection, outside the transaction,
    // and be kept without its first half. The interval spares the event loop repeated waits. Were
    // it 5 seconds, a try that ended at second 10 would make a use at second 12 fail at once and
    // let one at second 15 try again.
    if (m_connection->inTransaction() || std::chrono::steady_clock::now() - m_lastOpening < kReopenInterval)
        unavailable();
    reopen();
    return m_connection;
}

void SharedDatabase::reopen()
{
    // The event loop waits while the connection opens: a host that does not answer holds it briefly, and only
    // once in each interval, counted from the end of the last try.
    try {
        // The assignment happens only if the opening succeeds. After a failure the broken
        // connection stays in place, so lost() remains true and a later use comes back here. After
        // a success the parts that still hold the old object release it at their next use.
        m_connection = std::make_shared<PgDatabase>(m_uri, PgOptions::forEventLoop());
    } catch (const PgError &error) {
        m_lastOpening = std::chrono::steady_clock::now();
        qWarning("corvalind-server: the shared database is away: %s", error.what());
        unavailable();
    }
    // Noted after a success as well: a connection that breaks again soon after opening is answered
    // with a 503 until the interval has passed.
    m_lastOpening = std::chrono::steady_clock::now();
    qInfo("corvalind-server: connected to the shared database again");
}

// Take a read on a connection that PostgreSQL has dropped: work() throws PgError, lost() is true,
// connection() opens a new one, and the second work() builds its part on that and answers. The
// caller notices nothing and no loss is counted. With Retry::Never the same break ends in a 503
// after the first run.
void SharedDatabase::guarded(const std::function<void()> &work, Retry retry)
{
    // Inside a transaction even a read must not be repeated: the changes made before it went down
    // with the old connection, and a new one would answer without them.
    if (m_connection->inTransaction())
        retry = Retry::Never;
    try {
        work();
        return;
    } catch (const PgError &error) {
        // The connection still stands, so the statement itself failed; the PgError goes to the
        // caller unchanged, with no second run and no loss counted.
        if (!lost())
            throw;
        qWarning("corvalind-server: the connection to the shared database broke: %s", error.what());
        if (retry == Retry::Never)
            unavailable();
    }
    // Called for its effect: it replaces the lost connection, or throws the 503 when the last
    // opening was too recent or this one fails, and then the work does not run again.
    connection();
    try {
        work();
    } catch (const PgError &) {
        // There is no third run. A second break is counted as one loss and reported as a 503,
        // while a failed statement is again passed on as it is.
        if (!lost())
            throw;
        unavailable();
    }
}

bool SharedDatabase::reachable()
{
    try {
        // Goes through guarded(), so the question can itself bring the connection back instead of
        // only reporting its state. Shortly after an opening that failed, the answer is false
        // without another try. An answer of false also adds to the count of losses.
        guarded([this] { connection()->query("SELECT 1"); }, Retry::OnNewConnection);
        return true;
    } catch (const ApiError &error) {
        if (!isUnavailable(error))
            throw;
        return false;
    }
}

} // namespace corvalind::server
