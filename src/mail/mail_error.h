#pragma once

#include "core/utils/user_message.h"

#include <QString>

#include <string>

namespace corvalind::mail {

// Why a mail did not leave. Every kind has a German text the screens can show unchanged.
enum class MailFailure {
    invalidMessage, // refused before connecting: a bad address or header value
    noAddress, // there is no address to send to
    connection, // server not reachable, connection lost
    encryption, // no TLS (STARTTLS refused or missing), handshake failed
    certificate, // the server's certificate is not trusted
    authentication, // user name or password refused
    recipientRefused, // the server refused a recipient
    timeout,
    mailLibrary, // the computer's mail library (libcurl) is missing or cannot be loaded
    other,
};

// A mail that did not leave. Its message() is the German sentence for the user, so every handler that shows a
// UserMessage names the cause; what() adds the technical detail for the log.
class MailError : public UserMessage
{
public:
    // `detail` is the technical cause for the log (never a password); `message` the German text.
    MailError(MailFailure failure, const QString &message, const QString &detail = {});

    MailFailure failure() const { return m_failure; }
    QString detail() const { return m_detail; }
    // The message followed by the detail, as the log shows it.
    const char *what() const noexcept override { return m_logText.c_str(); }

private:
    MailFailure m_failure;
    QString m_detail;
    std::string m_logText;
};

// The German text of a failure kind (without a detail).
QString mailFailureText(MailFailure failure);

} // namespace corvalind::mail
