#pragma once

#include "core/utils/json.h"
#include "server/schema/project_schema.h"
#include "server/storage/document_store.h" // DatabaseInfo
#include "server/storage/json_text.h"
#include "server/storage/sqlite.h" // SqlValue

#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What both document stores say alike about a document's row: the columns an attribute occupies and the values
// they get, and a row read back into JSON or written as JSON text. A store's row type reads its columns by
// number: isNull(), integer(), real(), utf8() and appendJson() (a column of stored JSON, as JSON text).
namespace corvalind::server::document_rows {

// The values one attribute stores for a JSON value.
AttributeValues attributeValues(const Attribute &attribute, const Json &value);
// The same for the text of a single text or datetime attribute, taken instead of copied.
AttributeValues textValues(const Attribute &attribute, std::string text);
// An array's or a map's values for its JSON text as dumpJson() writes it.
inline AttributeValues storedJsonValues(std::string text) { return {std::move(text), std::nullopt}; }
// The columns one attribute occupies ("v_", then "f_" or "t_"), with the values they get for a JSON value.
std::vector<std::pair<QString, SqlValue>> columnValues(const Attribute &attribute, const Json &value);
// What the attribute's column reads back as for a value written as `stored` (its first column).
Json writtenValue(const Attribute &attribute, const Json &value, const SqlValue &stored);

// The values the data gives each attribute, found in one pass over it.
GivenValues givenOf(const Collection &collection, const Json &data);

// The values of a new row in insert order (id, created_at, created_ms, updated_at, updated_ms, permissions, then
// each attribute's columns); with `document`, also the document as readDocument() would read it back.
std::vector<SqlValue> newRow(const Collection &collection, const QString &id, const Json &data, const QString &stamp,
                             qint64 stampMs, const QString &permissions, Json *document);

// A new document's row values (as newRow() gives them) and the document create() answers: made from what is
// written instead of reading the row back.
struct CreatedRow
{
    std::vector<SqlValue> values;
    Json document;
};
CreatedRow createdRow(const DatabaseInfo &database, const Collection &collection, const QString &id, const Json &data,
                      const QString &stamp, qint64 stampMs, const Json &permissions);
// The values of the given data's attributes, by the attribute's position (none for one the data leaves out).
ReadValues valuesOf(const Collection &collection, const GivenValues &given);
// The same with the document as JSON text, byte for byte as dumpJson() writes createdRow()'s document, written from
// the values bound instead of building the document first; the values move into the row.
struct CreatedText
{
    std::vector<SqlValue> values;
    std::string text;
};
CreatedText createdText(const DatabaseInfo &database, const Collection &collection, const QString &id, ReadValues given,
                        const QString &stamp, qint64 stampMs, const Json &permissions);

// Whether `select` names the key (no select names every key).
inline bool chosen(const std::optional<std::vector<std::string>> &select, std::string_view key)
{
    return !select || std::find(select->begin(), select->end(), key) != select->end();
}

// Writes one member of an object after the other, only those the select names.
class MemberWriter
{
public:
    MemberWriter(std::string &out, const std::optional<std::vector<std::string>> &select)
        : m_out(out)
        , m_select(select)
    {
        m_out += '{';
    }
    ~MemberWriter() { m_out += '}'; }
    MemberWriter(const MemberWriter &) = delete;
    MemberWriter &operator=(const MemberWriter &) = delete;

    // Whether the key is written; its key and colon are then in place for the value.
    bool key(std::string_view name)
    {
        if (!chosen(m_select, name))
            return false;
        if (!m_first)
            m_out += ',';
        m_first = false;
        json_text::appendKey(m_out, name);
        return true;
    }

private:
    std::string &m_out;
    const std::optional<std::vector<std::string>> &m_select;
    bool m_first = true;
};

// Every document the query matches, in its order, read page after page by cursor with `list`: the query's limit
// is the page size, its offset and cursor are the read's own. `visit` ends the read early by answering false.
void forEachDocument(CompiledQuery query, const std::function<DocumentPage(const CompiledQuery &)> &list,
                     const std::function<bool(Json &)> &visit);

// A column holding JSON text.
template <typename Row>
std::optional<Json> jsonOfColumn(const Row &row, int column)
{
    const std::string_view text = row.utf8(column);
    return tryParseJson(QByteArrayView(text.data(), qsizetype(text.size())));
}

template <typename Row>
Json readValue(const Attribute &attribute, const Row &row, int column)
{
    if (row.isNull(column))
        return nullptr;
    if (attribute.array || attribute.type == AttributeType::Map)
        return jsonOfColumn(row, column).value_or(Json());
    switch (attribute.type) {
    case AttributeType::Integer:
        return row.integer(column);
    case AttributeType::Double:
        return row.real(column);
    case AttributeType::Boolean:
        return row.integer(column) != 0;
    default:
        return Json(std::string(row.utf8(column)));
    }
}

// What readValue() reads, written as dumpJson() would write it.
template <typename Row>
void writeValue(std::string &out, const Attribute &attribute, const Row &row, int column)
{
    if (row.isNull(column))
        return json_text::appendNull(out);
    if (attribute.array || attribute.type == AttributeType::Map)
        return row.appendJson(out, column, "null");
    switch (attribute.type) {
    case AttributeType::Integer:
        return json_text::appendInteger(out, row.integer(column));
    case AttributeType::Double:
        return json_text::appendReal(out, row.real(column));
    case AttributeType::Boolean:
        return json_text::appendBoolean(out, row.integer(column) != 0);
    default:
        return json_text::appendString(out, row.utf8(column));
    }
}

// Reads a document whose columns start at column `first`: id, created_at, updated_at, permissions, then the value
// column of each attribute.
template <typename Row>
Json readDocument(const Row &row, const DatabaseInfo &database, const Collection &collection, int first)
{
    Json document = Json::object();
    // Keys appended as they come: they are unique, and looking each up first costs a scan of all before it.
    auto &members = document.get_ref<Json::object_t &>();
    members.reserve(collection.attributes.size() + 6);
    int column = first + 4;
    for (const auto &attribute : collection.attributes)
        members.emplace_back(attribute.key, readValue(attribute, row, column++));
    // The attributes' keys never start with '$': appended without looking for them first.
    members.emplace_back("$id", std::string(row.utf8(first)));
    members.emplace_back("$createdAt", std::string(row.utf8(first + 1)));
    members.emplace_back("$updatedAt", std::string(row.utf8(first + 2)));
    members.emplace_back("$permissions", jsonOfColumn(row, first + 3).value_or(Json::array()));
    members.emplace_back("$databaseId", database.id);
    members.emplace_back("$collectionId", collection.id);
    return document;
}

// Writes the document readDocument() reads as JSON text, only the keys `select` names (all without one).
template <typename Row>
void writeDocument(std::string &out, const Row &row, const DatabaseInfo &database, const Collection &collection,
                   int first, const std::optional<std::vector<std::string>> &select)
{
    // "*" asks for every key, as no select does.
    const bool all = !select || std::find(select->begin(), select->end(), "*") != select->end();
    static const std::optional<std::vector<std::string>> kEveryKey;
    MemberWriter members(out, all ? kEveryKey : select);
    int column = first + 4;
    for (const auto &attribute : collection.attributes) {
        if (members.key(attribute.key))
            writeValue(out, attribute, row, column);
        ++column;
    }
    if (members.key("$id"))
        json_text::appendString(out, row.utf8(first));
    if (members.key("$createdAt"))
        json_text::appendString(out, row.utf8(first + 1));
    if (members.key("$updatedAt"))
        json_text::appendString(out, row.utf8(first + 2));
    if (members.key("$permissions"))
        row.appendJson(out, first + 3, "[]");
    if (members.key("$databaseId"))
        json_text::appendString(out, database.id);
    if (members.key("$collectionId"))
        json_text::appendString(out, collection.id);
}

} // namespace corvalind::server::document_rows
