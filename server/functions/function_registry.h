#pragma once

#include "core/utils/json.h"
#include "server/services/accounts.h"

#include <functional>
#include <map>
#include <string>

namespace corvalind::server {

struct ExecutionRequest
{
    std::string functionId;
    QString body; // the caller's text, untrusted
    QString path;
    QString method;
    Json headers = Json::object();
    Caller caller; // who started it, as the server worked it out (never from the body)
};

struct ExecutionResult
{
    int statusCode = 200;
    QString body;
    Json headers = Json::object();
    QString logs;
    QString errors;
};

// The server-side functions: C++ handlers keyed by function id. A handler runs on the server's thread and
// may throw; a throw makes the execution "failed".
class FunctionRegistry
{
public:
    using Handler = std::function<ExecutionResult(const ExecutionRequest &)>;

    void add(const std::string &functionId, Handler handler) { m_handlers[functionId] = std::move(handler); }
    const Handler *find(const std::string &functionId) const
    {
        const auto found = m_handlers.find(functionId);
        return found == m_handlers.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, Handler> m_handlers;
};

} // namespace corvalind::server
