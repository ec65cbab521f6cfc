/*
 * Turns the project's JSON description into typed lists of databases, collections, buckets and
 * functions, and looks entries up in them. fromJson reads everything in one pass, checks the
 * attribute keys of each collection and works out its search keys before storing it. bundled does
 * this once for the description compiled into the program and shares the result. The look-ups
 * search the lists from the front and return pointers into them, so these are good only while the
 * schema object stays in place.
 */
#include "server/schema/project_schema.h"

#include <QFile>
#include <QRegularExpression>

#include <set>
#include <stdexcept>

// Resources must be initialised from the global namespace.
static void initSchemaResource() { Q_INIT_RESOURCE(server_schema); }

namespace corvalind::server {

namespace {

// Type names must match exactly, including case; an unknown one stops the whole load with an
// exception instead of getting a default type.
AttributeType parseType(const std::string &type)
{
    static const std::map<std::string, AttributeType> types{
        {"string", AttributeType::String},   {"integer", AttributeType::Integer},   {"double", AttributeType::Double},
        {"boolean", AttributeType::Boolean}, {"datetime", AttributeType::Datetime}, {"map", AttributeType::Map}};
    const auto found = types.find(type);
    if (found == types.end())
        throw std::invalid_argument("unknown attribute type " + type);
    return found->second;
}

// Attribute keys become column names: only plain names are allowed, and two keys may not differ in
// letter case alone (SQLite column names ignore case).
void checkKeys(const Collection &collection)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    std::set<QString> seen;
    for (const auto &attribute : collection.attributes) {
        const QString key = QString::fromStdString(attribute.key);
        if (!plain.match(key).hasMatch())
            throw std::invalid_argument("attribute key not allowed: " + attribute.key);
        // The set holds lower-case forms, so "Title" after "title" fails to insert and is reported
        // as repeated.
        if (!seen.insert(key.toLower()).second)
            throw std::invalid_argument("attribute key repeated: " + attribute.key);
    }
}

// Keeps only keys that are declared as a single string. Given the full-text indexes [title, tags]
// and [title, body], with tags an array, the result is title, body.
std::vector<std::string> searchKeysOf(const Collection &collection)
{
    std::vector<std::string> keys;
    for (const auto &index : collection.indexes) {
        if (!index.fulltext)
            continue;
        for (const auto &key : index.attributes) {
            // Null when an index names a key that the collection does not declare; such a key is
            // passed over.
            const Attribute *attribute = collection.attribute(key);
            const bool text = attribute && attribute->type == AttributeType::String && !attribute->array;
            if (text && std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        }
    }
    return keys;
}

} // namespace

bool Collection::isSearchKey(std::string_view key) const
{
    return std::find(searchKeys.begin(), searchKeys.end(), key) != searchKeys.end();
}

// The pointer leads into the attributes vector, so adding attributes later may invalidate it. Null
// means that the key is not declared.
const Attribute *Collection::attribute(std::string_view key) const
{
    for (const auto &attribute : attributes) {
        if (attribute.key == key)
            return &attribute;
    }
    return nullptr;
}

// Fields read with at() must be present; those read with value() fall back to the default given.
// So databases and collections are required lists, while buckets and functions may be left out.
ProjectSchema ProjectSchema::fromJson(const Json &project)
{
    ProjectSchema schema;
    schema.m_projectId = QString::fromStdString(project.at("projectId").get<std::string>());
    for (const auto &database : project.at("databases"))
        schema.m_databases.push_back({database.at("$id").get<std::string>(), database.value("name", std::string())});
    for (const auto &item : project.at("collections")) {
        Collection collection;
        collection.id = item.at("$id").get<std::string>();
        collection.databaseId = item.at("databaseId").get<std::string>();
        collection.name = item.value("name", std::string());
        for (const auto &a : item.at("attributes")) {
            Attribute attribute;
            attribute.key = a.at("key").get<std::string>();
            attribute.type = parseType(a.at("type").get<std::string>());
            attribute.array = a.value("array", false);
            attribute.required = a.value("required", false);
            attribute.size = a.value("size", qint64(0));
            // A missing default is stored as JSON null, the same as a default declared as null.
            attribute.defaultValue = a.contains("default") ? a.at("default") : Json();
            collection.attributes.push_back(std::move(attribute));
        }
        for (const auto &i : item.value("indexes", Json::array())) {
            // An index without a type, or with any type other than "fulltext", adds nothing to the
            // search keys.
            Index index{i.at("key").get<std::string>(), {}, i.value("type", std::string()) == "fulltext"};
            for (const auto &name : i.at("attributes"))
                index.attributes.push_back(name.get<std::string>());
            collection.indexes.push_back(std::move(index));
        }
        // Both calls need the attributes and indexes complete, and both must come before the
        // collection is moved into the schema.
        checkKeys(collection);
        collection.searchKeys = searchKeysOf(collection);
        schema.m_collections.push_back(std::move(collection));
    }
    // A bucket without a size of its own gets 30 * 1024 * 1024 = 31,457,280 bytes.
    for (const auto &item : project.value("buckets", Json::array()))
        schema.m_buckets.push_back({item.at("$id").get<std::string>(), item.value("name", std::string()),
                                    item.value("maximumFileSize", qint64(30 * 1024 * 1024))});
    for (const auto &item : project.value("functions", Json::array())) {
        FunctionDefinition function{item.at("$id").get<std::string>(), item.value("name", std::string()), {}};
        for (const auto &role : item.value("execute", Json::array()))
            function.execute.push_back(role.get<std::string>());
        schema.m_functions.push_back(std::move(function));
    }
    return schema;
}

const ProjectSchema &ProjectSchema::bundled()
{
    // A local static is built on the first call, even if several threads arrive together. If
    // building throws, it stays unset and the next call tries again.
    static const ProjectSchema schema = [] {
        // The resource has to be registered before QFile can find the ":/" path.
        initSchemaResource();
        QFile file(QStringLiteral(":/corvalind/server/appwrite.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("bundled schema missing");
        return fromJson(parseJson(file.readAll()));
    }();
    return schema;
}

// An unknown database gives an empty list; the collections keep the order of the project file.
std::vector<const Collection *> ProjectSchema::collectionsOf(std::string_view databaseId) const
{
    std::vector<const Collection *> result;
    for (const auto &collection : m_collections) {
        if (collection.databaseId == databaseId)
            result.push_back(&collection);
    }
    return result;
}

const Collection *ProjectSchema::collection(std::string_view databaseId, std::string_view collectionId) const
{
    for (const auto &collection : m_collections) {
        // Both ids have to match, because the same collection id may be declared in more than one
        // database.
        if (collection.databaseId == databaseId && collection.id == collectionId)
            return &collection;
    }
    return nullptr;
}

// Null when no bucket has this id, so the result must be tested before use.
const Bucket *ProjectSchema::bucket(std::string_view bucketId) const
{
    for (const auto &bucket : m_buckets) {
        if (bucket.id == bucketId)
            return &bucket;
    }
    return nullptr;
}

} // namespace corvalind::server
