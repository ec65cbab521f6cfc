#pragma once

#include "core/utils/json.h"
#include "repositories/common/store_scope.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvalind::appwrite {
class Client;
}

namespace corvalind {

// Read-modify-write of one document that cannot lose a change made meanwhile on another device: the update
// carries the time of the version it was computed from, the backend refuses it (409) when the document
// changed since, and the change is computed again from a fresh read. `change` gets the current document and
// gives the keys to write (none: nothing is written). Returns the stored document. Gives up with the backend's 409
// after `attempts` reads.
using DocumentChange = std::function<Json(const Json &current)>;

QCoro::Task<Json> updateDocumentConditionally(ScopePtr scope, QString databaseId, QString collectionId,
                                              QString documentId, DocumentChange change, int attempts = 20);

} // namespace corvalind
