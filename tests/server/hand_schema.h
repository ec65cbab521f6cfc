#pragma once

#include "server/schema/project_schema.h"

#include <utility>
#include <vector>

// Collections made by hand, for tests of the query language without a project file.
namespace corvalind::testing {

inline server::Attribute attributeOf(const char *key, server::AttributeType type, bool array = false)
{
    server::Attribute attribute;
    attribute.key = key;
    attribute.type = type;
    attribute.array = array;
    return attribute;
}

inline server::Collection collectionOf(const char *id, std::vector<server::Attribute> attributes)
{
    server::Collection collection;
    collection.id = id;
    collection.attributes = std::move(attributes);
    return collection;
}

} // namespace corvalind::testing
