#include "server/functions/record_packages/record_packages.h"

#include "core/utils/package_parts.h"
#include "core/utils/record_package_limit.h"
#include "corvalind/backend_ids.h"
#include "server/functions/back_office/action_support.h"
#include "server/functions/back_office/booking_support.h"
#include "server/functions/functions_service.h"
#include "server/functions/project_functions.h"
#include "server/functions/record_packages/backup_parts.h"
#include "server/functions/record_packages/import_runs.h"
#include "server/functions/record_packages/onboarding_catalogues.h"
#include "server/functions/record_packages/record_feed.h"
#include "server/functions/record_packages/restored_numbers.h"
#include "server/functions/record_packages/settings_restore.h"
#include "server/functions/record_packages/uploaded_package.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/services/documents_service.h"
#include "server/services/files_service.h"
#include "server/services/store_retry.h"
#include "server/storage/bulk_writer.h"
#include "server/storage/document_store.h"

#include <QSet>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace corvalind::server {

namespace {

using back_office::callersStore;
using back_office::databaseOf;
using back_office::Refusal;

constexpr const char *kPackagesBucket = backend_ids::bucket::kTemporaryAndRecordPackages;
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
    std::vector<DocumentsService::Written> link(std::vector<DocumentsService::Written> &devices)
    {
        std::vector<DocumentsService::Written> created;
        for (DocumentsService::Written &device : devices) {
            const auto named = device.data.find("manufacturer");
            if (named == device.data.end() || !named->is_string())
                continue;
            const QString name = QString::fromStdString(named->get<std::string>()).trimmed();
            if (name.isEmpty())
                continue;
            const auto [known, isNew] = m_known.try_emplace(matchKey(name), name.toStdString());
            if (isNew)
                created.push_back({QString(), Json{{"manufacturer", known->second}}, std::nullopt});
            if (*named != known->second) {
                *named = known->second;
                device.prepared.reset(); // made of the name as it came
            }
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
    // `database`: where the run writes, which may change before its first write.
    FamilyWriter(const FunctionRequest &call, DocumentsService &documents, const std::string &database)
        : m_call(call)
        , m_documents(documents)
        , m_database(database)
    { }

    // Deletes the documents of the collection the queries pass, every one for none.
    void clear(const char *collection, const QStringList &passing)
    {
        if (passing.isEmpty()) {
            m_documents.removeAll(m_call.caller, m_database, collection);
            return;
        }
        std::vector<QString> ids;
        m_documents.forEachDocument(m_call.caller, m_database, collection, passing, [&ids](Json &document) {
            ids.push_back(jsonString(document, "$id"));
            return true;
        });
        m_documents.removeMany(m_call.caller, m_database, collection, ids);
    }

    // A collection of the shop at `live` that the run's tables take the place of: realtime hears its documents
    // deleted, as it does of a collection the run empties, once the run's changes become the shop's.
    void announceReplaced(const std::string &live, const char *collection)
    {
        std::optional<Json> one;
        m_documents.forEachDocument(m_call.caller, live, collection, {}, [&one](Json &document) {
            one = std::move(document);
            return false;
        });
        if (one)
            m_documents.announceRemovedAll(m_call.caller, m_database, collection, std::move(*one));
    }

    // `before`: the records of the family written before these, which a refusal counts in when it names the row.
    // `fresh`: the run emptied the collection and has written nothing but this family's records into it since.
    qint64 write(const std::string &family, const char *collection, std::vector<DocumentsService::Written> &documents,
                 qint64 before = 0, bool fresh = false)
    {
        try {
            if (!fresh)
                refuseRepeats(family, documents);
            return m_documents.writeMany(m_call.caller, m_database, collection, documents, fresh);
        } catch (const BulkWriteError &error) {
            throw Refusal(recordRowText(family, before + qint64(error.index()) + 1) +
                          reasonOf(error, documents.at(error.index())));
        } catch (const ApiError &error) {
            throw Refusal(error.message().toStdString());
        }
    }

private:
    // A family names each id once, whichever slices its repeats fall in; the first repeat in the package's order is
    // refused. A repeat of an earlier slice's id would otherwise find the document written from there and merge
    // into it. Into a collection emptied for the family a repeat collides with that document and the write refuses
    // it alike, so only the families written over what was there keep their ids.
    void refuseRepeats(const std::string &family, const std::vector<DocumentsService::Written> &documents)
    {
        QSet<QString> &named = m_named[family];
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const QString &id = documents[i].id;
            if (id.isEmpty())
                continue;
            if (named.contains(id))
                throw BulkWriteError(i, ApiError::documentAlreadyExists());
            named.insert(id);
        }
    }

    // The service's words for a repeated id do not say which one; the user has to find it in the file.
    static std::string reasonOf(const ApiError &error, const DocumentsService::Written &document)
    {
        if (error.type() == ApiError::documentAlreadyExists().type())
            return "Die ID \"" + document.id.toStdString() + "\" kommt im Datenpaket mehrfach vor.";
        return error.message().toStdString();
    }

    const FunctionRequest &m_call;
    DocumentsService &m_documents;
    const std::string &m_database;
    std::map<std::string, QSet<QString>, std::less<>> m_named; // by family, of the slices written before
};

// A backup's settings go onto the caller's own store document, never onto another's.
void restoreSettings(const FunctionRequest &call, DocumentsService &documents, const Json &store, const Json &records)
{
    const Json data = restoredStoreSettings(records);
    documents.update(call.caller, ProjectSchema::mainDatabaseId, ProjectSchema::storesCollectionId,
                     jsonString(store, "$id"), Json{{"data", data}}, std::nullopt);
}

// Customers and suppliers share their collection: an overwrite of the customers alone passes these, as the
// question before it counts the customers alone.
QStringList customersOnly() { return {back_office::customersOnly()}; }

// The package's text: an uploaded file, found and checked on the event loop and read where the run writes it, or
// one of the ready-made catalogues.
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
            m_bytes = m_catalogue.size();
            return;
        }
        const FileContent content = storedPackage(call, files, fileId);
        if (content.size > kMaxRecordPackageBytes)
            throw Refusal(recordPackageTooLarge(content.size).toStdString());
        m_upload = std::make_unique<UploadedPackage>(content.path);
        m_bytes = content.size;
    }

    qint64 bytes() const { return m_bytes; }

    // The text, until close().
    QByteArrayView open() { return m_upload ? m_upload->open() : QByteArrayView(m_catalogue); }

    void close()
    {
        if (m_upload)
            m_upload->close();
    }

private:
    // An upload that broke off or stalled never completes its file: the package is refused as missing.
    static FileContent storedPackage(const FunctionRequest &call, const FilesService &files, const QString &fileId)
    {
        try {
            return files.content(call.caller, kPackagesBucket, fileId);
        } catch (const ApiError &) {
            throw Refusal("Das Datenpaket fehlt oder wurde nicht vollständig hochgeladen.");
        }
    }

    std::unique_ptr<UploadedPackage> m_upload;
    QByteArray m_catalogue;
    qint64 m_bytes = 0;
};

// Records written per transaction: a few tens of milliseconds, which is what another writer waits at most. A run
// written in one transaction writes slices of the same size: the slices in flight beside the writer hold each
// document twice (its data and its row), and larger ones cost more memory than their fewer statements save.
constexpr std::size_t kRecordsPerTransaction = 1000;
// A package of ids no larger is written in one transaction on SQLite too, unless it replaces what the shop holds:
// it takes about as long as one of a larger run's, and copying the collections it merges into beside the shop
// (see ShopBeside) would take far longer.
constexpr qint64 kOneTransactionBytes = 256 * 1024;
// What a run writes, all settled on the event loop before it goes to the bulk writer's thread.
struct PackageJob
{
    FunctionRequest call;
    Json store;
    std::string database;
    QString runId;
    bool overwrite = false;
    // An overwrite of the customers leaves the suppliers sharing their collection.
    bool keepSuppliers = false;
    // A backup's restore: written whole, then the number counters raised past the restored numbers.
    bool restore = false;
    std::vector<PackageSource> parts; // the packages, written one after the other
};

// A shop's database written anew beside its live one on SQLite (see DocumentStore::besideOf()): the run takes the
// collections it rewrites, empty or with the live rows copied a slice per transaction, writes them in short
// transactions as well, and swaps them in in its last one. What it wrote, or after the swap what the shop held
// before, is dropped at the end.
class ShopBeside
{
public:
    ShopBeside(DocumentStore &store, const std::string &live, const QString &runId)
        : m_store(store)
        , m_live(*store.database(live))
        , m_beside(store.besideOf(m_live, runId))
    { }
    ~ShopBeside()
    {
        try {
            m_store.dropDatabase(m_beside);
        } catch (const std::exception &error) {
            // The next start drops what is left.
            qWarning("corvalind-server: the tables beside a shop were not dropped: %s", error.what());
        }
    }
    ShopBeside(const ShopBeside &) = delete;
    ShopBeside &operator=(const ShopBeside &) = delete;

    const std::string &databaseId() const { return m_beside.id; }

    // The collection's table beside the shop's, the first time: empty for a run that replaces all of its rows,
    // else with the live ones.
    void take(const char *collectionId, bool empty)
    {
        const Collection *collection = m_store.collection(m_live, collectionId);
        if (!collection || std::ranges::find(m_taken, collection) != m_taken.end())
            return;
        m_taken.push_back(collection);
        m_store.makeTable(m_beside, *collection);
        if (empty)
            return;
        qint64 after = 0;
        while (std::optional<qint64> copied = m_store.copyRows(m_live, m_beside, *collection, after,
                                                               qint64(kRecordsPerTransaction)))
            after = *copied;
    }

    // In the run's last transaction.
    void swapIn() { m_store.swapTables(m_live, m_beside, m_taken); }

private:
    DocumentStore &m_store;
    DatabaseInfo m_live;
    DatabaseInfo m_beside;
    std::vector<const Collection *> m_taken;
};

// One run of a package (or of a backup's parts) on the bulk writer's thread. A package whose records name no ids
// (a CSV import) is written a slice of records per transaction, each noted in the run's journal, so other
// writers take their turns between them; a failure takes back what the run wrote, and replaced rows go in the
// last transaction with the settings. A package that names ids, and every restore, may update documents, which
// no journal takes back: on SQLite it is written beside the shop's rows (ShopBeside), whose writes are held
// meanwhile, and swapped in at its end; on PostgreSQL in one transaction. There every run is written in one
// transaction, as other writers go on beside it there; replaced rows still go last, so they are not held from the
// others for the whole run. Only one part is mapped at a time.
class PackageRun
{
public:
    PackageRun(PackageJob &job, DocumentsService &documents, ImportRuns &runs, BulkHelpers &helpers)
        : m_job(job)
        , m_documents(documents)
        , m_runs(runs)
        , m_helpers(helpers)
        , m_storeId(jsonString(job.store, "$id"))
        , m_database(job.database)
        , m_writer(job.call, documents, m_database)
        , m_held(documents)
    { }

    Json write()
    {
        Json written;
        m_runs.alone(m_storeId, [&] { written = writeAlone(); });
        return written;
    }

private:
    Json writeAlone()
    {
        if (std::optional<Json> answer = m_runs.finished(m_storeId, m_job.runId))
            return *std::move(answer); // an earlier try of this run wrote it
        PackageFeed feed(texts(), m_storeId, m_job.restore, m_helpers);
        m_namesIds = m_job.restore || feed.namesIds();
        m_whole = m_runs.writtenInOne() || (m_namesIds && !m_job.overwrite && packageBytes() <= kOneTransactionBytes);
        // Such a run empties the collections it rewrites: the shop's other writes are refused from before it shows
        // as running to its end, rather than answered as done and then taken back or replaced.
        if (m_namesIds)
            m_runs.holdingWrites(m_job.database, [&] { writeBegun(feed); });
        else
            writeBegun(feed);
        m_beside.reset(); // the shop's former tables go once it takes writes again
        return answer();
    }

    // The run from its note as running to its end, or taken back whole.
    void writeBegun(PackageFeed &feed)
    {
        m_runs.begin(m_storeId, m_job.runId);
        try {
            const auto writeAll = [&] {
                // A restore brings numbers back that the counters pass only at its end: no booking may take one
                // of them meanwhile. On PostgreSQL the bookings beside it wait for the shop's turn; on SQLite the
                // shop's hold refuses them.
                if (m_job.restore && m_whole)
                    back_office::shopTurn(m_runs.store(), m_job.database);
                feed.start(kRecordsPerTransaction);
                writeSlices(feed);
                m_runs.finish(m_storeId, m_job.runId, answer(), [&] {
                    writeLast(feed.numbers());
                    if (m_beside)
                        m_beside->swapIn();
                });
            };
            if (m_namesIds && !m_whole)
                writeBeside(writeAll);
            else if (m_whole)
                m_runs.store().transaction(writeAll);
            else
                writeAll();
        } catch (...) {
            m_runs.undo(m_storeId, m_job.runId);
            throw;
        }
    }

    // The run writes beside the shop's rows; once they were swapped in, the changes it held are the shop's. The
    // tables beside go with the run.
    void writeBeside(const std::function<void()> &writeAll)
    {
        auto *store = dynamic_cast<DocumentStore *>(&m_runs.store());
        if (!store)
            throw std::logic_error("only SQLite's store writes beside a shop");
        m_beside.emplace(*store, m_job.database, m_job.runId);
        m_database = m_beside->databaseId();
        try {
            writeAll();
        } catch (...) {
            m_held.moveTo(m_database, {});
            throw;
        }
        m_held.moveTo(m_database, m_job.database);
    }

    Json answer() const { return Json{{"written", m_written}}; }

    qint64 packageBytes() const
    {
        qint64 bytes = 0;
        for (const PackageSource &part : m_job.parts)
            bytes += part.bytes();
        return bytes;
    }

    PackageTexts texts()
    {
        return {m_job.parts.size(), [this](std::size_t part) { return m_job.parts[part].open(); },
                [this](std::size_t part) { m_job.parts[part].close(); }};
    }

    // The family a slice belongs to, met for the first time in its part.
    struct Family
    {
        std::size_t part = 0;
        std::size_t member = 0;
        const char *collection = nullptr;
        bool fresh = false; // emptied by the run for this family, and written by it alone since
        std::optional<ManufacturerLinks> links;
    };

    void writeSlices(PackageFeed &feed)
    {
        std::optional<Family> family;
        while (std::optional<PackageSlice> slice = feed.next()) {
            if (!family || family->part != slice->part || family->member != slice->member)
                family = begin(*slice);
            if (!family->collection)
                continue;
            if (!slice->documents.empty())
                m_runs.store().transaction([&] { add(slice->family, writeSlice(*slice, *family)); });
            add(slice->family, 0); // a family without records is still named in the answer
            feed.dispose(*std::move(slice));
        }
    }

    // What the writer does where a family starts: the settings are kept for the last transaction, a family of
    // records is checked, replaced where the run first meets its collection, and its devices linked.
    Family begin(PackageSlice &slice)
    {
        Family family{slice.part, slice.member, nullptr, false, std::nullopt};
        if (slice.settings) {
            m_settings = std::move(slice.settings);
            m_written[slice.family] = 1;
            return family;
        }
        family.collection = collectionOf(slice.family);
        if (!slice.isList)
            throw Refusal("Die Datenart " + slice.family + " ist keine Liste.");
        replace(slice.family, family.collection);
        const auto emptied = m_emptiedFor.find(family.collection);
        family.fresh = emptied != m_emptiedFor.end() && emptied->second == slice.family;
        if (slice.family == kDevicesFamily) {
            if (m_beside)
                m_beside->take(kManufacturers, false);
            family.links.emplace(m_job.call, m_documents, m_database);
        }
        return family;
    }

    // The records of a slice, with the manufacturers their devices name first.
    qint64 writeSlice(PackageSlice &slice, Family &family)
    {
        if (family.links) {
            std::vector<DocumentsService::Written> manufacturers = family.links->link(slice.documents);
            if (!manufacturers.empty())
                add("manufacturers", noted(kManufacturers, [&] {
                        return m_writer.write("manufacturers", kManufacturers, manufacturers);
                    }));
        }
        return noted(family.collection, [&] {
            return m_writer.write(slice.family, family.collection, slice.documents, slice.before, family.fresh);
        });
    }

    template <typename Write>
    qint64 noted(const char *collection, Write write)
    {
        // What a run wrote beside the shop goes with the tables beside it.
        if (m_beside)
            return write();
        const qint64 since = m_runs.lastRow(m_job.database, collection);
        const qint64 count = write();
        m_runs.noteWritten(m_storeId, m_job.runId, m_job.database, collection, since);
        return count;
    }

    // An overwrite replaces a collection where the run first meets it (two families may share one, and a
    // backup's family goes on in later parts): what the run wrote itself is never replaced.
    void replace(const std::string &family, const char *collection)
    {
        if (!m_replaced.insert(collection).second)
            return;
        const QStringList passing = m_job.keepSuppliers && family == kCustomersFamily ? customersOnly() : QStringList();
        // Beside the shop the run starts from its rows, unless it replaces every one of them.
        if (m_beside)
            m_beside->take(collection, m_job.overwrite && passing.isEmpty());
        if (!m_job.overwrite)
            return;
        if (m_beside && passing.isEmpty()) {
            m_writer.announceReplaced(m_job.database, collection);
            m_emptiedFor.emplace(collection, family);
            return;
        }
        if (!m_namesIds) {
            m_runs.noteReplaced(m_storeId, m_job.runId, m_job.database, collection, passing);
            return;
        }
        m_writer.clear(collection, passing);
        if (passing.isEmpty())
            m_emptiedFor.emplace(collection, family);
    }

    // What the run's last transaction writes besides the records. The store document is written in the shop's
    // turn, as a booking takes the next number: neither overwrites what the other just counted. Taken before the
    // document is touched, as a booking takes it before it reads (a restore holds it from its start).
    void writeLast(const RestoredNumbers &numbers)
    {
        if (m_settings || m_job.restore)
            back_office::shopTurn(m_runs.store(), m_job.database);
        if (m_settings)
            restoreSettings(m_job.call, m_documents, m_job.store, *m_settings);
        if (m_job.restore)
            raiseCounters(numbers);
    }

    // The store's number counters past the highest restored numbers; none is lowered.
    void raiseCounters(const RestoredNumbers &numbers)
    {
        const std::string stores = ProjectSchema::storesCollectionId;
        const Json current = m_documents.get(m_job.call.caller, ProjectSchema::mainDatabaseId, stores, m_storeId, {});
        const Json raised = numbers.raisedCounters(current);
        if (!raised.empty())
            m_documents.update(m_job.call.caller, ProjectSchema::mainDatabaseId, stores, m_storeId,
                               Json{{"data", raised}}, std::nullopt);
    }

    void add(const std::string &family, qint64 count) { m_written[family] = jsonInt(m_written, family, 0) + count; }

    PackageJob &m_job;
    DocumentsService &m_documents;
    ImportRuns &m_runs;
    BulkHelpers &m_helpers;
    QString m_storeId;
    std::string m_database; // where the run writes the shop's records: its database, or the one beside it
    FamilyWriter m_writer;
    // Heard once the run ends; what it wrote beside the shop is heard as the shop's once swapped in.
    DocumentsService::HeldChanges m_held;
    std::optional<ShopBeside> m_beside;
    bool m_namesIds = false; // a restore's, or a package's whose records name ids: emptied where first met
    bool m_whole = false; // written in one transaction
    std::set<std::string_view> m_replaced;
    // Collections the run emptied whole in its transaction, with the family it emptied them for: whatever they hold
    // is that family's records. Another family of the same collection may name the same documents, and updates
    // them as before.
    std::map<std::string_view, std::string> m_emptiedFor;
    Json m_written = Json::object();
    std::optional<Json> m_settings;
};

// Hands what a run freed back to the system: its slices came and went on the bulk writer's thread, whose heap
// would keep the peak otherwise, and the pages its connection cached are read again by the next run anyway.
void releaseFreedMemory(BulkWriter &bulk)
{
    bulk.releaseCaches();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Removed once the store takes writes: another run may hold it for long when this one ends. Stops when `alive`
// (the bulk writer, which goes before the files) is gone.
QCoro::Task<void> removeParts(Caller caller, FilesService *files, QStringList parts, QPointer<const QObject> alive)
{
    for (const QString &part : parts) {
        try {
            QCoro::Task<bool> removing = writeWhenStoreTakes(
                [files, &caller, &part] { files->remove(caller, kPackagesBucket, part); }, alive);
            if (!co_await std::move(removing))
                co_return;
        } catch (const ApiError &) {
            // Gone already: nothing is left to take away.
        }
    }
}

// The package files a run writes.
struct PackageFiles
{
    QStringList ids;
    bool fromCatalogue = false;
    bool restore = false;
    // Uploaded for this one run: they go after it, whether it wrote them or was refused (a retry uploads them
    // again).
    bool removeAfter = false;
};

// Everything about the caller, settled on the event loop.
PackageJob settledJob(const FunctionRequest &call, const Json &body, const RecordPackageWriting &writing,
                      const PackageFiles &files)
{
    const Json store = callersStore(call, writing.documents, body);
    requireAdmin(call, store, "Nur ein Administrator darf Daten importieren.");
    PackageJob job{call,
                   store,
                   databaseOf(store),
                   jsonString(body, "runID"),
                   jsonBool(body, "overwrite", false),
                   jsonBool(body, "keepSuppliers", false),
                   files.restore,
                   {}};
    refuseOtherDatabase(body, job.database);
    if (!job.runId.isEmpty() && !DocumentStore::isValidId(job.runId))
        throw Refusal("Ungültige Kennung des Imports.");
    if (job.runId.isEmpty())
        job.runId = DocumentStore::uniqueId();
    for (const QString &id : files.ids)
        job.parts.emplace_back(call, writing.files, id, files.fromCatalogue);
    return job;
}

// The files are written on the bulk writer's thread, so the event loop serves everyone else meanwhile.
QCoro::Task<Json> writePackages(FunctionRequest call, Json body, RecordPackageWriting writing,
                                PackageFiles (*filesOf)(const Json &body, const BackupLimits &limits))
{
    const PackageFiles files = filesOf(body, writing.limits);
    std::exception_ptr failure;
    Json answer;
    try {
        PackageJob job = settledJob(call, body, writing, files);
        // Named: GCC 12 keeps a temporary awaited in place badly across the suspension.
        auto running = writing.bulk.run([&] {
            Json written = PackageRun(job, writing.documents, writing.runs, writing.bulk.helpers()).write();
            releaseFreedMemory(writing.bulk);
            return written;
        });
        answer = co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (files.removeAfter) {
        QCoro::Task<void> removing = removeParts(call.caller, &writing.files, files.ids, &writing.bulk);
        co_await std::move(removing);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

// "process": one package, an uploaded one or one of the ready-made catalogues.
PackageFiles processedFiles(const Json &body, const BackupLimits & /*limits*/)
{
    const bool fromCatalogue = jsonBool(body, "useTemplate", false);
    return {{jsonString(body, "cvdID")}, fromCatalogue, false, jsonBool(body, "deleteFile", false) && !fromCatalogue};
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

// What a backup reads, settled on the event loop.
struct BackupRead
{
    Caller caller;
    std::string database;
    std::vector<std::string> families;
    BackupLimits limits; // as they were when it was asked for
    qint64 partBytes = 0;
};

// The backup's parts, read in one read transaction (so the parts hold the shop as it was at one moment: a write
// beside it is in them whole or not at all) and written to the files' folder; their rows are not stored yet. Run on
// a reader's thread: it touches no store but through its read.
std::vector<FilesService::WrittenFile> readBackup(const BackupRead &read, const DocumentsService &documents,
                                                  const FilesService &files)
{
    qint64 total = 0;
    for (const std::string &family : read.families)
        total += documents.countAll(read.caller, read.database, collectionOf(family));
    if (total > read.limits.maxDocuments)
        throw Refusal(backupTooLargeText(read.limits));
    std::vector<FilesService::WrittenFile> written;
    const auto writePart = [&](QByteArray text) {
        if (qint64(written.size()) >= read.limits.maxParts)
            throw Refusal(backupTooLargeText(read.limits));
        written.push_back(files.writeWhole(
            read.caller, kPackagesBucket,
            {QStringLiteral("unique()"), QStringLiteral("backup.cvd"), std::move(text), std::nullopt}));
    };
    PackagePartWriter parts(writePart, read.partBytes);
    try {
        for (const std::string &family : read.families) {
            parts.beginFamily(family);
            documents.forEachDocument(read.caller, read.database, collectionOf(family), {}, [&parts](Json &document) {
                parts.add(document);
                return true;
            });
        }
        parts.finish();
    } catch (...) {
        std::ranges::for_each(written, &FilesService::discard);
        throw;
    }
    return written;
}

// The parts' rows, stored on the event loop once the store takes writes (a restore may hold it meanwhile): all of
// them, or none when one fails. Stops when `alive` (the bulk writer, which goes before the files) is gone.
QCoro::Task<QStringList> storedParts(Caller caller, FilesService *files, std::vector<FilesService::WrittenFile> parts,
                                     QPointer<const QObject> alive)
{
    QStringList stored;
    std::exception_ptr failure;
    try {
        for (const FilesService::WrittenFile &part : parts) {
            QCoro::Task<bool> storing = writeWhenStoreTakes([files, &part] { files->storeWritten(part); }, alive);
            if (!co_await std::move(storing))
                break;
            stored.append(part.row.id);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (stored.size() == qsizetype(parts.size()))
        co_return stored;
    std::for_each(parts.begin() + stored.size(), parts.end(), &FilesService::discard);
    if (!failure)
        throw ApiError::storeBusy(); // the server ends
    QCoro::Task<void> removing = removeParts(caller, files, stored, alive); // goes on by itself
    std::rethrow_exception(failure);
}

// "exportBackup" (awaited): body "storeID", "keys" (the families to back up) and optionally "partBytes". The
// backup is left in the record-package bucket in parts, for the caller to take: {"fileIDs": [ids]}, and
// "fileID" as well when one part holds it all. A backup past the limits is refused before anything is read.
// The documents are read on a reader's thread of the backups' own, so every other caller is served meanwhile.
QCoro::Task<Json> exportBackup(FunctionRequest call, Json body, RecordPackageWriting writing)
{
    const Json store = callersStore(call, writing.documents, body);
    requireAdmin(call, store, "Nur ein Administrator darf Backups erstellen.");
    const BackupRead read{call.caller, databaseOf(store), backupFamilies(body), writing.limits,
                          writing.limits.partBytesFor(jsonInt(body, "partBytes", 0))};
    // Named: GCC 12 keeps a temporary awaited in place badly across the suspension.
    auto reading = writing.backupReader.run(
        [&read, &documents = writing.documents, &files = writing.files] { return readBackup(read, documents, files); });
    const std::vector<FilesService::WrittenFile> parts = co_await reading;
    QCoro::Task<QStringList> storing = storedParts(call.caller, &writing.files, parts, &writing.bulk);
    const QStringList stored = co_await std::move(storing);
    Json answer{{"fileIDs", Json::array()}};
    for (const QString &part : stored)
        answer["fileIDs"].push_back(part.toStdString());
    if (stored.size() == 1)
        answer["fileID"] = stored.front().toStdString();
    co_return answer;
}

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

// "restoreBackup": the backup's parts in order, written as one run (see PackageRun); the number counters are
// raised past the restored numbers in its last transaction. Answer as "process" gives it.
PackageFiles restoredFiles(const Json &body, const BackupLimits &limits)
{
    return {restoredParts(body, limits), false, true, jsonBool(body, "deleteFile", false)};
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
    using FilesOf = PackageFiles (*)(const Json &body, const BackupLimits &limits);
    for (const auto &[action, filesOf] :
         {std::pair<const char *, FilesOf>{functions::kProcessAction, &processedFiles},
          std::pair<const char *, FilesOf>{functions::kRestoreAction, &restoredFiles}}) {
        registry.addAsyncAction(
            id, QLatin1String(action),
            back_office::answeringLater([writing, filesFor = filesOf](FunctionRequest call, Json body) {
                return writePackages(std::move(call), std::move(body), writing, filesFor);
            }));
    }
    registry.addAction(
        id, QLatin1String(functions::kImportStateAction),
        back_office::answering([&documents, &runs = writing.runs](const FunctionRequest &call, const Json &body) {
            return importState(call, body, documents, runs);
        }));
    registry.addAsyncAction(id, QLatin1String(functions::kExportAction),
                            back_office::answeringLater([writing](FunctionRequest call, Json body) {
                                return exportBackup(std::move(call), std::move(body), writing);
                            }));
    registry.addAction(
        id, QLatin1String(functions::kCheckAction),
        [&functions](const FunctionRequest &call, const Json &body) { return check(call, body, functions); });
}

} // namespace corvalind::server
