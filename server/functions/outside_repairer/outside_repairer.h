#pragma once

#include "server/functions/function_registry.h"

namespace corvalind::server {

class DocumentStorage;
class DocumentsService;
namespace back_office {
class TryLimit;
}

// The function an outside repairer's pages work through. Its only callers are server programs holding a key
// with the scope "execution.write" (the web program); guests and signed-in users are refused. Every call names
// the shop by its store number and the job by its number and PIN; only a job the shop opened for outside access
// ("externalAccess") is served.
//
// - "load" answers the job with only the fields the pages show (never the embedded customer), the statuses the
//   shop offers outside ("external"), the job's estimates and the shop's custom names.
// - "save" takes from the sent job only the status and the repairer's own history entries; the shop's entries
//   and every other field stay as stored. A changed status adds the public entry
//   "Der Status wurde auf "<name>" gesetzt".
// - "createKva" stores a new estimate with the highest stored version + 1 and links it to the job, in one
//   transaction; while an earlier estimate is undecided it is refused. A body naming "kvaID" may be sent again:
//   an estimate already stored under that id is not stored twice.
//
// Failed tries are counted in `tries`: per job (five within a quarter of an hour lock the job, however its
// store number is spelled) and per visitor (twenty); a locked job or visitor gets a German message whatever it
// sends. The key's program names the visitor in "clientAddress" (see back_office::visitorOf for whom that is
// believed).
void registerOutsideRepairer(FunctionRegistry &registry, DocumentStorage &store, DocumentsService &documents,
                             back_office::TryLimit &tries);

} // namespace corvalind::server
