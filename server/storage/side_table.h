#pragma once

#include "server/storage/document_storage.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <vector>

namespace corvalind::server {

// Statements on a table a service keeps beside the documents (a secret the documents must not carry), on the
// connection the calling thread writes the store through, so they share its transactions. The SQL is what both
// stores understand (an upsert is INSERT … ON CONFLICT … DO UPDATE), each value a `?` outside any quoted text.
namespace side_table {

// Makes the table if it is missing; servers that start together on one database make it once.
void create(DocumentStorage &store, std::string_view sql);
void run(DocumentStorage &store, std::string_view sql, const std::vector<SqlValue> &values);
// The first column of the first row the query answers; none without a row.
std::optional<QString> firstText(const DocumentStorage &store, std::string_view sql,
                                 const std::vector<SqlValue> &values);
// Every row the query answers, its first `columns` columns each as its text (a NULL as an empty one).
std::vector<QStringList> rows(const DocumentStorage &store, std::string_view sql, const std::vector<SqlValue> &values,
                              int columns);

} // namespace side_table
} // namespace corvalind::server
