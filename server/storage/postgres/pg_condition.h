#pragma once

#include "server/query/condition.h"
#include "server/query/query_compiler.h"
#include "server/storage/condition_text.h"
#include "server/storage/sqlite.h" // SqlValue

#include <QString>

#include <vector>

namespace corvalind::server {

// A condition as the PostgreSQL store's statements say it: the text numbers its placeholders "$1" … "$n".
// Every value stays a parameter, also the patterns and JSON texts made from values.
using PgCondition = SqlCondition;

// The forms mean on PostgreSQL what renderSqlite's mean on SQLite when the table holds the same column model:
// - Texts (values, folded compare columns, ids) are `text COLLATE "C"`: ranges and order follow the bytes of
//   UTF-8, as SQLite's BINARY does, not a language's rules. Integers, booleans (0 and 1, as the compiler compares
//   them) and instants in ms are bigint, doubles double precision.
// - An array attribute's value column is a jsonb array. An element is found by containment of a one-element array
//   bound as JSON text (`"v_parts" @> $1::jsonb`), which a GIN index (jsonb_path_ops) serves. A 0 or 1 is looked
//   for as false or true as well: a typed array holds one kind of element, so only the right one can match. A
//   null array holds no element (its negation keeps the row, as SQLite's json_each does).
// - starts/ends with and text containment are LIKE with the value's `\`, `%` and `_` escaped into the bound
//   pattern. A key of a collection's search index is narrowed by the search text's pg_trgm index besides
//   (PgDocumentStore), whatever the bound value.
// - `Same` is IS NOT DISTINCT FROM; the outermost conjunction's parts are joined unbracketed, nested groups
//   bracketed, as on SQLite (ConditionText writes what both dialects say alike).
// - A fulltext search is a regular expression bound as a value: a searched word between two characters that are no
//   word characters as fulltextMatches() tells them (Qt's letters and numbers, written out as ranges of code
//   points), the last word as a word's start, a phrase's words with only such characters between them.
// - A text value holding a NUL, which PostgreSQL refuses in a text and SQLite compares byte by byte, is never
//   bound: no stored text equals, holds, starts or ends with it, and it sorts right after its part before the NUL,
//   so the condition is said with that part or without the value, keeping the rows SQLite keeps.
PgCondition renderPostgres(const Condition &condition);

// The ORDER BY text (without the keywords) of a list's order. Nulls sort first ascending and last descending, as
// on SQLite, so a cursor's keyset (pastCursor) keeps its meaning; an index serving the order is built the same way.
QString postgresOrder(const std::vector<OrderKey> &order);

// A table or column name as PostgreSQL reads it verbatim. PostgreSQL cuts longer names to 63 bytes, which would
// let two columns meet: such a name throws std::invalid_argument.
QString postgresName(const QString &name);

} // namespace corvalind::server
