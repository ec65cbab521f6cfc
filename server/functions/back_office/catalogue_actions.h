#pragma once

#include "core/utils/json.h"
#include "server/functions/function_registry.h"

#include <string>

namespace corvalind::server {

class DocumentsService;
class FilesService;

// The back-office function's catalogue loads for the in-app kiosk: "loadErrors" (every fault and the
// chosen device) and "loadDevices" (every device and manufacturer and the status of kiosk jobs), each left
// as a file in the temporary bucket, and "loadDeviceById". They act with the caller's
// own rights and only for the caller's own store.
namespace back_office {
// The status the kiosk gives new jobs: the first one meant for jobs created from outside, else the first status.
Json kioskStatus(const FunctionRequest &request, const DocumentsService &documents, const std::string &database);
} // namespace back_office

void registerCatalogueActions(FunctionRegistry &registry, DocumentsService &documents, FilesService &files);

} // namespace corvalind::server
