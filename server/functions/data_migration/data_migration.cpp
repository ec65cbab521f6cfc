/*
 * Answers the two migration actions without touching any data. A migrate run checks the caller,
 * the target version and the category, then reports the category back; that answer is kept as the
 * response body of an execution. The check action later loads the execution by its id and boils it
 * down to one error text, empty on success. The two meet only in that stored answer: its
 * "category" key means success and its "error" key means a refusal.
 */
#include "server/functions/data_migration/data_migration.h"

#include "server/functions/back_office/action_support.h"
#include "server/functions/functions_service.h"
#include "server/functions/project_functions.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/services/documents_service.h"

#include <array>

namespace corvalind::server {

namespace {

using back_office::Refusal;

// Compared by content with the request's UTF-8 text, so case, umlauts and ß have to match exactly.
constexpr std::array kCategories = {"Aufträgen",          "Fußzeilen",    "Teilen",    "Geräten", "Rechnungen",
                                    "Partneranbindungen", "Lagerfächern", "Wartungen", "Kunden"};

// The caller must be a member of the shop whose database the body names. The caller sees only the store
// documents of its own teams, so a database of another shop is simply not found.
void requireOwnDatabase(const FunctionRequest &call, const DocumentsService &documents, const QString &database)
{
    if (call.caller.isGuest())
        throw Refusal("Bitte melden Sie sich an.");
    if (database.isEmpty())
        throw Refusal("Die Datenbank fehlt.");
    const QStringList queries = {
        back_office::query("equal", Json::array({database.toStdString()}), "storeSpecificDatabase"),
        back_office::query("limit", Json::array({1}))};
    // Listed with the caller's own rights, so a store it may not read does not turn up.
    const Json page = documents.list(call.caller, ProjectSchema::mainDatabaseId, ProjectSchema::storesCollectionId,
                                     queries);
    for (const Json &store : page.at("documents")) {
        // Being able to read the store document is not enough; the caller must belong to its team.
        // No match and a match without membership end in the same refusal, which does not reveal
        // whether the database exists.
        if (call.caller.isMemberOf(jsonString(store, "teamID")))
            return;
    }
    throw Refusal("Kein Zugriff auf diese Datenbank.");
}

Json migrate(const FunctionRequest &call, const Json &body, const DocumentsService &documents)
{
    requireOwnDatabase(call, documents, jsonString(body, "storeSpecificDatabase"));
    // The version is compared as literal text, not as a pattern: "2.0.1" is refused.
    if (jsonString(body, "targetVersion") != u"2.0.x")
        throw Refusal("Unbekannte Zielversion.");
    const std::string category = jsonString(body, "category").toStdString();
    if (std::ranges::find(kCategories, category) == kCategories.end())
        throw Refusal("Unbekannte Kategorie: " + category);
    return Json{{"category", category}, {"converted", 0}};
}

// Empty means success. {"category": "Kunden", "converted": 0} gives "", {"error": "Die Datenbank
// fehlt."} gives that text, and {} gives the last message.
std::string errorsOf(const Json &execution)
{
    // A run still waiting or processing gets this text just as a failed one does, so a caller
    // asking too early sees an error.
    if (jsonString(execution, "status") != u"completed")
        return "Die Migration ist nicht abgeschlossen.";
    const std::optional<Json> answer = tryParseJson(jsonString(execution, "responseBody").toUtf8());
    if (!answer || !answer->is_object())
        return "Die Migration hat keine lesbare Antwort gegeben.";
    if (answer->contains("error"))
        return jsonString(*answer, "error").toStdString();
    return answer->contains("category") ? std::string() : "Die Migration hat nichts gemeldet.";
}

Json check(const FunctionRequest &call, const Json &body, const FunctionsService &functions)
{
    try {
        // Looked up under this function's id with the caller's rights; an ApiError from the lookup
        // becomes an ordinary answer instead of a failed call.
        return Json{
            {"stderr", errorsOf(functions.execution(call.caller, call.functionId, jsonString(body, "executionId")))}};
    } catch (const ApiError &) {
        return Json{{"stderr", "Die Migration wurde nicht gefunden."}};
    }
}

} // namespace

void registerDataMigration(FunctionRegistry &registry, DocumentsService &documents, const FunctionsService &functions)
{
    const QString id = QLatin1String(functions::kDataMigrationId);
    // Wrapped in answering because migrate throws Refusal; check throws none and is registered
    // bare. Both lambdas hold references, so the services have to outlive the registry's use of
    // them.
    registry.addAction(id, QLatin1String(functions::kMigrateAction),
                       back_office::answering([&documents](const FunctionRequest &call, const Json &body) {
                           return migrate(call, body, documents);
                       }));
    registry.addAction(
        id, QLatin1String(functions::kCheckAction),
        [&functions](const FunctionRequest &call, const Json &body) { return check(call, body, functions); });
}

} // namespace corvalind::server
