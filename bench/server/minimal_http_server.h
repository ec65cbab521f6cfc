#pragma once

#include <QByteArray>
#include <QHttpServer>

#include <functional>

namespace corvalind::bench {

// The floor of this stack: QHttpServer answering one fixed JSON body on /doc, nothing else. What the local
// backend serves per second is measured against it. `work`, when given, runs for every request before the answer
// (a write's floor: the stack plus the same SQLite work).
class MinimalHttpServer
{
public:
    explicit MinimalHttpServer(QByteArray body, std::function<void()> work = {});
    quint16 listen(); // a free loopback port

private:
    QHttpServer m_server;
    QByteArray m_body;
    std::function<void()> m_work;
};

} // namespace corvalind::bench
