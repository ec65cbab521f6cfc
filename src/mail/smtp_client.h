#pragma once

#include "mail/mail_message.h"

#include <qcoro/qcorotask.h>

namespace corvalind::mail {

// Checks what would reach SMTP commands and header lines: every address a single addr-spec, no control
// character in a header value or a file name, a usable server. Throws MailError(invalidMessage), or
// MailError(noAddress) when the sender or every recipient is missing.
void validateServer(const SmtpServer &server);
void validateMessage(const MailMessage &message);

// Sends one message through a connection of its own (connect, send, close), off the user-interface thread.
// Completes when the server accepted the message; throws MailError otherwise, after nothing was sent when
// the message or server was refused by the checks above. Never retries.
QCoro::Task<void> sendMail(SmtpServer server, MailMessage message);

} // namespace corvalind::mail
