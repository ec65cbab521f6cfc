#pragma once

#include "server/functions/function_registry.h"

namespace corvalind::server {

class DocumentsService;
class FilesService;

// The back-office function's catalogue loads for the in-app kiosk: "loadErrors" (every fault and the
// chosen device) and "loadDevices" (every device and manufacturer and the status of kiosk jobs), each left
// as a file in the temporary bucket, and "loadDeviceById". They act with the caller's
// own rights and only for the caller's own store.
void registerCatalogueActions(FunctionRegistry &registry, DocumentsService &documents, FilesService &files);

} // namespace corvalind::server
