#pragma once

#include "core/utils/json.h"
#include "server/functions/function_registry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <string>

namespace corvalind::server {

class DocumentsService;

// What the back-office actions share: the caller's store, query texts, and the answer's "error".
namespace back_office {

// A failure the caller sees as the answer's "error" text.
struct Refusal : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A query text as the documents service reads it.
QString query(const char *method, const Json &values, const char *attribute = nullptr);
// The customers among customers and suppliers: every record not marked a supplier, those stored without a
// category (an import without that column makes them) included, which a plain "not equal" would leave out.
QString customersOnly();

// The store the body's "storeID" names, which must be the caller's own: its team must count the caller as
// member. Anything else is refused without telling whether the store exists.
Json callersStore(const FunctionRequest &request, const DocumentsService &documents, const Json &body);

// The store's own database.
std::string databaseOf(const Json &store);

// The job history's entry "Der Status wurde auf "<name>" gesetzt", public and written by the system, as `worker`;
// `external` when the outside repairer's page caused it.
Json statusHistoryEntry(const QString &statusName, const QString &worker, bool external);

// Runs an action and turns its refusals and the services' failures into the answer's "error".
FunctionRegistry::ActionHandler answering(std::function<Json(const FunctionRequest &, const Json &)> action);
// The same for an action that waits.
FunctionRegistry::AsyncActionHandler answeringLater(FunctionRegistry::AsyncActionHandler action);

} // namespace back_office
} // namespace corvalind::server
