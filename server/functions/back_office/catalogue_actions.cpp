/*
 * Answers the in-app kiosk's requests for catalogue data and picks the status its new jobs start
 * with. Each handler first lets the door open the call, which yields the store's database and the
 * acting request that the following reads go through. The two list loads gather their parts into
 * one JSON object and hand it to answerAsFile, which chooses between a file id and the content
 * itself. A single device is answered directly. Nothing is kept between calls; the handlers share
 * only the services and the door they were given by reference.
 */
#include "server/functions/back_office/catalogue_actions.h"

#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/back_office/kiosk_door.h"
#include "server/functions/function_input.h"
#include "server/functions/project_functions.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/services/documents_service.h"
#include "server/services/files_service.h"

#include <stdexcept>

namespace corvalind::server {

namespace {

using back_office::answering;
using back_office::query;
using back_office::Refusal;

constexpr const char *kFaultsCollection = backend_ids::collection::kFaults;
constexpr const char *kDevicesCollection = backend_ids::collection::kDevices;
constexpr const char *kManufacturersCollection = backend_ids::collection::kManufacturers;
constexpr const char *kStatusesCollection = backend_ids::collection::kStatuses;
constexpr int kCreatedExternallyType = 6;
constexpr const char *kTemporaryBucket = backend_ids::bucket::kTemporaryAndRecordPackages;

// Null stands both for no chosen device and for one that could not be read. The callers weigh it
// differently: loadErrors passes the null on beside the faults, loadDeviceById turns it into a
// refusal.
Json deviceOrNull(const FunctionRequest &request, const DocumentsService &documents, const std::string &database,
                  const Json &body)
{
    const QString deviceId = function_input::id(body, "deviceId");
    if (deviceId.isEmpty())
        return nullptr;
    try {
        return documents.get(request.caller, database, kDevicesCollection, deviceId, {});
    } catch (const ApiError &) {
        // Whatever the ApiError's cause, it ends here as null, so a device deleted meanwhile does
        // not cost the kiosk its fault list. Other exceptions pass through.
        return nullptr;
    }
}

Json allFaults(const FunctionRequest &request, const DocumentsService &documents, const std::string &database)
{
    return documents.allDocuments(request.caller, database, kFaultsCollection, {query("orderAsc", Json(), "index")});
}

// Leaves a catalogue answer as a file in the temporary bucket, for the caller to take. The web program's key
// cannot read files; it gets the catalogue in the answer itself.
Json answerAsFile(const FunctionRequest &request, const back_office::KioskCall &call, FilesService &files,
                  const Json &content, const QString &name)
{
    if (call.anonymous)
        return Json{{"catalogue", content}};
    // The upload runs as the original caller, not as the acting request used for the reads. With
    // "unique()" the server picks the file's id, so the caller can learn it only from the "$id"
    // answered below.
    const Json file = files.upload(request.caller, kTemporaryBucket,
                                   {QStringLiteral("unique()"), name, dumpJson(content), std::nullopt});
    return Json{{"fileID", file.at("$id")}};
}

} // namespace

// The status the kiosk gives new jobs: the first one meant for jobs created from outside, else the first
// status of all.
Json back_office::kioskStatus(const FunctionRequest &request, const DocumentsService &documents,
                              const std::string &database)
{
    const QString byIndex = query("orderAsc", Json(), "index");
    // The second, empty set of conditions is the fallback. With statuses of index 0 (type 1) and
    // index 3 (type 6), the first pass finds index 3; without any of type 6, the second pass finds
    // index 0.
    for (const QStringList &conditions :
         {QStringList{query("equal", Json::array({kCreatedExternallyType}), "type")}, QStringList{}}) {
        // Sorting by index with a limit of one makes the server return just the lowest match.
        QStringList queries = {query("limit", Json::array({1})), byIndex};
        queries << conditions;
        const Json page = documents.list(request.caller, database, kStatusesCollection, queries);
        if (!page.at("documents").empty())
            return page.at("documents").front();
    }
    // Reached only when the unfiltered pass came back empty too, so the store has no status the
    // caller can list.
    throw Refusal("Es ist kein Status angelegt.");
}

// The handlers capture the services and the door by reference, so these must outlive the
// registry's use of the actions.
void registerCatalogueActions(FunctionRegistry &registry, DocumentsService &documents, FilesService &files,
                              back_office::KioskDoor &door)
{
    const QString backOffice = QLatin1String(functions::kBackOfficeId);

    registry.addAction(backOffice, QStringLiteral("loadErrors"),
                       answering([&documents, &files, &door](const FunctionRequest &request, const Json &body) {
                           // This must stay first: the database and the acting caller for the
                           // reads below come from the opened call.
                           const back_office::KioskCall call = door.open(request, documents, body);
                           const FunctionRequest acting = call.actingRequest(request);
                           const std::string &database = call.database;
                           Json catalogue = Json::object();
                           catalogue["errors"] = allFaults(acting, documents, database);
                           catalogue["device"] = deviceOrNull(acting, documents, database, body);
                           return answerAsFile(request, call, files, catalogue, QStringLiteral("errors.json"));
                       }));

    registry.addAction(backOffice, QStringLiteral("loadDevices"),
                       answering([&documents, &files, &door](const FunctionRequest &request, const Json &body) {
                           const back_office::KioskCall call = door.open(request, documents, body);
                           const FunctionRequest acting = call.actingRequest(request);
                           const std::string &database = call.database;
                           Json catalogue = Json::object();
                           catalogue["devices"] = documents.allDocuments(acting.caller, database, kDevicesCollection);
                           catalogue["manufacturers"] = documents.allDocuments(
                               acting.caller, database, kManufacturersCollection,
                               {query("orderAsc", Json(), "manufacturer")});
                           // A store without any status refuses the whole load here, before a file
                           // is uploaded.
                           catalogue["kioskStatus"] = back_office::kioskStatus(acting, documents, database);
                           return answerAsFile(request, call, files, catalogue, QStringLiteral("devices.json"));
                       }));

    registry.addAction(backOffice, QStringLiteral("loadDeviceById"),
                       answering([&documents, &door](const FunctionRequest &request, const Json &body) {
                           const back_office::KioskCall call = door.open(request, documents, body);
                           const FunctionRequest acting = call.actingRequest(request);
                           const std::string &database = call.database;
                           Json device = deviceOrNull(acting, documents, database, body);
                           if (device.is_null())
                               throw Refusal("Das Gerät wurde nicht gefunden.");
                           return Json{{"device", device}};
                       }));
}

} // namespace corvalind::server
