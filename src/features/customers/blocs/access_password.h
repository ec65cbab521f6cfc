#pragma once

#include <QString>

namespace corvalind {

// A business customer's access password: 12 letters and digits from the system's secure random source,
// without the look-alikes 0/O and 1/l/I so that it can be read from a mail and typed. Never logged.
QString generateAccessPassword();

inline constexpr int kAccessPasswordLength = 12;
// At least this many characters: the password guards the customer's prices and jobs.
inline constexpr int kMinimumAccessPasswordLength = 10;

} // namespace corvalind
