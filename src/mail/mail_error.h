#pragma once

#include <QString>

#include <stdexcept>

namespace corvalind::mail {

// Why a mail did not leave. Every kind has a German text the screens can show unchanged.
enum class MailFailure {
    invalidMessage, // refused before connecting: a bad address or header value
    connection, // server not reachable, connection lost
    encryption, // no TLS (STARTTLS refused or missing), handshake failed
    certificate, // the server's certificate is not trusted
    authentication, // user name or password refused
    recipientRefused, // the server refused a recipient
    timeout,
    other,
};

class MailError : public std::runtime_error
{
public:
    // `detail` is the technical cause for the log (never a password); `message` the German text.
    MailError(MailFailure failure, const QString &message, const QString &detail = {});

    MailFailure failure() const { return m_failure; }
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }

private:
    MailFailure m_failure;
    QString m_message;
    QString m_detail;
};

// The German text of a failure kind (without a detail).
QString mailFailureText(MailFailure failure);

} // namespace corvalind::mail
