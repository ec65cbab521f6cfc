#include "server/functions/function_registry.h"

#include <stdexcept>

namespace corvalind::server {

void FunctionRegistry::add(const QString &functionId, FunctionHandler handler)
{
    m_actionFunctions.erase(functionId);
    m_handlers[functionId] = std::move(handler);
}

void FunctionRegistry::addActionFunction(const QString &functionId, ActionDispatcher dispatcher)
{
    auto function = std::make_shared<ActionFunction>();
    function->dispatcher = std::move(dispatcher);
    m_actionFunctions[functionId] = function;
    m_handlers[functionId] = [function](const FunctionRequest &request) {
        const auto body = tryParseJson(request.body);
        if (!body || !body->is_object())
            return FunctionResponse::json(Json{{"error", "Ungültige Anfrage"}});
        const auto action = function->actions.find(function->dispatcher(*body));
        if (action == function->actions.end())
            return FunctionResponse::json(Json{{"error", "Unbekannte Aktion"}});
        return FunctionResponse::json(action->second(request, *body));
    };
}

void FunctionRegistry::addAction(const QString &functionId, const QString &action, ActionHandler handler)
{
    const auto function = m_actionFunctions.find(functionId);
    if (function == m_actionFunctions.end())
        throw std::logic_error("not a function of actions: " + functionId.toStdString());
    function->second->actions[action] = std::move(handler);
}

const FunctionHandler *FunctionRegistry::handler(const QString &functionId) const
{
    const auto found = m_handlers.find(functionId);
    return found == m_handlers.end() ? nullptr : &found->second;
}

} // namespace corvalind::server
