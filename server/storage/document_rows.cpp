/*
 * Turns attribute values into the column values of a document row, and into the JSON a create
 * answers with. attributeValues() decides what an attribute stores and whether a compare value
 * goes beside it. New rows are a head of six values followed by the attributes' values in the
 * order of collection.attributes. createdRow() builds the answer as a Json object, createdText()
 * writes the same members straight as text. DocumentText lays out keys and columns ahead for
 * documents written from read rows, and forEachDocument() walks a whole listing page by page.
 */
#include "server/storage/document_rows.h"

#include "server/query/query_compiler.h" // datetimeMs

#include <algorithm>

namespace corvalind::server::document_rows {

namespace {

// foldCase() of UTF-8 text; plain ASCII, the usual case, folds without leaving UTF-8.
std::string foldedUtf8(const std::string &text)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // for ASCII. A single such byte sends the whole text through foldCase().
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return foldCase(QString::fromStdString(text)).toStdString();
    std::string folded = text;
    for (char &c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return folded;
}

// Whether a single value of the attribute stores a second column beside it (a text's folded copy, a datetime's
// instant), which is null when the value is.
bool hasCompareColumn(const Attribute &attribute)
{
    return !attribute.array && (attribute.type == AttributeType::String || attribute.type == AttributeType::Datetime);
}

} // namespace

AttributeValues textValues(const Attribute &attribute, std::string text)
{
    // The compare value is there from the start, as null, so a datetime that does not parse still
    // fills its second column and the row keeps its width.
    AttributeValues result{{}, SqlValue()};
    if (attribute.type == AttributeType::Datetime) {
        const QString datetime = toQString(text);
        result.stored = datetime;
        if (const auto ms = datetimeMs(datetime))
            result.compare = *ms;
        return result;
    }
    // Kept in the UTF-8 it came in: most writes are strings, and each conversion costs a copy.
    result.compare = foldedUtf8(text);
    // Moved last, since the folding above still reads the text.
    result.stored = std::move(text);
    return result;
}

AttributeValues attributeValues(const Attribute &attribute, const Json &value)
{
    AttributeValues result;
    // Set before the null check: a null string or datetime stores two nulls, as many values as a
    // filled one, so the values after it stay under their columns.
    if (hasCompareColumn(attribute))
        result.compare.emplace();
    if (value.is_null()) {
        // stays null
    } else if (attribute.array || attribute.type == AttributeType::Map) {
        // Bound as the UTF-8 it is written in (as dumpJson() writes it), without a round trip through UTF-16.
        result = storedJsonValues(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    } else {
        // Arrays never get here, as their type names the elements. get() throws on a mismatched
        // kind, such as a number for a String, so the value has to fit the attribute already.
        switch (attribute.type) {
        case AttributeType::String:
        case AttributeType::Datetime:
            return textValues(attribute, value.get<std::string>());
        case AttributeType::Integer:
            result.stored = value.get<qint64>();
            break;
        case AttributeType::Double: {
            // SQLite keeps an integral real as an integer and reads -0.0 back as 0.0: both stores store what it
            // reads back, so a create answers what a read of the document gives.
            const double real = value.get<double>();
            // -0.0 == 0 holds, so a negative zero becomes 0.0 while 2.5 passes unchanged.
            result.stored = real == 0 ? 0.0 : real;
            break;
        }
        case AttributeType::Boolean:
            result.stored = qint64(value.get<bool>() ? 1 : 0);
            break;
        case AttributeType::Map:
            break;
        }
    }
    return result;
}

// Pairs the values of attributeValues() with their column names: v_ for the value itself, f_ for a
// folded text, t_ for a datetime's instant. A String attribute "title" given "ABC" yields v_title
// = "ABC" and f_title = "abc".
std::vector<std::pair<QString, SqlValue>> columnValues(const Attribute &attribute, const Json &value)
{
    const QString name = QString::fromStdString(attribute.key);
    AttributeValues values = attributeValues(attribute, value);
    std::vector<std::pair<QString, SqlValue>> columns;
    columns.emplace_back(QStringLiteral("v_") + name, std::move(values.stored));
    if (values.compare) {
        const bool instant = attribute.type == AttributeType::Datetime;
        columns.emplace_back((instant ? QStringLiteral("t_") : QStringLiteral("f_")) + name,
                             std::move(*values.compare));
    }
    return columns;
}

// Answers from what was stored where storing may change the value, so a given -0.0 comes back as
// 0.0; elsewhere the given Json is copied. `stored` must be what attributeValues() made of the
// same attribute and value: std::get throws when the variant holds another type.
Json writtenValue(const Attribute &attribute, const Json &value, const SqlValue &stored)
{
    if (std::holds_alternative<std::monostate>(stored))
        return nullptr;
    if (attribute.array || attribute.type == AttributeType::Map)
        return value;
    switch (attribute.type) {
    case AttributeType::Integer:
        return std::get<qint64>(stored);
    case AttributeType::Double:
        return std::get<double>(stored);
    case AttributeType::Boolean:
        return std::get<qint64>(stored) != 0;
    default:
        if (std::holds_alternative<std::string>(stored))
            return value; // written as given
        // Datetimes end here, because textValues() keeps them as QString and other strings as
        // std::string.
        return toJson(std::get<QString>(stored));
    }
}

// Lines the data up with the collection: one pointer per attribute, null where the data has no
// such key. Keys that name no attribute are passed over. The pointers lead into `data`, which must
// outlive the result.
GivenValues givenOf(const Collection &collection, const Json &data)
{
    GivenValues given(collection.attributes.size(), nullptr);
    for (const auto &[name, value] : data.items()) {
        // attribute() has to point into collection.attributes, as its distance from the start is
        // the index: the third attribute lies 2 past data() and fills given[2].
        if (const Attribute *attribute = collection.attribute(name))
            given[std::size_t(attribute - collection.attributes.data())] = &value;
    }
    return given;
}

namespace {

// Hears each attribute of a new row with the value it gets (the default for one not given) and what its first
// column stores.
using WrittenAttribute = std::function<void(const Attribute &attribute, const Json &value, const SqlValue &stored)>;

// What a new row starts with (id, created_at, created_ms, updated_at, updated_ms, permissions), with room for the
// values of `attributes` after it. Texts bound as UTF-8 already: converted once here instead of at each binding.
std::vector<SqlValue> rowHead(const QString &id, const std::string &stamp, qint64 stampMs, SqlValue permissions,
                              std::size_t attributes)
{
    // putTimes() writes into this head by index and createdText() reads the id from index 0, so a
    // change of order must reach both. Creation and update start with the same stamp.
    std::vector<SqlValue> values{id.toStdString(), stamp, stampMs, stamp, stampMs, std::move(permissions)};
    // An attribute adds two values at most: ten of them reserve 6 + 20 = 26.
    values.reserve(values.size() + 2 * attributes);
    return values;
}

// An attribute's values put after the row's others, in the insert order.
void appendValues(std::vector<SqlValue> &row, AttributeValues &&values)
{
    // The value goes before its compare value. One or two values are added depending on the
    // attribute, never on whether the value is null.
    row.push_back(std::move(values.stored));
    if (values.compare)
        row.push_back(std::move(*values.compare));
}

// `given` holds one entry per attribute, as givenOf() makes it. A null pointer takes the
// attribute's default; an explicit null in the data is a pointer to a null Json and stays null.
std::vector<SqlValue> rowValues(const Collection &collection, const QString &id, const GivenValues &given,
                                const QString &stamp, qint64 stampMs, SqlValue permissions,
                                const WrittenAttribute &written)
{
    std::vector<SqlValue> values = rowHead(id, stamp.toStdString(), stampMs, std::move(permissions), given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        const Attribute &attribute = collection.attributes[i];
        const Json &value = given[i] ? *given[i] : attribute.defaultValue;
        AttributeValues stored = attributeValues(attribute, value);
        // Told before the next step moves the stored value into the row.
        if (written)
            written(attribute, value, stored.stored);
        appendValues(values, std::move(stored));
    }
    return values;
}

// What writtenValue() gives for a value stored so, written as dumpJson() would write it.
void appendWritten(std::string &out, const Attribute &attribute, const SqlValue &stored)
{
    // Has to follow writtenValue() case by case, or createdRow() and createdText() would give
    // different answers for the same data.
    if (std::holds_alternative<std::monostate>(stored))
        return json_text::appendNull(out);
    if (attribute.array || attribute.type == AttributeType::Map) {
        // Goes in unquoted, so an array appears as ["a","b"] and not as one string.
        out.append(std::get<std::string>(stored)); // the value's own JSON text
        return;
    }
    switch (attribute.type) {
    case AttributeType::Integer:
        return json_text::appendInteger(out, std::get<qint64>(stored));
    case AttributeType::Double:
        return json_text::appendReal(out, std::get<double>(stored));
    case AttributeType::Boolean:
        return json_text::appendBoolean(out, std::get<qint64>(stored) != 0);
    default:
        if (const auto *text = std::get_if<std::string>(&stored))
            return json_text::appendString(out, *text);
        return json_text::appendString(out, std::get<QString>(stored).toUtf8().toStdString());
    }
}

} // namespace

// Replaces the stamp in a row's head, text and milliseconds together so that both columns name the
// same instant. A time that is not given keeps the stamp. Only the row changes: a document built
// along with it keeps the times it has.
void putTimes(std::vector<SqlValue> &row, const DocumentTimes *times)
{
    if (!times)
        return;
    // The head is newRow()'s: id, created_at, created_ms, updated_at, updated_ms.
    if (times->created) {
        row[1] = times->created->text;
        row[2] = times->created->ms;
    }
    if (times->updated) {
        row[3] = times->updated->text;
        row[4] = times->updated->ms;
    }
}

// Gives the times by column name where putTimes() goes by position: two columns for each time
// given, and an empty list for none.
std::vector<std::pair<QString, SqlValue>> timeColumns(const DocumentTimes &times)
{
    std::vector<std::pair<QString, SqlValue>> columns;
    if (times.created) {
        columns.emplace_back(QStringLiteral("created_at"), times.created->text);
        columns.emplace_back(QStringLiteral("created_ms"), times.created->ms);
    }
    if (times.updated) {
        columns.emplace_back(QStringLiteral("updated_at"), times.updated->text);
        columns.emplace_back(QStringLiteral("updated_ms"), times.updated->ms);
    }
    return columns;
}

std::vector<SqlValue> newRow(const Collection &collection, const QString &id, const Json &data, const QString &stamp,
                             qint64 stampMs, const QString &permissions, Json *document)
{
    // The empty function given here is what rowValues() tests for before it reports an attribute.
    if (!document)
        return rowValues(collection, id, givenOf(collection, data), stamp, stampMs, permissions, {});
    auto &members = document->get_ref<Json::object_t &>();
    // The six are the $ members createdRow() adds afterwards: three attributes reserve nine.
    // `document` must hold a Json object already, since get_ref() throws on another kind.
    members.reserve(collection.attributes.size() + 6);
    return rowValues(collection, id, givenOf(collection, data), stamp, stampMs, permissions,
                     [&members](const Attribute &attribute, const Json &value, const SqlValue &stored) {
                         // Filled while the row is built, so each value is converted once for
                         // both. emplace_back() appends without looking for an equal key.
                         members.emplace_back(attribute.key, writtenValue(attribute, value, stored));
                     });
}

CreatedRow createdRow(const DatabaseInfo &database, const Collection &collection, const QString &id, const Json &data,
                      const QString &stamp, qint64 stampMs, const Json &permissions)
{
    // Starts as an object, not as null, because newRow() adds its members to it.
    CreatedRow row{{}, Json::object()};
    row.values = newRow(collection, id, data, stamp, stampMs, QString::fromUtf8(dumpJson(permissions)), &row.document);
    auto &members = row.document.get_ref<Json::object_t &>();
    members.emplace_back("$id", toJson(id));
    members.emplace_back("$createdAt", toJson(stamp));
    members.emplace_back("$updatedAt", toJson(stamp));
    members.emplace_back("$permissions", permissions);
    members.emplace_back("$databaseId", database.id);
    members.emplace_back("$collectionId", collection.id);
    return row;
}

// Converts the given values ahead of createdText(). An attribute not given becomes an empty
// optional, which createdText() fills with the default; an explicit null becomes a present entry
// that holds null.
ReadValues valuesOf(const Collection &collection, const GivenValues &given)
{
    ReadValues values;
    values.reserve(given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i])
            values.emplace_back(attributeValues(collection.attributes[i], *given[i]));
        else
            values.emplace_back();
    }
    return values;
}

// Writes the members createdRow() would, in the same order, without building a Json object.
// `given` needs one entry per attribute and is taken by value, as its entries are moved into the
// row.
CreatedText createdText(const DatabaseInfo &database, const Collection &collection, const QString &id, ReadValues given,
                        const QString &stamp, qint64 stampMs, const Json &permissions)
{
    CreatedText row;
    // A full document is a few KiB: one allocation for most.
    row.text.reserve(4096);
    std::string &out = row.text;
    out += '{';
    const QByteArray permissionText = dumpJson(permissions);
    const std::string stampText = stamp.toStdString();
    row.values = rowHead(id, stampText, stampMs, permissionText.toStdString(), given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        const Attribute &attribute = collection.attributes[i];
        AttributeValues stored = given[i] ? std::move(*given[i]) : attributeValues(attribute, attribute.defaultValue);
        json_text::appendKey(out, attribute.key);
        // Written out before appendValues() moves the value into the row.
        appendWritten(out, attribute, stored.stored);
        // A comma can follow every attribute because $id always comes next; without attributes the
        // text begins {"$id":.
        out += ',';
        appendValues(row.values, std::move(stored));
    }
    json_text::appendKey(out, "$id");
    json_text::appendString(out, std::get<std::string>(row.values[0]));
    // These keys carry their own comma, quotes and colon, so they are appended as they stand.
    for (const char *key : {",\"$createdAt\":", ",\"$updatedAt\":"}) {
        out += key;
        json_text::appendString(out, stampText);
    }
    out += ",\"$permissions\":";
    // Already JSON, and the same text the row stores, so it is neither quoted nor dumped again.
    out.append(permissionText.constData(), std::size_t(permissionText.size()));
    out += ",\"$databaseId\":";
    json_text::appendString(out, database.id);
    out += ",\"$collectionId\":";
    json_text::appendString(out, collection.id);
    out += '}';
    return row;
}

DocumentText::Kind DocumentText::kindOf(const Attribute &attribute)
{
    // Tested before the type, since an array of integers has the type Integer but is kept as JSON
    // text.
    if (attribute.array || attribute.type == AttributeType::Map)
        return Kind::Json;
    switch (attribute.type) {
    case AttributeType::Integer:
        return Kind::Integer;
    case AttributeType::Double:
        return Kind::Real;
    case AttributeType::Boolean:
        return Kind::Boolean;
    default:
        return Kind::Text;
    }
}

// Lays out what is the same for every row: the key texts, the column behind each key, and the
// closing part with the database and collection ids. The columns counted here must match the
// query's: 0 to 2 for $id, $createdAt and $updatedAt, 3 for $permissions, and the attributes from
// 4 on. Attributes are still written first.
DocumentText::DocumentText(const DatabaseInfo &database, const Collection &collection,
                           const std::optional<std::vector<std::string>> &select)
{
    // "*" asks for every key, as no select does.
    const bool all = !select || std::find(select->begin(), select->end(), "*") != select->end();
    const auto chosen = [&](std::string_view key) {
        return all || std::find(select->begin(), select->end(), key) != select->end();
    };
    int column = 4;
    for (const auto &attribute : collection.attributes) {
        if (chosen(attribute.key))
            add(attribute.key, column, kindOf(attribute));
        // Counts attributes that are not chosen too: with a, b and c and a select of b alone, b is
        // still column 5.
        ++column;
    }
    column = 0;
    for (const char *key : {"$id", "$createdAt", "$updatedAt"}) {
        if (chosen(key))
            add(key, column, Kind::RowText);
        ++column;
    }
    // The column is 3 here, as the loop above counted its three keys whether chosen or not.
    if (chosen("$permissions"))
        add("$permissions", column, Kind::Permissions);
    // Decides whether the closing part begins with a comma: a select of $collectionId alone has no
    // member before it and must not get one.
    bool written = !m_members.empty();
    for (const auto &[key, value] : {std::pair<std::string_view, std::string_view>("$databaseId", database.id),
                                     std::pair<std::string_view, std::string_view>("$collectionId", collection.id)}) {
        if (!chosen(key))
            continue;
        if (written)
            m_end += ',';
        json_text::appendKey(m_end, key);
        json_text::appendString(m_end, value);
        written = true;
    }
    m_end += '}';
}

void DocumentText::add(std::string_view key, int column, Kind kind)
{
    const std::size_t at = m_keys.size();
    if (!m_members.empty())
        m_keys += ',';
    // The offset was taken before the comma, so a member's slice brings its own separator: for a
    // and b the first slice is "a": (4 bytes from 0), the second ,"b": (5 bytes from 4).
    json_text::appendKey(m_keys, key);
    m_members.push_back({std::uint32_t(at), std::uint32_t(m_keys.size() - at), column, kind});
}

// Visits every document of the query from its beginning, whatever offset or cursor it came with;
// the limit stays as the page size. It ends when visit() returns false or a page comes back short
// or empty. With a limit of 100, 250 documents take three calls (100, 100, 50); 200 also take
// three, the last one empty.
void forEachDocument(CompiledQuery query, const std::function<DocumentPage(const CompiledQuery &)> &list,
                     const std::function<bool(Json &)> &visit)
{
    query.offset = 0;
    query.cursor.reset();
    for (;;) {
        DocumentPage page = list(query);
        if (page.documents.empty())
            return;
        // Read before the visits, because visit() gets each document to change and could alter or
        // move out its $id.
        const QString last = jsonString(page.documents.back(), "$id");
        for (Json &document : page.documents) {
            if (!visit(document))
                return;
        }
        if (qint64(page.documents.size()) < query.limit)
            return;
        query.cursor = Cursor{last, false};
    }
}

} // namespace corvalind::server::document_rows
