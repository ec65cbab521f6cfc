#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"

#include "appwrite/databases.h"
#include "appwrite/functions.h"
#include "appwrite/query.h"
#include "appwrite/storage.h"
#include "core/utils/clock.h"
#include "core/utils/file_output.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/back_office.h"
#include "repositories/common/user_message.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/file_handling_repository/csv_package.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"

#include <QDebug>
#include <QLoggingCategory>

#include <qcoro/qcorotimer.h>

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
                                                                bool overwrite)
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
    co_await uploadCvd(std::move(package), overwrite);
    AppwriteStatisticsRepository statistics(m_scope);
    co_await statistics.recalculateStatistics(StatisticsCategory::customerCount);
    co_await statistics.recalculateStatistics(StatisticsCategory::supplierCount);
}

QCoro::Task<void> AppwriteFileHandlingRepository::uploadCvd(Json package, bool overwrite)
{
    const QString fileId = co_await uploadPackage(std::move(package));
    const Json body{{"targetDatabase", m_scope->databaseId().toStdString()},
                    {"storeID", m_scope->storeId().toStdString()},
                    {"cvdID", fileId.toStdString()},
                    {"useTemplate", false},
                    {"overwrite", overwrite},
                    {"deleteFile", true}};
    appwrite::Functions functions(m_scope->client());
    const appwrite::Execution started = co_await functions.createExecution(functionId(), dumpJsonString(body), true);
    const QString errors = co_await awaitRun(started.id);
    if (!errors.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Error processing uploaded actions (%1)").arg(errors);
        throw UserMessage(errors);
    }
}

QCoro::Task<qint64> AppwriteFileHandlingRepository::countRecords(QString collectionId)
{
    appwrite::Databases databases(m_scope->client());
    const QStringList queries{appwrite::Query::limit(1)};
    const appwrite::DocumentList page = co_await databases.listDocuments(m_scope->databaseId(), collectionId, queries);
    co_return page.total;
}

QCoro::Task<QString> AppwriteFileHandlingRepository::uploadPackage(Json package)
{
    const QString name = safeFileName(
        QStringLiteral("upload_%1_%2.cvd").arg(m_scope->storeId(), Clock::now().toString(Qt::ISODate)));
    appwrite::Storage storage(m_scope->client());
    const Json file = co_await storage.createFile(QString::fromLatin1(kPackagesBucket), name, dumpJson(package));
    co_return jsonString(file, "$id");
}

// The run's errors as the function reports them; a run that is not finished within the rounds is a failure
// of its own, never a success.
QCoro::Task<QString> AppwriteFileHandlingRepository::awaitRun(QString executionId)
{
    appwrite::Functions functions(m_scope->client());
    bool finished = false;
    std::chrono::milliseconds pause = std::min(m_polling.firstPause, m_polling.interval);
    for (int round = 0; round < m_polling.rounds && !finished; ++round) {
        co_await QCoro::sleepFor(pause);
        pause = std::min(pause * 2, m_polling.interval);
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
