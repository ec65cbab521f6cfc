#pragma once

#include "core/utils/json.h"
#include "mail/mail_message.h"

#include <QtGlobal>

namespace corvalind::mail {

// A finished message as it travels to the server that sends it through the shop's own SMTP server (which alone
// holds that server's password). The sender's address is not part of it: the server sends from the account it
// holds. Bounded, so one request cannot make the server hold or send more than a customer mail needs.
inline constexpr int kMaxRelayedRecipients = 20; // To and blind copies together
inline constexpr int kMaxRelayedAttachments = 20; // the logo and the documents
inline constexpr int kMaxRelayedHeaders = 10;
// Body and attachments together. The attachments travel base64 encoded in a function execution, whose body
// the server takes up to 10 MB.
inline constexpr qsizetype kMaxRelayedBytes = 6 * 1024 * 1024;

// The wire form. Checks the bounds first; throws MailError(invalidMessage) with a German text beyond them.
Json relayedMailJson(const MailMessage &message);

// The message a wire form describes, its sender's address empty. Throws MailError(invalidMessage) with a German
// text when a field is missing, of the wrong kind, or beyond a bound; the caller still validates the message.
MailMessage relayedMailFrom(const Json &json);

// Throws MailError(invalidMessage) with a German text when the message goes beyond a bound above.
void checkRelayBounds(const MailMessage &message);

} // namespace corvalind::mail
