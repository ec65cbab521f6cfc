#include "server/functions/record_packages/record_packages.h"

#include "core/utils/package_parts.h"
#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/functions_service.h"
#include "server/functions/project_functions.h"
#include "server/functions/record_packages/backup_parts.h"
#include "server/functions/record_packages/onboarding_catalogues.h"
#include "server/functions/record_packages/package_text.h"
#include "server/functions/record_packages/restored_numbers.h"
#include "server/functions/record_packages/settings_restore.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/services/documents_service.h"
#include "server/services/files_service.h"
#include "server/storage/document_store.h"
#include "server/storage/sqlite.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

namespace corvalind::server {

namespace {

using back_office::callersStore;
using back_office::databaseOf;
using back_office::Refusal;

constexpr const char *kPackagesBucket = backend_ids::bucket::kTemporaryAndRecordPackages;
constexpr const char *kStoreTemplate = backend_ids::database::kStoreTemplate;
constexpr std::string_view kSettingsFamily = "settings";
constexpr std::string_view kDevicesFamily = "devices";
constexpr std::string_view kCustomersFamily = "customers";
constexpr const char *kManufacturers = backend_ids::collection::kManufacturers;

// The families a package may hold, by the key the application writes them under.
const std::map<std::string, const char *, std::less<>> &familyCollections()
{
    namespace c = backend_ids::collection;
    static const std::map<std::string, const char *, std::less<>> families = {
        {"customers", c::kCustomersAndSuppliers},
        {"jobs", c::kJobs},
        {"kvas", c::kCostEstimates},
        {"invoices", c::kInvoices},
        {"invoiceOpen", c::kOpenMarkers},
        {"invoicePayments", c::kPayments},
        {"storno", c::kCancellations},
        {"parts", c::kProducts},
        {"partInfos", c::kProducts},
        {"individualParts", c::kPieces},
        {"maintenances", c::kMaintenances},
        {"devices", c::kDevices},
        {"status", c::kStatuses},
        {"storagePlaces", c::kStoragePlaces},
        {"processes", c::kProcesses},
        {"conditions", c::kConditions},
        {"errors", c::kFaults},
        {"loaners", c::kLoaners},
    };
    return families;
}

const char *collectionOf(const std::string &family)
{
    const char *collection = recordPackageCollection(family);
    if (!collection)
        throw Refusal("Unbekannte Datenart im Datenpaket: " + family);
    return collection;
}

void requireAdmin(const FunctionRequest &call, const Json &store, const char *refusal)
{
    if (!call.caller.hasRole(jsonString(store, "teamID"), QStringLiteral("admin")))
        throw Refusal(refusal);
}

// The database is always the caller's own store's; a body that names another one is refused rather than
// silently redirected, so a confused or hostile client learns that it asked for something it may not have.
void refuseOtherDatabase(const Json &body, const std::string &database)
{
    const QString named = jsonString(body, "targetDatabase");
    if (!named.isEmpty() && named.toStdString() != database)
        throw Refusal("Die Zieldatenbank gehört nicht zu diesem Laden.");
}

Json readPackage(const FunctionRequest &call, const FilesService &files, const QString &fileId, bool fromCatalogue)
{
    if (!DocumentStore::isValidId(fileId))
        throw Refusal("Ungültiges Datenpaket.");
    if (fromCatalogue) {
        std::optional<Json> package = onboardingCataloguePackage(fileId);
        if (!package)
            throw Refusal("Diesen Katalog gibt es nicht.");
        return *std::move(package);
    }
    QFile file(files.content(call.caller, kPackagesBucket, fileId).path);
    if (!file.open(QIODevice::ReadOnly))
        throw Refusal("Das Datenpaket konnte nicht gelesen werden.");
    std::optional<Json> package = parsePackageText(file.readAll());
    if (!package)
        throw Refusal("Das Datenpaket ist kein gültiges JSON-Objekt.");
    return *std::move(package);
}

// Devices name their manufacturer by its name, and every manufacturer the catalogue names has a record of its
// own (its logo and how often jobs chose it). An imported device takes the spelling of the record its name
// matches, trimmed and in any case, so the name still finds the record; a name no record has gets one, once,
// however many rows carry it.
class ManufacturerLinks
{
public:
    ManufacturerLinks(const FunctionRequest &call, const DocumentsService &documents, const std::string &database)
    {
        for (const Json &record : documents.allDocuments(call.caller, database, kManufacturers)) {
            const QString name = jsonString(record, "manufacturer");
            m_known.try_emplace(matchKey(name), name.toStdString());
        }
    }

    // Sets each device's manufacturer to the known spelling; returns the records of the names not known yet.
    Json link(Json &devices)
    {
        Json created = Json::array();
        if (!devices.is_array())
            return created;
        for (Json &device : devices) {
            const auto named = device.is_object() ? device.find("manufacturer") : device.end();
            if (named == device.end() || !named->is_string())
                continue;
            const QString name = QString::fromStdString(named->get<std::string>()).trimmed();
            if (name.isEmpty())
                continue;
            const auto [known, isNew] = m_known.try_emplace(matchKey(name), name.toStdString());
            if (isNew)
                created.push_back(Json{{"manufacturer", known->second}});
            *named = known->second;
        }
        return created;
    }

private:
    static QString matchKey(const QString &name) { return name.trimmed().toCaseFolded(); }

    std::map<QString, std::string> m_known;
};

class FamilyWriter
{
public:
    FamilyWriter(const FunctionRequest &call, DocumentsService &documents, std::string database, QString storeId)
        : m_call(call)
        , m_documents(documents)
        , m_database(std::move(database))
        , m_storeId(std::move(storeId))
    { }

    void clear(const char *collection) { m_documents.removeAll(m_call.caller, m_database, collection); }

    // The written documents, which the writer keeps until it is told to let them go.
    std::vector<std::vector<DocumentsService::Written>> takeWritten() { return std::exchange(m_spent, {}); }

    // The records become the documents: they are moved, not copied.
    qint64 write(const std::string &family, const char *collection, Json &records)
    {
        if (!records.is_array())
            throw Refusal("Die Datenart " + family + " ist keine Liste.");
        const Collection *schema = ProjectSchema::bundled().collection(kStoreTemplate, collection);
        const bool withStore = schema && schema->attribute("storeID");
        std::vector<DocumentsService::Written> documents;
        documents.reserve(records.size());
        qint64 row = 0;
        for (Json &record : records) {
            ++row;
            if (!record.is_object())
                throw Refusal(rowText(family, row) + "ist kein Objekt.");
            documents.push_back(writtenOf(std::move(record), withStore));
        }
        std::vector<DocumentsService::Written> &written = m_spent.emplace_back(std::move(documents));
        try {
            return m_documents.writeMany(m_call.caller, m_database, collection, written);
        } catch (const BulkWriteError &error) {
            throw Refusal(rowText(family, qint64(error.index()) + 1) + reasonOf(error, written.at(error.index())));
        } catch (const ApiError &error) {
            throw Refusal(error.message().toStdString());
        }
    }

private:
    static std::string rowText(const std::string &family, qint64 row)
    {
        return "Datensatz " + std::to_string(row) + " von " + family + ": ";
    }

    // The service's words for a repeated id do not say which one; the user has to find it in the file.
    static std::string reasonOf(const ApiError &error, const DocumentsService::Written &document)
    {
        if (error.type() == ApiError::documentAlreadyExists().type())
            return "Die ID \"" + document.id.toStdString() + "\" kommt im Datenpaket mehrfach vor.";
        return error.message().toStdString();
    }

    // The document a record writes: its own keys without the backend's, in the caller's store.
    DocumentsService::Written writtenOf(Json record, bool withStore) const
    {
        const QString id = jsonString(record, "$id");
        if (!id.isEmpty() && !DocumentStore::isValidId(id))
            throw Refusal("Ungültige ID \"" + id.toStdString() + "\".");
        std::vector<std::string> ownKeys;
        for (const auto &[key, value] : record.items()) {
            if (key.starts_with('$'))
                ownKeys.push_back(key);
        }
        for (const std::string &key : ownKeys)
            record.erase(key);
        if (withStore)
            record["storeID"] = m_storeId.toStdString();
        return {id, std::move(record)};
    }

    const FunctionRequest &m_call;
    DocumentsService &m_documents;
    std::string m_database;
    QString m_storeId;
    std::vector<std::vector<DocumentsService::Written>> m_spent;
};

// Ten thousand parsed documents take tens of milliseconds to free; the run's answer need not wait for that. The
// global pool is waited for when the application ends, so nothing is left running then.
void freeAside(std::vector<std::vector<DocumentsService::Written>> written)
{
    auto spent = std::make_shared<decltype(written)>(std::move(written));
    QThreadPool::globalInstance()->start([spent = std::move(spent)]() mutable { spent.reset(); });
}

// Customers and suppliers share their collection: overwriting the customers leaves the suppliers, as the
// question before it counts the customers alone.
void clearCustomersOnly(const FunctionRequest &call, DocumentsService &documents, const std::string &database)
{
    constexpr const char *kCustomers = backend_ids::collection::kCustomersAndSuppliers;
    const QStringList notSuppliers = {back_office::query("notEqual", Json::array({"Lieferant"}), "category")};
    std::vector<QString> ids;
    documents.forEachDocument(call.caller, database, kCustomers, notSuppliers, [&ids](Json &customer) {
        ids.push_back(jsonString(customer, "$id"));
        return true;
    });
    documents.removeMany(call.caller, database, kCustomers, ids);
}

// A backup's settings go onto the caller's own store document, never onto another's.
void restoreSettings(const FunctionRequest &call, DocumentsService &documents, const Json &store, const Json &records)
{
    const Json data = restoredStoreSettings(records, store);
    documents.update(call.caller, ProjectSchema::mainDatabaseId, ProjectSchema::storesCollectionId,
                     jsonString(store, "$id"), Json{{"data", data}}, std::nullopt);
}

Json process(const FunctionRequest &call, const Json &body, SqliteDatabase &db, DocumentsService &documents,
             FilesService &files)
{
    const Json store = callersStore(call, documents, body);
    requireAdmin(call, store, "Nur ein Administrator darf Daten importieren.");
    const std::string database = databaseOf(store);
    refuseOtherDatabase(body, database);
    const QString fileId = jsonString(body, "cvdID");
    const bool fromCatalogue = jsonBool(body, "useTemplate", false);
    Json package = readPackage(call, files, fileId, fromCatalogue);
    const bool overwrite = jsonBool(body, "overwrite", false);
    // A file of customers replaces the customers; a backup's customers bring their suppliers and replace both.
    const bool keepSuppliers = jsonBool(body, "keepSuppliers", false);
    // A package the application uploaded for this one run goes, whether it was written or not: a retry
    // uploads it again.
    const bool deleteFile = jsonBool(body, "deleteFile", false) && !fromCatalogue;
    Json written = Json::object();
    FamilyWriter writer(call, documents, database, jsonString(store, "$id"));
    try {
        db.transaction([&] {
            for (auto &&[family, records] : package.items()) {
                if (family == kSettingsFamily) {
                    restoreSettings(call, documents, store, records);
                    written[family] = 1;
                    continue;
                }
                const char *collection = collectionOf(family);
                if (overwrite && keepSuppliers && family == kCustomersFamily)
                    clearCustomersOnly(call, documents, database);
                else if (overwrite)
                    writer.clear(collection);
                Json manufacturers = family == kDevicesFamily
                    ? ManufacturerLinks(call, documents, database).link(records)
                    : Json::array();
                if (!manufacturers.empty())
                    written["manufacturers"] = writer.write("manufacturers", kManufacturers, manufacturers);
                written[family] = writer.write(family, collection, records);
            }
        });
    } catch (...) {
        if (deleteFile)
            files.remove(call.caller, kPackagesBucket, fileId);
        throw;
    }
    if (deleteFile)
        files.remove(call.caller, kPackagesBucket, fileId);
    freeAside(writer.takeWritten());
    return Json{{"written", written}};
}

// The families a backup names, each once, in the order named; each must be one a package may hold.
std::vector<std::string> backupFamilies(const Json &body)
{
    if (!body.contains("keys") || !body.at("keys").is_array())
        throw Refusal("Die Auswahl des Backups fehlt.");
    std::vector<std::string> families;
    for (const Json &key : body.at("keys")) {
        if (!key.is_string())
            throw Refusal("Die Auswahl des Backups ist ungültig.");
        std::string family = key.get<std::string>();
        collectionOf(family);
        if (std::ranges::find(families, family) == families.end())
            families.push_back(std::move(family));
    }
    return families;
}

void removeParts(const FunctionRequest &call, FilesService &files, const QStringList &parts)
{
    for (const QString &part : parts) {
        try {
            files.remove(call.caller, kPackagesBucket, part);
        } catch (const ApiError &) {
            // Gone already: nothing is left to take away.
        }
    }
}

// "exportBackup" (awaited): body "storeID", "keys" (the families to back up) and optionally "partBytes". The
// backup is left in the record-package bucket in parts, for the caller to take: {"fileIDs": [ids]}, and
// "fileID" as well when one part holds it all. A backup past the limits is refused before anything is read.
Json exportBackup(const FunctionRequest &call, const Json &body, const DocumentsService &documents, FilesService &files,
                  const BackupLimits &limits)
{
    const Json store = callersStore(call, documents, body);
    requireAdmin(call, store, "Nur ein Administrator darf Backups erstellen.");
    const std::string database = databaseOf(store);
    const std::vector<std::string> families = backupFamilies(body);
    qint64 total = 0;
    for (const std::string &family : families)
        total += documents.countAll(call.caller, database, collectionOf(family));
    if (total > limits.maxDocuments)
        throw Refusal(backupTooLargeText(limits));
    QStringList stored;
    const auto storePart = [&](QByteArray text) {
        if (stored.size() >= limits.maxParts)
            throw Refusal(backupTooLargeText(limits));
        const Json file = files.upload(
            call.caller, kPackagesBucket,
            {QStringLiteral("unique()"), QStringLiteral("backup.cvd"), std::move(text), std::nullopt});
        stored.append(jsonString(file, "$id"));
    };
    PackagePartWriter parts(storePart, limits.partBytesFor(jsonInt(body, "partBytes", 0)));
    try {
        for (const std::string &family : families) {
            parts.beginFamily(family);
            documents.forEachDocument(call.caller, database, collectionOf(family), {}, [&parts](Json &document) {
                parts.add(document);
                return true;
            });
        }
        parts.finish();
    } catch (...) {
        removeParts(call, files, stored);
        throw;
    }
    Json answer{{"fileIDs", Json::array()}};
    for (const QString &part : stored)
        answer["fileIDs"].push_back(part.toStdString());
    if (stored.size() == 1)
        answer["fileID"] = stored.front().toStdString();
    return answer;
}

// One run of a restore: the parts of a backup written into the caller's shop in one transaction.
class BackupRestore
{
public:
    BackupRestore(const FunctionRequest &call, DocumentsService &documents, Json store, bool overwrite)
        : m_call(call)
        , m_documents(documents)
        , m_store(std::move(store))
        , m_database(databaseOf(m_store))
        , m_overwrite(overwrite)
        , m_writer(call, documents, m_database, jsonString(m_store, "$id"))
    { }

    // A family met in an earlier part is emptied only there; its later parts add to it.
    void writePart(Json &package)
    {
        for (auto &&[family, records] : package.items()) {
            if (family == kSettingsFamily) {
                restoreSettings(m_call, m_documents, m_store, records);
                m_written[family] = 1;
                continue;
            }
            const char *collection = collectionOf(family);
            if (m_overwrite && m_begun.insert(family).second)
                m_writer.clear(collection);
            m_numbers.see(family, records);
            if (family == kDevicesFamily) {
                Json manufacturers = ManufacturerLinks(m_call, m_documents, m_database).link(records);
                if (!manufacturers.empty())
                    add("manufacturers", m_writer.write("manufacturers", kManufacturers, manufacturers));
            }
            add(family, m_writer.write(family, collection, records));
        }
        freeAside(m_writer.takeWritten());
    }

    // The store's number counters past the highest restored numbers; none is lowered.
    void raiseCounters()
    {
        const QString storeId = jsonString(m_store, "$id");
        const std::string stores = ProjectSchema::storesCollectionId;
        const Json current = m_documents.get(m_call.caller, ProjectSchema::mainDatabaseId, stores, storeId, {});
        const Json raised = m_numbers.raisedCounters(current);
        if (!raised.empty())
            m_documents.update(m_call.caller, ProjectSchema::mainDatabaseId, stores, storeId, Json{{"data", raised}},
                               std::nullopt);
    }

    const Json &written() const { return m_written; }

private:
    void add(const std::string &family, qint64 count) { m_written[family] = jsonInt(m_written, family, 0) + count; }

    const FunctionRequest &m_call;
    DocumentsService &m_documents;
    Json m_store;
    std::string m_database;
    bool m_overwrite;
    FamilyWriter m_writer;
    RestoredNumbers m_numbers;
    std::set<std::string> m_begun;
    Json m_written = Json::object();
};

// The parts a restore names: ids of the record-package bucket, at least one and no more than a backup has.
QStringList restoredParts(const Json &body, const BackupLimits &limits)
{
    const auto named = body.find("cvdIDs");
    if (named == body.end() || !named->is_array() || named->empty())
        throw Refusal("Die Teile des Backups fehlen.");
    if (qint64(named->size()) > limits.maxParts)
        throw Refusal(backupTooLargeText(limits));
    QStringList parts;
    for (const Json &part : *named) {
        const QString id = part.is_string() ? QString::fromStdString(part.get<std::string>()) : QString();
        if (!DocumentStore::isValidId(id))
            throw Refusal("Ungültiges Datenpaket.");
        parts.append(id);
    }
    return parts;
}

// "restoreBackup" (run asynchronously): body "storeID", "cvdIDs" (the backup's parts in order), "overwrite",
// "deleteFile". Every part is read and written in one transaction of the store file, one part in memory at a
// time; then the number counters are raised past the restored numbers. Answer as "process" gives it.
Json restoreBackup(const FunctionRequest &call, const Json &body, SqliteDatabase &db, DocumentsService &documents,
                   FilesService &files, const BackupLimits &limits)
{
    const QStringList parts = restoredParts(body, limits);
    // The parts were uploaded for this one run: they go whether it writes them or is refused.
    const bool deleteFile = jsonBool(body, "deleteFile", false);
    Json written;
    try {
        const Json store = callersStore(call, documents, body);
        requireAdmin(call, store, "Nur ein Administrator darf Daten importieren.");
        refuseOtherDatabase(body, databaseOf(store));
        BackupRestore restore(call, documents, store, jsonBool(body, "overwrite", false));
        db.transaction([&] {
            for (const QString &part : parts) {
                Json package = readPackage(call, files, part, false);
                restore.writePart(package);
            }
            restore.raiseCounters();
        });
        written = restore.written();
    } catch (...) {
        if (deleteFile)
            removeParts(call, files, parts);
        throw;
    }
    if (deleteFile)
        removeParts(call, files, parts);
    return Json{{"written", std::move(written)}};
}

// What went wrong with a run, "" when it wrote its package.
std::string errorsOf(const Json &execution)
{
    const QString status = jsonString(execution, "status");
    if (status == u"failed") {
        const std::string errors = jsonString(execution, "errors").toStdString();
        return errors.empty() ? "Der Import ist fehlgeschlagen." : errors;
    }
    if (status != u"completed")
        return "Der Import ist noch nicht abgeschlossen.";
    const std::optional<Json> answer = tryParseJson(jsonString(execution, "responseBody").toUtf8());
    if (!answer || !answer->is_object())
        return "Der Import hat keine lesbare Antwort gegeben.";
    if (answer->contains("error") && !answer->at("error").is_null()) {
        const std::string error = jsonString(*answer, "error").toStdString();
        return error.empty() ? "Der Import ist fehlgeschlagen." : error;
    }
    return answer->contains("written") ? std::string() : "Der Import hat nichts geschrieben.";
}

Json check(const FunctionRequest &call, const Json &body, const FunctionsService &functions)
{
    try {
        return Json{
            {"errors", errorsOf(functions.execution(call.caller, call.functionId, jsonString(body, "executionId")))}};
    } catch (const ApiError &) {
        return Json{{"errors", "Der Import wurde nicht gefunden."}};
    }
}

} // namespace

const char *recordPackageCollection(std::string_view family)
{
    const auto found = familyCollections().find(family);
    return found == familyCollections().end() ? nullptr : found->second;
}

void registerRecordPackages(FunctionRegistry &registry, SqliteDatabase &db, DocumentsService &documents,
                            FilesService &files, const FunctionsService &functions, const BackupLimits &limits)
{
    const QString id = QLatin1String(functions::kRecordPackagesId);
    registry.addAction(id, QLatin1String(functions::kProcessAction),
                       back_office::answering([&db, &documents, &files](const FunctionRequest &call, const Json &body) {
                           return process(call, body, db, documents, files);
                       }));
    registry.addAction(
        id, QLatin1String(functions::kExportAction),
        back_office::answering([&documents, &files, &limits](const FunctionRequest &call, const Json &body) {
            return exportBackup(call, body, documents, files, limits);
        }));
    registry.addAction(
        id, QLatin1String(functions::kRestoreAction),
        back_office::answering([&db, &documents, &files, &limits](const FunctionRequest &call, const Json &body) {
            return restoreBackup(call, body, db, documents, files, limits);
        }));
    registry.addAction(
        id, QLatin1String(functions::kCheckAction),
        [&functions](const FunctionRequest &call, const Json &body) { return check(call, body, functions); });
}

} // namespace corvalind::server
