#pragma once

#include "core/utils/json.h"
#include "server/functions/function_registry.h"

#include <string>

namespace corvalind::server {

class DocumentsService;
class FilesService;

namespace back_office {
class KioskDoor;
}

// The back-office function's catalogue loads for the in-app kiosk: "loadErrors" (every fault and the
// chosen device) and "loadDevices" (every device and manufacturer and the status of kiosk jobs), each left
// as a file in the temporary bucket, and "loadDeviceById". They act with the caller's
// own rights and only for the caller's own store; the web program's key reaches them for a store whose kiosk is on
// and is answered the catalogue itself.
void registerCatalogueActions(FunctionRegistry &registry, DocumentsService &documents, FilesService &files,
                              back_office::KioskDoor &door);

namespace back_office {
// The status the kiosk gives new jobs: the first one meant for jobs created from outside, else the first status.
Json kioskStatus(const FunctionRequest &request, const DocumentsService &documents, const std::string &database);
} // namespace back_office

} // namespace corvalind::server
