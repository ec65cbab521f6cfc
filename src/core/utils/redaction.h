#pragma once

#include <QString>

namespace corvalind {

// Masks the values of obviously secret keys (password, passwort, secret, token, cookie, session,
// X-Fallback-Cookies, Authorization, and any key containing one of these words) in JSON, escaped JSON
// inside JSON texts, header lines and key=value text. It is a safety net for the log, not a licence:
// callers must never hand a secret to the logger in the first place.
QString redactSecrets(const QString &text);

} // namespace corvalind
