#pragma once

#include "server/functions/function_registry.h"

namespace corvalind::server {

class DocumentsService;
class SqliteDatabase;

// The back-office function's "bookForJob": everything a job save books besides the job document, in one
// transaction of the store file, so a save costs one call instead of a read and a write per record.
//
// Body: "storeID", "jobID", "jobNumber", and any of
//   "places":  {"release": [ids], "take": [ids]}   a place is released only while it holds this job;
//   "loaners": {"return": [ids], "take": [ids], "returnEntry": text, "takeEntry": text}
//              a loaner is returned only while it is not handed out for another job; each move puts its
//              history entry (the JSON text the client wrote) first in the loaner's history;
//   "pieces":  {"free": [ids or short codes], "book": [ids or short codes]}
//              a piece is freed only while it is booked on this job or on nothing; a piece to book that is
//              used elsewhere refuses the whole call; pieces or products that cannot be found are skipped.
// The stock of every product whose pieces moved is counted again in the same transaction.
// Answer: {"places": {"released", "taken"}, "loaners": {"returned", "taken"}, "pieces": {"freed", "booked"},
// "warningParts": the products at their warning level afterwards}, each list the ids that moved (pieces by id).
// A refusal or a failed write leaves everything as it was. Acts with the caller's own rights and only for the
// caller's own store.
void registerJobBookingActions(FunctionRegistry &registry, SqliteDatabase &db, DocumentsService &documents);

} // namespace corvalind::server
