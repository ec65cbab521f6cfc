#pragma once

#include <QByteArray>
#include <QHttpServer>

namespace corvalind::bench {

// The floor of this stack: QHttpServer answering one fixed JSON body on GET /doc, nothing else. What the local
// backend serves per second is measured against it.
class MinimalHttpServer
{
public:
    explicit MinimalHttpServer(QByteArray body);
    quint16 listen(); // a free loopback port

private:
    QHttpServer m_server;
    QByteArray m_body;
};

} // namespace corvalind::bench
