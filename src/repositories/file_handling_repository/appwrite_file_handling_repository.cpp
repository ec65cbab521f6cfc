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
#include "repositories/common/back_office.h"
#include "repositories/common/user_message.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/file_handling_repository/csv_package.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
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

} // namespace

AppwriteFileHandlingRepository::AppwriteFileHandlingRepository(ScopePtr scope)
    : AppwriteFileHandlingRepository(std::move(scope), Polling())
{ }

AppwriteFileHandlingRepository::AppwriteFileHandlingRepository(ScopePtr scope, Polling polling)
    : m_scope(std::move(scope))
    , m_polling(polling)
{ }

QCoro::Task<void> AppwriteFileHandlingRepository::uploadCsvFile(QString category, QList<CsvImportAttribute> attributes,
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
    Json package = Json::object();
    package[category.toStdString()] = csvRowsToDocuments(input);
    const QString fileId = co_await uploadPackage(std::move(package));
    // Chosen before the await: GCC 12 frees the temporary of a conditional inside a co_await twice.
    const QString run = runId.isEmpty() ? newDocumentId() : runId;
    co_await processPackage(fileId, false, overwrite, run);
    AppwriteStatisticsRepository statistics(m_scope);
    co_await statistics.recalculateStatistics(StatisticsCategory::customerCount);
    co_await statistics.recalculateStatistics(StatisticsCategory::supplierCount);
}

QCoro::Task<void> AppwriteFileHandlingRepository::uploadCvd(Json package, bool overwrite)
{
    const QString fileId = co_await uploadPackage(std::move(package));
    co_await processPackage(fileId, false, overwrite, QString());
}

QCoro::Task<void> AppwriteFileHandlingRepository::importCatalogue(QString cvdId)
{
    co_await processPackage(std::move(cvdId), true, false, QString());
}

QCoro::Task<void> AppwriteFileHandlingRepository::processPackage(QString packageId, bool fromCatalogue, bool overwrite,
                                                                 QString runId)
{
    Json body{{"targetDatabase", m_scope->databaseId().toStdString()},
              {"storeID", m_scope->storeId().toStdString()},
              {"cvdID", packageId.toStdString()},
              {"useTemplate", fromCatalogue},
              {"overwrite", overwrite},
              {"deleteFile", true}};
    if (!runId.isEmpty())
        body["runID"] = runId.toStdString();
    RunEnd end = co_await watchRun(dumpJsonString(body));
    // The server went away while the run was started or watched: it may have written it or not.
    const bool unseen = end.failure != nullptr;
    if (unseen && runId.isEmpty())
        std::rethrow_exception(end.failure);
    QString errors = std::move(end.errors);
    if (!runId.isEmpty() && (unseen || !errors.isEmpty())) {
        const QString settled = co_await settleRun(runId, errors);
        errors = settled;
    }
    if (!errors.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Error processing uploaded actions (%1)").arg(errors);
        throw UserMessage(errors);
    }
}

// Kept apart from processPackage(): its caught failure is handed back, not rethrown from a handler, so no awaited
// frame holds the caller's run id across an exception path (GCC 12 freed it twice there).
QCoro::Task<AppwriteFileHandlingRepository::RunEnd> AppwriteFileHandlingRepository::watchRun(QString body)
{
    RunEnd end;
    try {
        appwrite::Functions functions(m_scope->client());
        const appwrite::Execution started = co_await functions.createExecution(functionId(), body, true);
        end.errors = co_await awaitRun(started.id);
    } catch (...) {
        end.failure = std::current_exception();
    }
    co_return end;
}

QCoro::Task<QString> AppwriteFileHandlingRepository::settleRun(QString runId, QString errors)
{
    const Json body{
        {"importState", true}, {"storeID", m_scope->storeId().toStdString()}, {"runID", runId.toStdString()}};
    QString state;
    try {
        appwrite::Functions functions(m_scope->client());
        const appwrite::Execution asked = co_await functions.createExecution(functionId(), dumpJsonString(body));
        state = jsonString(readFunctionAnswer(asked.responseBody, functionId()), "state");
    } catch (...) {
        qWarning() << "The state of an import could not be asked";
    }
    if (state == u"whole")
        co_return QString();
    if (state == u"running")
        co_return QStringLiteral("Der Server schreibt den Import noch. Bitte prüfen Sie die Daten in einigen Minuten; "
                                 "ein erneuter Import derselben Datei schreibt nichts doppelt.");
    if (state == u"absent") {
        const QString nothing = QStringLiteral("Der Import wurde nicht gespeichert, es wurde nichts geschrieben.");
        co_return errors.isEmpty() ? nothing + QStringLiteral(" Bitte importieren Sie die Datei erneut.")
                                   : errors + u' ' + nothing;
    }
    co_return QStringLiteral("Die Verbindung zum Server ist abgebrochen; ob der Import gespeichert wurde, ist offen. "
                             "Ein erneuter Import derselben Datei schreibt ihn höchstens einmal.");
}

QCoro::Task<qint64> AppwriteFileHandlingRepository::countRecords(QString collectionId)
{
    appwrite::Databases databases(m_scope->client());
    const QStringList queries{appwrite::Query::limit(1)};
    const appwrite::DocumentList page = co_await databases.listDocuments(m_scope->databaseId(), collectionId, queries);
    co_return page.total;
}

QCoro::Task<Json> AppwriteFileHandlingRepository::generateCvdFile(BackupSelection selection, Store store)
{
    // Every category is looked up first, so a selection that lacks one reads nothing.
    QStringList keys;
    for (const BackupCategory &category : backupCategories()) {
        const auto chosen = std::ranges::find_if(selection,
                                                 [&](const auto &entry) { return entry.first == category.name; });
        if (chosen == selection.end())
            throw UserMessage(QStringLiteral("Keine Auswahl für die Kategorie ") + category.name);
        if (chosen->second)
            keys << category.keys;
    }
    // The server makes the backup, for an administrator only; it is asked also for the settings alone.
    const Json exported = co_await exportCollections(keys);
    Json package = Json::object();
    for (const QString &key : keys) {
        const std::string member = key.toStdString();
        if (key == u"settings")
            package[member] = Json::array({StoreEntity::toJson(store, true)});
        else if (exported.contains(member) && exported.at(member).is_array())
            package[member] = exported.at(member);
        else
            throw UserMessage(QStringLiteral("Der Server hat die Daten für \"%1\" nicht geliefert.").arg(key));
    }
    co_return package;
}

QCoro::Task<Json> AppwriteFileHandlingRepository::exportCollections(QStringList keys)
{
    Json families = Json::array();
    for (const QString &key : keys) {
        if (key != u"settings")
            families.push_back(key.toStdString());
    }
    const Json body{{"exportBackup", true}, {"storeID", m_scope->storeId().toStdString()}, {"keys", families}};
    appwrite::Functions functions(m_scope->client());
    const appwrite::Execution execution = co_await functions.createExecution(functionId(), dumpJsonString(body));
    const Json answer = readFunctionAnswer(execution.responseBody, functionId());
    if (answer.is_object() && answer.contains("error") && !answer.at("error").is_null())
        throw UserMessage(jsonString(answer, "error"));
    const QString fileId = jsonString(answer, "fileID");
    if (fileId.isEmpty())
        throw UserMessage(QStringLiteral("Der Server hat kein Backup geliefert."));
    const QByteArray bytes = co_await takeTemporaryFile(m_scope, fileId);
    std::optional<Json> package = tryParseJson(bytes);
    if (!package || !package->is_object())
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
    const QString name = safeFileName(
        QStringLiteral("upload_%1_%2.cvd").arg(m_scope->storeId(), Clock::now().toString(Qt::ISODate)));
    QByteArray text = dumpJson(package);
    package = Json(); // the text alone from here on: a large import is large twice otherwise
    if (text.size() > kMaxRecordPackageBytes)
        throw UserMessage(recordPackageTooLarge(text.size()));
    appwrite::Storage storage(m_scope->client());
    const Json file = co_await storage.createFile(QString::fromLatin1(kPackagesBucket), name, std::move(text));
    co_return jsonString(file, "$id");
}

// The run's errors as the function reports them; a run that is not finished within the rounds is a failure
// of its own, never a success.
QCoro::Task<QString> AppwriteFileHandlingRepository::awaitRun(QString executionId)
{
    appwrite::Functions functions(m_scope->client());
    bool finished = false;
    // Asked at once first: a small package is often written before the answer that started it arrives.
    std::chrono::milliseconds pause{0};
    std::chrono::milliseconds next = std::min(m_polling.firstPause, m_polling.interval);
    for (int round = 0; round < m_polling.rounds && !finished; ++round) {
        if (pause.count() > 0)
            co_await QCoro::sleepFor(pause);
        pause = std::exchange(next, std::min(next * 2, m_polling.interval));
        const appwrite::Execution execution = co_await functions.getExecution(functionId(), executionId);
        finished = execution.isFinished();
    }
    if (!finished)
        co_return QStringLiteral("Der Server hat den Import nicht in der erwarteten Zeit abgeschlossen. Er kann noch "
                                 "fertig werden: bitte prüfen Sie die Daten, bevor Sie erneut importieren.");
    const Json check{{"checkForErrors", true}, {"executionId", executionId.toStdString()}};
    const appwrite::Execution checked = co_await functions.createExecution(functionId(), dumpJsonString(check));
    const Json answer = readFunctionAnswer(checked.responseBody, functionId());
    co_return requireAnswerKey(answer, "errors").is_string() ? jsonString(answer, "errors")
                                                             : QStringLiteral("Der Import ist fehlgeschlagen.");
}

} // namespace corvalind
