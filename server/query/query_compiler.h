#pragma once

#include "server/query/condition.h"
#include "server/schema/project_schema.h"
#include "server/storage/sqlite.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvalind::server {

// One key of a list's order: the column compared, and its direction.
struct OrderKey
{
    QString column;
    bool descending = false;
};

// Where a cursor query starts its page: right after (or right before) this document in the list's order.
struct Cursor
{
    QString documentId;
    bool before = false;
};

// A list request as the store reads it: which rows (every value in the condition stays a value), in which
// order (ties fall back to creation order), the page and the selected keys.
struct CompiledQuery
{
    Condition condition;
    std::vector<OrderKey> order; // its last key the creation order ("seq"), which never ties
    std::optional<Cursor> cursor;
    qint64 limit = 25;
    qint64 offset = 0;
    std::optional<std::vector<std::string>> select;
    // What every matching document's search text must contain: for each entry, at least one of its folded
    // needles. Drawn from the `contains` filters on search keys; a necessary condition only, `condition` stays
    // the exact one.
    std::vector<std::vector<QString>> search;
};

// How a key of the collection (or a system key) is stored in its table.
struct ColumnRef
{
    enum class Kind { Text, ExactText, Integer, Double, Boolean, Datetime, Map };
    Kind kind = Kind::Text;
    bool array = false;
    QString valueColumn; // the stored value
    QString compareColumn; // folded text, instant in ms, or the value itself
};

std::optional<ColumnRef> resolveColumn(const Collection &collection, const std::string &key);
// The column of a key's value as written (texts unfolded), for the server's own conditions; the key is one the
// server knows the collection has (throws std::bad_optional_access otherwise).
QString storedColumn(const Collection &collection, const std::string &key);

// Throws ApiError 400 general_query_invalid / general_argument_invalid for malformed queries, unknown
// attributes and values of the wrong type.
CompiledQuery compileQueries(const Collection &collection, const QStringList &queries);

// The query of the page a cursor starts: the documents past the cursor document in the order, given the cursor
// document's values of the order's columns (one per key of `order`, nulls as std::monostate). The condition is
// a keyset one, with bound values only, so every page starts where the last one ended whichever rows come and
// go elsewhere. Before the cursor the order is turned round, so the page's nearest documents come first (an
// offset skips those): the caller turns the page back.
CompiledQuery pastCursor(const CompiledQuery &query, const std::vector<SqlValue> &position);

// Instant of an ISO-8601 text in ms since the epoch (zone-less texts are local time); none when empty or
// unparsable.
std::optional<qint64> datetimeMs(const QString &text);

} // namespace corvalind::server
