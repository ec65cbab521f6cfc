#pragma once

#include <QString>

namespace corvalind {

// A document id of the backend's own form: 13 hex digits of the time in microseconds, then 7 random hex digits.
// The server makes them for "unique()"; a client makes one where a record must be named before it is stored.
QString newDocumentId();

// 128 random bits from the system's generator as 32 hex digits: a secret only its maker knows, such as a visit's
// cookie or the proof that a retry is the same caller's.
QString newSecret();

} // namespace corvalind
