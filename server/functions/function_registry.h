#pragma once

#include "core/utils/json.h"
#include "server/services/accounts.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace corvalind::server {

// One run of a function as its handler sees it. The caller is fixed when the execution is created, so an
// asynchronous run acts for the same caller even if its session ends meanwhile.
struct FunctionRequest
{
    Caller caller;
    QString functionId;
    QString executionId;
    QByteArray body;
    QString method;
    QString path;
    std::vector<std::pair<QString, QString>> headers;
    QString clientAddress;
};

struct FunctionResponse
{
    int statusCode = 200;
    QByteArray body;

    static FunctionResponse json(const Json &answer, int statusCode = 200) { return {statusCode, dumpJson(answer)}; }
};

// A handler may throw: the execution then fails with the exception's text. One that waits for something
// (a peer, a timer) is a coroutine on the event loop; the others answer at once.
using FunctionHandler = std::function<FunctionResponse(const FunctionRequest &)>;
using AsyncFunctionHandler = std::function<QCoro::Task<FunctionResponse>(FunctionRequest)>;

// Handlers of the server-side functions, keyed by function id. Most functions are a set of actions chosen
// from the request body; an action that is not registered answers {"error":"Unbekannte Aktion"}, which
// callers treat like any other failure text.
class FunctionRegistry
{
public:
    using ActionHandler = std::function<Json(const FunctionRequest &, const Json &body)>;
    using AsyncActionHandler = std::function<QCoro::Task<Json>(FunctionRequest, Json body)>;
    // Names the action a body asks for ("" when it names none).
    using ActionDispatcher = std::function<QString(const Json &body)>;

    void add(const QString &functionId, FunctionHandler handler);
    void addAsync(const QString &functionId, AsyncFunctionHandler handler);
    // Makes functionId a function of actions chosen by dispatcher.
    void addActionFunction(const QString &functionId, ActionDispatcher dispatcher);
    // Adds or replaces one action of an action function; throws std::logic_error for another kind of function.
    void addAction(const QString &functionId, const QString &action, ActionHandler handler);
    void addAsyncAction(const QString &functionId, const QString &action, AsyncActionHandler handler);

    const AsyncFunctionHandler *handler(const QString &functionId) const;

private:
    struct Dispatch;
    struct ActionFunction
    {
        ActionDispatcher dispatcher;
        std::map<QString, AsyncActionHandler> actions;
    };

    std::map<QString, AsyncFunctionHandler> m_handlers;
    std::map<QString, std::shared_ptr<ActionFunction>> m_actionFunctions;
};

} // namespace corvalind::server
