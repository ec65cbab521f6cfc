#pragma once

#include "server/functions/function_registry.h"
#include "server/services/attempt_limiter.h"

#include <QString>

namespace corvalind::server {

class DocumentsService;

// How the server reaches the shops' own mail servers.
struct ShopMailSettings
{
    // Certificates in PEM to trust, for a shop whose mail server a company's own CA signed (--smtp-ca-file);
    // empty: the system's store.
    QString caFile;
    int mailsPerHour = 120; // per member
};

// The "shop mail" function: a signed-in member of the shop (body "storeID") hands over a finished message ("mail",
// mail::relayedMailJson) and the server sends it through the shop's own SMTP server, whose password only it
// holds; the message goes from that server's account. With "server" ({"userName", "host", "port", "ssl" and
// optionally "password"}) an administrator sends through settings typed but not saved yet, the test mail of
// the settings page; an empty password is the kept one while host and user name are the same.
// Answers {"sent": true}, or {"error": <German text>}. Each member sends at most `mailsPerHour` an hour.
// Not a function of actions: a message with its documents is larger than their bodies may be.
void registerShopMail(FunctionRegistry &registry, DocumentsService &documents, const ShopMailSettings &settings,
                      const AttemptLimiterFactory &limiters);

} // namespace corvalind::server
