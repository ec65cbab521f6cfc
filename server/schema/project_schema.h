#pragma once

#include "core/utils/json.h"
#include "corvalind/backend_ids.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace corvalind::server {

enum class AttributeType { String, Integer, Double, Boolean, Datetime, Map };

struct Attribute
{
    std::string key;
    AttributeType type = AttributeType::String;
    bool array = false;
    bool required = false;
    qint64 size = 0; // strings: the longest text accepted
    Json defaultValue;
};

struct Index
{
    std::string key;
    std::vector<std::string> attributes;
    bool fulltext = false; // a search index: its text keys are searched with substring `contains`
};

struct Collection
{
    std::string id;
    std::string databaseId;
    std::string name;
    std::vector<Attribute> attributes;
    std::vector<Index> indexes;
    // The single text keys of the search indexes, each once, in declaration order.
    std::vector<std::string> searchKeys;

    const Attribute *attribute(std::string_view key) const;
    bool isSearchKey(std::string_view key) const;
};

struct DatabaseDefinition
{
    std::string id;
    std::string name;
};

struct Bucket
{
    std::string id;
    std::string name;
    qint64 maximumFileSize = 0;
};

struct FunctionDefinition
{
    std::string id;
    std::string name;
    std::vector<std::string> execute;
};

// The project as declared in server/schema/appwrite.json (the project file format of the real service, so
// the same file can be pushed there). The database "storeTemplate" is not served itself: every shop's
// database is made from it.
class ProjectSchema
{
public:
    static ProjectSchema fromJson(const Json &project); // throws std::invalid_argument
    static const ProjectSchema &bundled(); // the schema compiled into the server

    static constexpr const char *storeTemplateId = "storeTemplate";
    static constexpr const char *mainDatabaseId = backend_ids::database::kMain;
    static constexpr const char *templateDatabaseId = backend_ids::database::kTemplate;
    static constexpr const char *storesCollectionId = backend_ids::collection::kStores;
    static constexpr const char *imageQueueCollectionId = backend_ids::collection::kImageDeletionQueue;
    static constexpr const char *publishedVersionCollectionId = backend_ids::collection::kPublishedVersion;
    static constexpr const char *statusesCollectionId = backend_ids::collection::kStatuses;
    static constexpr const char *logoBucketId = backend_ids::bucket::kLogo;

    const QString &projectId() const { return m_projectId; }
    const std::vector<DatabaseDefinition> &databases() const { return m_databases; }
    std::vector<const Collection *> collectionsOf(std::string_view databaseId) const;
    const Collection *collection(std::string_view databaseId, std::string_view collectionId) const;
    const Bucket *bucket(std::string_view bucketId) const;
    const std::vector<Bucket> &buckets() const { return m_buckets; }
    const std::vector<FunctionDefinition> &functions() const { return m_functions; }

private:
    QString m_projectId;
    std::vector<DatabaseDefinition> m_databases;
    std::vector<Collection> m_collections;
    std::vector<Bucket> m_buckets;
    std::vector<FunctionDefinition> m_functions;
};

} // namespace corvalind::server
