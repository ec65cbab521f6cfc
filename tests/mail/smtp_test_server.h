#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace corvalind::testing {

// One message as the server received it: the envelope, the headers (decoded and as sent) and the parts.
// NOLINTNEXTLINE(bugprone-exception-escape): the JSON tree frees nested values through a list it allocates.
struct ReceivedMail
{
    QString mailFrom;
    QStringList rcptTos;
    bool tls = false;
    QString login; // the account that authenticated
    QList<QPair<QString, QString>> headers; // decoded
    QList<QPair<QString, QString>> rawHeaders; // as on the wire
    Json parts; // [{contentType, disposition, fileName, contentId, base64, text?}] in order, multiparts included
    QByteArray raw;

    QString header(const QString &name) const; // decoded; empty when absent
    QString rawHeader(const QString &name) const;
    bool hasHeader(const QString &name) const;
    // The non-multipart parts with the given content type.
    QList<Json> partsOfType(const QString &contentType) const;
    QString htmlBody() const;
    QString textBody() const;
    QList<Json> attachments() const; // disposition "attachment"
    static QByteArray partBytes(const Json &part);
};

// A real SMTP server (Python's aiosmtpd) on loopback, one port with TLS from the first byte and one that
// requires STARTTLS, both with AUTH, and one without any encryption that a client must refuse. Its certificate comes
// from a CA made for this run with the openssl command; a second CA that signed nothing stands for an untrusted server.
// Made for another host name, the certificate comes from the same trusted CA but does not name the host the
// clients connect to (127.0.0.1).
class SmtpTestServer
{
public:
    struct Account
    {
        QString user;
        QString password;
    };
    explicit SmtpTestServer(const QList<Account> &accounts, const QString &certificateHost = {});
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    static QString host() { return QStringLiteral("127.0.0.1"); }
    quint16 implicitTlsPort() const { return m_implicitPort; }
    quint16 starttlsPort() const { return m_starttlsPort; }
    quint16 plainPort() const { return m_plainPort; }
    QString caFile() const;
    QString foreignCaFile() const;

    // Every message received so far, in order.
    QList<ReceivedMail> received() const;
    QStringList receivedFiles() const; // the .eml files, in order
    void clear();

private:
    void makeCertificates(const QString &certificateHost);
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_implicitPort = 0;
    quint16 m_starttlsPort = 0;
    quint16 m_plainPort = 0;
};

} // namespace corvalind::testing
