/*
 * Runs the server program on a temporary data folder and drives it over HTTP as the shop's owner.
 * The constructor fixes the store options, creates a shop with the administration command, starts
 * the server and signs in; the requests after that use the session and ids it left behind. The
 * folder and options outlive a single process, so kill() followed by start() serves the same data
 * on a new port. An import goes from upload() to startRun(), whose execution id is then polled
 * until it has ended and can be asked for its answer.
 */
#include "support/shop_process.h"

#include "corvalind/backend_ids.h"
#include "support/postgres_cluster.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <utility>

namespace corvalind::testing {

std::string storeName(Store store) { return store == Store::sqlite ? "SQLite" : "PostgreSQL"; }

// Two rows give the names Z0 and Z1 with index 0 and 1; with ids the records also carry z0 and z1.
QByteArray conditionsPackage(int rows, bool withIds)
{
    Json list = Json::array();
    for (int i = 0; i < rows; ++i) {
        list.push_back(Json{{"index", i}, {"name", "Z" + std::to_string(i)}});
        if (withIds)
            list.back()["$id"] = "z" + std::to_string(i);
    }
    return dumpJson(Json{{"conditions", list}});
}

QString ShopProcess::Shop::signIn(RawHttp &http) const { return http.signIn(email, QString::fromLatin1(kPassword)); }

// The endpoint is asked of m_process at each request, not stored, so `http` follows the server to
// the port it gets after a restart. It must not be used while no process exists, as when the
// constructor returned early.
ShopProcess::ShopProcess(QString program, Store store)
    : m_program(std::move(program))
    , http([this] { return m_process->endpoint(); }, QString::fromLatin1(backend_ids::kProject))
{
    if (store == Store::postgresql) {
        PostgresCluster *cluster = PostgresCluster::sharedIfInstalled();
        if (!cluster)
            return; // the test is skipped
        // Set before the first shop is made, because createShop() and start() both pass these
        // options and must reach the same database.
        m_storeOptions = {QStringLiteral("--database"), cluster->createDatabase(), QStringLiteral("--files"),
                          m_contents.path()};
    }
    const Shop ulm = createShop(QStringLiteral("Import Ulm"), QStringLiteral("ulm@example.com"));
    databaseId = ulm.databaseId;
    storeId = ulm.storeId;
    start();
    session = ulm.signIn(http);
}

// The ids are read from what the command prints, such as "store id: abc"; a line that is not there
// leaves its id empty.
ShopProcess::Shop ShopProcess::createShop(const QString &name, const QString &email)
{
    QProcess admin;
    admin.start(m_program,
                QStringList{QStringLiteral("--data"), m_folder.path()} + m_storeOptions +
                    QStringList{QStringLiteral("create-shop"), QStringLiteral("--name"), name,
                                QStringLiteral("--email"), email});
    // The password goes in on standard input as one line, so it does not appear among the
    // arguments.
    admin.write(QByteArray(kPassword) + '\n');
    admin.closeWriteChannel();
    admin.waitForFinished(30000);
    const QString out = QString::fromUtf8(admin.readAll());
    return {QRegularExpression(QStringLiteral("database id: +(\\S+)")).match(out).captured(1),
            QRegularExpression(QStringLiteral("store id: +(\\S+)")).match(out).captured(1), email};
}

void ShopProcess::start()
{
    // The old server has ended before the new one opens the same data folder.
    m_process.reset();
    m_process.emplace(
        m_program,
        QStringList{QStringLiteral("--data"), m_folder.path(), QStringLiteral("--port"), QStringLiteral("0")} +
            m_storeOptions);
}

qint64 ShopProcess::anonymousMemory() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_process->processId()));
    status.open(QIODevice::ReadOnly);
    const QString text = QString::fromLatin1(status.readAll());
    // A line "RssAnon:   5120 kB" gives 5120; without such a line the result is 0.
    return QRegularExpression(QStringLiteral("RssAnon:\\s+(\\d+)")).match(text).captured(1).toLongLong();
}

std::string ShopProcess::upload(const QByteArray &package)
{
    const RawReply file = uploadFileChunked(
        http, QString::fromLatin1(backend_ids::kProject),
        {session, QLatin1String(backend_ids::bucket::kTemporaryAndRecordPackages), QStringLiteral("upload.cvd")},
        package);
    return file.status == 201 ? file.json().value("$id", "") : std::string();
}

QString ShopProcess::executions() const
{
    return QStringLiteral("/functions/%1/executions").arg(QLatin1String(backend_ids::function::kRecordPackages));
}

std::string ShopProcess::startRun(Json body)
{
    // The body is a copy, so the caller's object stays without the store id. It is then sent as a
    // JSON text inside the request's own JSON, which is why it is dumped separately.
    body["storeID"] = storeId.toStdString();
    const RawReply started = http.call("POST", executions(), session,
                                       Json{{"body", dumpJsonString(body).toStdString()}, {"async", true}});
    // 202 is the answer to an accepted asynchronous execution; it says nothing about how the run
    // ends.
    return started.status == 202 ? started.json().value("$id", "") : std::string();
}

std::string ShopProcess::startCsvImport(const QByteArray &package, const QString &runId)
{
    const std::string file = upload(package);
    // Without an uploaded file there is nothing to import, so no run is started.
    if (file.empty())
        return {};
    return startRun({{"cvdID", file},
                     {"runID", runId.toStdString()},
                     {"overwrite", true},
                     {"keepSuppliers", true},
                     {"deleteFile", true}});
}

std::string ShopProcess::status(const std::string &executionId)
{
    return http.call("GET", executions() + u'/' + QString::fromStdString(executionId), session)
        .json()
        .value("status", "");
}

bool ShopProcess::finished(const std::string &executionId)
{
    const std::string now = status(executionId);
    // Any other status, an empty one included, counts as still running.
    return now == "completed" || now == "failed";
}

bool ShopProcess::awaitCompleted(const std::string &executionId)
{
    const QDeadlineTimer deadline(300000);
    // There is no pause between the rounds; each one waits for the server's reply. The deadline is
    // checked between requests, so the last one may run past it. The status is then asked once
    // more, and a failed or unfinished run gives false.
    while (!finished(executionId) && !deadline.hasExpired()) { }
    return status(executionId) == "completed";
}

Json ShopProcess::answerOf(const std::string &executionId)
{
    const RawReply execution = http.call("GET", executions() + u'/' + QString::fromStdString(executionId), session);
    // The answer is JSON text within the execution's JSON and is parsed a second time; text that
    // does not parse gives a null value.
    return tryParseJson(QByteArray::fromStdString(execution.json().value("responseBody", ""))).value_or(Json());
}

RawReply ShopProcess::download(const std::string &fileId)
{
    return http.call(
        "GET",
        QStringLiteral("/storage/buckets/%1/files/%2/download")
            .arg(QLatin1String(backend_ids::bucket::kTemporaryAndRecordPackages), QString::fromStdString(fileId)),
        session);
}

std::vector<ShopProcess::Answer> ShopProcess::clientRound(const QString &jobId)
{
    const QString jobs = QStringLiteral("/databases/%1/collections/%2/documents")
                             .arg(databaseId, QLatin1String(backend_ids::collection::kJobs));
    const QString store = QStringLiteral("/databases/%1/collections/%2/documents/%3")
                              .arg(QLatin1String(backend_ids::database::kMain),
                                   QLatin1String(backend_ids::collection::kStores), storeId);
    std::vector<Answer> answers;
    // The clock covers the whole call up to the received reply: 2500000 ns are recorded as 2.5 ms.
    // A refused request is recorded too, with its status.
    const auto timed = [&](const char *method, const QString &path, const Json &body) {
        QElapsedTimer answering;
        answering.start();
        const int status = http.call(method, path, session, body).status;
        answers.push_back({status, double(answering.nsecsElapsed()) / 1e6});
    };
    timed("GET", store, nullptr);
    // Written before it is read back, so the third answer concerns the job this round made; the
    // answers keep the order of the calls.
    timed("POST", jobs, Json{{"documentId", jobId.toStdString()}, {"data", {{"modell", "nebenher"}}}});
    timed("GET", jobs + u'/' + jobId, nullptr);
    return answers;
}

} // namespace corvalind::testing
