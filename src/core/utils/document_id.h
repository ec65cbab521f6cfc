#pragma once

#include <QString>

namespace corvalind {

// A document id of the backend's own form: 13 hex digits of the time in microseconds, then 7 random hex digits.
// The server makes them for "unique()"; a client makes one where a record must be named before it is stored.
QString newDocumentId();

} // namespace corvalind
