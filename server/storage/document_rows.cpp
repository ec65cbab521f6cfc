#include "server/storage/document_rows.h"

#include "server/query/query_compiler.h" // datetimeMs

#include <algorithm>

namespace corvalind::server::document_rows {

namespace {

// foldCase() of UTF-8 text; plain ASCII, the usual case, folds without leaving UTF-8.
std::string foldedUtf8(const std::string &text)
{
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return foldCase(QString::fromStdString(text)).toStdString();
    std::string folded = text;
    for (char &c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return folded;
}

} // namespace

AttributeValues attributeValues(const Attribute &attribute, const Json &value)
{
    const bool folded = attribute.type == AttributeType::String && !attribute.array;
    const bool instant = attribute.type == AttributeType::Datetime && !attribute.array;
    AttributeValues result;
    if (folded || instant)
        result.compare.emplace();
    if (value.is_null()) {
        // stays null
    } else if (attribute.array || attribute.type == AttributeType::Map) {
        // Bound as the UTF-8 it is written in, without a round trip through UTF-16.
        const QByteArray text = dumpJson(value);
        result.stored = std::string(text.constData(), std::size_t(text.size()));
    } else {
        switch (attribute.type) {
        case AttributeType::String: {
            // Kept in the UTF-8 it came in: most writes are strings, and each conversion costs a copy.
            const auto &text = value.get_ref<const std::string &>();
            result.compare = foldedUtf8(text);
            result.stored = text;
            break;
        }
        case AttributeType::Datetime: {
            const QString text = toQString(value.get<std::string>());
            result.stored = text;
            if (const auto ms = datetimeMs(text))
                result.compare = *ms;
            break;
        }
        case AttributeType::Integer:
            result.stored = value.get<qint64>();
            break;
        case AttributeType::Double:
            result.stored = value.get<double>();
            break;
        case AttributeType::Boolean:
            result.stored = qint64(value.get<bool>() ? 1 : 0);
            break;
        case AttributeType::Map:
            break;
        }
    }
    return result;
}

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
        return toJson(std::get<QString>(stored));
    }
}

std::vector<SqlValue> newRow(const Collection &collection, const QString &id, const Json &data, const QString &stamp,
                             qint64 stampMs, const QString &permissions, Json *document)
{
    // The given values by the attribute they set, found in one pass over the data.
    std::vector<const Json *> given(collection.attributes.size(), nullptr);
    for (const auto &[name, value] : data.items()) {
        if (const Attribute *attribute = collection.attribute(name))
            given[std::size_t(attribute - collection.attributes.data())] = &value;
    }
    std::vector<SqlValue> values{id, stamp, stampMs, stamp, stampMs, permissions};
    values.reserve(6 + 2 * given.size());
    Json::object_t *members = document ? &document->get_ref<Json::object_t &>() : nullptr;
    if (members)
        members->reserve(given.size() + 6);
    for (std::size_t i = 0; i < given.size(); ++i) {
        const Attribute &attribute = collection.attributes[i];
        const Json &value = given[i] ? *given[i] : attribute.defaultValue;
        AttributeValues written = attributeValues(attribute, value);
        if (members)
            members->emplace_back(attribute.key, writtenValue(attribute, value, written.stored));
        values.push_back(std::move(written.stored)); // in the insert order
        if (written.compare)
            values.push_back(std::move(*written.compare));
    }
    return values;
}

CreatedRow createdRow(const DatabaseInfo &database, const Collection &collection, const QString &id, const Json &data,
                      const QString &stamp, qint64 stampMs, const Json &permissions)
{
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

void forEachDocument(CompiledQuery query, const std::function<DocumentPage(const CompiledQuery &)> &list,
                     const std::function<bool(Json &)> &visit)
{
    query.offset = 0;
    query.cursor.reset();
    for (;;) {
        DocumentPage page = list(query);
        if (page.documents.empty())
            return;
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
