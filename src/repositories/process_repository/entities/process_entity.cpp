/*
 * Reads a process from its document and writes it back; index, name and main mark must be present
 * for a read to succeed.
 */
#include "repositories/process_repository/entities/process_entity.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

Process ProcessEntity::fromJson(const Json &json)
{
    Process process;
    process.index = doc::requireInt(json, "index");
    process.name = doc::requireString(json, "name");
    process.main = doc::requireBool(json, "main");
    doc::readSystemKeys(json, process);
    return process;
}

// The id and both timestamps are left out of the written document.
Json ProcessEntity::toJson(const Process &process, const QString &storeId)
{
    Json json = Json::object();
    json["index"] = process.index;
    // The namespace is spelled out because the member toJson() would otherwise hide the free
    // function.
    json["name"] = corvalind::toJson(process.name);
    json["main"] = process.main;
    json["storeID"] = corvalind::toJson(storeId);
    return json;
}

} // namespace corvalind
