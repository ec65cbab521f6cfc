#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace corvalind::testing {

// nginx with server/deploy/nginx-chain.conf in front of two server programs, in a folder of its own: the file's
// examples replaced by their ports, a throwaway certificate for 127.0.0.1 and a free port of 127.0.0.1. Stopped with
// this object.
class NginxChain
{
public:
    // Plain: that port without TLS, for a load client that speaks plain HTTP (a handshake per connection is not
    // what the proxy adds to an answer). nginx loads the certificate either way.
    enum class Listen { Tls, Plain };

    NginxChain(quint16 first, quint16 second, Listen listen);
    ~NginxChain();
    NginxChain(const NginxChain &) = delete;
    NginxChain &operator=(const NginxChain &) = delete;

    // Why the proxy is not serving, with nginx's words, or empty.
    const QString &failure() const { return m_failure; }
    quint16 port() const { return m_port; }
    QString certificate() const { return path(QStringLiteral("chain.crt")); }

private:
    QString path(const QString &name) const { return m_folder.filePath(name); }
    bool makeCertificate();
    bool writeConfiguration(quint16 first, quint16 second, Listen listen);

    QTemporaryDir m_folder;
    QProcess m_nginx;
    quint16 m_port = 0;
    QString m_failure;
};

} // namespace corvalind::testing
