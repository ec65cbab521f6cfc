#pragma once

#include <QString>

namespace corvalind {

// A document id of the backend's own form: 13 hex digits of the time in microseconds, then 7 random hex digits.
// The server makes them for "unique()"; a client makes one where a record must be named before it is stored.
QString newDocumentId();

// Whether a caller may name a document so: at most 36 of a-z, A-Z, 0-9, period, hyphen and underscore, the first
// a letter or digit. The backend refuses other ids, so none of them names a stored document.
bool isValidDocumentId(const QString &id);

// 128 random bits from the system's generator as 32 hex digits: a secret only its maker knows, such as a visit's
// cookie or the proof that a retry is the same caller's.
QString newSecret();

} // namespace corvalind
