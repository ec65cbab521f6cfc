#pragma once

#include "core/utils/json.h"
#include "server/schema/project_schema.h"
#include "server/storage/document_store.h" // DatabaseInfo
#include "server/storage/json_text.h"
#include "server/storage/sqlite.h" // SqlValue

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What both document stores say alike about a document's row: the columns an attribute occupies and the values
// they get, and a row read back into JSON or written as JSON text. A store's row type reads its columns by
// number: isNull(), integer(), real(), utf8() and appendJson() (a column of stored JSON, as JSON text); one that can
// read a column's null state with its value in one call offers textOrNull(), integerOrNull(), realOrNull() and
// appendJsonOrNull() as well.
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
// Puts the times a document brings (none for a null `times`) into its new row's head, over the write's own.
void putTimes(std::vector<SqlValue> &row, const DocumentTimes *times);

// The columns of the times a document brings (of each that `times` holds), with their values.
std::vector<std::pair<QString, SqlValue>> timeColumns(const DocumentTimes &times);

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

// Writes documents of one collection as JSON text, row after row, as dumpJson() writes what readDocument() reads,
// only the keys a select names (all without one). Which members are written, with their keys as text, and the
// members every row shares are settled once for all rows of a page, not per row and key.
class DocumentText
{
public:
    DocumentText(const DatabaseInfo &database, const Collection &collection,
                 const std::optional<std::vector<std::string>> &select);

    // The document whose columns start at column `first`: id, created_at, updated_at, permissions, then the value
    // column of each attribute.
    template <typename Row>
    void write(std::string &out, const Row &row, int first) const
    {
        out += '{';
        for (const Member &member : m_members) {
            out.append(m_keys.data() + member.keyAt, member.keyLength);
            writeMember(out, member, row, first + member.column);
        }
        out.append(m_end);
    }

private:
    // How a member's column is written: an attribute's value by its type (JSON for arrays and maps), the stored
    // permissions, or one of the texts every row has (a null one reads as "").
    enum class Kind : std::uint8_t { Json, Integer, Real, Boolean, Text, Permissions, RowText };
    struct Member
    {
        std::uint32_t keyAt; // its key text in m_keys: the comma before it, the quoted key and the colon
        std::uint32_t keyLength;
        int column; // from the document's first column
        Kind kind;
    };

    static Kind kindOf(const Attribute &attribute);
    void add(std::string_view key, int column, Kind kind);

    template <typename Row>
    static void writeMember(std::string &out, const Member &member, const Row &row, int column)
    {
        switch (member.kind) {
        case Kind::Text:
            return writeText(out, row, column);
        case Kind::RowText:
            return json_text::appendString(out, row.utf8(column));
        case Kind::Json:
            if constexpr (requires { row.appendJsonOrNull(out, column); }) {
                return row.appendJsonOrNull(out, column);
            } else {
                if (row.isNull(column))
                    return json_text::appendNull(out);
                return row.appendJson(out, column, "null");
            }
        case Kind::Permissions:
            return row.appendJson(out, column, "[]");
        case Kind::Integer:
        case Kind::Real:
        case Kind::Boolean:
            return writeNumber(out, member.kind, row, column);
        }
    }

    // A text or null. A row type that reads both in one call (textOrNull()) is read so: most columns are texts.
    template <typename Row>
    static void writeText(std::string &out, const Row &row, int column)
    {
        if constexpr (requires { row.textOrNull(column); }) {
            if (const std::optional<std::string_view> text = row.textOrNull(column))
                return json_text::appendString(out, *text);
            return json_text::appendNull(out);
        } else {
            if (row.isNull(column))
                return json_text::appendNull(out);
            return json_text::appendString(out, row.utf8(column));
        }
    }

    // A number or null. A row type that reads both in one call (integerOrNull(), realOrNull()) is read so.
    template <typename Row>
    static void writeNumber(std::string &out, Kind kind, const Row &row, int column)
    {
        if constexpr (requires {
                          row.integerOrNull(column);
                          row.realOrNull(column);
                      }) {
            if (kind == Kind::Real) {
                const std::optional<double> real = row.realOrNull(column);
                return real ? json_text::appendReal(out, *real) : json_text::appendNull(out);
            }
            const std::optional<qint64> integer = row.integerOrNull(column);
            if (!integer)
                return json_text::appendNull(out);
            if (kind == Kind::Integer)
                return json_text::appendInteger(out, *integer);
            return json_text::appendBoolean(out, *integer != 0);
        } else {
            if (row.isNull(column))
                return json_text::appendNull(out);
            if (kind == Kind::Integer)
                return json_text::appendInteger(out, row.integer(column));
            if (kind == Kind::Real)
                return json_text::appendReal(out, row.real(column));
            return json_text::appendBoolean(out, row.integer(column) != 0);
        }
    }

    std::string m_keys;
    std::vector<Member> m_members;
    std::string m_end; // the members every row shares and the closing brace
};

// Writes the document readDocument() reads as JSON text, only the keys `select` names (all without one).
template <typename Row>
void writeDocument(std::string &out, const Row &row, const DatabaseInfo &database, const Collection &collection,
                   int first, const std::optional<std::vector<std::string>> &select)
{
    DocumentText(database, collection, select).write(out, row, first);
}

} // namespace corvalind::server::document_rows
