#pragma once

#include "server/functions/function_registry.h"

namespace corvalind::server {

class DocumentsService;
class DocumentStorage;

// The back-office function's job actions, each in one transaction of the store file.
//
// "bookForJob": everything a job save books besides the job document, in one
// transaction of the store file, so a save costs one call instead of a read and a write per record.
//
// Body: "storeID", "jobID", "jobNumber", and any of
//   "places":  {"release": [ids], "take": [ids]}   a place is released only while it holds this job; one to
//              take that holds another job refuses the whole call, and that job keeps it;
//   "loaners": {"return": [ids], "take": [ids], "returnEntry": text, "takeEntry": text}
//              a loaner is returned only while it is not handed out for another job, and one to take that is
//              handed out for another job refuses the whole call; each move puts its
//              history entry (the JSON text the client wrote) first in the loaner's history;
//   "pieces":  {"free": [ids or short codes], "book": [ids or short codes]}
//              a piece is freed only while it is booked on this job or on nothing; a piece to book that is
//              used elsewhere refuses the whole call; pieces or products that cannot be found are skipped.
// The stock of every product whose pieces moved is counted again in the same transaction.
// Answer: {"places": {"released", "taken"}, "loaners": {"returned", "taken"}, "pieces": {"freed", "booked"},
// "warningParts": the products at their warning level afterwards}, each list the ids that moved (pieces by id).
// A refusal or a failed write leaves everything as it was. Acts with the caller's own rights and only for the
// caller's own store.
//
// "deleteJob": "storeID", "jobID", "returnEntry" (the loaner's history entry, as above). Gives back what the
// stored job holds (its place, its loaner, its pieces, each on the terms of a release above) and deletes it.
// Answer as "bookForJob", with "deleted": true; a job that is gone already answers {"deleted": false} and
// changes nothing, so a retry after a lost answer ends as the first call did.
void registerJobBookingActions(FunctionRegistry &registry, DocumentStorage &store, DocumentsService &documents);

} // namespace corvalind::server
