/*
 * Brings handlers of all kinds to one asynchronous form, so that whoever looks up a function id
 * always gets a coroutine to await. Plain handlers and plain actions are wrapped in coroutines
 * that finish without suspending. The handler of an action function parses the body, lets the
 * dispatcher name an action and runs the one found in its table. The table has to exist before
 * actions are added to it, so addActionFunction comes before addAction and addAsyncAction.
 */
#include "server/functions/function_registry.h"

#include "server/functions/function_input.h"

#include <stdexcept>

namespace corvalind::server {

namespace {

// Coroutines take their arguments by value: they may outlive the caller's copies.
QCoro::Task<FunctionResponse> answerNow(FunctionHandler handler, FunctionRequest request)
{
    co_return handler(request);
}

QCoro::Task<Json> actionNow(FunctionRegistry::ActionHandler handler, FunctionRequest request, Json body)
{
    co_return handler(request, body);
}

} // namespace

struct FunctionRegistry::Dispatch
{
    static QCoro::Task<FunctionResponse> run(std::shared_ptr<ActionFunction> function, FunctionRequest request)
    {
        // The size is checked before parsing, so an oversized body costs no parse. Like the
        // refusals below, this is an ordinary answer with status 200 and an "error" field.
        if (request.body.size() > function_input::kMaxBodyBytes)
            co_return FunctionResponse::json(Json{{"error", function_input::kBodyTooLarge}});
        auto body = function_input::parseBody(request.body);
        if (!body)
            co_return FunctionResponse::json(Json{{"error", "Ungültige Anfrage"}});
        const auto action = function->actions.find(function->dispatcher(*body));
        if (action == function->actions.end())
            co_return FunctionResponse::json(Json{{"error", "Unbekannte Aktion"}});
        const AsyncActionHandler handler = action->second; // the registry may change while this one runs
        try {
            QCoro::Task<Json> answering = handler(std::move(request), std::move(*body));
            const Json answer = co_await std::move(answering);
            co_return FunctionResponse::json(answer);
        } catch (const function_input::OutOfBounds &refusal) {
            // Only OutOfBounds becomes an answer here. Any other exception leaves through the task
            // to whoever awaits it.
            co_return FunctionResponse::json(Json{{"error", refusal.what()}});
        }
    }
};

void FunctionRegistry::add(const QString &functionId, FunctionHandler handler)
{
    addAsync(functionId, [handler = std::move(handler)](FunctionRequest request) {
        return answerNow(handler, std::move(request));
    });
}

void FunctionRegistry::addAsync(const QString &functionId, AsyncFunctionHandler handler)
{
    // An id that was an action function loses its table here. Otherwise addAsyncAction would go on
    // accepting actions that the new handler never looks up.
    m_actionFunctions.erase(functionId);
    m_handlers[functionId] = std::move(handler);
}

void FunctionRegistry::addActionFunction(const QString &functionId, ActionDispatcher dispatcher)
{
    auto function = std::make_shared<ActionFunction>();
    function->dispatcher = std::move(dispatcher);
    m_actionFunctions[functionId] = function;
    // The lambda shares the table with m_actionFunctions: actions added later are found, and a run
    // under way keeps its table even when the id is registered anew.
    m_handlers[functionId] = [function](FunctionRequest request) {
        return Dispatch::run(function, std::move(request));
    };
}

void FunctionRegistry::addAction(const QString &functionId, const QString &action, ActionHandler handler)
{
    addAsyncAction(functionId, action, [handler = std::move(handler)](FunctionRequest request, Json body) {
        return actionNow(handler, std::move(request), std::move(body));
    });
}

void FunctionRegistry::addAsyncAction(const QString &functionId, const QString &action, AsyncActionHandler handler)
{
    const auto function = m_actionFunctions.find(functionId);
    if (function == m_actionFunctions.end())
        throw std::logic_error("not a function of actions: " + functionId.toStdString());
    function->second->actions[action] = std::move(handler);
}

const AsyncFunctionHandler *FunctionRegistry::handler(const QString &functionId) const
{
    // The result points into the map. Adding other ids leaves it valid, but registering the same
    // id again replaces the function behind it.
    const auto found = m_handlers.find(functionId);
    return found == m_handlers.end() ? nullptr : &found->second;
}

bool FunctionRegistry::hasAction(const QString &functionId, const QString &action) const
{
    const auto found = m_actionFunctions.find(functionId);
    return found != m_actionFunctions.end() && found->second->actions.contains(action);
}

} // namespace corvalind::server
