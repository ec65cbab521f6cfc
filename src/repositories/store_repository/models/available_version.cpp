/*
 * Reads a version and its four platform flags from JSON; all five keys are required, so a missing
 * flag is an error, not false.
 */
#include "repositories/store_repository/models/available_version.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

AvailableVersion AvailableVersion::fromJson(const Json &json)
{
    return {doc::requireString(json, "version"), doc::requireBool(json, "mac"), doc::requireBool(json, "windows"),
            doc::requireBool(json, "ios"), doc::requireBool(json, "android")};
}

} // namespace corvalind
