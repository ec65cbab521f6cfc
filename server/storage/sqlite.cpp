#include "server/storage/sqlite.h"

#include "server/http/api_error.h"
#include "server/query/fulltext.h"
#include "server/storage/wal_checkpointer.h"

#include <sqlite3.h>

#include <atomic>

namespace corvalind::server {

namespace {

[[noreturn]] void fail(sqlite3 *db, int code)
{
    // The extended code tells which constraint failed.
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    throw SqliteError((extended & 0xff) == code ? extended : code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

void foldFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const QByteArray folded = foldCase(QString::fromUtf8(text, sqlite3_value_bytes(arguments[0]))).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// fulltext_match(folded text, encoded search): the `search` query method.
void fulltextFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto text = [&](int i) {
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(arguments[i]));
        return QString::fromUtf8(data, sqlite3_value_bytes(arguments[i]));
    };
    sqlite3_result_int(context, fulltextMatches(text(0), text(1)) ? 1 : 0);
}

std::atomic<StatementObserver *> observer = nullptr;

// Holds a connection's lock for a run of calls that would each take it; a call inside only counts itself in, as
// the lock is recursive. A connection without a lock (one thread's own) holds nothing.
class HeldLock
{
public:
    explicit HeldLock(sqlite3 *db)
        : m_mutex(sqlite3_db_mutex(db))
    {
        sqlite3_mutex_enter(m_mutex);
    }
    ~HeldLock() { sqlite3_mutex_leave(m_mutex); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

private:
    sqlite3_mutex *m_mutex;
};

// A number column's value, or none for a null. A connection of one thread reads the type and the value through one
// look-up of the column; one that threads share asks the statement for each, which holds SQLite's lock meanwhile.
template <typename Number>
std::optional<Number> numberOrNull(sqlite3_stmt *statement, int column, bool unshared,
                                   Number (*ofValue)(sqlite3_value *), Number (*ofColumn)(sqlite3_stmt *, int))
{
    if (unshared) {
        sqlite3_value *value = sqlite3_column_value(statement, column);
        if (sqlite3_value_type(value) == SQLITE_NULL)
            return std::nullopt;
        return ofValue(value);
    }
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return ofColumn(statement, column);
}

} // namespace

void setStatementObserver(StatementObserver next)
{
    delete observer.exchange(next ? new StatementObserver(std::move(next)) : nullptr);
}

QString foldCase(const QString &text) { return text.toCaseFolded(); }

bool SqliteError::isConstraint() const { return (m_code & 0xff) == SQLITE_CONSTRAINT; }
bool SqliteError::isUniqueViolation() const
{
    return m_code == SQLITE_CONSTRAINT_UNIQUE || m_code == SQLITE_CONSTRAINT_PRIMARYKEY;
}

Statement::Statement(sqlite3 *db, std::string_view sql)
    : m_db(db)
    , m_unshared(sqlite3_db_mutex(db) == nullptr)
{
    const int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc);
}

Statement::Statement(sqlite3 *db, sqlite3_stmt *cached, bool *busy)
    : m_db(db)
    , m_stmt(cached)
    , m_busy(busy)
    , m_unshared(sqlite3_db_mutex(db) == nullptr)
{
    *m_busy = true;
}

Statement::~Statement()
{
    if (!m_stmt)
        return;
    if (m_busy) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        *m_busy = false;
    } else {
        sqlite3_finalize(m_stmt);
    }
}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db)
    , m_stmt(other.m_stmt)
    , m_busy(other.m_busy)
    , m_started(other.m_started)
    , m_unshared(other.m_unshared)
{
    other.m_stmt = nullptr;
    other.m_busy = nullptr;
}

Statement &Statement::bind(int index, const SqlValue &value)
{
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(value)) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else if (const auto *i = std::get_if<qint64>(&value)) {
        rc = sqlite3_bind_int64(m_stmt, index, *i);
    } else if (const auto *d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(m_stmt, index, *d);
    } else if (const auto *s = std::get_if<QString>(&value)) {
        const QByteArray utf8 = s->toUtf8();
        rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    } else if (const auto *b = std::get_if<QByteArray>(&value)) {
        rc = sqlite3_bind_blob(m_stmt, index, b->constData(), int(b->size()), SQLITE_TRANSIENT);
    } else if (const auto *t = std::get_if<std::string>(&value)) {
        rc = sqlite3_bind_text(m_stmt, index, t->data(), int(t->size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        fail(m_db, rc);
    return *this;
}

Statement &Statement::bindAllBorrowed(const std::vector<SqlValue> &values)
{
    const HeldLock held(m_db);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int index = int(i) + 1;
        int rc = SQLITE_OK;
        if (const auto *t = std::get_if<std::string>(&values[i]))
            rc = sqlite3_bind_text(m_stmt, index, t->data(), int(t->size()), SQLITE_STATIC);
        else if (const auto *b = std::get_if<QByteArray>(&values[i]))
            rc = sqlite3_bind_blob(m_stmt, index, b->constData(), int(b->size()), SQLITE_STATIC);
        else
            bind(index, values[i]);
        if (rc != SQLITE_OK)
            fail(m_db, rc);
    }
    return *this;
}

Statement &Statement::bindAll(const std::vector<SqlValue> &values, int first)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(first + int(i), values[i]);
    return *this;
}

bool Statement::step()
{
    if (!m_started) {
        m_started = true;
        if (StatementObserver *watching = observer.load(std::memory_order_relaxed)) {
            char *sql = sqlite3_expanded_sql(m_stmt);
            (*watching)(sql ? std::string(sql) : std::string());
            sqlite3_free(sql);
        }
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, rc);
}

void Statement::run()
{
    while (step()) { }
}

bool Statement::isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
qint64 Statement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
double Statement::real(int column) const { return sqlite3_column_double(m_stmt, column); }

QString Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column)) : QString();
}

std::string_view Statement::utf8(int column) const
{
    // SQLite gives no text of a null (an empty text has one). A text is read with its length through one look-up of
    // the column where the connection is the thread's own (see numberOrNull()).
    const char *data = nullptr;
    int bytes = 0;
    if (m_unshared) {
        sqlite3_value *value = sqlite3_column_value(m_stmt, column);
        data = reinterpret_cast<const char *>(sqlite3_value_text(value));
        bytes = data ? sqlite3_value_bytes(value) : 0;
    } else {
        data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        bytes = data ? sqlite3_column_bytes(m_stmt, column) : 0;
    }
    return data ? std::string_view(data, std::size_t(bytes)) : std::string_view();
}

std::optional<qint64> Statement::integerOrNull(int column) const
{
    return numberOrNull<sqlite3_int64>(m_stmt, column, m_unshared, sqlite3_value_int64, sqlite3_column_int64);
}

std::optional<double> Statement::realOrNull(int column) const
{
    return numberOrNull<double>(m_stmt, column, m_unshared, sqlite3_value_double, sqlite3_column_double);
}

QByteArray Statement::blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    return data ? QByteArray(data, sqlite3_column_bytes(m_stmt, column)) : QByteArray();
}

SqlValue Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return integer(column);
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB:
        return blob(column);
    default:
        return std::monostate{};
    }
}

SqliteDatabase::SqliteDatabase(const QString &path, Mode mode)
    : SqliteDatabase(path, mode, mode == Mode::Reader)
{ }

SqliteDatabase::SqliteDatabase(const QString &path, Mode mode, bool ownThread)
{
    const QByteArray file = path.toUtf8();
    // A reader belongs to one pool thread at a time and needs no lock of its own around every call; the writer
    // keeps SQLite's, as the hashing threads may reach it.
    const int threading = ownThread ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | threading,
                                   nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(rc, message);
    }
    for (const char *setting : settings(mode))
        exec(setting);
    if (mode == Mode::Writer) {
        sqlite3_update_hook(m_db, &SqliteDatabase::rowChanged, this);
        m_turn = std::make_shared<WriteTurn>();
    }
    sqlite3_create_function_v2(m_db, "fulltext_match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fulltextFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, "fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction, nullptr,
                               nullptr, nullptr);
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::beside(SqliteDatabase &first)
{
    std::unique_ptr<SqliteDatabase> second(new SqliteDatabase(first.filePath(), Mode::Writer, true));
    second->m_turn = first.m_turn;
    second->m_yields = true;
    second->m_commits = first.m_commits;
    return second;
}

void SqliteDatabase::checkpointAside()
{
    if (!m_checkpointer)
        m_checkpointer = std::make_unique<WalCheckpointer>(filePath(), m_db);
}

void WriteTurn::take(bool yielding)
{
    std::unique_lock lock(m_mutex);
    if (yielding) {
        m_free.wait(lock, [&] { return !m_held && m_waiting == 0; });
    } else {
        ++m_waiting;
        m_free.wait(lock, [&] { return !m_held || m_long; });
        --m_waiting;
        if (m_held)
            throw ApiError::storeBusy();
    }
    m_held = true;
}

void WriteTurn::holdLong()
{
    {
        const std::lock_guard lock(m_mutex);
        m_long = true;
    }
    m_free.notify_all();
}

void WriteTurn::give()
{
    {
        const std::lock_guard lock(m_mutex);
        m_held = false;
        m_long = false;
    }
    m_free.notify_all();
}

void SqliteDatabase::holdTurnLong()
{
    if (!inTransaction() || !m_turn)
        throw std::logic_error("only a writer's running transaction holds a turn");
    m_turn->holdLong();
}

std::vector<const char *> SqliteDatabase::settings(Mode mode)
{
    // A connection that finds the file locked waits its turn: another writer, or a checkpoint reading the log's
    // index just as a commit changed it, holds the lock for moments.
    std::vector<const char *> pragmas{"PRAGMA busy_timeout=5000"};
    if (mode == Mode::Writer) {
        pragmas.insert(
            pragmas.end(),
            {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
             // Room for the working set of a large shop: a search reads its candidate rows wherever they lie.
             "PRAGMA cache_size=-65536", "PRAGMA foreign_keys=ON"});
    } else {
        pragmas.insert(pragmas.end(), {"PRAGMA query_only=1", "PRAGMA cache_size=-32768"});
    }
    // Rows read straight from the mapped file rather than copied through the page cache.
    pragmas.push_back("PRAGMA mmap_size=1073741824");
    // A write with triggers keeps its statement journal in memory instead of making and deleting a file for it.
    pragmas.push_back("PRAGMA temp_store=MEMORY");
    return pragmas;
}

SqliteDatabase::~SqliteDatabase()
{
    m_checkpointer.reset();
    for (auto &[sql, cached] : m_statements)
        sqlite3_finalize(cached.statement);
    if (m_db)
        sqlite3_close_v2(m_db);
}

void SqliteDatabase::rowChanged(void *self, int, const char *, const char *table, long long)
{
    for (const auto &listener : static_cast<SqliteDatabase *>(self)->m_changeListeners)
        listener(table);
}

void SqliteDatabase::onRowChange(ChangeListener listener) { m_changeListeners.push_back(std::move(listener)); }

QString SqliteDatabase::filePath() const { return QString::fromUtf8(sqlite3_db_filename(m_db, "main")); }

bool SqliteDatabase::inTransaction() const { return sqlite3_get_autocommit(m_db) == 0; }

void SqliteDatabase::exec(std::string_view sql)
{
    const std::string text(sql);
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(rc, message);
    }
}

Statement SqliteDatabase::prepare(std::string_view sql) const
{
    // Statements are few (one per query shape); the bound keeps odd shapes (long IN lists) from piling up.
    constexpr std::size_t kMaxCached = 512;
    auto found = m_statements.find(sql);
    if (found != m_statements.end()) {
        if (found->second.busy) // the same text is running further up the stack
            return Statement(m_db, sql);
        return Statement(m_db, found->second.statement, &found->second.busy);
    }
    if (m_statements.size() >= kMaxCached) {
        for (auto it = m_statements.begin(); it != m_statements.end();) {
            if (it->second.busy) {
                ++it;
                continue;
            }
            sqlite3_finalize(it->second.statement);
            it = m_statements.erase(it);
        }
    }
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                                      nullptr);
    if (rc != SQLITE_OK)
        fail(m_db, rc);
    auto &entry = m_statements[std::string(sql)];
    entry.statement = statement;
    return Statement(m_db, entry.statement, &entry.busy);
}
qint64 SqliteDatabase::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }
int SqliteDatabase::changes() const { return sqlite3_changes(m_db); }

void SqliteDatabase::commit()
{
    prepare("COMMIT").run();
    countCommit();
}

void SqliteDatabase::runAlone(Statement &statement)
{
    if (m_depth > 0) {
        statement.run();
        return;
    }
    {
        Turn turn(*this);
        try {
            // Work registered while it runs waits for its commit, as inside transaction().
            Depth guard(m_depth);
            statement.run();
        } catch (...) {
            // SQLite has rolled the statement back with the transaction it was.
            m_afterCommit.drop();
            throw;
        }
        countCommit();
    }
    runAfterCommit();
}

void SqliteDatabase::rollback() noexcept
{
    m_afterCommit.drop();
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDatabase::afterCommit(std::function<void()> callback)
{
    if (m_depth == 0) {
        AfterCommit::runLogged(callback);
        return;
    }
    m_afterCommit.add(std::move(callback));
}

} // namespace corvalind::server
