#pragma once

#include <QProcess>
#include <QStringList>

namespace corvalind::bench {

// A server program in a process of its own, so that it sleeps in its event loop between requests as it does in a
// shop and its client's threads take nothing from it. Serving once it printed its address ("http://host:port/…");
// terminated with this object. Throws std::runtime_error when it does not start.
class ServerProcess
{
public:
    ServerProcess(const QString &program, const QStringList &arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace corvalind::bench
