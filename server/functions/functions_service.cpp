/*
 * Takes a request to run a function from HTTP to a finished or queued execution record.
 * executeRoute reads the request and hands it to execute, which checks the caller and builds the
 * record. An awaited execution then goes through run under the time limit and is stored once it
 * has ended; an asynchronous one is stored as waiting, answered, and carried on by runQueued from
 * the event loop. Both paths share run for the handler and store for writing and announcing.
 * Coroutines can outlast the service, so after a wait they must learn whether m_alive still exists
 * before they use a member.
 */
#include "server/functions/functions_service.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "server/http/json_input.h"
#include "server/realtime/event_names.h"
#include "server/services/store_retry.h"
#include "server/storage/document_store.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <array>

#include <qcoro/qcorosignal.h>

namespace corvalind::server {

namespace {

constexpr qsizetype kMaxExecutionBody = 10 * 1024 * 1024;
// As the real service bounds its `headers` parameter (as JSON text), its `path` and its `method`.
constexpr qsizetype kMaxHeadersJson = 65535;
constexpr qsizetype kMaxPath = 2048;
const QStringList kMethods{QStringLiteral("GET"),   QStringLiteral("POST"),   QStringLiteral("PUT"),
                           QStringLiteral("PATCH"), QStringLiteral("DELETE"), QStringLiteral("OPTIONS")};
// The request headers an execution keeps and returns: the rest reach the handler only.
constexpr std::array kStoredRequestHeaders{"content-type", "agent", "content-length", "host"};

QString now() { return toBackendTimestamp(Clock::nowUtc()); }

ApiError functionNotFound()
{
    return ApiError(404, QStringLiteral("function_not_found"),
                    QStringLiteral("Function with the requested ID could not be found."));
}

ApiError executionNotFound()
{
    return ApiError(404, QStringLiteral("execution_not_found"),
                    QStringLiteral("Execution with the requested ID could not be found."));
}

// Lists the role names a caller holds, in the form the execute lists use. A user u1 whose
// membership m1 in team t1 has the role owner gets any, users, user:u1, team:t1, member:m1 and
// team:t1/owner.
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
    for (const auto &[name, value] : headers) {
        const std::string key = name.toStdString();
        // The comparison is exact against lower-case names, which works because
        // readExecutionRequest lower-cases each header name.
        if (std::find(kStoredRequestHeaders.begin(), kStoredRequestHeaders.end(), key) != kStoredRequestHeaders.end())
            list.push_back(Json{{"name", key}, {"value", value.toStdString()}});
    }
    return list;
}

// Checks the fields one after another and throws at the first bad one. An empty or blank body
// counts as an empty object and so gives a synchronous POST to "/" with no text and no headers.
ExecutionRequest readExecutionRequest(const HttpRequest &http)
{
    // The extra 1 MiB leaves room for the other fields and for JSON escapes around the text:
    // 11,534,336 bytes pass here, and the text alone is held to 10 MiB below.
    if (http.body.size() > kMaxExecutionBody + 1024 * 1024)
        throw ApiError::argumentInvalid(QStringLiteral("The request body is too large."));
    Json body = Json::object();
    if (!http.body.trimmed().isEmpty()) {
        auto parsed = parseUntrustedJson(http.body);
        if (!parsed || !parsed->is_object())
            throw ApiError::argumentInvalid(QStringLiteral("The request body is not a valid JSON object."));
        body = std::move(*parsed);
    }
    ExecutionRequest request;
    // The default stands in only for an absent key. An explicit null is returned as it is and
    // refused as not being a string.
    const Json text = body.value("body", Json(""));
    if (!text.is_string() || qsizetype(text.get_ref<const std::string &>().size()) > kMaxExecutionBody)
        throw ApiError::argumentInvalid(
            QStringLiteral("Invalid `body` param: Value must be a valid string and at most 10485760 chars"));
    request.body = QByteArray::fromStdString(text.get<std::string>());
    // The functions read their body as JSON: a text in it holding a NUL is refused as one in the request's own.
    if (holdsNulEscape(request.body))
        throw ApiError::nulCharacter();
    request.async = jsonBool(body, "async", false);
    request.method = jsonString(body, "method", QStringLiteral("POST"));
    if (!kMethods.contains(request.method))
        throw ApiError::argumentInvalid(
            QStringLiteral("Invalid `method` param: Value must be one of (GET, POST, PUT, PATCH, DELETE, OPTIONS)"));
    const Json path = body.value("path", Json("/"));
    if (!path.is_string() || path.get_ref<const std::string &>().empty() ||
        qsizetype(path.get_ref<const std::string &>().size()) > kMaxPath)
        throw ApiError::argumentInvalid(QStringLiteral(
            "Invalid `path` param: Value must be a valid string and at least 1 chars and no longer than 2048 chars"));
    request.path = QString::fromStdString(path.get<std::string>());
    const Json headers = body.value("headers", Json::object());
    // The bound applies to the serialized object, punctuation included: {"a":"b"} counts as 9.
    if (!headers.is_object() || qsizetype(headers.dump().size()) > kMaxHeadersJson)
        throw ApiError::argumentInvalid(
            QStringLiteral("Invalid `headers` param: Value must be a valid object and no longer than 65535 chars."));
    for (const auto &[name, value] : headers.items()) {
        const QString key = QString::fromStdString(name);
        // The server itself speaks for the caller through these; nobody may forge them.
        if (key.startsWith(QStringLiteral("x-appwrite-"), Qt::CaseInsensitive))
            throw ApiError::argumentInvalid(
                QStringLiteral("Invalid `headers` param: Headers starting with x-appwrite- are reserved."));
        // A value that is not a string is kept as its JSON text, so 5 becomes "5" and true becomes
        // "true". Names that differ only in case stay separate entries with the same lower-case
        // name.
        request.headers.emplace_back(key.toLower(),
                                     value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                       : QString::fromStdString(value.dump()));
    }
    request.clientAddress = http.remoteAddress.toString();
    return request;
}

} // namespace

FunctionsService::FunctionsService(std::unique_ptr<ExecutionStore> executions, const ProjectSchema &schema,
                                   FunctionRegistry &registry, UserEventHub &userEvents,
                                   const AttemptLimiterFactory &limiters)
    : m_executions(std::move(executions))
    , m_schema(schema)
    , m_registry(registry)
    , m_userEvents(userEvents)
    , m_guestLimiter(limiters(QStringLiteral("function-guests"), 60, 60))
{ }

// The tables come first, because failInterrupted works on the executions kept in them.
void FunctionsService::createTables()
{
    m_executions->createTables();
    m_executions->failInterrupted(QStringLiteral("Die Ausführung wurde durch einen Neustart des Servers abgebrochen."));
}

void FunctionsService::addRoutes(Api &api)
{
    // Both routes capture this and the Api by reference, so the two must live as long as the
    // router may call them.
    api.router().addAsync("POST", QStringLiteral("/v1/functions/{function}/executions"),
                          [this, &api](HttpRequest http, Router::Params params) {
                              return executeRoute(&api, std::move(http), std::move(params));
                          });
    api.router().add("GET", QStringLiteral("/v1/functions/{function}/executions/{execution}"),
                     [this, &api](const HttpRequest &http, const Router::Params &params) {
                         return HttpResponse::json(200, execution(api.callerOf(http), params[0], params[1]));
                     });
}

// The request and the parameters are taken by value: the coroutine's frame has to own them while
// it waits for the execution.
QCoro::Task<HttpResponse> FunctionsService::executeRoute(Api *api, HttpRequest http, Router::Params params)
{
    const Caller caller = api->callerOf(http);
    ExecutionRequest request = readExecutionRequest(http);
    QCoro::Task<ExecutionResult> executing = execute(caller, params[0], std::move(request));
    const ExecutionResult result = co_await std::move(executing);
    co_return HttpResponse::json(result.httpStatus, result.execution);
}

// A function needs both a schema entry and a registered handler. One that is in the schema without
// a handler gives the same 404 as an unknown id.
const FunctionDefinition &FunctionsService::definition(const QString &functionId) const
{
    for (const FunctionDefinition &function : m_schema.functions()) {
        if (function.id == functionId.toStdString() && m_registry.handler(functionId))
            return function;
    }
    throw functionNotFound();
}

// One matching role is enough. An empty execute list matches nobody, which leaves only callers
// with the scope.
bool FunctionsService::mayExecute(const Caller &caller, const FunctionDefinition &function)
{
    // As with Appwrite's server keys, the scope stands in for the function's execute roles.
    if (caller.hasScope(QStringLiteral("execution.write")))
        return true;
    const QStringList roles = rolesOf(caller);
    return std::any_of(function.execute.begin(), function.execute.end(),
                       [&](const std::string &role) { return roles.contains(QString::fromStdString(role)); });
}

// The order of the checks matters: an unknown function or a missing role is refused before the
// limiter is asked, so such calls use up none of a guest's allowance. The limiter's key joins
// function and address, so each function is counted on its own.
QCoro::Task<ExecutionResult> FunctionsService::execute(Caller caller, QString functionId, ExecutionRequest request)
{
    const FunctionDefinition &function = definition(functionId);
    if (!mayExecute(caller, function))
        throw ApiError::unauthorized();
    // A key's program serves many visitors from one address and keeps its own limits per visitor.
    if (caller.isGuest() && !caller.key && !m_guestLimiter->hit(functionId + u'|' + request.clientAddress).allowed)
        throw ApiError(
            429, QStringLiteral("general_rate_limit_exceeded"),
            QStringLiteral("Rate limit for the current endpoint has been exceeded. Please try again after some time."));

    const QString created = now();
    // The record starts with its full set of fields, and run later overwrites only those that
    // describe the outcome. For a user u1 the permissions hold read("user:u1"); for a guest they
    // are empty.
    Json execution{{"$id", DocumentStore::uniqueId().toStdString()},
                   {"$createdAt", created.toStdString()},
                   {"$updatedAt", created.toStdString()},
                   {"$permissions",
                    caller.isGuest()
                        ? Json::array()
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
    // The id is read back from the record, so the handler sees the one that gets stored. Body and
    // headers are moved out of the request here; the async flag read below is untouched by that.
    FunctionRequest call{caller,         functionId,   jsonString(execution, "$id"), std::move(request.body),
                         request.method, request.path, std::move(request.headers),   request.clientAddress};
    if (request.async) {
        // The row is inserted before the run is scheduled, because runQueued only updates it. If
        // the insert throws, nothing is scheduled and the caller gets the error.
        store(execution, userId, true);
        // With m_alive as context the timer is dropped when the service goes, so the lambda never
        // runs on a dangling this. It copies the record because the answer below still needs the
        // waiting state.
        QTimer::singleShot(0, &m_alive, [this, execution, call = std::move(call)]() mutable {
            QCoro::Task<void> queued = runQueued(std::move(execution), std::move(call)); // goes on by itself
        });
        co_return ExecutionResult{202, execution};
    }
    // Nothing has been stored yet at this point. An awaited execution gets its first row after the
    // handler has ended, so it is announced once, as a create that already carries the final
    // status.
    QCoro::Task<std::optional<Json>> running = run(std::move(execution), std::move(call), m_timeLimit);
    std::optional<Json> finished = co_await std::move(running);
    if (!finished)
        throw ApiError(503, QStringLiteral("general_server_error"), QStringLiteral("The server is shutting down."));
    // The caller has its answer at once; the execution is kept once the store takes writes again (the task goes on
    // by itself). A write that failed for good already says so here.
    QCoro::Task<bool> kept = writeWhenStoreTakes(storing(*finished, userId, true), &m_alive);
    if (kept.isReady())
        co_await std::move(kept);
    co_return ExecutionResult{201, std::move(*finished)};
}

// Carries a waiting execution to processing and on to its final state. Both writes are updates of
// the row execute inserted, and the handler starts only after the first one has gone through.
QCoro::Task<void> FunctionsService::runQueued(Json execution, FunctionRequest request)
{
    // Taken now because request is moved into run before the last write needs the owner.
    const QString userId = request.caller.isGuest() ? QString() : request.caller.user->id;
    execution["status"] = "processing";
    execution["$updatedAt"] = now().toStdString();
    QCoro::Task<bool> processing = writeWhenStoreTakes(storing(execution, userId, false), &m_alive);
    if (!co_await std::move(processing))
        co_return; // the service went meanwhile
    // No limit is passed: the caller already has its answer, so a queued run may take as long as
    // its handler needs.
    QCoro::Task<std::optional<Json>> running = run(std::move(execution), std::move(request), std::nullopt);
    const std::optional<Json> finished = co_await std::move(running);
    if (finished) {
        QCoro::Task<bool> kept = writeWhenStoreTakes(storing(*finished, userId, false), &m_alive);
        co_await std::move(kept);
    }
}

// The closure owns its copies, since it may be called after the coroutine that made it has ended,
// and it leaves them unchanged, so a repeated call writes the same state. It holds this as a bare
// pointer, which is why callers pass &m_alive along with it.
std::function<void()> FunctionsService::storing(Json execution, QString userId, bool created)
{
    return [this, execution = std::move(execution), userId = std::move(userId), created] {
        store(execution, userId, created);
    };
}

// Writes first and publishes afterwards: when the write throws, no event goes out, so listeners
// never hear of a state that was not stored.
void FunctionsService::store(const Json &execution, const QString &userId, bool created)
{
    if (created)
        m_executions->insert(userId, execution);
    else
        m_executions->update(execution);
    const QString functionId = jsonString(execution, "functionId");
    const QString executionId = jsonString(execution, "$id");
    m_userEvents.publish(
        {userId,
         executionEventNames(functionId, executionId, created ? QStringLiteral("create") : QStringLiteral("update")),
         executionChannels(functionId, executionId), execution});
}

namespace {

// One handler run as it settles: with the handler's answer, with its failure, or not at all in time. An
// answer that comes after the caller stopped waiting is dropped.
class Outcome : public QObject
{
    Q_OBJECT
public:
    // Once done is true, either response or failure is set. While the handler still runs both are
    // empty, and that is how run recognises a passed time limit.
    std::optional<FunctionResponse> response;
    std::exception_ptr failure;
    bool done = false;
    // Set by run when it stops waiting; drive then skips the signal.
    bool abandoned = false;

Q_SIGNALS:
    void settled();
};

// Awaits the handler and catches whatever it throws, as nobody awaits drive itself. Its own shared
// pointer keeps the Outcome alive until the handler ends, even if run has long returned.
QCoro::Task<void> drive(QCoro::Task<FunctionResponse> handling, std::shared_ptr<Outcome> outcome)
{
    try {
        FunctionResponse response = co_await std::move(handling);
        outcome->response = std::move(response);
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    // Must be set before the signal, because run decides by this flag and not by the signal alone.
    outcome->done = true;
    if (!outcome->abandoned)
        Q_EMIT outcome->settled();
}

// Rethrows the stored exception to learn its type, so the pointer must not be null; run checks
// that first. An ApiError gives its message, other standard exceptions their what().
std::string failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        return error.message().toStdString();
    } catch (const std::exception &error) {
        return error.what();
    } catch (...) {
        return "Unbekannter Fehler";
    }
}

// Gives the limit in seconds in German notation: 120000 ms reads "120" and 1500 ms reads "1,5".
QString timeLimitText(std::chrono::milliseconds limit)
{
    return QStringLiteral("Die Funktion hat nicht innerhalb von %1 Sekunden geantwortet.")
        .arg(QLocale(QLocale::German, QLocale::Germany).toString(double(limit.count()) / 1000.0, 'g', 6));
}

} // namespace

// Runs the handler once and returns the record with its outcome filled in. It stores nothing
// itself; execute and runQueued do that with the result.
QCoro::Task<std::optional<Json>> FunctionsService::run(Json execution, FunctionRequest request,
                                                       std::optional<std::chrono::milliseconds> limit)
{
    // This local pointer turns null when m_alive is destroyed and lives in the coroutine's frame,
    // so it can still be read when this no longer can.
    const QPointer<QObject> alive(&m_alive);
    QElapsedTimer timer;
    timer.start();
    auto outcome = std::make_shared<Outcome>();
    try {
        // The lookup finds a handler because definition() has checked for one and the registry can
        // replace handlers but not remove them.
        const AsyncFunctionHandler &handler = *m_registry.handler(request.functionId);
        QCoro::Task<FunctionResponse> handling = handler(std::move(request));
        QCoro::Task<void> driving = drive(std::move(handling), outcome); // goes on by itself while the handler waits
    } catch (...) {
        // Reached when the handler throws before it returns a task. Failures inside the task go
        // through drive, and both end in the same kind of failed record.
        outcome->failure = std::current_exception();
        outcome->done = true;
    }
    // A handler that never suspends has settled by now, before anyone listened for the signal.
    // Waiting for it would last until the limit, or for ever without one.
    if (!outcome->done) {
        // A wait of -1 means no timeout.
        const std::chrono::milliseconds wait = limit.value_or(std::chrono::milliseconds(-1));
        co_await qCoro(outcome.get(), &Outcome::settled, wait);
    }
    // The service may have gone during the wait. The empty result tells the callers to stop
    // without using its members.
    if (!alive)
        co_return std::nullopt;
    // Decided by done and not by how the wait ended, so an answer that arrives just as the time
    // runs out still counts.
    outcome->abandoned = !outcome->done;
    if (outcome->response) {
        // The status follows the handler's code: a 404 is still a completed execution, a 500 is a
        // failed one. Either way its code and body are kept and errors stays empty.
        execution["status"] = outcome->response->statusCode < 500 ? "completed" : "failed";
        execution["responseStatusCode"] = outcome->response->statusCode;
        execution["responseBody"] = outcome->response->body.toStdString();
    } else {
        execution["status"] = "failed";
        execution["responseStatusCode"] = 500;
        // Without a failure only the time limit is left. Reading *limit is sound because a run
        // without one waits until the handler has settled.
        execution["errors"] = outcome->failure ? failureText(outcome->failure) : timeLimitText(*limit).toStdString();
    }
    // Seconds as a fraction: 1,500,000,000 ns gives 1.5. The time includes the handler's waits but
    // not the time spent queued.
    execution["duration"] = double(timer.nsecsElapsed()) / 1e9;
    execution["$updatedAt"] = now().toStdString();
    co_return execution;
}

// Guests are refused first, so caller.user may be read below. Someone else's execution gives the
// same 404 as a missing one, so the answer does not tell whether the id exists.
Json FunctionsService::execution(const Caller &caller, const QString &functionId, const QString &executionId) const
{
    if (caller.isGuest())
        throw ApiError::guestScope(QStringLiteral("execution.read"));
    // Called only for its exception: an unknown function answers function_not_found before the
    // store is asked.
    definition(functionId);
    const auto stored = m_executions->find(functionId, executionId);
    if (!stored || stored->userId != caller.user->id)
        throw executionNotFound();
    return stored->execution;
}

} // namespace corvalind::server

#include "functions_service.moc"
