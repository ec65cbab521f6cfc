#pragma once

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

namespace corvalind::bench {

// Runs `work` on a client thread while this thread turns the event loop of a backend in this process.
void besideTheBackend(const std::function<void()> &work);

// One request to the backend in this process: its answer and the statements it ran, with the values written in.
struct CapturedExchange
{
    int status = 0; // 0 when the connection failed
    QByteArray body;
    std::vector<std::string> statements;
};

// Sends `request` to the backend in this process listening on `port`; keeps the statements `keep` accepts.
CapturedExchange captureExchange(quint16 port, const QByteArray &request,
                                 const std::function<bool(const std::string &sql)> &keep);

// Sends `request` to the backend in this process listening on `port`; what it ran on `table` and its search
// table, with the values written in, for a raw connection to replay. Throws when the request failed.
std::vector<std::string> statementsOf(quint16 port, const QByteArray &request, const std::string &table);

// The CPU time the process `pid` spent, all its threads together, in seconds.
double processCpuSeconds(qint64 pid);

// The CPU time the calling thread spent, in seconds.
double threadCpuSeconds();

} // namespace corvalind::bench
