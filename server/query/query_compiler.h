#pragma once

#include "server/schema/project_schema.h"
#include "server/storage/sqlite.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvalind::server {

// The SQL form of a list request: a WHERE clause whose values are all bound parameters, the ORDER BY
// (ties fall back to creation order), the page and the selected keys.
struct CompiledQuery
{
    QString where;
    std::vector<SqlValue> parameters;
    QString orderBy;
    qint64 limit = 25;
    qint64 offset = 0;
    std::optional<std::vector<std::string>> select;
    // What every matching document's search text must contain: for each entry, at least one of its folded
    // needles. Drawn from the `contains` filters on search keys; a necessary condition only, the WHERE clause
    // stays the exact one.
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

// Throws ApiError 400 general_query_invalid / general_argument_invalid for malformed queries, unknown
// attributes and values of the wrong type.
CompiledQuery compileQueries(const Collection &collection, const QStringList &queries);

// Instant of an ISO-8601 text in ms since the epoch (zone-less texts are local time); none when empty or
// unparsable.
std::optional<qint64> datetimeMs(const QString &text);

} // namespace corvalind::server
