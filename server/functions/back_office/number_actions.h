#pragma once

#include "core/utils/json.h"
#include "server/functions/function_registry.h"

namespace corvalind::server {

class DocumentsService;
class DocumentStorage;

namespace back_office {

// Takes the next number of one of the store's ranges ("jobNumber", "customerNumber", "deliveryNumber",
// "invoiceNumber"): the counter holds the last number given and is raised by one. The counters are
// administrators' keys, so the server writes them here for whichever member's record needs the number.
qint64 takeNextNumber(DocumentsService &documents, const Json &store, const char *counter);

} // namespace back_office

// The back-office function's "reserveNumber" and "releaseNumber", for the caller's own store ("storeID").
//
// "reserveNumber": "counter" names the range; the answer's "number" is the next one, taken for the caller's
// record before it is written, so two stations saving at once never get the same number.
// "releaseNumber": "counter" and the "number" a record that failed to save had reserved; the counter steps back
// only while it still holds that number ("released": true), a later reservation keeps it unused ("released":
// false). Each runs in one transaction.
void registerNumberActions(FunctionRegistry &registry, DocumentStorage &store, DocumentsService &documents);

} // namespace corvalind::server
