/*
 * Moves whole data sets between a shop and the server: CSV, package and catalogue imports, and
 * backups both ways. An import uploads its JSON as a file, unless it names a catalogue, then
 * starts a server function and polls its execution. watchRun gathers how that went in a RunEnd,
 * and finishRun turns it into a plain return or a thrown message. For an export the server leaves
 * files, which are taken one by one and handed to the caller's sink.
 */
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"

#include "appwrite/databases.h"
#include "appwrite/functions.h"
#include "appwrite/query.h"
#include "appwrite/storage.h"
#include "core/utils/clock.h"
#include "core/utils/document_id.h"
#include "core/utils/file_output.h"
#include "core/utils/record_package_limit.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/awaiting.h"
#include "repositories/common/back_office.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/user_message.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/file_handling_repository/csv_package.h"
#include "repositories/file_handling_repository/parts_ahead.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/statistics_repository/figure_recounts.h"
#include "repositories/store_repository/entities/store_entity.h"

#include <QDebug>
#include <QLoggingCategory>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace corvalind {

namespace {

constexpr const char *kPackagesBucket = backend_ids::bucket::kTemporaryAndRecordPackages;
constexpr const char *kRecordPackagesFunction = backend_ids::function::kRecordPackages;

QString functionId() { return QString::fromLatin1(kRecordPackagesFunction); }

// Thrown when the polling rounds ran out for a run without a run id, whose state therefore cannot
// be asked.
const QString kNotInTime = QStringLiteral("Der Server hat den Import nicht in der erwarteten Zeit abgeschlossen. Er "
                                          "kann noch fertig werden: bitte prüfen Sie die Daten, bevor Sie erneut "
                                          "importieren.");
// The counterpart for runs with an id, whose state or execution shows that they have not ended.
const QString kStillRunning = QStringLiteral("Der Server schreibt den Import noch. Bitte prüfen Sie die Daten in "
                                             "einigen Minuten; ein erneuter Import derselben Datei schreibt nichts "
                                             "doppelt.");

// The collection of the shop's database a backup's family is restored into, as the server writes it.
QString restoredCollection(const QString &family)
{
    namespace c = backend_ids::collection;
    // Keyed by the family names of a backup; built on the first call and only read afterwards.
    static const std::map<QString, const char *> collections = {
        {QStringLiteral("customers"), c::kCustomersAndSuppliers},
        {QStringLiteral("jobs"), c::kJobs},
        {QStringLiteral("kvas"), c::kCostEstimates},
        {QStringLiteral("invoices"), c::kInvoices},
        {QStringLiteral("invoiceOpen"), c::kOpenMarkers},
        {QStringLiteral("invoicePayments"), c::kPayments},
        {QStringLiteral("storno"), c::kCancellations},
        {QStringLiteral("partInfos"), c::kProducts},
        {QStringLiteral("individualParts"), c::kPieces},
        {QStringLiteral("maintenances"), c::kMaintenances},
        {QStringLiteral("devices"), c::kDevices},
        {QStringLiteral("status"), c::kStatuses},
        {QStringLiteral("storagePlaces"), c::kStoragePlaces},
        {QStringLiteral("processes"), c::kProcesses},
        {QStringLiteral("conditions"), c::kConditions},
        {QStringLiteral("errors"), c::kFaults},
        {QStringLiteral("loaners"), c::kLoaners},
    };
    const auto found = collections.find(family);
    if (found == collections.end())
        throw UserMessage(QStringLiteral("Unbekannte Datenart im Backup: ") + family);
    return QString::fromLatin1(found->second);
}

} // namespace

AppwriteFileHandlingRepository::AppwriteFileHandlingRepository(ScopePtr scope)
    : AppwriteFileHandlingRepository(std::move(scope), Polling())
{ }

AppwriteFileHandlingRepository::AppwriteFileHandlingRepository(ScopePtr scope, Polling polling, qint64 partBytes)
    : m_scope(std::move(scope))
    , m_polling(polling)
    , m_partBytes(partBytes)
{ }

// Loads what the columns need, builds the documents, uploads them, lets the server write them and
// recounts the partners. Faults, devices and stored records are fetched only when the attributes
// call for them, as each is a read of a whole list. A failure up to the end of the run is thrown;
// one in the recount only shows in the outcome's flag.
QCoro::Task<CsvImportOutcome> AppwriteFileHandlingRepository::uploadCsvFile(QString category, QString collectionId,
                                                                            QList<CsvImportAttribute> attributes,
                                                                            QStringList header, QList<QStringList> rows,
                                                                            bool overwrite, QString runId)
{
    CsvImportInput input{std::move(attributes), std::move(header), std::move(rows), {}, {}};
    if (needsPriceCatalogue(input.attributes)) {
        AppwriteErrorRepository faults(m_scope);
        AppwriteDeviceRepository devices(m_scope);
        input.faults = co_await faults.listAllErrorsLocal();
        input.devices = co_await devices.listAllDevices();
    }
    if (needsStoredRecords(input.attributes))
        input.stored = co_await storedById(std::move(collectionId));
    Json package = Json::object();
    package[category.toStdString()] = csvRowsToDocuments(input);
    const QString fileId = co_await uploadPackage(std::move(package));
    // Named before the await, and the id chosen before it too: GCC 12 frees the temporaries of a braced aggregate
    // and of a conditional inside a co_await twice.
    const PackageRun run{
        .overwrite = overwrite, .keepSuppliers = true, .runId = runId.isEmpty() ? newDocumentId() : runId};
    // Returns only when the import is known to be written. A refused, lost or unfinished run
    // throws here, so the recount is skipped.
    co_await processPackage(fileId, run);
    const bool recounted = co_await recountPartners();
    co_return CsvImportOutcome{.figuresRecounted = recounted};
}

// The rows are written once the run succeeded: a recount that fails afterwards is owed, never the import's
// failure, or the user's retry would write every row again.
QCoro::Task<bool> AppwriteFileHandlingRepository::recountPartners()
{
    // Both counts are redone after each CSV import, whatever its category.
    QList<StatisticsCategory> counts;
    counts << StatisticsCategory::customerCount << StatisticsCategory::supplierCount;
    AppwriteStatisticsRepository statistics(m_scope);
    QList<StatisticsCategory> owed;
    for (StatisticsCategory category : counts) {
        // A failed recount gives false instead of throwing, so the second count is still tried
        // when the first one fails.
        QCoro::Task<bool> recount = logged(statistics.recalculateStatistics(category),
                                           QStringLiteral("Statistik nach dem Import nicht neu gezählt: "));
        if (!co_await std::move(recount))
            owed << category;
    }
    if (owed.isEmpty())
        co_return true;
    // Only the counts that failed are noted. If the customer count succeeded and the supplier
    // count did not, the supplier count alone is owed.
    oweRecount(m_scope->storeId(), owed);
    co_return false;
}

// Holds the whole collection in memory, keyed by document id, for the import to look stored
// records up in.
QCoro::Task<std::map<QString, Json>> AppwriteFileHandlingRepository::storedById(QString collectionId)
{
    appwrite::Databases databases(m_scope->client());
    std::map<QString, Json> stored;
    co_await databases.forEachPage(m_scope->databaseId(), collectionId, QStringList(), [&](std::vector<Json> &page) {
        // The move is only a cast: both arguments are evaluated before the entry is built, so the
        // id is read while the document is still intact.
        for (Json &document : page)
            stored.emplace(jsonString(document, "$id"), std::move(document));
    });
    co_return stored;
}

// Runs without a run id, so a broken connection or an overlong run is reported as it is, without
// asking the server for the import's state.
QCoro::Task<void> AppwriteFileHandlingRepository::uploadCvd(Json package, bool overwrite)
{
    const QString fileId = co_await uploadPackage(std::move(package));
    const PackageRun run{.overwrite = overwrite};
    co_await processPackage(fileId, run);
}

// Nothing is uploaded: the id names a catalogue the server already holds, and `useTemplate` is set
// in the request to say so.
QCoro::Task<void> AppwriteFileHandlingRepository::importCatalogue(QString cvdId)
{
    const PackageRun run{.fromCatalogue = true};
    co_await processPackage(std::move(cvdId), run);
}

// The fields shared by a package run and a backup restore; each caller adds its own. `deleteFile`
// leaves the removal of the uploaded files to the started run.
Json AppwriteFileHandlingRepository::runBody() const
{
    return Json{{"targetDatabase", m_scope->databaseId().toStdString()},
                {"storeID", m_scope->storeId().toStdString()},
                {"deleteFile", true}};
}

QCoro::Task<void> AppwriteFileHandlingRepository::processPackage(QString packageId, PackageRun run)
{
    Json body = runBody();
    body["cvdID"] = packageId.toStdString();
    body["useTemplate"] = run.fromCatalogue;
    body["overwrite"] = run.overwrite;
    body["keepSuppliers"] = run.keepSuppliers;
    // This is the id by which runState can later ask what became of the import, so it has to
    // travel with the request.
    if (!run.runId.isEmpty())
        body["runID"] = run.runId.toStdString();
    // The outcome is gathered first and judged afterwards: a failure while starting or polling
    // arrives in `end` instead of leaving this line as an exception.
    RunEnd end = co_await watchRun(std::move(body));
    co_await finishRun(std::move(end), run.runId);
}

// Kept apart from its callers: its caught failure is handed back, not rethrown from a handler, so no awaited
// frame holds the caller's run id across an exception path (GCC 12 freed it twice there).
QCoro::Task<AppwriteFileHandlingRepository::RunEnd> AppwriteFileHandlingRepository::watchRun(Json body)
{
    // Filled step by step, so it shows how far things got. No execution id means that no start was
    // confirmed; an id without errors means that the run did not end in time or that asking about
    // it failed.
    RunEnd end;
    try {
        appwrite::Functions functions(m_scope->client());
        const appwrite::Execution started = co_await functions.createExecution(functionId(), dumpJsonString(body),
                                                                               true);
        // Kept before the polling begins, so that the id survives a failure there. settleRun asks
        // again by it, and restoreBackup tells by it whether the uploads are still its own to
        // remove.
        end.executionId = started.id;
        std::optional<QString> errors = co_await awaitRun(started.id);
        end.errors = std::move(errors);
    } catch (...) {
        end.failure = std::current_exception();
    }
    co_return end;
}

QCoro::Task<void> AppwriteFileHandlingRepository::finishRun(RunEnd end, QString runId)
{
    // Set but empty errors are the one clear success. A text is the server's refusal, and unset
    // errors mean that the end was not seen.
    if (end.errors && end.errors->isEmpty())
        co_return;
    QString errors;
    // With a run id the server's own record of the run outweighs what the polling saw: a lost
    // connection can still turn out to be a finished import.
    if (!runId.isEmpty()) {
        const QString settled = co_await settleRun(runId, std::move(end));
        errors = settled;
    } else if (end.failure) {
        // Nothing can be asked without a run id, so the caught failure goes up unchanged, with its
        // own type.
        std::rethrow_exception(end.failure);
    } else {
        errors = end.errors.value_or(kNotInTime);
    }
    // Settling can end without a text too, when the import proves to be written after all.
    if (errors.isEmpty())
        co_return;
    qWarning().noquote() << QStringLiteral("Error processing uploaded actions (%1)").arg(errors);
    throw UserMessage(errors);
}

// A run the server holds no trace of may still wait for its turn behind another: its execution tells, and only one
// that ended is reported as written or not.
QCoro::Task<QString> AppwriteFileHandlingRepository::settleRun(QString runId, RunEnd end)
{
    const QString lost = QStringLiteral(
        "Die Verbindung zum Server ist abgebrochen; ob der Import gespeichert wurde, "
        "ist offen. Ein erneuter Import derselben Datei schreibt ihn höchstens einmal.");
    const std::optional<QString> state = co_await runState(runId);
    // Written completely, whatever the polling reported.
    if (state == u"whole")
        co_return QString();
    if (state == u"running")
        co_return kStillRunning;
    // A state that could not be asked is an empty optional, which equals none of the three words,
    // so it ends here as an open outcome too.
    if (state != u"absent")
        co_return lost;
    // The server holds no trace of the run, so the reason is sought. Errors seen while polling are
    // used as they are; otherwise the execution is asked once more, provided one was confirmed.
    std::optional<QString> errors = std::move(end.errors);
    if (!errors && !end.executionId.isEmpty()) {
        // Tells a failed question from a run that has not ended. Both leave `errors` unset, but
        // the first leaves the outcome open, while the second is still running.
        bool asked = true;
        try {
            std::optional<QString> ended = co_await runErrors(end.executionId);
            errors = std::move(ended);
        } catch (...) {
            qWarning() << "The end of an import could not be asked";
            asked = false;
        }
        if (!asked)
            co_return lost;
        if (!errors)
            co_return kStillRunning;
        if (errors->isEmpty())
            co_return QString(); // written since its state was asked
    }
    const QString nothing = QStringLiteral("Der Import wurde nicht gespeichert, es wurde nichts geschrieben.");
    // Without a text there was no confirmed execution to ask, so the user is told to import again.
    // With one, the server's reason is put in front of the notice.
    if (!errors || errors->isEmpty())
        co_return nothing + QStringLiteral(" Bitte importieren Sie die Datei erneut.");
    co_return *errors + u' ' + nothing;
}

// Asks the function about an earlier run instead of starting an import. A failure to ask is logged
// and returned as none, so settleRun can still give the user a message that fits.
QCoro::Task<std::optional<QString>> AppwriteFileHandlingRepository::runState(QString runId)
{
    const Json body{
        {"importState", true}, {"storeID", m_scope->storeId().toStdString()}, {"runID", runId.toStdString()}};
    try {
        appwrite::Functions functions(m_scope->client());
        const appwrite::Execution asked = co_await functions.createExecution(functionId(), dumpJsonString(body));
        co_return jsonString(readFunctionAnswer(asked.responseBody, functionId()), "state");
    } catch (...) {
        qWarning() << "The state of an import could not be asked";
    }
    co_return std::nullopt;
}

// The packages go up one after the other, each cut to what an upload takes and packed, the next one made ready
// while one uploads; the server reads them in one run, so a failure anywhere writes nothing. Files of a run that
// never started are taken away here; a started run deletes them itself, and may still be reading them when waiting
// for it ends.
QCoro::Task<void> AppwriteFileHandlingRepository::restoreBackup(BackupPartSource nextPart,
                                                                std::function<void(int sent)> sent)
{
    // Declared outside the try, because the cleanup needs the ids of the files that went up before
    // a failure.
    QStringList uploaded;
    RunEnd end;
    PartsAhead parts(std::move(nextPart), m_partBytes);
    try {
        int packages = 0;
        for (;;) {
            std::optional<std::vector<QByteArray>> texts = co_await parts.next();
            if (!texts)
                break;
            for (QByteArray &text : *texts)
                uploaded.append(co_await uploadText(std::move(text)));
            // Counts rounds, not files: a round that uploads three texts moves the count by one.
            // It is called once all files of the round are up.
            if (sent)
                sent(++packages);
        }
        Json body = runBody();
        body["restoreBackup"] = true;
        body["overwrite"] = true;
        // All files are named in one request, in the order of their upload, so the restore starts
        // only after the last one is up.
        body["cvdIDs"] = Json::array();
        for (const QString &id : uploaded)
            body["cvdIDs"].push_back(id.toStdString());
        RunEnd watched = co_await watchRun(std::move(body));
        end = std::move(watched);
    } catch (...) {
        end.failure = std::current_exception();
    }
    // Awaited after a failure as well, since the next package may still be in the making while the
    // upload of the previous one fails.
    co_await parts.settle();
    if (end.executionId.isEmpty())
        co_await removeUploads(uploaded);
    // With an empty run id a caught failure is rethrown as it was, and a run that outlasted the
    // polling gives kNotInTime.
    co_await finishRun(std::move(end), QString());
}

QCoro::Task<void> AppwriteFileHandlingRepository::removeUploads(QStringList fileIds)
{
    appwrite::Storage storage(m_scope->client());
    for (const QString &id : fileIds) {
        // Each file has its own try, so one that cannot be deleted is logged and the others are
        // still removed. The caller's own failure, reported after this, is not replaced by one
        // from the cleanup.
        try {
            co_await storage.deleteFile(QString::fromLatin1(kPackagesBucket), id);
        } catch (const std::exception &error) {
            qWarning().noquote() << QStringLiteral("Could not remove the uploaded backup part %1: %2")
                                        .arg(id, QString::fromUtf8(error.what()));
        }
    }
}

QCoro::Task<qint64> AppwriteFileHandlingRepository::countRecords(QString collectionId)
{
    // An overwrite of customers leaves the suppliers that share their collection.
    if (collectionId == QLatin1String(backend_ids::collection::kCustomersAndSuppliers))
        co_return co_await AppwriteCustomerRepository(m_scope).countCustomers(false);
    appwrite::Databases databases(m_scope->client());
    co_return co_await databases.countDocuments(m_scope->databaseId(), collectionId, {});
}

// Tells how many records a restore would replace and how many of them the backup lacks. With a, b
// and c stored and b and d in the backup, `current` is 3 and `notInBackup` is 2; d, which is not
// stored, counts in neither.
QCoro::Task<FileHandlingRepository::ReplacedRecords> AppwriteFileHandlingRepository::countReplaced(
    QString family, QSet<QString> inBackup)
{
    // An unknown family throws here, before the server is asked for anything.
    const QString collection = restoredCollection(family);
    appwrite::Databases databases(m_scope->client());
    ReplacedRecords replaced;
    // A family the backup holds no record of loses every record: the count is enough.
    if (inBackup.isEmpty()) {
        replaced.current = co_await databases.countDocuments(m_scope->databaseId(), collection, {});
        replaced.notInBackup = replaced.current;
        co_return replaced;
    }
    // The ids are enough for the comparison, so the documents themselves are not collected.
    co_await databases.forEachId(m_scope->databaseId(), collection, {}, [&](const QString &id) {
        ++replaced.current;
        if (!inBackup.contains(id))
            ++replaced.notInBackup;
    });
    co_return replaced;
}

QCoro::Task<void> AppwriteFileHandlingRepository::generateCvdFile(BackupSelection selection, Store store,
                                                                  BackupPartSink takePart)
{
    // Every category is looked up first, so a selection that lacks one reads nothing.
    const QStringList keys = chosenBackupKeys(selection);
    // The server makes the backup, for an administrator only; it is asked also for the settings alone.
    const QStringList parts = co_await exportParts(keys);
    // At least one round, even when the server left no file: a backup of the settings alone is
    // then handed over as part 1 of 1.
    const int count = std::max(1, int(parts.size()));
    // The keys the server still has to deliver. The settings are struck off at once, as they come
    // from `store`; the others go as the parts bring them.
    QStringList missing = keys;
    missing.removeAll(QStringLiteral("settings"));
    std::exception_ptr failure;
    // Outlives the try, so that after a failure it still points at the part in hand.
    int index = 0;
    try {
        for (; index < count; ++index) {
            Json part = Json::object();
            // The settings travel in the first part only, beside whatever the server's first file
            // holds.
            if (index == 0 && keys.contains(u"settings"))
                part["settings"] = Json::array({StoreEntity::toJson(store, true)});
            if (index < parts.size()) {
                Json taken = co_await takeExportedPart(parts.at(index), keys);
                for (auto &&[member, documents] : taken.items()) {
                    missing.removeAll(QString::fromStdString(member));
                    part[member] = std::move(documents);
                }
            }
            // Checked before the last part is handed over, so a backup that lacks a category never
            // reaches the sink as complete, though earlier parts may have reached it already.
            if (index + 1 == count && !missing.isEmpty())
                throw UserMessage(
                    QStringLiteral("Der Server hat die Daten für \"%1\" nicht geliefert.").arg(missing.front()));
            takePart({std::move(part), index + 1, count});
        }
    } catch (...) {
        // A coroutine cannot await inside a handler, so the exception is kept and the cleanup runs
        // below.
        failure = std::current_exception();
    }
    if (failure) {
        // Starts with the part in hand: a failure at index 1 of 3 removes the files 1 and 2, while
        // file 0 was already taken. If the part in hand is gone as well, its failed removal is
        // merely logged.
        co_await removeUploads(parts.mid(index));
        std::rethrow_exception(failure);
    }
}

QCoro::Task<QStringList> AppwriteFileHandlingRepository::exportParts(QStringList keys)
{
    Json families = Json::array();
    for (const QString &key : keys) {
        // The settings are not asked of the server, since generateCvdFile adds them from the store
        // it was given.
        if (key != u"settings")
            families.push_back(key.toStdString());
    }
    // The part size sent here is the same one by which restoreBackup cuts its packages.
    const Json body{{"exportBackup", true},
                    {"storeID", m_scope->storeId().toStdString()},
                    {"keys", families},
                    {"partBytes", m_partBytes}};
    appwrite::Functions functions(m_scope->client());
    const appwrite::Execution execution = co_await functions.createExecution(functionId(), dumpJsonString(body));
    const Json answer = readFunctionAnswer(execution.responseBody, functionId());
    // Looked at first, so the server's own message wins over the general one below.
    if (answer.is_object() && answer.contains("error") && !answer.at("error").is_null())
        throw UserMessage(jsonString(answer, "error"));
    // An answer that is no object also yields end(), so the next check covers a wrong type and an
    // absent key alike, and the iterator is not read in either case.
    const auto named = answer.is_object() ? answer.find("fileIDs") : answer.end();
    if (named == answer.end() || !named->is_array())
        throw UserMessage(QStringLiteral("Der Server hat kein Backup geliefert."));
    QStringList parts;
    for (const Json &part : *named)
        parts.append(doc::textForm(part));
    co_return parts;
}

// A part the server left: taken (downloaded and deleted) and checked to hold only lists of the asked keys.
QCoro::Task<Json> AppwriteFileHandlingRepository::takeExportedPart(QString fileId, QStringList keys)
{
    const QByteArray bytes = co_await takeTemporaryFile(m_scope, fileId);
    std::optional<Json> package = tryParseJson(bytes);
    // One member that is not a list, or was not asked for, rejects the whole part. An empty object
    // passes; a category left out that way is noticed by generateCvdFile at the last part.
    bool readable = package && package->is_object();
    if (readable) {
        for (const auto &[member, documents] : package->items())
            readable = readable && documents.is_array() && keys.contains(QString::fromStdString(member));
    }
    if (!readable)
        throw UserMessage(QStringLiteral("Das Backup des Servers ist nicht lesbar."));
    co_return *std::move(package);
}

QCoro::Task<QList<DeviceCategory>> AppwriteFileHandlingRepository::getAllDeviceCategories()
{
    co_return co_await listCatalogues(QString::fromLatin1(backend_ids::collection::kDeviceCatalogues), "deviceCount");
}

QCoro::Task<QList<ErrorCategory>> AppwriteFileHandlingRepository::getAllErrorCategories()
{
    co_return co_await listCatalogues(QString::fromLatin1(backend_ids::collection::kFaultCatalogues), "errorCount");
}

// Serves devices and faults alike, which differ in the collection and in the field that holds the
// count. It reads from the template database, not from the shop's own.
QCoro::Task<QList<CatalogueCategory>> AppwriteFileHandlingRepository::listCatalogues(QString collectionId,
                                                                                     const char *countKey)
{
    appwrite::Databases databases(m_scope->client());
    const QString database = QString::fromLatin1(backend_ids::database::kTemplate);
    QList<CatalogueCategory> categories;
    co_await databases.forEachPage(database, collectionId, QStringList(), [&](std::vector<Json> &page) {
        for (const Json &document : page)
            categories.append(CatalogueCategory::fromJson(document, countKey));
    });
    co_return categories;
}

QCoro::Task<QString> AppwriteFileHandlingRepository::uploadPackage(Json package)
{
    QByteArray text = dumpJson(package);
    package = Json(); // the text alone from here on: a large import is large twice otherwise
    // Refused before anything is uploaded; a text of exactly the limit still passes. The texts of
    // a restore do not come through here, as they are cut to the part size beforehand.
    if (text.size() > kMaxRecordPackageBytes)
        throw UserMessage(recordPackageTooLarge(text.size()));
    co_return co_await uploadText(std::move(text));
}

QCoro::Task<QString> AppwriteFileHandlingRepository::uploadText(QByteArray text)
{
    // The time is given in whole seconds, so two quick uploads can share a name. The returned id
    // is what tells the files apart, and the runs refer to it alone.
    const QString name = safeFileName(
        QStringLiteral("upload_%1_%2.cvd").arg(m_scope->storeId(), Clock::now().toString(Qt::ISODate)));
    appwrite::Storage storage(m_scope->client());
    const Json file = co_await storage.createFile(QString::fromLatin1(kPackagesBucket), name, std::move(text));
    co_return jsonString(file, "$id");
}

// Asks twice: first whether the execution has ended, giving none while it has not, then, through a
// second call of the same function, which errors it left. An empty text means success.
QCoro::Task<std::optional<QString>> AppwriteFileHandlingRepository::runErrors(QString executionId)
{
    appwrite::Functions functions(m_scope->client());
    const appwrite::Execution execution = co_await functions.getExecution(functionId(), executionId);
    if (!execution.isFinished())
        co_return std::nullopt;
    const Json check{{"checkForErrors", true}, {"executionId", executionId.toStdString()}};
    const appwrite::Execution checked = co_await functions.createExecution(functionId(), dumpJsonString(check));
    const Json answer = readFunctionAnswer(checked.responseBody, functionId());
    // Anything but a text counts as failed and gets a general message, since an empty string here
    // would be read as a success.
    co_return requireAnswerKey(answer, "errors").is_string() ? jsonString(answer, "errors")
                                                             : QStringLiteral("Der Import ist fehlgeschlagen.");
}

// The run's errors once it ended, asked for `rounds` times at most: none when it had not ended by then, which is
// never taken for a success.
QCoro::Task<std::optional<QString>> AppwriteFileHandlingRepository::awaitRun(QString executionId)
{
    // Asked at once first: a small package is often written before the answer that started it arrives.
    std::chrono::milliseconds pause{0};
    // The pauses double up to the interval. With a first pause of 200 ms and an interval of 1000
    // ms, the rounds wait 0, 200, 400, 800 and then 1000 ms each.
    std::chrono::milliseconds next = std::min(m_polling.firstPause, m_polling.interval);
    for (int round = 0; round < m_polling.rounds; ++round) {
        if (pause.count() > 0)
            co_await QCoro::sleepFor(pause);
        pause = std::exchange(next, std::min(next * 2, m_polling.interval));
        std::optional<QString> errors = co_await runErrors(executionId);
        // Tests whether a result is there, not whether it holds a text: the empty text of a
        // successful run ends the wait too.
        if (errors)
            co_return errors;
    }
    co_return std::nullopt;
}

} // namespace corvalind
