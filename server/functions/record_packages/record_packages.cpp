#include "server/functions/record_packages/record_packages.h"

#include "core/utils/record_package_limit.h"
#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/functions_service.h"
#include "server/functions/project_functions.h"
#include "server/functions/record_packages/import_runs.h"
#include "server/functions/record_packages/onboarding_catalogues.h"
#include "server/functions/record_packages/package_text.h"
#include "server/functions/record_packages/settings_restore.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/services/documents_service.h"
#include "server/services/files_service.h"
#include "server/storage/bulk_writer.h"
#include "server/storage/document_store.h"

#include <QFile>
#include <sqlite3.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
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

    // The records become the documents: they are moved, not copied. `before`: the records of the family written
    // before these, which a refusal counts in when it names the row.
    qint64 write(const std::string &family, const char *collection, Json &records, qint64 before = 0)
    {
        if (!records.is_array())
            throw Refusal("Die Datenart " + family + " ist keine Liste.");
        const Collection *schema = ProjectSchema::bundled().collection(kStoreTemplate, collection);
        const bool withStore = schema && schema->attribute("storeID");
        std::vector<DocumentsService::Written> documents;
        documents.reserve(records.size());
        qint64 row = before;
        for (Json &record : records) {
            ++row;
            if (!record.is_object())
                throw Refusal(rowText(family, row) + "ist kein Objekt.");
            documents.push_back(writtenOf(std::move(record), withStore));
        }
        try {
            return m_documents.writeMany(m_call.caller, m_database, collection, documents);
        } catch (const BulkWriteError &error) {
            throw Refusal(rowText(family, before + qint64(error.index()) + 1) +
                          reasonOf(error, documents.at(error.index())));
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
};

// A backup's settings go onto the caller's own store document, never onto another's.
void restoreSettings(const FunctionRequest &call, DocumentsService &documents, const Json &store, const Json &records)
{
    const Json data = restoredStoreSettings(records, store);
    documents.update(call.caller, ProjectSchema::mainDatabaseId, ProjectSchema::storesCollectionId,
                     jsonString(store, "$id"), Json{{"data", data}}, std::nullopt);
}

// Records written per transaction: a few tens of milliseconds, which is what another writer waits at most.
constexpr std::size_t kRecordsPerTransaction = 1000;

// What a run writes, all settled on the event loop before it goes to the bulk writer's thread.
struct PackageJob
{
    FunctionRequest call;
    Json store;
    std::string database;
    QString runId;
    bool overwrite = false;
    QByteArrayView text; // the package
};

// One run of a package on the bulk writer's thread. A package whose records name no ids (a CSV import) is
// written a slice of records per transaction, each noted in the run's journal, so other writers take their
// turns between them; a failure takes back what the run wrote, and replaced rows go in the last transaction with
// the settings. A package that names ids (a backup) may update documents, which no journal takes back: it is
// written in one transaction.
class PackageRun
{
public:
    PackageRun(const PackageJob &job, DocumentsService &documents, ImportRuns &runs)
        : m_job(job)
        , m_documents(documents)
        , m_runs(runs)
        , m_storeId(jsonString(job.store, "$id"))
        , m_writer(job.call, documents, job.database, m_storeId)
    { }

    Json write()
    {
        const DocumentsService::HeldChanges held(m_documents);
        if (std::optional<Json> answer = m_runs.finished(m_storeId, m_job.runId))
            return *std::move(answer); // an earlier try of this run wrote it
        PackageReader reader(m_job.text);
        if (!reader.read())
            throw Refusal("Das Datenpaket ist kein gültiges JSON-Objekt.");
        m_whole = reader.namesIds();
        m_runs.begin(m_storeId, m_job.runId);
        try {
            const auto writeAll = [&] {
                writeMembers(reader);
                m_runs.finish(m_storeId, m_job.runId, answer(), [&] { applySettings(); });
            };
            if (m_whole)
                BulkWriter::current()->transaction(writeAll);
            else
                writeAll();
        } catch (...) {
            m_runs.undo(m_storeId, m_job.runId);
            throw;
        }
        return answer();
    }

private:
    Json answer() const { return Json{{"written", m_written}}; }

    void writeMembers(const PackageReader &reader)
    {
        for (std::size_t member = 0; member < reader.members().size(); ++member) {
            const PackageReader::Member &family = reader.members()[member];
            if (family.key == kSettingsFamily) {
                m_settings = parsed(family.key, [&] { return reader.value(member); });
                m_written[family.key] = 1;
                continue;
            }
            const char *collection = collectionOf(family.key);
            if (!family.isList)
                throw Refusal("Die Datenart " + family.key + " ist keine Liste.");
            replace(collection);
            std::optional<ManufacturerLinks> links;
            if (family.key == kDevicesFamily)
                links.emplace(m_job.call, m_documents, m_job.database);
            qint64 written = 0;
            for (std::size_t from = 0; from < family.records; from += kRecordsPerTransaction) {
                Json records = parsed(family.key, [&] { return reader.records(member, from, kRecordsPerTransaction); });
                BulkWriter::current()->transaction(
                    [&] { written += writeSlice(family.key, collection, records, qint64(from), links); });
            }
            m_written[family.key] = written;
        }
    }

    // The records of a family from `before` on, with the manufacturers their devices name first.
    qint64 writeSlice(const std::string &family, const char *collection, Json &records, qint64 before,
                      std::optional<ManufacturerLinks> &links)
    {
        if (links) {
            Json manufacturers = links->link(records);
            if (!manufacturers.empty()) {
                const qint64 created = noted(
                    kManufacturers, [&] { return m_writer.write("manufacturers", kManufacturers, manufacturers); });
                m_written["manufacturers"] = m_written.value("manufacturers", qint64(0)) + created;
            }
        }
        return noted(collection, [&] { return m_writer.write(family, collection, records, before); });
    }

    template <typename Write>
    qint64 noted(const char *collection, Write write)
    {
        const qint64 since = m_runs.lastRow(m_job.database, collection);
        const qint64 count = write();
        m_runs.noteWritten(m_storeId, m_job.runId, m_job.database, collection, since);
        return count;
    }

    void replace(const char *collection)
    {
        if (!m_job.overwrite)
            return;
        if (m_whole)
            m_writer.clear(collection);
        else
            m_runs.noteReplaced(m_storeId, m_job.runId, m_job.database, collection);
    }

    void applySettings()
    {
        if (m_settings)
            restoreSettings(m_job.call, m_documents, m_job.store, *m_settings);
    }

    template <typename Parse>
    static Json parsed(const std::string &family, Parse parse)
    {
        try {
            return parse();
        } catch (const std::invalid_argument &) {
            throw Refusal("Die Datenart " + family + " ist kein gültiges JSON.");
        }
    }

    const PackageJob &m_job;
    DocumentsService &m_documents;
    ImportRuns &m_runs;
    QString m_storeId;
    FamilyWriter m_writer;
    bool m_whole = false;
    Json m_written = Json::object();
    std::optional<Json> m_settings;
};

// Hands what a run freed back to the system: its slices came and went on the bulk writer's thread, whose heap
// would keep the peak otherwise, and the pages its connection cached are read again by the next run anyway.
void releaseFreedMemory()
{
    sqlite3_db_release_memory(BulkWriter::current()->handle());
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The package's text: the uploaded file, mapped rather than read, or the ready-made catalogue.
class PackageSource
{
public:
    PackageSource(const FunctionRequest &call, const FilesService &files, const QString &fileId, bool fromCatalogue)
    {
        if (!DocumentStore::isValidId(fileId))
            throw Refusal("Ungültiges Datenpaket.");
        if (fromCatalogue) {
            const std::optional<Json> package = onboardingCataloguePackage(fileId);
            if (!package)
                throw Refusal("Diesen Katalog gibt es nicht.");
            m_catalogue = dumpJson(*package);
            m_text = m_catalogue;
            return;
        }
        const FileContent content = files.content(call.caller, kPackagesBucket, fileId);
        if (content.size > kMaxRecordPackageBytes)
            throw Refusal(recordPackageTooLarge(content.size).toStdString());
        m_file.setFileName(content.path);
        if (!m_file.open(QIODevice::ReadOnly))
            throw Refusal("Das Datenpaket konnte nicht gelesen werden.");
        if (m_file.size() == 0)
            return;
        const uchar *mapped = m_file.map(0, m_file.size());
        if (!mapped)
            throw Refusal("Das Datenpaket konnte nicht gelesen werden.");
        m_text = QByteArrayView(mapped, m_file.size());
    }

    QByteArrayView text() const { return m_text; }

private:
    QFile m_file;
    QByteArray m_catalogue;
    QByteArrayView m_text;
};

// "process": everything about the caller is settled here, on the event loop; the package is written on the bulk
// writer's thread, so the event loop serves everyone else meanwhile.
QCoro::Task<Json> process(FunctionRequest call, Json body, RecordPackageWriting writing)
{
    const Json store = callersStore(call, writing.documents, body);
    requireAdmin(call, store, "Nur ein Administrator darf Daten importieren.");
    PackageJob job{call, store, databaseOf(store), jsonString(body, "runID"), jsonBool(body, "overwrite", false), {}};
    refuseOtherDatabase(body, job.database);
    if (!job.runId.isEmpty() && !DocumentStore::isValidId(job.runId))
        throw Refusal("Ungültige Kennung des Imports.");
    if (job.runId.isEmpty())
        job.runId = DocumentStore::uniqueId();
    const QString fileId = jsonString(body, "cvdID");
    const bool fromCatalogue = jsonBool(body, "useTemplate", false);
    // A package the application uploaded for this one run goes, whether it was written or not: a retry
    // uploads it again.
    const bool deleteFile = jsonBool(body, "deleteFile", false) && !fromCatalogue;
    std::exception_ptr failure;
    Json answer;
    try {
        const PackageSource source(call, writing.files, fileId, fromCatalogue);
        job.text = source.text();
        // Named: GCC 12 keeps a temporary awaited in place badly across the suspension.
        auto running = writing.bulk.run([&] {
            Json written = PackageRun(job, writing.documents, writing.runs).write();
            releaseFreedMemory();
            return written;
        });
        answer = co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (deleteFile)
        writing.files.remove(call.caller, kPackagesBucket, fileId);
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

// "importState": whether the caller's run of that id was written whole, is being written, or is absent (never
// started, refused, or taken back after a stop of the server).
Json importState(const FunctionRequest &call, const Json &body, const DocumentsService &documents,
                 const ImportRuns &runs)
{
    const Json store = callersStore(call, documents, body);
    requireAdmin(call, store, "Nur ein Administrator darf Daten importieren.");
    const QString runId = jsonString(body, "runID");
    if (!DocumentStore::isValidId(runId))
        throw Refusal("Ungültige Kennung des Imports.");
    switch (runs.state(jsonString(store, "$id"), runId)) {
    case ImportRuns::State::whole:
        return Json{{"state", "whole"}};
    case ImportRuns::State::running:
        return Json{{"state", "running"}};
    case ImportRuns::State::absent:
        break;
    }
    return Json{{"state", "absent"}};
}

// "exportBackup" (awaited): body "storeID" and "keys", the families to back up. The package is left as a file
// in the record-package bucket, for the caller to take: {"fileID": id}.
Json exportBackup(const FunctionRequest &call, const Json &body, const DocumentsService &documents, FilesService &files)
{
    const Json store = callersStore(call, documents, body);
    requireAdmin(call, store, "Nur ein Administrator darf Backups erstellen.");
    const std::string database = databaseOf(store);
    if (!body.contains("keys") || !body.at("keys").is_array())
        throw Refusal("Die Auswahl des Backups fehlt.");
    Json package = Json::object();
    for (const Json &key : body.at("keys")) {
        if (!key.is_string())
            throw Refusal("Die Auswahl des Backups ist ungültig.");
        const std::string family = key.get<std::string>();
        package[family] = documents.allDocuments(call.caller, database, collectionOf(family));
    }
    const Json file = files.upload(
        call.caller, kPackagesBucket,
        {QStringLiteral("unique()"), QStringLiteral("backup.cvd"), dumpJson(package), std::nullopt});
    return Json{{"fileID", file.at("$id")}};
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

void registerRecordPackages(FunctionRegistry &registry, RecordPackageWriting writing, const FunctionsService &functions)
{
    const QString id = QLatin1String(functions::kRecordPackagesId);
    DocumentsService &documents = writing.documents;
    FilesService &files = writing.files;
    registry.addAsyncAction(id, QLatin1String(functions::kProcessAction),
                            back_office::answeringLater([writing](FunctionRequest call, Json body) {
                                return process(std::move(call), std::move(body), writing);
                            }));
    registry.addAction(
        id, QLatin1String(functions::kImportStateAction),
        back_office::answering([&documents, &runs = writing.runs](const FunctionRequest &call, const Json &body) {
            return importState(call, body, documents, runs);
        }));
    registry.addAction(id, QLatin1String(functions::kExportAction),
                       back_office::answering([&documents, &files](const FunctionRequest &call, const Json &body) {
                           return exportBackup(call, body, documents, files);
                       }));
    registry.addAction(
        id, QLatin1String(functions::kCheckAction),
        [&functions](const FunctionRequest &call, const Json &body) { return check(call, body, functions); });
}

} // namespace corvalind::server
