#pragma once

#include <QString>

namespace corvalind {

// A business customer's access password as it is stored: "pbkdf2-sha256$<iterations>$<salt>$<key>" (salt and
// key in base64), never the password itself. The application hashes when it registers the customer; the
// server verifies when the customer signs in.
QString hashAccessPassword(const QString &password);

// Whether `password` is the one `stored` was made from. A stored text that is not a hash (records from
// before hashing) is compared as it stands. Takes the same time whatever the first difference.
bool verifyAccessPassword(const QString &password, const QString &stored);

bool isHashedAccessPassword(const QString &stored);

} // namespace corvalind
