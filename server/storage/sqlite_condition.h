#pragma once

#include "server/query/condition.h"
#include "server/query/query_compiler.h"
#include "server/storage/condition_text.h"
#include "server/storage/sqlite.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace corvalind::server {

// A condition as the store's SQLite statements say it: a "?" for every value.
using SqliteCondition = SqlCondition;

// The outermost conjunction's parts are joined unbracketed, as the separate conditions of a WHERE clause; every
// nested group is bracketed. The forms are the ones the table indexes serve (compare columns, OR of equals, a
// keyset's `>=` bound on its first key), so the planner's choices follow the condition, not its renderer.
SqliteCondition renderSqlite(const Condition &condition);

// What renderSqlite() writes of every condition of one shape (Condition::appendShape): its text holds no value,
// so the shape alone decides it. For each placeholder, `slots` holds its value's position among the
// condition's values (Condition::collectValues()).
struct SqliteShape
{
    QString where;
    std::vector<std::size_t> slots;
};
SqliteShape renderSqliteShape(const Condition &condition);
// The values of a condition of that shape, appended in placeholder order: what renderSqlite() gives as its
// parameters.
void appendSlotValues(std::vector<SqlValue> &out, const Condition &condition, const std::vector<std::size_t> &slots);

// The ORDER BY text (without the keywords) of a list's order.
QString sqliteOrder(const std::vector<OrderKey> &order);

// A table or column name as SQLite reads it verbatim.
QString sqliteName(const QString &name);

} // namespace corvalind::server
