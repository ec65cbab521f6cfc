/*
 * Gives back-office actions their common frame: query texts, the check that a store belongs to the
 * caller, and the conversion of failures into an answer. Helpers such as callersStore() simply
 * throw, and the handler built by answering() catches that at the outer edge and returns an object
 * with an "error" text.
 */
#include "server/functions/back_office/action_support.h"

#include "server/functions/function_input.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/services/documents_service.h"

namespace corvalind::server::back_office {

QString query(const char *method, const Json &values, const char *attribute)
{
    Json object = Json::object();
    object["method"] = method;
    if (attribute)
        object["attribute"] = attribute;
    // A null `values` leaves the field out altogether, as a null `attribute` does: a "limit" query
    // carries its method and values but no attribute.
    if (!values.is_null())
        object["values"] = values;
    return dumpJsonString(object);
}

Json callersStore(const FunctionRequest &request, const DocumentsService &documents, const Json &body)
{
    const QString storeId = function_input::id(body, "storeID");
    if (request.caller.isGuest())
        throw Refusal("Bitte melden Sie sich an.");
    // Being able to read the store is not enough, its team must count the caller as a member. A
    // failed read and a missing membership both end in the refusal below, so the answer does not
    // tell them apart.
    try {
        Json store = documents.get(request.caller, ProjectSchema::mainDatabaseId, ProjectSchema::storesCollectionId,
                                   storeId, {});
        if (request.caller.isMemberOf(jsonString(store, "teamID")))
            return store;
    } catch (const ApiError &) { }
    throw Refusal("Kein Zugriff auf diesen Laden.");
}

std::string databaseOf(const Json &store) { return jsonString(store, "storeSpecificDatabase").toStdString(); }

FunctionRegistry::ActionHandler answering(std::function<Json(const FunctionRequest &, const Json &)> action)
{
    // Only these two exception types become an answer; anything else passes through to whoever
    // called the handler.
    return [action = std::move(action)](const FunctionRequest &request, const Json &body) -> Json {
        try {
            return action(request, body);
        } catch (const Refusal &refusal) {
            return Json{{"error", refusal.what()}};
        } catch (const ApiError &error) {
            return Json{{"error", error.message().toStdString()}};
        }
    };
}

} // namespace corvalind::server::back_office
