#pragma once

#include "core/utils/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind::appwrite {
class Client;
}

namespace corvalind {

// The document, or none when it does not exist; any other failure is thrown. The client outlives the call.
QCoro::Task<std::optional<Json>> findDocument(appwrite::Client *client, QString databaseId, QString collectionId,
                                              QString documentId);

// Creates the document under an id the caller made before its first attempt. A create whose answer was lost
// but whose document landed, or that an earlier attempt made already, answers the stored document, so a
// retry never writes a record twice.
QCoro::Task<Json> createNamedDocument(appwrite::Client *client, QString databaseId, QString collectionId,
                                      QString documentId, Json data);

} // namespace corvalind
