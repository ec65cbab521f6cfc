#include "server/storage/document_store.h"

#include "core/utils/document_id.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "server/http/api_error.h"
#include "server/storage/bulk_writer.h"
#include "server/storage/document_rows.h"
#include "server/storage/json_text.h"
#include "server/storage/reader_pool.h"
#include "server/storage/sqlite_condition.h"

#include <QRandomGenerator>

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <utility>

namespace corvalind::server {

namespace {

using document_rows::columnValues;

QString key(const std::string &text) { return QString::fromStdString(text); }

// A row of a statement as the shared document readers read it; the stored JSON texts are the server's own.
struct SqliteRow
{
    const Statement &statement;

    bool isNull(int column) const { return statement.isNull(column); }
    qint64 integer(int column) const { return statement.integer(column); }
    double real(int column) const { return statement.real(column); }
    std::string_view utf8(int column) const { return statement.utf8(column); }
    std::optional<std::string_view> textOrNull(int column) const { return statement.textOrNull(column); }
    std::optional<qint64> integerOrNull(int column) const { return statement.integerOrNull(column); }
    std::optional<double> realOrNull(int column) const { return statement.realOrNull(column); }
    void appendJson(std::string &out, int column, std::string_view fallback) const
    {
        json_text::appendStored(out, statement.utf8(column), fallback);
    }
    void appendJsonOrNull(std::string &out, int column) const
    {
        if (const std::optional<std::string_view> text = statement.textOrNull(column))
            return json_text::appendStored(out, *text, "null");
        json_text::appendNull(out);
    }
};

// The caller's access as a further condition of a statement that has its WHERE already: " AND (…)", or nothing.
QString accessClause(const SqliteCondition &access)
{
    return access.where.isEmpty() ? QString() : QStringLiteral(" AND (") + access.where + u')';
}

// Sets what a row made ahead leaves to its write, the values newRow() puts first: the id, the stamps of its
// creation and change, and the permissions. In UTF-8, which binds without a conversion per row.
void setRowHead(std::vector<SqlValue> &row, std::string id, const std::string &stamp, qint64 stampMs,
                const std::string &permissions)
{
    row[0] = std::move(id);
    row[1] = stamp;
    row[2] = stampMs;
    row[3] = stamp;
    row[4] = stampMs;
    row[5] = permissions;
}

// Room made for one document's JSON text before it is written: most jobs fit, so the text seldom moves.
constexpr std::size_t kDocumentTextGuess = 4096;

// Lets `write` fill the calling thread's answer buffer and answers what it wrote. A page's text outgrows what the
// allocator keeps at hand, so a buffer of its own per answer cost the heap's growth and trim (and their page faults)
// each time; the thread keeps its buffer instead, unless a large page grew it. `write` makes no answer of its own.
template <typename Write>
QByteArray writtenText(const Write &write)
{
    constexpr std::size_t kKeptBytes = std::size_t(1) << 20;
    thread_local std::string buffer;
    buffer.clear();
    write(buffer);
    QByteArray text(buffer.data(), qsizetype(buffer.size()));
    if (buffer.capacity() > kKeptBytes)
        std::string().swap(buffer);
    return text;
}

QString typeName(const Attribute &attribute)
{
    switch (attribute.type) {
    case AttributeType::String:
        return QStringLiteral("a valid string");
    case AttributeType::Integer:
        return QStringLiteral("a valid integer");
    case AttributeType::Double:
        return QStringLiteral("a valid float");
    case AttributeType::Boolean:
        return QStringLiteral("a valid boolean");
    case AttributeType::Datetime:
        return QStringLiteral("a valid datetime string");
    case AttributeType::Map:
        return QStringLiteral("an object");
    }
    return {};
}

// Whether a value of this type (and for a string, this many UTF-8 bytes) fits the attribute, or one element of
// an array attribute.
bool elementFits(const Attribute &attribute, Json::value_t type, std::size_t textBytes)
{
    using Type = Json::value_t;
    switch (attribute.type) {
    case AttributeType::String:
        return type == Type::string && (attribute.size <= 0 || qint64(textBytes) <= attribute.size * 4);
    case AttributeType::Datetime:
        return type == Type::string;
    case AttributeType::Integer:
        return type == Type::number_integer || type == Type::number_unsigned;
    case AttributeType::Double:
        return type == Type::number_integer || type == Type::number_unsigned || type == Type::number_float;
    case AttributeType::Boolean:
        return type == Type::boolean;
    case AttributeType::Map:
        return type == Type::object;
    }
    return false;
}

bool elementFits(const Attribute &attribute, const Json &value)
{
    return elementFits(attribute, value.type(), value.is_string() ? value.get_ref<const std::string &>().size() : 0);
}

QString columnType(const QString &column, const Attribute &attribute)
{
    if (column.startsWith(u't'))
        return QStringLiteral("INTEGER");
    if (column.startsWith(u'f') || attribute.array || attribute.type == AttributeType::Map)
        return QStringLiteral("TEXT");
    switch (attribute.type) {
    case AttributeType::Integer:
    case AttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case AttributeType::Double:
        return QStringLiteral("REAL");
    default:
        return QStringLiteral("TEXT");
    }
}

// A new collection's table with every column of its attributes at once: adding them one by one makes SQLite
// rewrite and read back the whole schema for each, which costs a new shop's first write tens of milliseconds.
std::string createTableSql(const QString &table, const Collection &collection)
{
    QString sql = QStringLiteral("CREATE TABLE %1 (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
                                 "created_at TEXT NOT NULL, created_ms INTEGER NOT NULL, updated_at TEXT NOT NULL, "
                                 "updated_ms INTEGER NOT NULL, permissions TEXT NOT NULL DEFAULT '[]'")
                      .arg(sqliteName(table));
    std::set<QString> named = {QStringLiteral("seq"),        QStringLiteral("id"),         QStringLiteral("created_at"),
                               QStringLiteral("created_ms"), QStringLiteral("updated_at"), QStringLiteral("updated_ms"),
                               QStringLiteral("permissions")};
    for (const auto &attribute : collection.attributes) {
        for (const auto &[column, value] : columnValues(attribute, nullptr)) {
            if (named.insert(column.toLower()).second)
                sql += QStringLiteral(", ") + sqliteName(column) + u' ' + columnType(column, attribute);
        }
    }
    return (sql + u')').toStdString();
}

QString searchTableOf(const QString &table) { return table + QStringLiteral("_search"); }

// The search text of the row `row` ("new", "old" or the table itself): its folded search keys, one a line.
QString searchText(const Collection &collection, const QString &row)
{
    QStringList parts;
    for (const auto &name : collection.searchKeys)
        parts.append(QStringLiteral("coalesce(%1.%2, '')").arg(row, sqliteName(QStringLiteral("f_") + key(name))));
    return parts.join(QStringLiteral(" || char(10) || "));
}

// A phrase of the FTS5 query language holding the text as it is.
QString ftsPhrase(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

// Trigrams that cover the needle side by side (and its last three characters), each once; none for a needle
// shorter than three characters (or holding a NUL, which ends an FTS5 query text). Overlapping ones would
// narrow little more and cost a posting list each.
std::optional<QString> trigramsOf(const QString &needle)
{
    const QList<uint> points = needle.toUcs4();
    if (points.size() < 3 || points.contains(0u))
        return std::nullopt;
    QStringList grams;
    const auto add = [&](qsizetype start) {
        const QString gram = ftsPhrase(
            QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + start), 3));
        if (!grams.contains(gram))
            grams.append(gram);
    };
    for (qsizetype start = 0; start + 3 <= points.size(); start += 3)
        add(start);
    add(points.size() - 3);
    return u'(' + grams.join(QStringLiteral(" AND ")) + u')';
}

} // namespace

DocumentStore::DocumentStore(SqliteDatabase &db, const ProjectSchema &schema)
    : m_db(db)
    , m_schema(schema)
{ }

SqliteDatabase &DocumentStore::reader() const
{
    SqliteDatabase *pooled = ReaderPool::current();
    return pooled ? *pooled : connection();
}

SqliteDatabase &DocumentStore::connection() const
{
    SqliteDatabase *bulk = BulkWriter::current();
    return bulk ? *bulk : m_db;
}

std::unique_ptr<WorkerThreads> DocumentStore::readers(int size) const
{
    return std::make_unique<ReaderPool>(filePath(), size, &m_db);
}

void DocumentStore::takeTurn(const std::string &key)
{
    if (!connection().inTransaction())
        throw std::logic_error("a turn needs a running transaction");
    const std::lock_guard lock(m_holdMutex);
    for (const auto &[database, hold] : m_holds) {
        if (hold.turnKey == key && hold.holder != &connection())
            throw ApiError::storeBusy();
    }
}

void DocumentStore::holdWrites(const std::string &databaseId, const std::string &turnKey)
{
    const std::lock_guard lock(m_holdMutex);
    m_holds[databaseId] = {turnKey, &connection()};
}

void DocumentStore::endHold(const std::string &databaseId)
{
    const std::lock_guard lock(m_holdMutex);
    m_holds.erase(databaseId);
}

void DocumentStore::refuseHeld(const DatabaseInfo &database) const
{
    const std::lock_guard lock(m_holdMutex);
    const auto held = m_holds.find(database.id);
    if (held != m_holds.end() && held->second.holder != &connection())
        throw ApiError::storeBusy();
}

void DocumentStore::createSystemTables()
{
    connection().exec(
        "CREATE TABLE IF NOT EXISTS databases (id TEXT PRIMARY KEY, template TEXT NOT NULL, team_id TEXT NOT "
        "NULL DEFAULT '')");
    connection().exec(
        "CREATE TABLE IF NOT EXISTS collection_tables (database_id TEXT NOT NULL, collection_id TEXT NOT NULL, "
        "table_name TEXT NOT NULL UNIQUE, PRIMARY KEY (database_id, collection_id))");
}

void DocumentStore::registerDatabase(const DatabaseInfo &database)
{
    connection().transaction([&] {
        connection()
            .prepare("INSERT OR IGNORE INTO databases (id, template, team_id) VALUES (?, ?, ?)")
            .bindAll({key(database.id), key(database.templateId), database.teamId})
            .run();
        // A collection's table is made on its first write: a shop uses a few of its collections, and every
        // table more makes each schema change cost more on every connection. Tables already made follow the
        // schema here (new attributes, the search index).
        for (const Collection *collection : m_schema.collectionsOf(database.templateId))
            if (existingTable(database.id, collection->id))
                ensureTable(database, *collection);
    });
}

void DocumentStore::ensureAllTables()
{
    // A run that wrote a shop anew beside it was cut short, or its former tables were not dropped yet: nothing
    // else writes now.
    for (const QString &beside : leftBeside())
        dropDatabase({beside.toStdString(), {}, {}});
    std::vector<DatabaseInfo> databases;
    {
        // Ended before the tables follow the schema (see ensureTable).
        auto rows = connection().prepare("SELECT id, template, team_id FROM databases");
        while (rows.step())
            databases.push_back({rows.text(0).toStdString(), rows.text(1).toStdString(), rows.text(2)});
    }
    for (const auto &database : databases)
        registerDatabase(database);
}

// A database, once made, never changes nor goes: what was found is kept (what was not is asked again).
std::optional<DatabaseInfo> DocumentStore::database(const std::string &id) const
{
    {
        QReadLocker lock(&m_cacheLock);
        if (const auto found = m_databases.find(id); found != m_databases.end())
            return found->second;
    }
    auto row = reader().prepare("SELECT id, template, team_id FROM databases WHERE id = ?");
    row.bind(1, key(id));
    if (!row.step())
        return std::nullopt;
    DatabaseInfo found{row.text(0).toStdString(), row.text(1).toStdString(), row.text(2)};
    QWriteLocker lock(&m_cacheLock);
    m_databases.emplace(id, found);
    return found;
}

QStringList DocumentStore::databaseIdsOfTeams(const QStringList &teamIds) const
{
    QStringList ids;
    for (const QString &team : teamIds) {
        auto rows = reader().prepare("SELECT id FROM databases WHERE team_id = ? AND team_id != ''");
        rows.bind(1, team);
        while (rows.step())
            ids.append(rows.text(0));
    }
    return ids;
}

const Collection *DocumentStore::collection(const DatabaseInfo &database, const std::string &collectionId) const
{
    return m_schema.collection(database.templateId, collectionId);
}

std::optional<QString> DocumentStore::existingTable(const std::string &databaseId,
                                                    const std::string &collectionId) const
{
    // A reader may hold a state from before the table's first write committed, or from before a restore put
    // another table in its place (swapTables()): it reads the name its own state holds, in its read transaction.
    if (&reader() != &connection())
        return registeredTable(databaseId, collectionId);
    {
        QReadLocker lock(&m_cacheLock);
        const auto found = m_tables.find(std::make_pair(std::string_view(databaseId), std::string_view(collectionId)));
        if (found != m_tables.end())
            return found->second;
    }
    const std::optional<QString> name = registeredTable(databaseId, collectionId);
    // A table made inside a transaction that is still open may yet be rolled back: kept only once committed.
    if (name && !connection().inTransaction()) {
        QWriteLocker lock(&m_cacheLock);
        m_tables.emplace(std::make_pair(databaseId, collectionId), *name);
    }
    return name;
}

std::optional<QString> DocumentStore::registeredTable(const std::string &databaseId,
                                                      const std::string &collectionId) const
{
    auto row = reader().prepare("SELECT table_name FROM collection_tables WHERE database_id = ? AND collection_id = ?");
    row.bindAll({key(databaseId), key(collectionId)});
    if (!row.step())
        return std::nullopt; // not written to yet
    return row.text(0);
}

QString DocumentStore::tableName(const std::string &databaseId, const std::string &collectionId) const
{
    const std::optional<QString> name = existingTable(databaseId, collectionId);
    if (!name)
        throw ApiError::collectionNotFound();
    return *name;
}

void DocumentStore::ensureTable(const DatabaseInfo &database, const Collection &collection)
{
    // Each statement here ends before the next: SQLite drops no stale index while one is still running.
    QString table = [&] {
        auto existing = connection().prepare(
            "SELECT table_name FROM collection_tables WHERE database_id = ? AND collection_id = ?");
        existing.bindAll({key(database.id), key(collection.id)});
        return existing.step() ? existing.text(0) : QString();
    }();
    if (table.isEmpty()) {
        auto next = connection().prepare("SELECT COALESCE(MAX(rowid), 0) + 1 FROM collection_tables");
        next.step();
        table = QStringLiteral("docs_%1").arg(next.integer(0));
        connection()
            .prepare("INSERT INTO collection_tables (database_id, collection_id, table_name) VALUES (?, ?, ?)")
            .bindAll({key(database.id), key(collection.id), table})
            .run();
        connection().exec(createTableSql(table, collection));
    }
    std::set<QString> columns;
    {
        auto info = connection().prepare(QStringLiteral("PRAGMA table_info(%1)").arg(sqliteName(table)));
        while (info.step())
            columns.insert(info.text(1).toLower());
    }
    for (const auto &attribute : collection.attributes) {
        for (const auto &[column, value] : columnValues(attribute, nullptr)) {
            if (columns.count(column.toLower()))
                continue;
            connection().exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                  .arg(sqliteName(table), sqliteName(column), columnType(column, attribute))
                                  .toStdString());
        }
    }
    std::set<QString> declared;
    for (const auto &index : collection.indexes) {
        if (index.fulltext)
            continue;
        declared.insert(table + u'_' + key(index.key));
        QStringList indexColumns;
        for (const auto &name : index.attributes) {
            if (const auto ref = resolveColumn(collection, name))
                indexColumns.append(sqliteName(ref->array ? ref->valueColumn : ref->compareColumn));
        }
        if (indexColumns.isEmpty())
            continue;
        connection().exec(
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                .arg(sqliteName(table + u'_' + key(index.key)), sqliteName(table), indexColumns.join(u','))
                .toStdString());
    }
    dropIndexesBut(table, declared);
    if (!collection.searchKeys.empty())
        ensureSearchIndex(table, collection);
    {
        // Whether a list's page statement sorts every match was asked of the former indexes.
        QWriteLocker lock(&m_cacheLock);
        m_listStatements.clear();
    }
    // Not cached here: the surrounding transaction may still roll the table back (existingTable() caches it
    // once it is committed).
}

// An index the schema no longer declares would still slow every write, and the planner may prefer it to the one
// that walks a list in page order.
void DocumentStore::dropIndexesBut(const QString &table, const std::set<QString> &declared)
{
    QStringList stale;
    {
        // Indexes SQLite makes itself (UNIQUE, PRIMARY KEY) have no SQL text and stay. The statement ends
        // before the drops: SQLite refuses to drop while one still reads the schema.
        auto indexes = connection().prepare(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
        indexes.bind(1, table);
        while (indexes.step()) {
            if (!declared.count(indexes.text(0)))
                stale.append(indexes.text(0));
        }
    }
    for (const QString &name : stale)
        connection().exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(sqliteName(name)).toStdString());
}

namespace {

struct Trigger
{
    QString name;
    QString body;
};

// The triggers that keep a table's search index: after an insert, an update of a search key, a delete.
std::vector<Trigger> searchTriggers(const QString &table, const Collection &collection)
{
    const QString search = sqliteName(searchTableOf(table));
    QStringList watched;
    for (const auto &name : collection.searchKeys)
        watched.append(sqliteName(QStringLiteral("f_") + key(name)));
    const QString insert = QStringLiteral("INSERT INTO %1 (rowid, body) VALUES (new.seq, %2);")
                               .arg(search, searchText(collection, QStringLiteral("new")));
    const QString remove = QStringLiteral("DELETE FROM %1 WHERE rowid = old.seq;").arg(search);
    return {
        {table + QStringLiteral("_search_insert"),
         QStringLiteral("AFTER INSERT ON %1 BEGIN %2 END").arg(sqliteName(table), insert)},
        {table + QStringLiteral("_search_update"),
         QStringLiteral("AFTER UPDATE OF %1 ON %2 BEGIN %3 %4 END")
             .arg(watched.join(QStringLiteral(", ")), sqliteName(table), remove, insert)},
        {table + QStringLiteral("_search_delete"),
         QStringLiteral("AFTER DELETE ON %1 BEGIN %2 END").arg(sqliteName(table), remove)},
    };
}

std::string createTriggerSql(const Trigger &trigger)
{
    return QStringLiteral("CREATE TRIGGER %1 %2").arg(sqliteName(trigger.name), trigger.body).toStdString();
}

} // namespace

void DocumentStore::ensureSearchIndex(const QString &table, const Collection &collection)
{
    const QString search = sqliteName(searchTableOf(table));
    connection().exec(
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(body, tokenize = 'trigram case_sensitive 1', "
                       "detail = none)")
            .arg(search)
            .toStdString());
    const std::vector<Trigger> triggers = searchTriggers(table, collection);
    // The triggers carry the list of search keys: when it changed, they and the index are made anew.
    bool current = true;
    for (const Trigger &trigger : triggers) {
        auto existing = connection().prepare("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?");
        existing.bind(1, trigger.name);
        current = current && existing.step() && existing.text(0).toStdString() == createTriggerSql(trigger);
    }
    if (current)
        return;
    for (const Trigger &trigger : triggers) {
        connection().exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(sqliteName(trigger.name)).toStdString());
        connection().exec(createTriggerSql(trigger));
    }
    connection().exec(QStringLiteral("DELETE FROM %1").arg(search).toStdString());
    connection().exec(QStringLiteral("INSERT INTO %1 (rowid, body) SELECT seq, %2 FROM %3")
                          .arg(search, searchText(collection, sqliteName(table)), sqliteName(table))
                          .toStdString());
}

std::optional<QString> DocumentStore::searchMatch(const CompiledQuery &query)
{
    QStringList terms;
    for (const auto &alternatives : query.search) {
        QStringList parts;
        for (const QString &needle : alternatives) {
            const auto grams = trigramsOf(needle);
            if (!grams) {
                parts.clear(); // a short needle matches too much to narrow anything
                break;
            }
            parts.append(*grams);
        }
        if (!parts.isEmpty())
            terms.append(u'(' + parts.join(QStringLiteral(" OR ")) + u')');
    }
    if (terms.isEmpty())
        return std::nullopt;
    return terms.join(QStringLiteral(" AND "));
}

// The column texts of a collection are the same for every request: made once.
const DocumentStore::CollectionSql &DocumentStore::sqlOf(const Collection &collection) const
{
    {
        QReadLocker lock(&m_cacheLock);
        if (const auto found = m_sql.find(&collection); found != m_sql.end())
            return found->second;
    }
    QWriteLocker lock(&m_cacheLock);
    QStringList select{QStringLiteral("id"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
                       QStringLiteral("permissions")};
    QStringList insert{QStringLiteral("id"),         QStringLiteral("created_at"), QStringLiteral("created_ms"),
                       QStringLiteral("updated_at"), QStringLiteral("updated_ms"), QStringLiteral("permissions")};
    for (const auto &attribute : collection.attributes) {
        select.append(sqliteName(QStringLiteral("v_") + key(attribute.key)));
        for (const auto &[column, value] : columnValues(attribute, nullptr))
            insert.append(sqliteName(column));
    }
    QStringList placeholders;
    for (qsizetype i = 0; i < insert.size(); ++i)
        placeholders.append(QStringLiteral("?"));
    CollectionSql sql{select.join(QStringLiteral(", ")),
                      insert.join(QStringLiteral(", ")),
                      placeholders.join(QStringLiteral(", ")),
                      {},
                      {}};
    sql.insertTail = QStringLiteral(" (%1) VALUES (%2)").arg(sql.insertColumns, sql.placeholders).toStdString();
    sql.selectHead = QStringLiteral("SELECT %1 FROM ").arg(sql.select).toStdString();
    return m_sql.emplace(&collection, std::move(sql)).first->second;
}

QString DocumentStore::selectColumns(const Collection &collection) const { return sqlOf(collection).select; }

Json DocumentStore::readRow(const Statement &row, const DatabaseInfo &database, const Collection &collection,
                            int first) const
{
    return document_rows::readDocument(SqliteRow{row}, database, collection, first);
}

void DocumentStore::writeRow(std::string &out, const Statement &row, const DatabaseInfo &database,
                             const Collection &collection, int first,
                             const std::optional<std::vector<std::string>> &select)
{
    document_rows::writeDocument(out, SqliteRow{row}, database, collection, first, select);
}

std::optional<Statement> DocumentStore::pointRead(const DatabaseInfo &database, const Collection &collection,
                                                  const QString &id, const RowFilter &filter) const
{
    const std::optional<QString> table = existingTable(database.id, collection.id);
    if (!table)
        return std::nullopt;
    // Made in UTF-8 from the collection's column text: every read of one document runs it.
    const SqliteCondition access = renderSqlite(filter.condition);
    const std::string sql = sqlOf(collection).selectHead + sqliteName(*table).toStdString() + " WHERE id = ?" +
        accessClause(access).toStdString();
    auto row = reader().prepare(sql);
    row.bind(1, id);
    row.bindAll(access.parameters, 2);
    if (!row.step())
        return std::nullopt;
    return row;
}

std::optional<Json> DocumentStore::get(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                       const RowFilter &filter) const
{
    const std::optional<Statement> row = pointRead(database, collection, id, filter);
    return row ? std::optional<Json>(readRow(*row, database, collection)) : std::nullopt;
}

std::optional<QByteArray> DocumentStore::getText(const DatabaseInfo &database, const Collection &collection,
                                                 const QString &id, const RowFilter &filter,
                                                 const std::optional<std::vector<std::string>> &select) const
{
    const std::optional<Statement> row = pointRead(database, collection, id, filter);
    if (!row)
        return std::nullopt;
    std::string text;
    text.reserve(kDocumentTextGuess);
    writeRow(text, *row, database, collection, 0, select);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<qint64> DocumentStore::updatedMs(const DatabaseInfo &database, const Collection &collection,
                                               const QString &id) const
{
    const std::optional<QString> table = existingTable(database.id, collection.id);
    if (!table)
        return std::nullopt;
    auto row = reader().prepare(QStringLiteral("SELECT updated_ms FROM %1 WHERE id = ?").arg(sqliteName(*table)));
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    return row.integer(0);
}

// The service counts at most this many matches (its total stops there too); the count of a broad filter
// then stops early instead of visiting every row.
constexpr qint64 kMaxCount = 5000;
// Rows looked at in page order before the sort (or the candidates of the search index) take over.
constexpr qint64 kWalkBudget = 2000;

std::optional<DocumentStore::PageRows> DocumentStore::pageRows(const DatabaseInfo &database,
                                                               const Collection &collection, const CompiledQuery &query,
                                                               const RowFilter &filter) const
{
    const std::optional<QString> existing = existingTable(database.id, collection.id);
    if (!existing) {
        if (query.cursor)
            throw ApiError::cursorNotFound(query.cursor->documentId);
        return std::nullopt;
    }
    const std::optional<QString> match = collection.searchKeys.empty() ? std::nullopt : searchMatch(query);
    // The total counts the matches whichever page is read: a cursor moves the page, not the matches.
    const std::optional<CompiledQuery> sought = pastCursorOf(*existing, query, filter);
    const CompiledQuery &page = sought ? *sought : query;
    PageRows rows{0, *existing, {}, listStatements(database, collection, *existing, page, filter, match.has_value())};
    const ListStatements &pageSql = *rows.statements;
    std::vector<SqlValue> pageParameters = valuesOf(pageSql, page, filter, match);
    if (match) {
        // When matches are dense, walking the rows in page order (an index when the order has one) fills the page
        // after a few rows; otherwise the search index's candidates drive the row look-ups (CROSS JOIN keeps that
        // order) and the exact filter decides.
        rows.sequence = walkPage(pageSql, page, {pageParameters.begin() + 1, pageParameters.end()});
        if (rows.sequence.empty())
            rows.sequence = pageSequence(pageSql.page, pageParameters, page);
    } else {
        // A filter the order's index does not cover would sort every match: when matches are dense, the walk in
        // page order fills the page after a few rows; only sparse matches reach the sort, of row numbers alone.
        if (pageSql.sortsWholeSet)
            rows.sequence = walkPage(pageSql, page, pageParameters);
        if (rows.sequence.empty())
            rows.sequence = pageSequence(pageSql.page, pageParameters, page);
    }
    if (sought) {
        const auto whole = listStatements(database, collection, *existing, query, filter, match.has_value());
        rows.total = totalOf(rows.sequence, query, whole->count, valuesOf(*whole, query, filter, match));
    } else {
        rows.total = totalOf(rows.sequence, query, pageSql.count, std::move(pageParameters));
    }
    if (query.cursor && query.cursor->before)
        std::reverse(rows.sequence.begin(), rows.sequence.end()); // read nearest the cursor first
    return rows;
}

std::optional<CompiledQuery> DocumentStore::pastCursorOf(const QString &table, const CompiledQuery &query,
                                                         const RowFilter &filter) const
{
    if (!query.cursor)
        return std::nullopt;
    // The caller's access holds for the cursor document too: one it may not read is not there for it.
    QStringList columns;
    for (const OrderKey &key : query.order)
        columns.append(sqliteName(key.column));
    const SqliteCondition access = renderSqlite(filter.condition);
    auto row = reader().prepare(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?%3")
                                    .arg(columns.join(QStringLiteral(", ")), sqliteName(table), accessClause(access)));
    row.bind(1, query.cursor->documentId);
    row.bindAll(access.parameters, 2);
    if (!row.step())
        throw ApiError::cursorNotFound(query.cursor->documentId);
    std::vector<SqlValue> position;
    for (int i = 0; i < int(columns.size()); ++i)
        position.push_back(row.value(i));
    return pastCursor(query, position);
}

DocumentPage DocumentStore::list(const DatabaseInfo &database, const Collection &collection, const CompiledQuery &query,
                                 const RowFilter &filter) const
{
    const std::optional<PageRows> rows = pageRows(database, collection, query, filter);
    if (!rows)
        return {};
    return {rows->total, documentsOf(database, collection, rows->table, rows->sequence)};
}

void DocumentStore::forEach(const DatabaseInfo &database, const Collection &collection, CompiledQuery query,
                            const std::function<bool(Json &)> &visit, const RowFilter &filter) const
{
    document_rows::forEachDocument(
        std::move(query), [&](const CompiledQuery &page) { return list(database, collection, page, filter); }, visit);
}

QByteArray DocumentStore::listText(const DatabaseInfo &database, const Collection &collection,
                                   const CompiledQuery &query, const RowFilter &filter) const
{
    const std::optional<PageRows> rows = pageRows(database, collection, query, filter);
    return writtenText([&](std::string &text) {
        text += "{\"total\":";
        json_text::appendInteger(text, rows ? rows->total : 0);
        text += ",\"documents\":[";
        if (rows && !rows->sequence.empty())
            writePage(text, *rows);
        text += "]}";
    });
}

void DocumentStore::writePage(std::string &text, const PageRows &rows) const
{
    // The rows come in page order in one statement, each written where it belongs: no document is written apart
    // and copied into place. The page's numbers travel as one JSON array, so the statement's text is the same for
    // every page of the table; CROSS JOIN keeps the array's order.
    std::string numbers = "[";
    for (const qint64 seq : rows.sequence) {
        if (numbers.size() > 1)
            numbers += ',';
        json_text::appendInteger(numbers, seq);
    }
    numbers += ']';
    auto row = reader().prepare(rows.statements->rows);
    row.bind(1, std::move(numbers));
    text.reserve(text.size() + rows.sequence.size() * kDocumentTextGuess);
    const document_rows::DocumentText &document = *rows.statements->document;
    for (bool first = true; row.step(); first = false) {
        if (!first)
            text += ',';
        document.write(text, SqliteRow{row}, 0);
    }
}

std::pair<QString, std::vector<SqlValue>> DocumentStore::conditionOf(const CompiledQuery &query,
                                                                     const RowFilter &filter)
{
    SqliteCondition access = renderSqlite(filter.condition);
    const SqliteCondition asked = renderSqlite(query.condition);
    std::vector<SqlValue> parameters = std::move(access.parameters);
    parameters.insert(parameters.end(), asked.parameters.begin(), asked.parameters.end());
    return {whereClause(access.where, asked.where), std::move(parameters)};
}

QString DocumentStore::whereClause(const QString &access, const QString &asked)
{
    QStringList conditions;
    if (!access.isEmpty())
        conditions.append(u'(' + access + u')');
    if (!asked.isEmpty())
        conditions.append(asked);
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

namespace {

// Everything a list page's statements are made of but the values: the table, the search index or not, both
// conditions' shapes, the order and the select.
std::string listShape(const QString &table, const CompiledQuery &query, const RowFilter &filter, bool search)
{
    std::string shape = table.toStdString();
    shape += search ? "\x1eS" : "\x1eP";
    filter.condition.appendShape(shape);
    shape += '\x1e';
    query.condition.appendShape(shape);
    for (const OrderKey &key : query.order) {
        shape += key.descending ? "\x1e-" : "\x1e+";
        shape += key.column.toStdString();
    }
    // The keys each document is written with. A select's keys are the caller's text: each goes with its length, so
    // no two selects make one shape whatever their keys hold.
    if (query.select) {
        shape += "\x1e=";
        for (const std::string &key : *query.select) {
            shape += std::to_string(key.size());
            shape += ':';
            shape += key;
        }
    }
    return shape;
}

} // namespace

std::shared_ptr<const DocumentStore::ListStatements> DocumentStore::listStatements(
    const DatabaseInfo &database, const Collection &collection, const QString &table, const CompiledQuery &query,
    const RowFilter &filter, bool search) const
{
    std::string shape = listShape(table, query, filter, search);
    {
        QReadLocker lock(&m_cacheLock);
        if (const auto known = m_listStatements.find(shape); known != m_listStatements.end())
            return known->second;
    }
    std::shared_ptr<const ListStatements> made = makeListStatements(database, collection, table, query, filter, search);
    // The application asks a few dozen shapes of list; any caller may send new ones, so the memory stays bounded.
    QWriteLocker lock(&m_cacheLock);
    if (m_listStatements.size() >= kKnownListShapes)
        m_listStatements.clear();
    m_listStatements.emplace(std::move(shape), made);
    return made;
}

std::size_t DocumentStore::knownListShapes() const
{
    QReadLocker lock(&m_cacheLock);
    return m_listStatements.size();
}

std::shared_ptr<const DocumentStore::ListStatements> DocumentStore::makeListStatements(
    const DatabaseInfo &database, const Collection &collection, const QString &existing, const CompiledQuery &query,
    const RowFilter &filter, bool search) const
{
    auto made = std::make_shared<ListStatements>();
    SqliteShape access = renderSqliteShape(filter.condition);
    SqliteShape asked = renderSqliteShape(query.condition);
    made->accessSlots = std::move(access.slots);
    made->askedSlots = std::move(asked.slots);
    const QString where = whereClause(access.where, asked.where);
    const QString table = sqliteName(existing);
    const QString from = search ? searchFrom(existing) : table;
    made->page = orderedPageSql(from, where, query).toStdString();
    made->count = QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1%2 LIMIT %3)")
                      .arg(from, where, QString::number(kMaxCount))
                      .toStdString();
    if (orderIsIndexed(collection, query)) {
        const QString condition = where.isEmpty() ? QStringLiteral("1") : where.mid(7); // without " WHERE "
        made->walk = QStringLiteral(
                         "SELECT seq FROM (SELECT seq, (%1) AS hit FROM %2 ORDER BY %3 LIMIT %4) WHERE hit LIMIT ? "
                         "OFFSET ?")
                         .arg(condition, table, sqliteOrder(query.order), QString::number(kWalkBudget))
                         .toStdString();
    }
    // The page's numbers travel as one JSON array, so the statement's text is the same for every page of the
    // table; CROSS JOIN keeps the array's order.
    const std::string quoted = table.toStdString();
    made->rows = sqlOf(collection).selectHead + "(SELECT value AS number FROM json_each(?)) AS page CROSS JOIN " +
        quoted + " ON " + quoted + ".seq = page.number";
    // "RIGHT PART" sorts only the ties of an order the index already gives, which stops with the page.
    made->sortsWholeSet = !search &&
        planOf(QString::fromStdString(made->page)).contains(QStringLiteral("USE TEMP B-TREE FOR ORDER BY"));
    made->document = std::make_shared<const document_rows::DocumentText>(database, collection, query.select);
    return made;
}

std::vector<SqlValue> DocumentStore::valuesOf(const ListStatements &statements, const CompiledQuery &query,
                                              const RowFilter &filter, const std::optional<QString> &match)
{
    std::vector<SqlValue> values;
    values.reserve(statements.accessSlots.size() + statements.askedSlots.size() + 1);
    if (match)
        values.emplace_back(*match);
    appendSlotValues(values, filter.condition, statements.accessSlots);
    appendSlotValues(values, query.condition, statements.askedSlots);
    return values;
}

QString DocumentStore::orderedPageSql(const QString &table, const QString &where, const CompiledQuery &query)
{
    return QStringLiteral("SELECT seq FROM %1%2 ORDER BY %3 LIMIT ? OFFSET ?")
        .arg(table, where, sqliteOrder(query.order));
}

std::vector<qint64> DocumentStore::pageSequence(std::string_view sql, const std::vector<SqlValue> &parameters,
                                                const CompiledQuery &query) const
{
    auto rows = reader().prepare(sql);
    rows.bindAll(parameters);
    rows.bind(int(parameters.size()) + 1, query.limit);
    rows.bind(int(parameters.size()) + 2, query.offset);
    std::vector<qint64> sequence;
    while (rows.step())
        sequence.push_back(rows.integer(0));
    return sequence;
}

QStringList DocumentStore::planOf(const QString &sql) const
{
    // The plan does not depend on the values (none are bound here).
    auto plan = reader().prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList details;
    while (plan.step())
        details.append(plan.text(3));
    return details;
}

QStringList DocumentStore::pagePlan(const DatabaseInfo &database, const Collection &collection,
                                    const CompiledQuery &query, const RowFilter &filter) const
{
    const std::optional<QString> existing = existingTable(database.id, collection.id);
    if (!existing)
        return {};
    const std::optional<CompiledQuery> sought = pastCursorOf(*existing, query, filter);
    const CompiledQuery &page = sought ? *sought : query;
    return planOf(orderedPageSql(sqliteName(*existing), conditionOf(page, filter).first, page));
}

Statement DocumentStore::rowsOf(const Collection &collection, const QString &table,
                                const std::vector<qint64> &sequence) const
{
    QStringList placeholders;
    std::vector<SqlValue> keys;
    for (qint64 seq : sequence) {
        placeholders.append(QStringLiteral("?"));
        keys.emplace_back(seq);
    }
    auto rows = reader().prepare(QStringLiteral("SELECT seq, %1 FROM %2 WHERE seq IN (%3)")
                                     .arg(selectColumns(collection), sqliteName(table), placeholders.join(u',')));
    rows.bindAll(keys);
    return rows;
}

std::vector<Json> DocumentStore::documentsOf(const DatabaseInfo &database, const Collection &collection,
                                             const QString &table, const std::vector<qint64> &sequence) const
{
    if (sequence.empty())
        return {};
    auto rows = rowsOf(collection, table, sequence);
    std::map<qint64, Json> documents;
    while (rows.step())
        documents.emplace(rows.integer(0), readRow(rows, database, collection, 1));
    std::vector<Json> ordered;
    ordered.reserve(sequence.size());
    for (qint64 seq : sequence)
        ordered.push_back(std::move(documents[seq]));
    return ordered;
}

namespace {

// A list's count statement and its values as one text: values of different types never meet.
std::string countKey(std::string_view sql, const std::vector<SqlValue> &parameters)
{
    std::string text(sql);
    for (const SqlValue &value : parameters) {
        text += '\x1f';
        text += char('0' + value.index());
        if (const auto *integer = std::get_if<qint64>(&value))
            text += std::to_string(*integer);
        else if (const auto *real = std::get_if<double>(&value))
            text.append(reinterpret_cast<const char *>(real), sizeof *real);
        else if (const auto *qtext = std::get_if<QString>(&value))
            text += qtext->toStdString();
        else if (const auto *blob = std::get_if<QByteArray>(&value))
            text += blob->toStdString();
        else if (const auto *utf8 = std::get_if<std::string>(&value))
            text += *utf8;
    }
    return text;
}

} // namespace

// A list's pages are asked one after the other with the same filter, and at a chain's scale counting up to the
// cap costs more than the page itself. A count made on a reader is kept with the writer's commits before its
// read began, and serves until the next commit. The writer's own reads may see writes not yet committed: never
// kept.
qint64 DocumentStore::count(std::string_view sql, const std::vector<SqlValue> &parameters) const
{
    const std::optional<quint64> commits = ReaderPool::commitsBefore();
    if (!commits || &reader() == &connection())
        return countNow(sql, parameters);
    std::string key = countKey(sql, parameters);
    {
        QReadLocker lock(&m_cacheLock);
        if (const auto known = m_counts.find(key); known != m_counts.end() && known->second.commits == *commits)
            return known->second.count;
    }
    const qint64 counted = countNow(sql, parameters);
    constexpr std::size_t kKnownCounts = 1000;
    QWriteLocker lock(&m_cacheLock);
    if (m_counts.size() >= kKnownCounts)
        m_counts.clear();
    KnownCount &known = m_counts[std::move(key)];
    // Another reader may have counted a later state meanwhile: the later one stays.
    if (*commits >= known.commits)
        known = {*commits, counted};
    return counted;
}

qint64 DocumentStore::totalOf(const std::vector<qint64> &sequence, const CompiledQuery &query,
                              std::string_view countSql, const std::vector<SqlValue> &parameters) const
{
    // A page that ends before its limit is the list's last one: the matches are the ones before it and its own.
    // Most searches are answered by such a page. Not so after a cursor, which skipped matches it cannot count.
    if (!query.cursor && qint64(sequence.size()) < query.limit && (!sequence.empty() || query.offset == 0))
        return std::min(query.offset + qint64(sequence.size()), kMaxCount);
    return count(countSql, parameters);
}

qint64 DocumentStore::countNow(std::string_view sql, const std::vector<SqlValue> &parameters) const
{
    auto count = reader().prepare(sql);
    count.bindAll(parameters);
    count.step();
    return count.integer(0);
}

// Whether rows come in page order from an index (or the table itself), so a walk can stop early instead of
// sorting the whole table first.
bool DocumentStore::orderIsIndexed(const Collection &collection, const CompiledQuery &query)
{
    const QString first = query.order.empty() ? QString() : query.order.front().column;
    if (first == u"seq")
        return true;
    for (const auto &index : collection.indexes) {
        if (index.fulltext || index.attributes.empty())
            continue;
        const auto ref = resolveColumn(collection, index.attributes.front());
        if (ref && (ref->array ? ref->valueColumn : ref->compareColumn) == first)
            return true;
    }
    return false;
}

std::vector<qint64> DocumentStore::walkPage(const ListStatements &statements, const CompiledQuery &query,
                                            const std::vector<SqlValue> &parameters) const
{
    if (query.offset + query.limit > kWalkBudget / 4 || statements.walk.empty())
        return {};
    std::vector<qint64> sequence = pageSequence(statements.walk, parameters, query);
    if (qint64(sequence.size()) < query.limit)
        return {}; // matches are sparse here: not decided by the walk
    return sequence;
}

QString DocumentStore::searchFrom(const QString &table)
{
    return QStringLiteral("(SELECT rowid AS hit FROM %1 WHERE %1 MATCH ?) AS hits CROSS JOIN %2 ON %2.seq = hits.hit")
        .arg(sqliteName(searchTableOf(table)), sqliteName(table));
}

namespace {

// Why a value does not fit the attribute of its key; none when it does.
std::optional<ApiError> valueError(const Attribute &attribute, const Json &value)
{
    const std::string &name = attribute.key;
    if (value.is_null()) {
        if (attribute.required)
            return ApiError::invalidStructure(QStringLiteral("Missing required attribute \"%1\"").arg(key(name)));
        return std::nullopt;
    }
    // Its words are made only for a refusal: most values fit.
    const auto typeError = [&](const char *suffix) {
        return ApiError::invalidStructure(QStringLiteral("Attribute \"%1%2\" has invalid type. Value must be %3")
                                              .arg(key(name), QLatin1String(suffix), typeName(attribute)));
    };
    if (attribute.array) {
        if (!value.is_array())
            return ApiError::invalidStructure(QStringLiteral("Attribute \"%1\" must be an array").arg(key(name)));
        for (const auto &element : value) {
            if (!elementFits(attribute, element))
                return typeError("[]");
        }
    } else if (!elementFits(attribute, value)) {
        return typeError("");
    }
    return std::nullopt;
}

} // namespace

void DocumentStore::validateData(const Collection &collection, const Json &data)
{
    if (!data.is_object())
        throw ApiError::invalidStructure(QStringLiteral("The document data must be an object."));
    for (const auto &[name, value] : data.items()) {
        const Attribute *attribute = collection.attribute(name);
        if (!attribute) {
            if (name == "$id" || name == "$createdAt" || name == "$updatedAt" || name == "$permissions" ||
                name == "$databaseId" || name == "$collectionId")
                throw ApiError::invalidStructure(
                    QStringLiteral("The key \"%1\" is managed by the server.").arg(key(name)));
            throw ApiError::invalidStructure(QStringLiteral("Unknown attribute: \"%1\"").arg(key(name)));
        }
        if (std::optional<ApiError> error = valueError(*attribute, value))
            throw std::move(*error);
    }
}

bool DocumentStore::isValidId(const QString &id) { return isValidDocumentId(id); }

QString DocumentStore::uniqueId() { return newDocumentId(); }

void DocumentStore::validateNew(const Collection &collection, const Json &data)
{
    validateData(collection, data);
    for (const Attribute &attribute : collection.attributes) {
        if (!attribute.required)
            continue;
        const auto given = data.find(attribute.key);
        if (given == data.end() || given->is_null())
            throw ApiError::invalidStructure(
                QStringLiteral("Missing required attribute \"%1\"").arg(key(attribute.key)));
    }
}

namespace {

// The attribute of a key of a new document's data; keys mostly come in the attributes' order, so the one after
// the previous key's is tried first.
const Attribute *attributeOf(const Collection &collection, std::string_view name, const Attribute *previous)
{
    const Attribute *next = previous ? previous + 1 : collection.attributes.data();
    if (next != collection.attributes.data() + collection.attributes.size() && next->key == name)
        return next;
    return collection.attribute(name);
}

// Whether an array or map value that starts right here is written as dumpJson() writes it and fits the attribute:
// the scanner then stands after it.
bool compactFits(const Attribute &attribute, JsonScanner &text, int maxDepth)
{
    if (!attribute.array) {
        const std::optional<JsonScanner::CompactValue> map = text.readCompact(maxDepth);
        return map && map->type == Json::value_t::object;
    }
    if (maxDepth <= 0 || !text.takeNext('['))
        return false;
    if (text.takeNext(']'))
        return true;
    do {
        const std::optional<JsonScanner::CompactValue> element = text.readCompact(maxDepth - 1);
        if (!element || !elementFits(attribute, element->type, element->textBytes))
            return false;
    } while (text.takeNext(','));
    return text.takeNext(']');
}

// The stored text of an array or map value (the next token) taken straight from the data's text where it is written
// as dumpJson() would write it. None, the scanner standing where the value starts, for any other text (the parser
// reads it) and for a value that does not fit (whose refusal the parser's reading words).
std::optional<std::string> compactStoredText(const Attribute &attribute, JsonScanner &text, int maxDepth)
{
    text.peek();
    const qsizetype start = text.position();
    if (!compactFits(attribute, text, maxDepth)) {
        text.rewind(start);
        return std::nullopt;
    }
    const QByteArrayView written = text.textSince(start);
    return std::string(written.data(), std::size_t(written.size()));
}

// What one value of a new document's data stores, read as the parser would read it and checked as valueError()
// checks it; none for a value it refuses.
std::optional<AttributeValues> readGiven(const Attribute &attribute, JsonScanner &text, int maxDepth)
{
    const char head = text.peek();
    const bool single = !attribute.array && attribute.type != AttributeType::Map;
    if (head == '"') {
        // A text where an array or a map belongs is refused, whatever it holds.
        std::string value;
        if (!single || !text.readString(value) || !elementFits(attribute, Json::value_t::string, value.size()))
            return std::nullopt;
        return document_rows::textValues(attribute, std::move(value));
    }
    const bool nested = head == '[' || head == '{';
    if (nested && !single) {
        if (std::optional<std::string> stored = compactStoredText(attribute, text, maxDepth))
            return document_rows::storedJsonValues(std::move(*stored));
    }
    const std::optional<Json> value = nested ? text.readValue(maxDepth) : text.readScalar();
    if (!value || valueError(attribute, *value))
        return std::nullopt;
    return document_rows::attributeValues(attribute, *value);
}

} // namespace

std::optional<ReadValues> DocumentStore::readNew(const Collection &collection, JsonScanner &text, int maxDepth)
{
    // No data is refused; the parsed document tells how.
    if (!text.take('{') || text.take('}'))
        return std::nullopt;
    ReadValues values(collection.attributes.size());
    std::string name;
    const Attribute *attribute = nullptr;
    do {
        if (!text.readString(name) || !text.take(':'))
            return std::nullopt;
        attribute = attributeOf(collection, name, attribute);
        if (!attribute)
            return std::nullopt;
        std::optional<AttributeValues> &value = values[std::size_t(attribute - collection.attributes.data())];
        // A key given twice keeps its first place with its last value in the parsed document.
        if (value)
            return std::nullopt;
        value = readGiven(*attribute, text, maxDepth);
        if (!value)
            return std::nullopt;
    } while (text.take(','));
    if (!text.take('}'))
        return std::nullopt;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (collection.attributes[i].required &&
            (!values[i] || std::holds_alternative<std::monostate>(values[i]->stored)))
            return std::nullopt;
    }
    return values;
}

QString DocumentStore::writableTable(const DatabaseInfo &database, const Collection &collection)
{
    if (std::optional<QString> table = existingTable(database.id, collection.id))
        return *table;
    connection().transaction([&] { ensureTable(database, collection); });
    return tableName(database.id, collection.id);
}

Json DocumentStore::create(const DatabaseInfo &database, const Collection &collection, const QString &id,
                           const Json &data, const Json &permissions)
{
    validateNew(collection, data);
    const QDateTime now = Clock::nowUtc();
    // The answer is made from what is written, in the shape readRow() gives, instead of reading the row back.
    document_rows::CreatedRow created = document_rows::createdRow(
        database, collection, id, data, toBackendTimestamp(now), now.toMSecsSinceEpoch(), permissions);
    insertNew(database, collection, created.values);
    return std::move(created.document);
}

std::string DocumentStore::createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                      const Json &data, const Json &permissions)
{
    validateNew(collection, data);
    return insertText(database, collection, id,
                      document_rows::valuesOf(collection, document_rows::givenOf(collection, data)), permissions);
}

std::string DocumentStore::createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                      ReadValues data, const Json &permissions)
{
    return insertText(database, collection, id, std::move(data), permissions);
}

std::string DocumentStore::insertText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                      ReadValues values, const Json &permissions)
{
    const QDateTime now = Clock::nowUtc();
    document_rows::CreatedText created = document_rows::createdText(
        database, collection, id, std::move(values), toBackendTimestamp(now), now.toMSecsSinceEpoch(), permissions);
    insertNew(database, collection, created.values);
    return std::move(created.text);
}

void DocumentStore::insertNew(const DatabaseInfo &database, const Collection &collection,
                              const std::vector<SqlValue> &values)
{
    refuseHeld(database);
    const QString table = writableTable(database, collection);
    const std::string insert = "INSERT INTO " + sqliteName(table).toStdString() + sqlOf(collection).insertTail;
    try {
        Statement statement = connection().prepare(insert);
        statement.bindAllBorrowed(values);
        connection().runAlone(statement);
    } catch (const SqliteError &error) {
        // The id is the only unique key of a document table.
        if (!error.isUniqueViolation())
            throw;
        throw ApiError::documentAlreadyExists();
    }
}

PreparedRow DocumentStore::prepareRow(const Collection &collection, const Json &data)
{
    PreparedRow prepared{&collection, {}, nullptr};
    try {
        validateNew(collection, data);
    } catch (const ApiError &error) {
        prepared.refusal = std::make_unique<ApiError>(error);
        return prepared;
    }
    prepared.values = document_rows::newRow(collection, QString(), data, QString(), 0, QString(), nullptr);
    return prepared;
}

std::set<QString> DocumentStore::existingIds(const DatabaseInfo &database, const Collection &collection,
                                             const std::vector<QString> &ids) const
{
    const std::optional<QString> table = existingTable(database.id, collection.id);
    if (!table || ids.empty())
        return {};
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(id.toStdString());
    // The ids travel as one JSON value: a statement has a limit on its parameters, a package none on its size.
    auto rows = reader().prepare(
        QStringLiteral("SELECT id FROM %1 WHERE id IN (SELECT value FROM json_each(?))").arg(sqliteName(*table)));
    rows.bind(1, std::string(dumpJson(list).toStdString()));
    std::set<QString> found;
    while (rows.step())
        found.insert(rows.text(0));
    return found;
}

std::optional<Json> DocumentStore::createMany(const DatabaseInfo &database, const Collection &collection,
                                              const std::vector<NewDocument> &documents, const Json &permissions)
{
    if (documents.empty())
        return std::nullopt;
    refuseHeld(database);
    const QDateTime now = Clock::nowUtc();
    const QString stamp = toBackendTimestamp(now);
    const QString permissionText = QString::fromUtf8(dumpJson(permissions));
    const std::string stampUtf8 = stamp.toStdString();
    const std::string permissionUtf8 = permissionText.toStdString();
    const QString table = writableTable(database, collection);
    const std::string insert = "INSERT INTO " + sqliteName(table).toStdString() + sqlOf(collection).insertTail;
    const bool searched = !collection.searchKeys.empty();
    const std::vector<Trigger> triggers = searched ? searchTriggers(table, collection) : std::vector<Trigger>();
    connection().transaction([&] {
        qint64 lastSeq = 0;
        if (searched) {
            auto last = connection().prepare(
                QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM %1").arg(sqliteName(table)));
            last.step();
            lastSeq = last.integer(0);
            // A trigger per row costs the search index far more than one statement over all of them. Dropped
            // inside this transaction: nobody else ever sees the table without it.
            connection().exec(
                QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(sqliteName(triggers.front().name)).toStdString());
        }
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const NewDocument &document = documents[i];
            try {
                std::vector<SqlValue> made;
                if (document.row)
                    setRowHead(*document.row, document.id.toStdString(), stampUtf8, now.toMSecsSinceEpoch(),
                               permissionUtf8);
                else
                    made = document_rows::newRow(collection, document.id, *document.data, stamp,
                                                 now.toMSecsSinceEpoch(), permissionText, nullptr);
                std::vector<SqlValue> &row = document.row ? *document.row : made;
                document_rows::putTimes(row, document.times);
                connection().prepare(insert).bindAllBorrowed(row).run();
            } catch (const SqliteError &error) {
                if (!error.isUniqueViolation())
                    throw;
                throw BulkWriteError(i, ApiError::documentAlreadyExists());
            }
        }
        if (searched) {
            connection().exec(createTriggerSql(triggers.front()));
            connection()
                .prepare(QStringLiteral("INSERT INTO %1 (rowid, body) SELECT seq, %2 FROM %3 WHERE seq > ?")
                             .arg(sqliteName(searchTableOf(table)), searchText(collection, sqliteName(table)),
                                  sqliteName(table)))
                .bind(1, lastSeq)
                .run();
        }
    });
    auto last = get(database, collection, documents.back().id);
    return last;
}

qint64 DocumentStore::lastSequence(const DatabaseInfo &database, const Collection &collection) const
{
    const std::optional<QString> table = existingTable(database.id, collection.id);
    if (!table)
        return 0;
    auto last = reader().prepare(QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM %1").arg(sqliteName(*table)));
    last.step();
    return last.integer(0);
}

void DocumentStore::removeSequences(const DatabaseInfo &database, const Collection &collection, qint64 first,
                                    qint64 last, const CompiledQuery &passing)
{
    refuseHeld(database);
    const std::optional<QString> table = existingTable(database.id, collection.id);
    if (!table || last < first)
        return;
    const SqliteCondition only = renderSqlite(passing.condition);
    const QString also = only.where.isEmpty() ? QString() : QStringLiteral(" AND ") + only.where;
    // Row by row, so the search index's trigger and the row-change listeners follow.
    connection().transaction([&] {
        connection()
            .prepare(QStringLiteral("DELETE FROM %1 WHERE seq BETWEEN ? AND ?%2").arg(sqliteName(*table), also))
            .bind(1, first)
            .bind(2, last)
            .bindAll(only.parameters, 3)
            .run();
    });
}

qint64 DocumentStore::countAll(const DatabaseInfo &database, const Collection &collection,
                               const RowFilter &filter) const
{
    const std::optional<QString> table = existingTable(database.id, collection.id);
    if (!table)
        return 0;
    const auto [where, parameters] = conditionOf(CompiledQuery(), filter);
    auto count = reader().prepare(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(sqliteName(*table), where));
    count.bindAll(parameters);
    count.step();
    return count.integer(0);
}

std::optional<Json> DocumentStore::removeAll(const DatabaseInfo &database, const Collection &collection)
{
    refuseHeld(database);
    const std::optional<QString> table = existingTable(database.id, collection.id);
    if (!table)
        return std::nullopt;
    const bool searched = !collection.searchKeys.empty();
    const std::vector<Trigger> triggers = searched ? searchTriggers(*table, collection) : std::vector<Trigger>();
    return connection().transaction([&]() -> std::optional<Json> {
        std::optional<Json> last;
        {
            auto row = connection().prepare(sqlOf(collection).selectHead + sqliteName(*table).toStdString() +
                                            " ORDER BY seq DESC LIMIT 1");
            if (!row.step())
                return std::nullopt;
            last = readRow(row, database, collection);
        }
        if (searched)
            connection().exec(
                QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(sqliteName(triggers.back().name)).toStdString());
        // With a condition, so SQLite deletes row by row and the row-change listeners hear every one.
        connection().exec(QStringLiteral("DELETE FROM %1 WHERE 1").arg(sqliteName(*table)).toStdString());
        if (searched) {
            connection().exec(QStringLiteral("DELETE FROM %1").arg(sqliteName(searchTableOf(*table))).toStdString());
            connection().exec(createTriggerSql(triggers.back()));
        }
        return last;
    });
}

Json DocumentStore::update(const DatabaseInfo &database, const Collection &collection, const QString &id,
                           const Json &data, const std::optional<Json> &permissions)
{
    refuseHeld(database);
    validateData(collection, data);
    QStringList assignments{QStringLiteral("updated_at = ?"), QStringLiteral("updated_ms = ?")};
    std::vector<SqlValue> values{QString(), qint64(0)};
    if (permissions) {
        assignments.append(QStringLiteral("permissions = ?"));
        values.push_back(QString::fromUtf8(dumpJson(*permissions)));
    }
    for (const auto &[name, value] : data.items()) {
        for (auto &[column, sqlValue] : columnValues(*collection.attribute(name), value)) {
            assignments.append(sqliteName(column) + QStringLiteral(" = ?"));
            values.push_back(std::move(sqlValue));
        }
    }
    values.push_back(id);
    connection().transaction([&] {
        // Conditional writes compare this stamp with the one the writer read: two changes within one millisecond
        // must still differ, or the second writer's stale copy would pass the check.
        const std::optional<qint64> previous = updatedMs(database, collection, id);
        if (!previous)
            throw ApiError::documentNotFound();
        const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(
            std::max(Clock::nowUtc().toMSecsSinceEpoch(), *previous + 1), Qt::UTC);
        values[0] = toBackendTimestamp(stamp);
        values[1] = stamp.toMSecsSinceEpoch();
        connection()
            .prepare(
                QStringLiteral("UPDATE %1 SET %2 WHERE id = ?")
                    .arg(sqliteName(tableName(database.id, collection.id)), assignments.join(QStringLiteral(", "))))
            .bindAll(values)
            .run();
        if (connection().changes() == 0)
            throw ApiError::documentNotFound();
    });
    return *get(database, collection, id);
}

void DocumentStore::setTimes(const DatabaseInfo &database, const Collection &collection, const QString &id,
                             const DocumentTimes &times)
{
    refuseHeld(database);
    QStringList assignments;
    std::vector<SqlValue> values;
    for (auto &[column, value] : document_rows::timeColumns(times)) {
        assignments.append(column + QStringLiteral(" = ?"));
        values.push_back(std::move(value));
    }
    if (values.empty())
        return;
    values.emplace_back(id);
    connection()
        .prepare(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?")
                     .arg(sqliteName(tableName(database.id, collection.id)), assignments.join(QStringLiteral(", "))))
        .bindAll(values)
        .run();
}

void DocumentStore::remove(const DatabaseInfo &database, const Collection &collection, const QString &id)
{
    refuseHeld(database);
    if (!existingTable(database.id, collection.id))
        throw ApiError::documentNotFound();
    connection().transaction([&] {
        connection()
            .prepare(
                QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(sqliteName(tableName(database.id, collection.id))))
            .bind(1, id)
            .run();
        if (connection().changes() == 0)
            throw ApiError::documentNotFound();
    });
}

namespace {

// What separates a database written beside a live one from the live one's id: no id of a database of its own
// holds it.
constexpr char kBesideMark = '~';

} // namespace

DatabaseInfo DocumentStore::besideOf(const DatabaseInfo &live, const QString &tag)
{
    DatabaseInfo beside{live.id + kBesideMark + tag.toStdString(), live.templateId, live.teamId};
    QWriteLocker lock(&m_cacheLock);
    m_databases.insert_or_assign(beside.id, beside);
    return beside;
}

QStringList DocumentStore::leftBeside() const
{
    QStringList left;
    auto rows = connection().prepare(
        "SELECT DISTINCT database_id FROM collection_tables WHERE instr(database_id, ?) > 0");
    rows.bind(1, QString(QLatin1Char(kBesideMark)));
    while (rows.step())
        left.append(rows.text(0));
    return left;
}

std::optional<qint64> DocumentStore::copyRows(const DatabaseInfo &from, const DatabaseInfo &to,
                                              const Collection &collection, qint64 after, qint64 count)
{
    const QString target = writableTable(to, collection);
    const std::optional<QString> source = existingTable(from.id, collection.id);
    if (!source)
        return std::nullopt;
    QStringList columns;
    {
        auto info = connection().prepare(QStringLiteral("PRAGMA table_info(%1)").arg(sqliteName(target)));
        while (info.step())
            columns.append(sqliteName(info.text(1)));
    }
    const QString names = columns.join(u',');
    return connection().transaction([&]() -> std::optional<qint64> {
        auto last = connection().prepare(
            QStringLiteral("SELECT MAX(seq) FROM (SELECT seq FROM %1 WHERE seq > ? ORDER BY seq LIMIT ?)")
                .arg(sqliteName(*source)));
        last.bindAll({after, count});
        if (!last.step() || last.isNull(0))
            return std::nullopt;
        const qint64 through = last.integer(0);
        // The search index follows by its trigger, row by row as any insert.
        connection()
            .prepare(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE seq > ? AND seq <= ?")
                         .arg(sqliteName(target), names, sqliteName(*source)))
            .bindAll({after, through})
            .run();
        return through;
    });
}

void DocumentStore::swapTables(const DatabaseInfo &live, const DatabaseInfo &beside,
                               const std::vector<const Collection *> &taken)
{
    // A table's name stays with its rows, its indexes and its search index: only the registry changes hands.
    const auto move = [&](const std::string &fromId, const std::string &toId, const std::string &collectionId) {
        connection()
            .prepare("UPDATE collection_tables SET database_id = ? WHERE database_id = ? AND collection_id = ?")
            .bindAll({key(toId), key(fromId), key(collectionId)})
            .run();
    };
    const std::string aside = beside.id + kBesideMark;
    std::vector<std::pair<std::string, std::optional<QString>>> swapped; // the live table of each collection now
    for (const Collection *collection : taken) {
        const std::optional<QString> former = existingTable(live.id, collection->id);
        move(live.id, aside, collection->id);
        move(beside.id, live.id, collection->id);
        move(aside, beside.id, collection->id);
        swapped.emplace_back(collection->id, former);
    }
    // The cached names follow once the trade committed; a reader asks the registry of its own state meanwhile.
    connection().afterCommit([this, liveId = live.id, besideId = beside.id, swapped] {
        QWriteLocker lock(&m_cacheLock);
        for (const auto &[collectionId, former] : swapped) {
            const auto besideKey = std::make_pair(besideId, collectionId);
            const auto liveKey = std::make_pair(liveId, collectionId);
            const auto fresh = m_tables.find(besideKey);
            if (fresh != m_tables.end())
                m_tables.insert_or_assign(liveKey, fresh->second);
            else
                m_tables.erase(liveKey);
            if (former)
                m_tables.insert_or_assign(besideKey, *former);
            else
                m_tables.erase(besideKey);
        }
    });
}

void DocumentStore::dropDatabase(const DatabaseInfo &beside)
{
    std::vector<std::pair<std::string, QString>> tables;
    {
        auto rows = connection().prepare(
            "SELECT collection_id, table_name FROM collection_tables WHERE database_id = ?");
        rows.bind(1, key(beside.id));
        while (rows.step())
            tables.emplace_back(rows.text(0).toStdString(), rows.text(1));
    }
    // Emptied a slice of rows a transaction first, as a drop of a large table in one would hold the file's other
    // writers up for seconds.
    constexpr qint64 kRowsPerTransaction = 2000;
    for (const auto &entry : tables) {
        const QString &table = entry.second;
        const QString remove = QStringLiteral("DELETE FROM %1 WHERE seq IN (SELECT seq FROM %1 ORDER BY seq LIMIT ?)")
                                   .arg(sqliteName(table));
        for (bool more = true; more;) {
            connection().transaction([&] {
                connection().prepare(remove).bind(1, kRowsPerTransaction).run();
                more = connection().changes() > 0;
            });
        }
        connection().transaction([&] {
            connection().exec(
                QStringLiteral("DROP TABLE IF EXISTS %1").arg(sqliteName(searchTableOf(table))).toStdString());
            connection().exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(sqliteName(table)).toStdString());
            connection().prepare("DELETE FROM collection_tables WHERE table_name = ?").bind(1, table).run();
        });
        QWriteLocker lock(&m_cacheLock);
        m_tables.erase(std::make_pair(beside.id, entry.first));
    }
    QWriteLocker lock(&m_cacheLock);
    m_databases.erase(beside.id);
}

} // namespace corvalind::server
