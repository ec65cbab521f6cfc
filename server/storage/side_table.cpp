/*
 * Runs small SQL statements on whichever database the store's connection holds, PostgreSQL or
 * SQLite. Each call asks the store for its connection and branches on the type it finds. Queries
 * with values pass through numbered() on the PostgreSQL side, while SQLite takes their `?` marks
 * as written.
 */
#include "server/storage/side_table.h"

#include "server/storage/postgres/pg_database.h"
#include "server/storage/sqlite.h"

#include <string>

namespace corvalind::server::side_table {

namespace {

// Held while a server makes the tables of its services, beside the document store's schema lock.
constexpr qint64 kSideTablesLock = 0x73696465'7462; // "sidetb"

// PostgreSQL numbers its parameters.
std::string numbered(std::string_view sql)
{
    std::string text;
    text.reserve(sql.size() + 8);
    int next = 0;
    for (const char c : sql) {
        // "a = ? AND b = ?" becomes "a = $1 AND b = $2", so the order of the marks must be the
        // order of the values. Quotes are not recognised: a `?` inside a literal would take a
        // number too and shift those after it.
        if (c == '?')
            text += '$' + std::to_string(++next);
        else
            text += c;
    }
    return text;
}

} // namespace

void create(DocumentStorage &store, std::string_view sql)
{
    const StoreConnection connection = store.storeConnection();
    if (auto *const *pg = std::get_if<PgDatabase *>(&connection)) {
        PgDatabase &db = **pg;
        db.transaction([&] {
            // Taken before the statement, so that the table is made with the lock already held.
            db.lockUntilTransactionEnds(kSideTablesLock);
            db.exec(sql);
        });
        return;
    }
    std::get<SqliteDatabase *>(connection)->exec(sql);
}

void run(DocumentStorage &store, std::string_view sql, const std::vector<SqlValue> &values)
{
    const StoreConnection connection = store.storeConnection();
    if (auto *const *pg = std::get_if<PgDatabase *>(&connection)) {
        (*pg)->query(numbered(sql), values);
        return;
    }
    // The temporary Statement lives to the end of this line; its destructor then resets it.
    std::get<SqliteDatabase *>(connection)->prepare(sql).bindAll(values).run();
}

std::optional<QString> firstText(const DocumentStorage &store, std::string_view sql,
                                 const std::vector<SqlValue> &values)
{
    const StoreConnection connection = store.storeConnection();
    if (auto *const *pg = std::get_if<PgDatabase *>(&connection)) {
        const PgResult rows = (*pg)->query(numbered(sql), values);
        return rows.rows() > 0 ? std::optional(rows.text(0, 0)) : std::nullopt;
    }
    Statement row = std::get<SqliteDatabase *>(connection)->prepare(sql);
    row.bindAll(values);
    // A row whose column is NULL gives a null QString inside a set optional, which differs from no
    // row.
    return row.step() ? std::optional(row.text(0)) : std::nullopt;
}

std::vector<QStringList> rows(const DocumentStorage &store, std::string_view sql, const std::vector<SqlValue> &values,
                              int columns)
{
    std::vector<QStringList> answered;
    const StoreConnection connection = store.storeConnection();
    if (auto *const *pg = std::get_if<PgDatabase *>(&connection)) {
        const PgResult result = (*pg)->query(numbered(sql), values);
        for (int row = 0; row < result.rows(); ++row) {
            QStringList texts;
            for (int column = 0; column < columns; ++column)
                texts.append(result.text(row, column));
            answered.push_back(std::move(texts));
        }
        return answered;
    }
    Statement row = std::get<SqliteDatabase *>(connection)->prepare(sql);
    row.bindAll(values);
    while (row.step()) {
        QStringList texts;
        // `columns` must not exceed what the query selects, as SQLite leaves reading past the last
        // column undefined.
        for (int column = 0; column < columns; ++column)
            texts.append(row.text(column));
        answered.push_back(std::move(texts));
    }
    return answered;
}

} // namespace corvalind::server::side_table
