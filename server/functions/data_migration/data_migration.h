#pragma once

#include "server/functions/function_registry.h"

namespace corvalind::server {

class DocumentsService;
class FunctionsService;

// The data-migration function, which brought a shop's data from the layout before version 2.0.0 to the
// present one. This server has only ever stored the present layout, so there is nothing to convert: each
// category's run checks the caller and the request and reports the category done with nothing converted.
//
// "migrate" (run asynchronously): body "storeSpecificDatabase" (the caller's own shop's database),
// "targetVersion" ("2.0.x") and "category" (one of the nine category words). Only a member of the shop may
// run it. Answer: {"category": word, "converted": 0}, or {"error": text}.
//
// "checkForErrors" (awaited): body "executionId". Answers {"stderr": ""} for a completed run that reported
// its category, a German text for anything else.
void registerDataMigration(FunctionRegistry &registry, DocumentsService &documents, const FunctionsService &functions);

} // namespace corvalind::server
