/*
 * Serves the catalogues bundled as a Qt resource in two halves: seeding stores a short description
 * of each in the template database, and the package lookup returns the records behind a
 * description's "cvdId". Both read the same JSON, parsed once per process, and `kKinds` ties each
 * family to its collection and count key.
 */
#include "server/functions/record_packages/onboarding_catalogues.h"

#include "corvalind/backend_ids.h"
#include "server/schema/project_schema.h"
#include "server/storage/document_store.h"

#include <QFile>

// Resources must be initialised from the global namespace.
static void initCatalogueResource() { Q_INIT_RESOURCE(catalogues); }

namespace corvalind::server {

namespace {

const Json &bundledCatalogues()
{
    // Initialised on first use, by one thread while others wait. If the lambda throws, nothing is
    // kept and the next call tries again.
    static const Json catalogues = [] {
        initCatalogueResource();
        QFile file(QStringLiteral(":/corvalind/server/onboarding_catalogues.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the onboarding catalogues are missing from the server");
        const std::optional<Json> parsed = tryParseJson(file.readAll());
        if (!parsed || !parsed->is_object())
            throw std::runtime_error("the onboarding catalogues are not a JSON object");
        return *parsed;
    }();
    return catalogues;
}

struct Kind
{
    const char *key; // the member of the bundled file and the family of its packages
    const char *collection; // the descriptions' collection in the template database
    const char *countKey;
};

constexpr Kind kKinds[] = {{"devices", backend_ids::collection::kDeviceCatalogues, "deviceCount"},
                           {"errors", backend_ids::collection::kFaultCatalogues, "errorCount"}};

// Carries the number of records, not the records: a fault catalogue with 3 records gets
// "errorCount": 3. A missing member makes at() throw.
Json description(const Json &catalogue, const Kind &kind)
{
    Json data = Json::object();
    for (const char *key : {"categoryName", "description", "cvdId"})
        data[key] = catalogue.at(key);
    data[kind.countKey] = catalogue.at("records").size();
    return data;
}

} // namespace

void seedOnboardingCatalogues(DocumentStorage &documents)
{
    // Taken before the first look, so that two servers starting together do not both find a
    // description missing and create it.
    documents.takeTurn("onboarding catalogues");
    const DatabaseInfo templateDatabase{ProjectSchema::templateDatabaseId, ProjectSchema::templateDatabaseId, {}};
    for (const Kind &kind : kKinds) {
        const Collection *collection = documents.collection(templateDatabase, kind.collection);
        if (!collection)
            throw std::runtime_error(std::string("no collection for the catalogues of ") + kind.key);
        for (const Json &catalogue : bundledCatalogues().at(kind.key)) {
            const QString id = jsonString(catalogue, "$id");
            // A description already stored stays as it is, even when the bundled text differs.
            if (!documents.get(templateDatabase, *collection, id))
                documents.create(templateDatabase, *collection, id, description(catalogue, kind),
                                 Json::array({"read(\"users\")"}));
        }
    }
}

std::optional<Json> onboardingCataloguePackage(const QString &cvdId)
{
    for (const Kind &kind : kKinds) {
        for (const Json &catalogue : bundledCatalogues().at(kind.key)) {
            // The inner pair starts with a string, so the braces build an object, such as
            // {"errors": [...]}, and not a list.
            if (jsonString(catalogue, "cvdId") == cvdId)
                return Json{{kind.key, catalogue.at("records")}};
        }
    }
    return std::nullopt;
}

} // namespace corvalind::server
