#include "server/functions/functions_service.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "server/storage/document_store.h"

#include <QElapsedTimer>
#include <QTimer>

namespace corvalind::server {

namespace {

constexpr qsizetype maxExecutionBody = 10 * 1024 * 1024;

QString now() { return toBackendTimestamp(Clock::nowUtc()); }

ApiError functionNotFound()
{
    return ApiError(404, QStringLiteral("function_not_found"), QStringLiteral("Function with the requested ID could not be found."));
}

ApiError executionNotFound()
{
    return ApiError(404, QStringLiteral("execution_not_found"), QStringLiteral("Execution with the requested ID could not be found."));
}

QStringList rolesOf(const Caller &caller)
{
    if (caller.isGuest())
        return {QStringLiteral("any"), QStringLiteral("guests")};
    QStringList roles{QStringLiteral("any"), QStringLiteral("users"), QStringLiteral("user:") + caller.user->id};
    for (const Membership &membership : caller.memberships) {
        roles.append(QStringLiteral("team:") + membership.teamId);
        roles.append(QStringLiteral("member:") + membership.id);
        for (const QString &role : membership.roles)
            roles.append(QStringLiteral("team:%1/%2").arg(membership.teamId, role));
    }
    return roles;
}

Json headersJson(const std::vector<std::pair<QString, QString>> &headers)
{
    Json list = Json::array();
    for (const auto &[name, value] : headers)
        list.push_back(Json{{"name", name.toStdString()}, {"value", value.toStdString()}});
    return list;
}

ExecutionRequest readExecutionRequest(const HttpRequest &http)
{
    if (http.body.size() > maxExecutionBody + 1024 * 1024)
        throw ApiError::argumentInvalid(QStringLiteral("The request body is too large."));
    Json body = Json::object();
    if (!http.body.trimmed().isEmpty()) {
        auto parsed = tryParseJson(http.body);
        if (!parsed || !parsed->is_object())
            throw ApiError::argumentInvalid(QStringLiteral("The request body is not a valid JSON object."));
        body = std::move(*parsed);
    }
    ExecutionRequest request;
    const Json text = body.value("body", Json(""));
    if (!text.is_string() || qsizetype(text.get_ref<const std::string &>().size()) > maxExecutionBody)
        throw ApiError::argumentInvalid(QStringLiteral("Invalid `body` param: Value must be a valid string and at most 10485760 chars"));
    request.body = QByteArray::fromStdString(text.get<std::string>());
    request.async = body.value("async", Json(false)).is_boolean() && body["async"].get<bool>();
    request.method = jsonString(body, "method", QStringLiteral("POST"));
    request.path = jsonString(body, "path", QStringLiteral("/"));
    const Json headers = body.value("headers", Json::object());
    if (!headers.is_object())
        throw ApiError::argumentInvalid(QStringLiteral("Invalid `headers` param: Value must be a valid object."));
    for (const auto &[name, value] : headers.items()) {
        const QString key = QString::fromStdString(name);
        // The server itself speaks for the caller through these; nobody may forge them.
        if (key.startsWith(QStringLiteral("x-appwrite-"), Qt::CaseInsensitive))
            throw ApiError::argumentInvalid(QStringLiteral("Invalid `headers` param: Headers starting with x-appwrite- are reserved."));
        request.headers.emplace_back(key.toLower(), value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                                     : QString::fromStdString(value.dump()));
    }
    request.clientAddress = http.remoteAddress.toString();
    return request;
}

} // namespace

FunctionsService::FunctionsService(SqliteDatabase &db, const ProjectSchema &schema, FunctionRegistry &registry)
    : m_executions(db), m_schema(schema), m_registry(registry)
{
}

void FunctionsService::createTables()
{
    m_executions.createTables();
    m_executions.failInterrupted(QStringLiteral("Die Ausführung wurde durch einen Neustart des Servers abgebrochen."));
}

void FunctionsService::addRoutes(Api &api)
{
    api.router().add("POST", QStringLiteral("/v1/functions/{function}/executions"),
                     [this, &api](const HttpRequest &http, const Router::Params &params) {
                         const Caller caller = api.callerOf(http);
                         const ExecutionResult result = execute(caller, params[0], readExecutionRequest(http));
                         return HttpResponse::json(result.httpStatus, result.execution);
                     });
    api.router().add("GET", QStringLiteral("/v1/functions/{function}/executions/{execution}"),
                     [this, &api](const HttpRequest &http, const Router::Params &params) {
                         return HttpResponse::json(200, execution(api.callerOf(http), params[0], params[1]));
                     });
}

const FunctionDefinition &FunctionsService::definition(const QString &functionId) const
{
    for (const FunctionDefinition &function : m_schema.functions()) {
        if (function.id == functionId.toStdString() && m_registry.handler(functionId))
            return function;
    }
    throw functionNotFound();
}

bool FunctionsService::mayExecute(const Caller &caller, const FunctionDefinition &function)
{
    const QStringList roles = rolesOf(caller);
    return std::any_of(function.execute.begin(), function.execute.end(),
                       [&](const std::string &role) { return roles.contains(QString::fromStdString(role)); });
}

ExecutionResult FunctionsService::execute(const Caller &caller, const QString &functionId, ExecutionRequest request)
{
    const FunctionDefinition &function = definition(functionId);
    if (!mayExecute(caller, function))
        throw ApiError::unauthorized();
    if (caller.isGuest() && !m_guestLimiter.hit(functionId + u'|' + request.clientAddress).allowed)
        throw ApiError(429, QStringLiteral("general_rate_limit_exceeded"),
                       QStringLiteral("Rate limit for the current endpoint has been exceeded. Please try again after some time."));

    const QString created = now();
    Json execution{{"$id", DocumentStore::uniqueId().toStdString()},
                   {"$createdAt", created.toStdString()},
                   {"$updatedAt", created.toStdString()},
                   {"$permissions", caller.isGuest() ? Json::array()
                                                     : Json::array({QStringLiteral("read(\"user:%1\")").arg(caller.user->id).toStdString()})},
                   {"functionId", functionId.toStdString()},
                   {"trigger", "http"},
                   {"status", "waiting"},
                   {"requestMethod", request.method.toStdString()},
                   {"requestPath", request.path.toStdString()},
                   {"requestHeaders", headersJson(request.headers)},
                   {"responseStatusCode", 0},
                   {"responseBody", ""},
                   {"responseHeaders", Json::array()},
                   {"logs", ""},
                   {"errors", ""},
                   {"duration", 0.0},
                   {"scheduledAt", nullptr}};
    const QString userId = caller.isGuest() ? QString() : caller.user->id;
    FunctionRequest call{caller, functionId, jsonString(execution, "$id"), std::move(request.body), request.method,
                         request.path, std::move(request.headers), request.clientAddress};
    if (!request.async) {
        run(execution, call);
        m_executions.insert(userId, execution);
        return {201, execution};
    }
    m_executions.insert(userId, execution);
    QTimer::singleShot(0, &m_queue, [this, execution, call = std::move(call)]() mutable {
        execution["status"] = "processing";
        execution["$updatedAt"] = now().toStdString();
        m_executions.update(execution);
        run(execution, call);
        m_executions.update(execution);
    });
    return {202, execution};
}

void FunctionsService::run(Json &execution, const FunctionRequest &request)
{
    QElapsedTimer timer;
    timer.start();
    try {
        const FunctionResponse response = (*m_registry.handler(request.functionId))(request);
        execution["status"] = response.statusCode < 500 ? "completed" : "failed";
        execution["responseStatusCode"] = response.statusCode;
        execution["responseBody"] = response.body.toStdString();
    } catch (const std::exception &error) {
        const ApiError *apiError = dynamic_cast<const ApiError *>(&error);
        execution["status"] = "failed";
        execution["responseStatusCode"] = 500;
        execution["errors"] = apiError ? apiError->message().toStdString() : std::string(error.what());
    } catch (...) {
        execution["status"] = "failed";
        execution["responseStatusCode"] = 500;
        execution["errors"] = "Unbekannter Fehler";
    }
    execution["duration"] = double(timer.nsecsElapsed()) / 1e9;
    execution["$updatedAt"] = now().toStdString();
}

Json FunctionsService::execution(const Caller &caller, const QString &functionId, const QString &executionId) const
{
    if (caller.isGuest())
        throw ApiError::guestScope(QStringLiteral("execution.read"));
    definition(functionId);
    const auto stored = m_executions.find(functionId, executionId);
    if (!stored || stored->userId != caller.user->id)
        throw executionNotFound();
    return stored->execution;
}

} // namespace corvalind::server
