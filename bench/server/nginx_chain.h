#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace corvalind::bench {

// nginx with server/deploy/nginx-chain.conf in front of two server programs, in a folder of its own: the file's
// examples replaced by their ports, a throwaway certificate and a free port of 127.0.0.1. It listens there without
// TLS: the load client speaks plain HTTP, and a handshake per connection is not what the proxy adds to an answer.
// Throws std::runtime_error, with nginx's words, when it does not serve. Stopped with this object.
class NginxChain
{
public:
    NginxChain(quint16 first, quint16 second);
    ~NginxChain();
    NginxChain(const NginxChain &) = delete;
    NginxChain &operator=(const NginxChain &) = delete;

    quint16 port() const { return m_port; }

private:
    QString path(const QString &name) const { return m_folder.filePath(name); }
    void writeConfiguration(quint16 first, quint16 second);

    QTemporaryDir m_folder;
    QProcess m_nginx;
    quint16 m_port = 0;
};

} // namespace corvalind::bench
