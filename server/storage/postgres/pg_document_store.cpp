#include "server/storage/postgres/pg_document_store.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "server/http/api_error.h"
#include "server/storage/document_rows.h"
#include "server/storage/document_store.h"
#include "server/storage/json_text.h"
#include "server/storage/postgres/pg_condition.h"
#include "server/storage/postgres/pg_search_text.h"

#include <QStringList>

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <utility>

namespace corvalind::server {

namespace {

// Whether a text anywhere in the value holds a NUL character: PostgreSQL keeps none in a text (nor in jsonb).
bool holdsNul(const Json &value)
{
    if (value.is_string())
        return value.get_ref<const std::string &>().find('\0') != std::string::npos;
    if (value.is_array())
        return std::any_of(value.begin(), value.end(), [](const Json &element) { return holdsNul(element); });
    if (value.is_object()) {
        for (const auto &[key, member] : value.items()) {
            if (key.find('\0') != std::string::npos || holdsNul(member))
                return true;
        }
    }
    return false;
}

// Refuses data the database cannot keep as it was sent, before anything is written, as the schema's checks do.
void refuseNul(const Collection &collection, const Json &data)
{
    for (const Attribute &attribute : collection.attributes) {
        const auto found = data.find(attribute.key);
        if (found != data.end() && holdsNul(*found))
            throw ApiError::invalidStructure(
                QStringLiteral("Attribute \"%1\" holds a NUL character, which this server cannot store.")
                    .arg(QString::fromStdString(attribute.key)));
    }
}

// The same for each document of a write of many, naming the position of the first it refuses.
void refuseNulOfEach(const Collection &collection, const std::vector<NewDocument> &documents)
{
    for (std::size_t i = 0; i < documents.size(); ++i) {
        try {
            refuseNul(collection, *documents[i].data);
        } catch (const ApiError &error) {
            throw BulkWriteError(i, error);
        }
    }
}

// A text as a column of COPY's text format writes it: its backslashes, tabs and line ends escaped.
void appendCopyText(std::string &out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// A row's value as a column of COPY's text format: the text a parameter of it would travel as.
void appendCopyValue(std::string &out, const SqlValue &value)
{
    if (const auto *integer = std::get_if<qint64>(&value)) {
        out += std::to_string(*integer);
    } else if (const auto *real = std::get_if<double>(&value)) {
        char buffer[32];
        // No negative zero: create() writes none either.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, *real == 0.0 ? 0.0 : *real);
        out.append(buffer, written.ptr);
    } else if (const auto *text = std::get_if<QString>(&value)) {
        appendCopyText(out, text->toStdString());
    } else if (const auto *utf8 = std::get_if<std::string>(&value)) {
        appendCopyText(out, *utf8);
    } else if (const auto *bytes = std::get_if<QByteArray>(&value)) {
        appendCopyText(out, "\\x" + bytes->toHex().toStdString());
    } else {
        out += "\\N";
    }
}

// Runs COPY … FROM STDIN with `data`, rows of its text format.
void copyIn(PgDatabase &db, const std::string &statement, const std::string &data)
{
    pg_conn *connection = db.handle();
    const auto failure = [&](PGresult *result) {
        const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        PgError error(state ? state : "08006", PQerrorMessage(connection));
        PQclear(result);
        return error;
    };
    PGresult *started = PQexec(connection, statement.c_str());
    if (PQresultStatus(started) != PGRES_COPY_IN)
        throw failure(started);
    PQclear(started);
    // In chunks that fit libpq's buffer as it is: it grows to hold the largest chunk and keeps that size.
    constexpr std::size_t kChunk = 8192;
    for (std::size_t sent = 0; sent < data.size(); sent += kChunk) {
        const std::size_t chunk = std::min(kChunk, data.size() - sent);
        if (PQputCopyData(connection, data.data() + sent, int(chunk)) != 1)
            throw failure(nullptr);
    }
    if (PQputCopyEnd(connection, nullptr) != 1)
        throw failure(nullptr);
    std::optional<PgError> failed;
    while (PGresult *ended = PQgetResult(connection)) {
        if (PQresultStatus(ended) != PGRES_COMMAND_OK && !failed)
            failed = failure(ended);
        else
            PQclear(ended);
    }
    if (failed)
        throw *failed;
}

// The JSON value a value read from a new document's text stands for (what DocumentStore::readNew() made of it).
Json readValueJson(const Attribute &attribute, const SqlValue &stored)
{
    const auto textJson = [&](std::string_view text) {
        return attribute.array || attribute.type == AttributeType::Map ? parseJson(QByteArrayView(text))
                                                                       : Json(std::string(text));
    };
    if (const auto *text = std::get_if<std::string>(&stored))
        return textJson(*text);
    if (const auto *text = std::get_if<QString>(&stored))
        return textJson(text->toStdString());
    if (const auto *integer = std::get_if<qint64>(&stored)) {
        if (attribute.type == AttributeType::Boolean)
            return Json(*integer != 0);
        return attribute.type == AttributeType::Double ? Json(double(*integer)) : Json(*integer);
    }
    if (const auto *real = std::get_if<double>(&stored))
        return Json(*real);
    return Json();
}

// The advisory lock every schema change of the document store runs under ("cvdocs" in ASCII).
constexpr qint64 kSchemaLock = 0x637664'6f6373;
// The service counts at most this many matches of a list, as the SQLite store does.
constexpr qint64 kMaxListCount = 5000;
// Room made for one document's JSON text before it is written: most fit, so the text seldom moves.
constexpr std::size_t kPgDocumentTextGuess = 4096;
// Shorter needles match too much for the trigram index to narrow anything (the SQLite store skips them too).
constexpr qsizetype kShortestNarrowingNeedle = 3;

const QString kSearchColumn = QStringLiteral("search_text");
// The form of the search text (pg_search_text.h's, with its characters written as codes).
constexpr const char *kSearchTextForm = "coded";

QString idText(const std::string &text) { return QString::fromStdString(text); }

// An array of values is searched by containment; a map, and an array of maps, is kept as the text it was written
// as (jsonb would reorder an object's keys).
bool isJsonbColumn(const Attribute &attribute) { return attribute.array && attribute.type != AttributeType::Map; }

QString pgColumnType(const QString &column, const Attribute &attribute)
{
    static const QString text = QStringLiteral("text COLLATE \"C\"");
    if (column.startsWith(u't'))
        return QStringLiteral("bigint");
    if (column.startsWith(u'f'))
        return text;
    if (isJsonbColumn(attribute))
        return QStringLiteral("jsonb");
    if (attribute.array)
        return text;
    switch (attribute.type) {
    case AttributeType::Integer:
    case AttributeType::Boolean:
        return QStringLiteral("bigint");
    case AttributeType::Double:
        return QStringLiteral("double precision");
    default:
        return text;
    }
}

// A row of a result as the shared document readers read it. jsonb comes back in PostgreSQL's own layout: written
// again as the server writes JSON.
struct PgRow
{
    const PgResult &result;
    int row;

    bool isNull(int column) const { return result.isNull(row, column); }
    qint64 integer(int column) const { return result.integer(row, column); }
    double real(int column) const { return result.real(row, column); }
    std::string_view utf8(int column) const { return result.utf8(row, column); }
    void appendJson(std::string &out, int column, std::string_view fallback) const
    {
        const std::string_view text = utf8(column);
        if (!result.isJson(column))
            return json_text::appendStored(out, text, fallback);
        const std::optional<Json> value = tryParseJson(QByteArrayView(text.data(), qsizetype(text.size())));
        if (!value) {
            out.append(fallback);
            return;
        }
        const QByteArray written = dumpJson(*value);
        out.append(written.constData(), std::size_t(written.size()));
    }
};

// The parts that are conditions at all, as one: an empty conjunction keeps every row.
Condition allOf(std::initializer_list<const Condition *> parts)
{
    std::vector<Condition> kept;
    for (const Condition *part : parts) {
        if (!part->isAlways())
            kept.push_back(*part);
    }
    return kept.empty() ? Condition::always() : Condition::allOf(std::move(kept));
}

// The WHERE clause (with its keyword, or empty) of the conditions and its values, numbered from $1.
PgCondition whereOf(std::initializer_list<const Condition *> parts)
{
    PgCondition sql = renderPostgres(allOf(parts));
    if (!sql.where.isEmpty())
        sql.where.prepend(QStringLiteral(" WHERE "));
    return sql;
}

// What the search needles ask of a search text: each term holds one of its needles. A term with a short needle
// bounds nothing the index could use, and is left to the exact condition.
Condition searchNarrowing(const CompiledQuery &query)
{
    std::vector<Condition> terms;
    for (const auto &alternatives : query.search) {
        std::vector<Condition> needles;
        for (const QString &needle : alternatives) {
            if (needle.toUcs4().size() < kShortestNarrowingNeedle) {
                needles.clear();
                break;
            }
            needles.push_back(Condition::containsText(kSearchColumn, pgSearchTrigramText(needle)));
        }
        if (!needles.empty())
            terms.push_back(Condition::anyOf(std::move(needles)));
    }
    return terms.empty() ? Condition::always() : Condition::allOf(std::move(terms));
}

// SQLite keeps no negative zero (a REAL -0.0 reads back as 0.0): neither does this store, so both answer alike.
void withoutNegativeZero(std::vector<SqlValue> &values)
{
    for (SqlValue &value : values) {
        if (auto *real = std::get_if<double>(&value); real && *real == 0.0)
            *real = 0.0;
    }
}

// Runs a write in a transaction of its own; inside a caller's, under a savepoint: a statement that fails there (a
// taken id) undoes the write alone and leaves the caller's transaction usable, as SQLite's stays.
template <typename Work>
void contained(PgDatabase &db, Work &&work)
{
    if (!db.inTransaction())
        return db.transaction(work);
    db.exec("SAVEPOINT document_write");
    try {
        work();
    } catch (...) {
        db.exec("ROLLBACK TO SAVEPOINT document_write");
        db.exec("RELEASE SAVEPOINT document_write");
        throw;
    }
    db.exec("RELEASE SAVEPOINT document_write");
}

// The value of a row's column as JSON, for a row set that PostgreSQL reads with jsonb_to_recordset.
Json jsonOfValue(const SqlValue &value)
{
    if (const auto *integer = std::get_if<qint64>(&value))
        return *integer;
    if (const auto *real = std::get_if<double>(&value))
        return *real;
    if (const auto *text = std::get_if<QString>(&value))
        return text->toStdString();
    if (const auto *utf8 = std::get_if<std::string>(&value))
        return *utf8;
    return nullptr;
}

std::string placeholder(std::size_t number) { return "$" + std::to_string(number); }

// The name of the collection's table as the store noted it, none before it was made.
std::optional<QString> notedTable(PgDatabase &db, const DatabaseInfo &database, const Collection &collection)
{
    const PgResult row = db.query(
        "SELECT table_name FROM collection_tables WHERE database_id = $1 AND collection_id = $2",
        {idText(database.id), idText(collection.id)});
    if (row.rows() == 0)
        return std::nullopt;
    return row.text(0, 0);
}

} // namespace

PgDocumentStore::PgDocumentStore(PgDatabase &db, const ProjectSchema &schema, PgConnector openReader)
    : m_db(db)
    , m_schema(schema)
    , m_openReader(std::move(openReader))
{ }

PgDatabase &PgDocumentStore::reader() const
{
    PgDatabase *pooled = PgReaderPool::current();
    return pooled ? *pooled : m_db;
}

std::unique_ptr<WorkerThreads> PgDocumentStore::readers(int size) const
{
    if (!m_openReader)
        throw std::logic_error("a PostgreSQL store reads beside its writer only with a way to open connections");
    return std::make_unique<PgReaderPool>(m_openReader, size);
}

void PgDocumentStore::takeTurn(const std::string &key)
{
    // Keys of their own class beside the schema's lock: hashtext() is PostgreSQL's, the same on every server.
    if (!m_db.inTransaction())
        throw std::logic_error("a turn needs a running transaction");
    // A booking holds its turn for a few statements, a restore for its whole run. The wait is bounded well below
    // the statement timeout, as a server's event loop waits with it: the caller is told to try again.
    m_db.query("SELECT set_config('lock_timeout', $1, true)", {QString::number(kTurnWaitMs)});
    try {
        m_db.query("SELECT pg_advisory_xact_lock($1::integer, hashtext($2))",
                   {kTurnClass, QString::fromStdString(key)});
    } catch (const PgError &error) {
        if (!error.isLockTimeout())
            throw;
        throw ApiError::storeBusy();
    }
    m_db.query("SELECT set_config('lock_timeout', '0', true)");
}

void PgDocumentStore::refuseHeld(const DatabaseInfo &database)
{
    // Only a shop's database is ever held; the main one is written by every request, and spared the statement.
    if (database.id == ProjectSchema::mainDatabaseId)
        return;
    if (m_db.query("SELECT pg_try_advisory_xact_lock_shared($1::integer, hashtext($2))",
                   {kWriteHoldClass, QString::fromStdString(database.id)})
            .integer(0, 0) == 0)
        throw ApiError::storeBusy();
}

void PgDocumentStore::createSystemTables()
{
    m_db.transaction([&] {
        // CREATE … IF NOT EXISTS is no guard against another server making the same at the same moment.
        m_db.lockUntilTransactionEnds(kSchemaLock);
        m_db.exec("CREATE EXTENSION IF NOT EXISTS pg_trgm");
        m_db.exec("CREATE TABLE IF NOT EXISTS databases (id text COLLATE \"C\" PRIMARY KEY, template text NOT NULL, "
                  "team_id text NOT NULL DEFAULT '')");
        m_db.exec(
            "CREATE TABLE IF NOT EXISTS collection_tables (database_id text COLLATE \"C\" NOT NULL, collection_id "
            "text COLLATE \"C\" NOT NULL, table_name text NOT NULL UNIQUE, search_keys text NOT NULL DEFAULT '[]', "
            "PRIMARY KEY (database_id, collection_id))");
        m_db.exec("CREATE SEQUENCE IF NOT EXISTS collection_table_numbers");
    });
}

void PgDocumentStore::registerDatabase(const DatabaseInfo &database)
{
    m_db.transaction([&] {
        m_db.lockUntilTransactionEnds(kSchemaLock);
        m_db.query("INSERT INTO databases (id, template, team_id) VALUES ($1, $2, $3) ON CONFLICT (id) DO NOTHING",
                   {idText(database.id), idText(database.templateId), database.teamId});
        for (const Collection *collection : m_schema.collectionsOf(database.templateId))
            ensureTable(database, *collection);
    });
}

void PgDocumentStore::ensureAllTables()
{
    const PgResult rows = m_db.query("SELECT id, template, team_id FROM databases ORDER BY id");
    for (int row = 0; row < rows.rows(); ++row)
        registerDatabase({rows.text(row, 0).toStdString(), rows.text(row, 1).toStdString(), rows.text(row, 2)});
}

// A database, once made, never changes nor goes: what was found is kept (what was not is asked again).
std::optional<DatabaseInfo> PgDocumentStore::database(const std::string &id) const
{
    {
        QReadLocker lock(&m_cacheLock);
        if (const auto found = m_databases.find(id); found != m_databases.end())
            return found->second;
    }
    const PgResult row = reader().query("SELECT id, template, team_id FROM databases WHERE id = $1", {idText(id)});
    if (row.rows() == 0)
        return std::nullopt;
    DatabaseInfo found{row.text(0, 0).toStdString(), row.text(0, 1).toStdString(), row.text(0, 2)};
    if (!reader().inTransaction()) { // a registration still open may yet roll back
        QWriteLocker lock(&m_cacheLock);
        m_databases.emplace(id, found);
    }
    return found;
}

QStringList PgDocumentStore::databaseIdsOfTeams(const QStringList &teamIds) const
{
    QStringList ids;
    for (const QString &team : teamIds) {
        const PgResult rows = reader().query(
            "SELECT id FROM databases WHERE team_id = $1 AND team_id <> '' ORDER BY id", {team});
        for (int row = 0; row < rows.rows(); ++row)
            ids.append(rows.text(row, 0));
    }
    return ids;
}

const Collection *PgDocumentStore::collection(const DatabaseInfo &database, const std::string &collectionId) const
{
    return m_schema.collection(database.templateId, collectionId);
}

std::optional<QString> PgDocumentStore::tableOf(const DatabaseInfo &database, const Collection &collection) const
{
    auto key = std::make_pair(database.id, collection.id);
    {
        QReadLocker lock(&m_cacheLock);
        if (const auto found = m_tables.find(key); found != m_tables.end())
            return found->second;
    }
    PgDatabase &connection = reader();
    const std::optional<QString> noted = notedTable(connection, database, collection);
    if (!noted)
        return std::nullopt;
    const QString table = postgresName(*noted);
    if (!connection.inTransaction()) {
        QWriteLocker lock(&m_cacheLock);
        m_tables.emplace(std::move(key), table);
    }
    return table;
}

QString PgDocumentStore::writableTable(const DatabaseInfo &database, const Collection &collection) const
{
    std::optional<QString> table = tableOf(database, collection);
    if (!table)
        throw ApiError::collectionNotFound();
    return std::move(*table);
}

void PgDocumentStore::ensureTable(const DatabaseInfo &database, const Collection &collection)
{
    QString name = notedTable(m_db, database, collection).value_or(QString());
    if (name.isEmpty()) {
        name = QStringLiteral("docs_%1").arg(m_db.query("SELECT nextval('collection_table_numbers')").integer(0, 0));
        m_db.query("INSERT INTO collection_tables (database_id, collection_id, table_name) VALUES ($1, $2, $3)",
                   {idText(database.id), idText(collection.id), name});
        m_db.exec(QStringLiteral("CREATE TABLE %1 (seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, id text "
                                 "COLLATE \"C\" NOT NULL UNIQUE, created_at text NOT NULL, created_ms bigint NOT NULL, "
                                 "updated_at text NOT NULL, updated_ms bigint NOT NULL, permissions text NOT NULL "
                                 "DEFAULT '[]')")
                      .arg(postgresName(name))
                      .toStdString());
    }
    const QString table = postgresName(name);
    const std::set<QString> columns = columnsOf(table);
    QStringList added;
    for (const auto &attribute : collection.attributes) {
        for (const auto &[column, value] : document_rows::columnValues(attribute, nullptr)) {
            if (!columns.count(column))
                added.append(
                    QStringLiteral("ADD COLUMN %1 %2").arg(postgresName(column), pgColumnType(column, attribute)));
        }
    }
    // One statement for all of them: each ALTER TABLE takes the table's lock anew.
    if (!added.isEmpty())
        m_db.exec(QStringLiteral("ALTER TABLE %1 %2").arg(table, added.join(QStringLiteral(", "))).toStdString());
    ensureSearchText(name, collection);
    ensureIndexes(name, collection);
}

std::set<QString> PgDocumentStore::columnsOf(const QString &table) const
{
    const PgResult rows = m_db.query(
        "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass($1) AND attnum > 0 AND NOT attisdropped",
        {table});
    std::set<QString> columns;
    for (int row = 0; row < rows.rows(); ++row)
        columns.insert(rows.text(row, 0));
    return columns;
}

// The search text is a column PostgreSQL generates from the folded search keys, so every write keeps it without a
// trigger; the keys it was made of are noted beside the table, and a change of them makes it anew.
void PgDocumentStore::ensureSearchText(const QString &name, const Collection &collection)
{
    QStringList parts;
    for (const auto &key : collection.searchKeys)
        parts.append(QStringLiteral("coalesce(%1, '')").arg(postgresName(QStringLiteral("f_") + idText(key))));
    // The form of the text is noted with its keys: a column written in an earlier form is made anew too.
    const QString noted = QString::fromUtf8(dumpJson(Json{{"keys", collection.searchKeys}, {"form", kSearchTextForm}}));
    const PgResult current = m_db.query("SELECT search_keys FROM collection_tables WHERE table_name = $1", {name});
    if (current.rows() > 0 && current.text(0, 0) == noted)
        return;
    const QString table = postgresName(name);
    m_db.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN IF EXISTS %2").arg(table, kSearchColumn).toStdString());
    if (!parts.isEmpty()) {
        m_db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 text COLLATE \"C\" GENERATED ALWAYS AS (%3) STORED")
                      .arg(table, kSearchColumn, pgSearchTrigramSql(parts.join(QStringLiteral(" || E'\\n' || "))))
                      .toStdString());
    }
    m_db.query("UPDATE collection_tables SET search_keys = $1 WHERE table_name = $2", {noted, name});
}

void PgDocumentStore::ensureIndexes(const QString &name, const Collection &collection)
{
    const QString table = postgresName(name);
    std::set<QString> kept;
    const auto make = [&](const QString &index, const QString &method, const QStringList &keys) {
        kept.insert(index);
        m_db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 %3(%4)")
                      .arg(postgresName(index), table, method, keys.join(QStringLiteral(", ")))
                      .toStdString());
    };
    for (const auto &index : collection.indexes) {
        if (index.fulltext)
            continue;
        QStringList keys;
        for (const auto &key : index.attributes) {
            // An array's elements are found through its own index below.
            // Nulls first, as SQLite orders them: a list ordered by the column descending (nulls last) then
            // walks the index backwards instead of sorting every match.
            if (const auto ref = resolveColumn(collection, key); ref && !ref->array)
                keys.append(postgresName(ref->compareColumn) + QStringLiteral(" NULLS FIRST"));
        }
        if (!keys.isEmpty())
            make(name + u'_' + idText(index.key), {}, keys);
    }
    for (const auto &attribute : collection.attributes) {
        if (isJsonbColumn(attribute)) {
            const QString column = QStringLiteral("v_") + idText(attribute.key);
            make(name + u'_' + column + QStringLiteral("_elements"), QStringLiteral("USING gin "),
                 {postgresName(column) + QStringLiteral(" jsonb_path_ops")});
        }
    }
    if (!collection.searchKeys.empty())
        make(name + QStringLiteral("_search"), QStringLiteral("USING gin "),
             {kSearchColumn + QStringLiteral(" gin_trgm_ops")});
    // An index the schema no longer declares would still slow every write. The ones behind the table's keys stay.
    const PgResult indexes = m_db.query(
        "SELECT c.relname FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
        "WHERE i.indrelid = to_regclass($1) AND NOT i.indisprimary AND NOT i.indisunique",
        {table});
    for (int row = 0; row < indexes.rows(); ++row) {
        if (!kept.count(indexes.text(row, 0)))
            m_db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(postgresName(indexes.text(row, 0))).toStdString());
    }
}

// The column texts of a collection are the same for every request: made once.
const PgDocumentStore::CollectionSql &PgDocumentStore::sqlOf(const Collection &collection) const
{
    {
        QReadLocker lock(&m_cacheLock);
        if (const auto found = m_sql.find(&collection); found != m_sql.end())
            return found->second;
    }
    QStringList select{QStringLiteral("id"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
                       QStringLiteral("permissions")};
    QStringList insert{QStringLiteral("id"),         QStringLiteral("created_at"), QStringLiteral("created_ms"),
                       QStringLiteral("updated_at"), QStringLiteral("updated_ms"), QStringLiteral("permissions")};
    QStringList types{QStringLiteral("text"), QStringLiteral("text"),   QStringLiteral("bigint"),
                      QStringLiteral("text"), QStringLiteral("bigint"), QStringLiteral("text")};
    QStringList fromRecord = insert;
    std::vector<std::string> names;
    for (const QString &column : insert)
        names.push_back(column.toStdString());
    for (const auto &attribute : collection.attributes) {
        select.append(postgresName(QStringLiteral("v_") + idText(attribute.key)));
        for (const auto &[column, value] : document_rows::columnValues(attribute, nullptr)) {
            const QString type = pgColumnType(column, attribute);
            insert.append(postgresName(column));
            names.push_back(column.toStdString());
            // A jsonb value travels as its text and is read as jsonb where it is inserted.
            types.append(type == u"jsonb" ? QStringLiteral("text") : type);
            fromRecord.append(postgresName(column) + (type == u"jsonb" ? QStringLiteral("::jsonb") : QString()));
        }
    }
    QStringList placeholders;
    QStringList recordColumns;
    for (qsizetype i = 0; i < insert.size(); ++i) {
        placeholders.append(QString::fromStdString(placeholder(std::size_t(i) + 1)));
        recordColumns.append(insert[i] + u' ' + types[i]);
    }
    CollectionSql sql{
        QStringLiteral("SELECT %1 FROM ").arg(select.join(QStringLiteral(", "))).toStdString(),
        (u'(' + insert.join(QStringLiteral(", ")) + u')').toStdString(),
        (u'(' + placeholders.join(QStringLiteral(", ")) + u')').toStdString(),
        recordColumns.join(QStringLiteral(", ")).toStdString(),
        fromRecord.join(QStringLiteral(", ")).toStdString(),
        std::move(names),
    };
    QWriteLocker lock(&m_cacheLock);
    return m_sql.emplace(&collection, std::move(sql)).first->second;
}

std::optional<PgResult> PgDocumentStore::pointRead(const DatabaseInfo &database, const Collection &collection,
                                                   const QString &id, const RowFilter &filter) const
{
    const std::optional<QString> table = tableOf(database, collection);
    if (!table)
        return std::nullopt;
    const Condition sought = Condition::equal(QStringLiteral("id"), id);
    const PgCondition where = whereOf({&filter.condition, &sought});
    PgResult row = reader().query(sqlOf(collection).selectHead + table->toStdString() + where.where.toStdString(),
                                  where.parameters);
    if (row.rows() == 0)
        return std::nullopt;
    return row;
}

std::optional<Json> PgDocumentStore::get(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                         const RowFilter &filter) const
{
    const std::optional<PgResult> row = pointRead(database, collection, id, filter);
    if (!row)
        return std::nullopt;
    return document_rows::readDocument(PgRow{*row, 0}, database, collection, 0);
}

std::optional<QByteArray> PgDocumentStore::getText(const DatabaseInfo &database, const Collection &collection,
                                                   const QString &id, const RowFilter &filter,
                                                   const std::optional<std::vector<std::string>> &select) const
{
    const std::optional<PgResult> row = pointRead(database, collection, id, filter);
    if (!row)
        return std::nullopt;
    std::string text;
    text.reserve(kPgDocumentTextGuess);
    document_rows::writeDocument(text, PgRow{*row, 0}, database, collection, 0, select);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<qint64> PgDocumentStore::updatedMs(const DatabaseInfo &database, const Collection &collection,
                                                 const QString &id) const
{
    const std::optional<QString> table = tableOf(database, collection);
    if (!table)
        return std::nullopt;
    const PgResult row = reader().query(
        QStringLiteral("SELECT updated_ms FROM %1 WHERE id = $1").arg(*table).toStdString(), {id});
    if (row.rows() == 0)
        return std::nullopt;
    return row.integer(0, 0);
}

std::optional<CompiledQuery> PgDocumentStore::pastCursorOf(const QString &table, const CompiledQuery &query,
                                                           const RowFilter &filter) const
{
    if (!query.cursor)
        return std::nullopt;
    // The caller's access holds for the cursor document too: one it may not read is not there for it.
    QStringList columns;
    for (const OrderKey &key : query.order)
        columns.append(postgresName(key.column));
    const Condition sought = Condition::equal(QStringLiteral("id"), query.cursor->documentId);
    const PgCondition where = whereOf({&filter.condition, &sought});
    const PgResult row = reader().query(
        QStringLiteral("SELECT %1 FROM %2%3").arg(columns.join(QStringLiteral(", ")), table, where.where).toStdString(),
        where.parameters);
    if (row.rows() == 0)
        throw ApiError::cursorNotFound(query.cursor->documentId);
    std::vector<SqlValue> position;
    for (int i = 0; i < int(columns.size()); ++i)
        position.push_back(row.value(0, i));
    return pastCursor(query, position);
}

std::optional<PgDocumentStore::Page> PgDocumentStore::page(const DatabaseInfo &database, const Collection &collection,
                                                           const CompiledQuery &query, const RowFilter &filter) const
{
    const std::optional<QString> table = tableOf(database, collection);
    if (!table) {
        if (query.cursor)
            throw ApiError::cursorNotFound(query.cursor->documentId);
        return std::nullopt;
    }
    const Condition narrowing = collection.searchKeys.empty() ? Condition::always() : searchNarrowing(query);
    // The total counts the matches whichever page is read: a cursor moves the page, not the matches.
    const PgCondition matches = whereOf({&filter.condition, &query.condition, &narrowing});
    // A search's needles decide which plan is best: its statements are planned for them.
    PgDatabase &connection = reader();
    const auto run = [&](const std::string &sql, const std::vector<SqlValue> &values) {
        return narrowing.isAlways() ? connection.query(sql, values) : connection.queryPlannedForValues(sql, values);
    };
    const std::optional<CompiledQuery> sought = pastCursorOf(*table, query, filter);
    const CompiledQuery &shown = sought ? *sought : query;
    PgCondition where = whereOf({&filter.condition, &shown.condition, &narrowing});
    const std::size_t limit = where.parameters.size() + 1;
    where.parameters.emplace_back(shown.limit);
    where.parameters.emplace_back(shown.offset);
    PgResult rows = run(sqlOf(collection).selectHead + table->toStdString() + where.where.toStdString() + " ORDER BY " +
                            postgresOrder(shown.order).toStdString() + " LIMIT " + placeholder(limit) + " OFFSET " +
                            placeholder(limit + 1),
                        where.parameters);
    // Before a cursor the rows come nearest the cursor first.
    const bool reversed = query.cursor && query.cursor->before;
    // A page that ends before its limit is the list's last one, as on SQLite: the matches are the ones before it and
    // its own, which most searches are answered by. Not so after a cursor, which skipped matches it cannot count.
    const qint64 shownRows = rows.rows();
    if (!query.cursor && shownRows < query.limit && (shownRows > 0 || query.offset == 0))
        return Page{std::min(query.offset + shownRows, kMaxListCount), std::move(rows), reversed};
    const PgResult count = run(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1%2 LIMIT %3) AS matches")
                                   .arg(*table, matches.where, QString::number(kMaxListCount))
                                   .toStdString(),
                               matches.parameters);
    return Page{count.integer(0, 0), std::move(rows), reversed};
}

DocumentPage PgDocumentStore::list(const DatabaseInfo &database, const Collection &collection,
                                   const CompiledQuery &query, const RowFilter &filter) const
{
    const std::optional<Page> found = page(database, collection, query, filter);
    if (!found)
        return {};
    DocumentPage answer{found->total, {}};
    const int rows = found->rows.rows();
    answer.documents.reserve(std::size_t(rows));
    for (int i = 0; i < rows; ++i) {
        const int row = found->reversed ? rows - 1 - i : i;
        answer.documents.push_back(document_rows::readDocument(PgRow{found->rows, row}, database, collection, 0));
    }
    return answer;
}

void PgDocumentStore::forEach(const DatabaseInfo &database, const Collection &collection, CompiledQuery query,
                              const std::function<bool(Json &)> &visit, const RowFilter &filter) const
{
    document_rows::forEachDocument(
        std::move(query), [&](const CompiledQuery &page) { return list(database, collection, page, filter); }, visit);
}

QByteArray PgDocumentStore::listText(const DatabaseInfo &database, const Collection &collection,
                                     const CompiledQuery &query, const RowFilter &filter) const
{
    const std::optional<Page> found = page(database, collection, query, filter);
    std::string text = "{\"total\":";
    json_text::appendInteger(text, found ? found->total : 0);
    text += ",\"documents\":[";
    if (found) {
        const int rows = found->rows.rows();
        text.reserve(text.size() + std::size_t(rows) * kPgDocumentTextGuess);
        // What each document's keys look like is worked out once for the page.
        const document_rows::DocumentText writer(database, collection, query.select);
        for (int i = 0; i < rows; ++i) {
            if (i > 0)
                text += ',';
            const int row = found->reversed ? rows - 1 - i : i;
            writer.write(text, PgRow{found->rows, row}, 0);
        }
    }
    text += "]}";
    return QByteArray(text.data(), qsizetype(text.size()));
}

Json PgDocumentStore::create(const DatabaseInfo &database, const Collection &collection, const QString &id,
                             const Json &data, const Json &permissions)
{
    DocumentStore::validateNew(collection, data);
    refuseNul(collection, data);
    const QString table = writableTable(database, collection);
    const QDateTime now = Clock::nowUtc();
    document_rows::CreatedRow created = document_rows::createdRow(
        database, collection, id, data, toBackendTimestamp(now), now.toMSecsSinceEpoch(), permissions);
    withoutNegativeZero(created.values);
    const CollectionSql &sql = sqlOf(collection);
    try {
        contained(m_db, [&] {
            refuseHeld(database);
            m_db.query("INSERT INTO " + table.toStdString() + ' ' + sql.insertColumns + " VALUES " + sql.placeholders,
                       created.values);
        });
    } catch (const PgError &error) {
        // The id is the only unique key of a document table.
        if (!error.isUniqueViolation())
            throw;
        throw ApiError::documentAlreadyExists();
    }
    return std::move(created.document);
}

std::string PgDocumentStore::createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                        const Json &data, const Json &permissions)
{
    return dumpJson(create(database, collection, id, data, permissions)).toStdString();
}

std::string PgDocumentStore::createText(const DatabaseInfo &database, const Collection &collection, const QString &id,
                                        ReadValues data, const Json &permissions)
{
    Json given = Json::object();
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i])
            given[collection.attributes[i].key] = readValueJson(collection.attributes[i], data[i]->stored);
    }
    return createText(database, collection, id, given, permissions);
}

std::set<QString> PgDocumentStore::existingIds(const DatabaseInfo &database, const Collection &collection,
                                               const std::vector<QString> &ids) const
{
    const std::optional<QString> table = tableOf(database, collection);
    if (!table || ids.empty())
        return {};
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(id.toStdString());
    // The ids travel as one JSON value: a statement has a limit on its parameters, a value none on its size.
    const PgResult rows = reader().query(
        QStringLiteral("SELECT id FROM %1 WHERE id IN (SELECT jsonb_array_elements_text($1::jsonb))")
            .arg(*table)
            .toStdString(),
        {std::string(dumpJson(list).toStdString())});
    std::set<QString> found;
    for (int row = 0; row < rows.rows(); ++row)
        found.insert(rows.text(row, 0));
    return found;
}

PgDocumentStore::ManyWrite PgDocumentStore::startMany(const DatabaseInfo &database, const Collection &collection,
                                                      const std::vector<NewDocument> &documents,
                                                      const Json &permissions) const
{
    refuseNulOfEach(collection, documents);
    const QDateTime now = Clock::nowUtc();
    return {writableTable(database, collection), now, toBackendTimestamp(now),
            QString::fromUtf8(dumpJson(permissions))};
}

std::optional<Json> PgDocumentStore::createMany(const DatabaseInfo &database, const Collection &collection,
                                                const std::vector<NewDocument> &documents, const Json &permissions)
{
    if (documents.empty())
        return std::nullopt;
    const ManyWrite write = startMany(database, collection, documents, permissions);
    const CollectionSql &sql = sqlOf(collection);
    // Every row as one JSON object of its columns, all of them in one value: one statement inserts them in order.
    Json rows = Json::array();
    for (const NewDocument &document : documents) {
        std::vector<SqlValue> values = document_rows::newRow(collection, document.id, *document.data, write.stamp,
                                                             write.now.toMSecsSinceEpoch(), write.permissionText,
                                                             nullptr);
        document_rows::putTimes(values, document.times);
        Json row = Json::object();
        for (std::size_t i = 0; i < values.size(); ++i)
            row[sql.insertNames[i]] = jsonOfValue(values[i]);
        rows.push_back(std::move(row));
    }
    const std::string insert = "INSERT INTO " + write.table.toStdString() + ' ' + sql.insertColumns + " SELECT " +
        sql.recordSelect + " FROM ROWS FROM (jsonb_to_recordset($1::jsonb) AS (" + sql.recordColumns +
        ")) WITH ORDINALITY AS written ORDER BY written.ordinality ON CONFLICT (id) DO NOTHING RETURNING id";
    contained(m_db, [&] {
        refuseHeld(database);
        const PgResult inserted = m_db.query(insert, {std::string(dumpJson(rows).toStdString())});
        if (std::size_t(inserted.rows()) == documents.size())
            return;
        // A row is left out when its id was taken, by a document already there or by one earlier in the list.
        std::set<QString> written;
        for (int row = 0; row < inserted.rows(); ++row)
            written.insert(inserted.text(row, 0));
        std::set<QString> seen;
        std::size_t taken = 0;
        while (taken < documents.size() && written.count(documents[taken].id) &&
               seen.insert(documents[taken].id).second)
            ++taken;
        throw BulkWriteError(taken, ApiError::documentAlreadyExists());
    });
    return get(database, collection, documents.back().id);
}

std::optional<Json> PgDocumentStore::copyMany(const DatabaseInfo &database, const Collection &collection,
                                              const std::vector<NewDocument> &documents, const Json &permissions)
{
    if (documents.empty())
        return std::nullopt;
    const ManyWrite write = startMany(database, collection, documents, permissions);
    // Each row's head (its id, stamps and permissions) is the write's; the rest its row made ahead, or made here.
    const std::vector<SqlValue> head{
        QString(),           write.stamp, write.now.toMSecsSinceEpoch(), write.stamp, write.now.toMSecsSinceEpoch(),
        write.permissionText};
    std::string data;
    data.reserve(documents.size() * kPgDocumentTextGuess / 4);
    for (const NewDocument &document : documents) {
        std::vector<SqlValue> made;
        if (!document.row)
            made = document_rows::newRow(collection, document.id, *document.data, write.stamp,
                                         write.now.toMSecsSinceEpoch(), write.permissionText, nullptr);
        const std::vector<SqlValue> &values = document.row ? *document.row : made;
        std::optional<std::vector<SqlValue>> ownHead; // of a document that brings its times
        if (document.times) {
            ownHead = head;
            document_rows::putTimes(*ownHead, document.times);
        }
        const std::vector<SqlValue> &rowHead = ownHead ? *ownHead : head;
        appendCopyText(data, document.id.toStdString());
        for (std::size_t i = 1; i < values.size(); ++i) {
            data += '\t';
            appendCopyValue(data, i < rowHead.size() ? rowHead[i] : values[i]);
        }
        data += '\n';
    }
    try {
        contained(m_db, [&] {
            refuseHeld(database);
            copyIn(m_db, "COPY " + write.table.toStdString() + ' ' + sqlOf(collection).insertColumns + " FROM STDIN",
                   data);
        });
    } catch (const PgError &error) {
        if (!error.isUniqueViolation())
            throw;
        // COPY does not say which row took an id; the statement of every row does.
        return PgDocumentStore::createMany(database, collection, documents, permissions);
    }
    return get(database, collection, documents.back().id);
}

std::optional<Json> PgDocumentStore::removeAll(const DatabaseInfo &database, const Collection &collection)
{
    const std::optional<QString> table = tableOf(database, collection);
    if (!table)
        return std::nullopt;
    return m_db.transaction([&]() -> std::optional<Json> {
        refuseHeld(database);
        const PgResult last = m_db.query(sqlOf(collection).selectHead + table->toStdString() +
                                         " ORDER BY seq DESC LIMIT 1");
        if (last.rows() == 0)
            return std::nullopt;
        m_db.query(QStringLiteral("DELETE FROM %1").arg(*table).toStdString());
        return document_rows::readDocument(PgRow{last, 0}, database, collection, 0);
    });
}

qint64 PgDocumentStore::lastSequence(const DatabaseInfo &database, const Collection &collection) const
{
    const std::optional<QString> table = tableOf(database, collection);
    if (!table)
        return 0;
    return reader()
        .query(QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM %1").arg(*table).toStdString())
        .integer(0, 0);
}

void PgDocumentStore::removeSequences(const DatabaseInfo &database, const Collection &collection, qint64 first,
                                      qint64 last, const CompiledQuery &passing)
{
    const std::optional<QString> table = tableOf(database, collection);
    if (!table || last < first)
        return;
    const Condition numbered = Condition::between(QStringLiteral("seq"), first, last);
    const PgCondition where = whereOf({&numbered, &passing.condition});
    m_db.transaction([&] {
        refuseHeld(database);
        m_db.query(QStringLiteral("DELETE FROM %1%2").arg(*table, where.where).toStdString(), where.parameters);
    });
}

qint64 PgDocumentStore::countAll(const DatabaseInfo &database, const Collection &collection,
                                 const RowFilter &filter) const
{
    const std::optional<QString> table = tableOf(database, collection);
    if (!table)
        return 0;
    const PgCondition where = whereOf({&filter.condition});
    return reader()
        .query(QStringLiteral("SELECT count(*) FROM %1%2").arg(*table, where.where).toStdString(), where.parameters)
        .integer(0, 0);
}

Json PgDocumentStore::update(const DatabaseInfo &database, const Collection &collection, const QString &id,
                             const Json &data, const std::optional<Json> &permissions)
{
    DocumentStore::validateData(collection, data);
    refuseNul(collection, data);
    const std::optional<QString> table = tableOf(database, collection);
    if (!table)
        throw ApiError::documentNotFound();
    QStringList assignments{QStringLiteral("updated_at = $1"), QStringLiteral("updated_ms = $2")};
    std::vector<SqlValue> values{QString(), qint64(0)};
    const auto assign = [&](const QString &column, SqlValue value) {
        values.push_back(std::move(value));
        assignments.append(postgresName(column) + QStringLiteral(" = ") +
                           QString::fromStdString(placeholder(values.size())));
    };
    if (permissions)
        assign(QStringLiteral("permissions"), QString::fromUtf8(dumpJson(*permissions)));
    for (const auto &[name, value] : data.items()) {
        for (auto &[column, sqlValue] : document_rows::columnValues(*collection.attribute(name), value))
            assign(column, std::move(sqlValue));
    }
    values.emplace_back(id);
    withoutNegativeZero(values);
    const std::string sql = QStringLiteral("UPDATE %1 SET %2 WHERE id = %3")
                                .arg(*table, assignments.join(QStringLiteral(", ")),
                                     QString::fromStdString(placeholder(values.size())))
                                .toStdString();
    m_db.transaction([&] {
        refuseHeld(database);
        // Conditional writes compare this stamp with the one the writer read: two changes within one millisecond
        // must still differ, or the second writer's stale copy would pass the check. The row stays locked from here.
        const PgResult previous = m_db.query(
            QStringLiteral("SELECT updated_ms FROM %1 WHERE id = $1 FOR UPDATE").arg(*table).toStdString(), {id});
        if (previous.rows() == 0)
            throw ApiError::documentNotFound();
        const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(
            std::max(Clock::nowUtc().toMSecsSinceEpoch(), previous.integer(0, 0) + 1), Qt::UTC);
        values[0] = toBackendTimestamp(stamp);
        values[1] = stamp.toMSecsSinceEpoch();
        if (m_db.query(sql, values).affectedRows() == 0)
            throw ApiError::documentNotFound();
    });
    return *get(database, collection, id);
}

void PgDocumentStore::setTimes(const DatabaseInfo &database, const Collection &collection, const QString &id,
                               const DocumentTimes &times)
{
    const std::optional<QString> table = tableOf(database, collection);
    QStringList assignments;
    std::vector<SqlValue> values;
    for (auto &[column, value] : document_rows::timeColumns(times)) {
        values.push_back(std::move(value));
        assignments.append(column + QStringLiteral(" = ") + QString::fromStdString(placeholder(values.size())));
    }
    if (!table || values.empty())
        return;
    values.emplace_back(id);
    m_db.transaction([&] {
        refuseHeld(database);
        m_db.query(
            QStringLiteral("UPDATE %1 SET %2 WHERE id = %3")
                .arg(*table, assignments.join(QStringLiteral(", ")), QString::fromStdString(placeholder(values.size())))
                .toStdString(),
            values);
    });
}

void PgDocumentStore::remove(const DatabaseInfo &database, const Collection &collection, const QString &id)
{
    const std::optional<QString> table = tableOf(database, collection);
    if (!table)
        throw ApiError::documentNotFound();
    m_db.transaction([&] {
        refuseHeld(database);
        if (m_db.query(QStringLiteral("DELETE FROM %1 WHERE id = $1").arg(*table).toStdString(), {id}).affectedRows() ==
            0)
            throw ApiError::documentNotFound();
    });
}

} // namespace corvalind::server
