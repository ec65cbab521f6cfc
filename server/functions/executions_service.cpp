/*
 * Runs the project's functions on request and records each run as a row in SQLite. A create call
 * checks the caller's right and the request, stores the row as "waiting", and then runs the
 * handler at once or from the event loop. The run moves the row to "processing" and finally to
 * "completed" or "failed" together with the handler's result. Answers are built by reading the row
 * back, so what a caller sees is what was stored. Reading an execution later is limited to the
 * user who started it.
 */
#include "server/functions/executions_service.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "server/http/api_error.h"
#include "server/storage/document_store.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace corvalind::server {

namespace {

// Compared with the size of the converted text, which counts UTF-16 units rather than UTF-8 bytes.
constexpr qsizetype maxBody = 10 * 1024 * 1024;

QString now() { return toBackendTimestamp(Clock::nowUtc()); }

ApiError functionNotFound()
{
    return {404, QStringLiteral("function_not_found"), QStringLiteral("Function with the requested ID could not be found.")};
}

// One matching role is enough, and a function with an empty role list can be run by nobody.
bool mayExecute(const FunctionDefinition &function, const Caller &caller)
{
    for (const std::string &role : function.execute) {
        if (role == "any" || (role == "guests" && caller.isGuest()) || (role == "users" && !caller.isGuest()))
            return true;
        // "team:" and "user:" are both five characters long, hence substr(5): "team:abc" asks for
        // membership of "abc".
        if (role.rfind("team:", 0) == 0 && caller.isMemberOf(QString::fromStdString(role.substr(5))))
            return true;
        if (role.rfind("user:", 0) == 0 && caller.user && caller.user->id == QString::fromStdString(role.substr(5)))
            return true;
    }
    return false;
}

// Turns {"Accept": "x", "Tries": 3} into a list of name and value pairs. Values that are not
// strings are stored as their JSON text, here "3"; anything but an object gives an empty list.
Json headerList(const Json &headers)
{
    Json list = Json::array();
    if (headers.is_object()) {
        for (const auto &[name, value] : headers.items())
            list.push_back(Json{{"name", name}, {"value", value.is_string() ? value.get<std::string>() : value.dump()}});
    }
    return list;
}

} // namespace

ExecutionsService::ExecutionsService(SqliteDatabase &db, const ProjectSchema &schema, FunctionRegistry &registry, QObject *parent)
    : QObject(parent), m_db(db), m_schema(schema), m_registry(registry)
{
}

void ExecutionsService::createTables()
{
    // The response columns have defaults because the row is inserted before the handler runs and
    // they are filled in only afterwards.
    m_db.exec("CREATE TABLE IF NOT EXISTS executions (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
              "function_id TEXT NOT NULL, user_id TEXT NOT NULL, status TEXT NOT NULL, request_method TEXT NOT NULL, "
              "request_path TEXT NOT NULL, request_headers TEXT NOT NULL, response_status INTEGER NOT NULL DEFAULT 0, "
              "response_body TEXT NOT NULL DEFAULT '', response_headers TEXT NOT NULL DEFAULT '[]', logs TEXT NOT NULL DEFAULT '', "
              "errors TEXT NOT NULL DEFAULT '', duration REAL NOT NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)");
}

// An unknown function gives 404, a known one the caller may not run gives an authorization error.
const FunctionDefinition &ExecutionsService::functionFor(const Caller &caller, const std::string &functionId) const
{
    for (const auto &function : m_schema.functions()) {
        if (function.id != functionId)
            continue;
        if (!mayExecute(function, caller))
            throw ApiError::unauthorized();
        return function;
    }
    throw functionNotFound();
}

// The flag returned is true when the run has finished and the JSON holds its outcome, false when
// it is only queued.
std::pair<Json, bool> ExecutionsService::create(const Caller &caller, const std::string &functionId, const Json &body)
{
    // Called for its checks alone; it throws before anything is parsed or stored.
    functionFor(caller, functionId);
    ExecutionRequest request;
    request.functionId = functionId;
    request.caller = caller;
    // A missing body counts as empty text. A JSON object is refused: callers have to send it
    // serialized, as a string.
    const Json text = body.value("body", Json(""));
    if (!text.is_string())
        throw ApiError::argumentInvalid(QStringLiteral("Invalid `body` param: Value must be a valid string"));
    request.body = toQString(text.get<std::string>());
    if (request.body.size() > maxBody)
        throw ApiError::argumentInvalid(QStringLiteral("Invalid `body` param: at most 10 MB"));
    request.path = toQString(body.value("path", std::string("/")));
    request.method = toQString(body.value("method", std::string("POST")));
    const Json headers = body.value("headers", Json::object());
    if (!headers.is_object())
        throw ApiError::argumentInvalid(QStringLiteral("Invalid `headers` param: Value must be an object"));
    for (const auto &[name, value] : headers.items()) {
        // The server's own headers (caller, trigger, key) cannot be forged by a caller, in any letter case.
        if (toQString(name).startsWith(QStringLiteral("x-appwrite-"), Qt::CaseInsensitive))
            throw ApiError::argumentInvalid(QStringLiteral("Invalid `headers` param: x-appwrite-* headers are reserved"));
        request.headers[name] = value;
    }
    const bool async = body.value("async", false);
    const QString id = DocumentStore::uniqueId();
    // The row has to exist before run, which only updates it. A caller without a user is stored
    // with an empty user_id.
    m_db.transaction([&] {
        m_db.prepare("INSERT INTO executions (id, function_id, user_id, status, request_method, request_path, request_headers, "
                     "created_at, updated_at) VALUES (?, ?, ?, 'waiting', ?, ?, ?, ?, ?)")
            .bindAll({id, QString::fromStdString(functionId), caller.user ? caller.user->id : QString(), request.method, request.path,
                      QString::fromUtf8(dumpJson(headerList(request.headers))), now(), now()})
            .run();
    });
    if (!async) {
        // The handler runs within this call, so the caller waits until it is done.
        run(id, request);
        return {executionJson(id), true};
    }
    // The zero timer lets this call return first, so the answer still says "waiting". The id and
    // request are captured by value because the locals are gone by then, and the timer is bound to
    // this object so that it does not fire after the service is destroyed.
    QTimer::singleShot(0, this, [this, guard = QPointer<ExecutionsService>(this), id, request] {
        if (guard)
            run(id, request);
    });
    return {executionJson(id), false};
}

void ExecutionsService::setStatus(const QString &executionId, const QString &status)
{
    m_db.transaction([&] {
        m_db.prepare("UPDATE executions SET status = ?, updated_at = ? WHERE id = ?").bindAll({status, now(), executionId}).run();
    });
}

// The status updates before and after are separate transactions, so none opened here is held while
// the handler works, and a reader can see "processing" meanwhile.
void ExecutionsService::run(const QString &executionId, const ExecutionRequest &request)
{
    setStatus(executionId, QStringLiteral("processing"));
    QElapsedTimer timer;
    timer.start();
    ExecutionResult result;
    QString status = QStringLiteral("completed");
    try {
        const FunctionRegistry::Handler *handler = m_registry.find(request.functionId);
        // Thrown inside the try, so a function listed in the schema but not registered ends as a
        // failed execution instead of staying in "processing".
        if (!handler)
            throw std::runtime_error("no handler is registered for this function");
        result = (*handler)(request);
        // Only 5xx counts as failed; a handler answering 404 has still completed.
        if (result.statusCode >= 500)
            status = QStringLiteral("failed");
    } catch (const std::exception &error) {
        status = QStringLiteral("failed");
        // Replaces the whole result, so an execution that threw keeps just the error text, with
        // status 500.
        result = ExecutionResult{500, {}, Json::object(), {}, QString::fromUtf8(error.what())};
    }
    m_db.transaction([&] {
        // Nanoseconds become seconds: 1500000000 is stored as 1.5.
        m_db.prepare("UPDATE executions SET status = ?, response_status = ?, response_body = ?, response_headers = ?, logs = ?, "
                     "errors = ?, duration = ?, updated_at = ? WHERE id = ?")
            .bindAll({status, qint64(result.statusCode), result.body, QString::fromUtf8(dumpJson(headerList(result.headers))),
                      result.logs, result.errors, double(timer.nsecsElapsed()) / 1e9, now(), executionId})
            .run();
    });
}

// Does no rights check of its own; get checks the owner before calling it, and create passes the
// id it has just inserted.
Json ExecutionsService::executionJson(const QString &executionId) const
{
    auto row = m_db.prepare("SELECT id, created_at, updated_at, function_id, status, request_method, request_path, request_headers, "
                            "response_status, response_body, response_headers, logs, errors, duration, user_id FROM executions WHERE id = ?");
    // Parameters count from 1, but the columns read below count from 0 in the order of the SELECT,
    // with user_id last at 14. Reordering the SELECT means renumbering the reads.
    row.bind(1, executionId);
    if (!row.step())
        throw ApiError(404, QStringLiteral("execution_not_found"), QStringLiteral("Execution with the requested ID could not be found."));
    Json execution = Json::object();
    execution["$id"] = row.text(0).toStdString();
    execution["$createdAt"] = row.text(1).toStdString();
    execution["$updatedAt"] = row.text(2).toStdString();
    // Permissions are not stored but derived from the owner: a user's execution is readable by
    // that user, one without a user by nobody.
    execution["$permissions"] = row.text(14).isEmpty() ? Json::array()
                                                       : Json::array({QStringLiteral("read(\"user:%1\")").arg(row.text(14)).toStdString()});
    execution["functionId"] = row.text(3).toStdString();
    execution["trigger"] = "http";
    execution["status"] = row.text(4).toStdString();
    execution["requestMethod"] = row.text(5).toStdString();
    execution["requestPath"] = row.text(6).toStdString();
    // Stored headers that do not parse become an empty list instead of failing the read.
    execution["requestHeaders"] = tryParseJson(row.text(7).toUtf8()).value_or(Json::array());
    execution["responseStatusCode"] = row.integer(8);
    execution["responseBody"] = row.text(9).toStdString();
    execution["responseHeaders"] = tryParseJson(row.text(10).toUtf8()).value_or(Json::array());
    execution["logs"] = row.text(11).toStdString();
    execution["errors"] = row.text(12).toStdString();
    execution["duration"] = row.real(13);
    execution["scheduledAt"] = nullptr;
    return execution;
}

Json ExecutionsService::get(const Caller &caller, const std::string &functionId, const QString &executionId) const
{
    // Refused before the lookup, so a guest cannot poll even an execution it started itself.
    if (caller.isGuest())
        throw ApiError::guestScope(QStringLiteral("execution.read"));
    auto row = m_db.prepare("SELECT user_id FROM executions WHERE id = ? AND function_id = ?");
    row.bindAll({executionId, QString::fromStdString(functionId)});
    // A missing id, another function's execution and another user's all give the same 404, so the
    // answer does not reveal that someone else's execution exists.
    if (!row.step() || row.text(0) != caller.user->id)
        throw ApiError(404, QStringLiteral("execution_not_found"), QStringLiteral("Execution with the requested ID could not be found."));
    return executionJson(executionId);
}

} // namespace corvalind::server
