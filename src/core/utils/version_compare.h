#pragma once

#include <QString>

namespace corvalind {

// Orders a dotted version text against the running version (or the one given): 1 when the text is newer,
// -1 when it is older, 0 when it is equal. Parts compare as numbers ("2.10.0" is newer than "2.9.2"); more
// parts that agree count as newer ("2.9.2.0"), fewer as older ("2.9").
// A text that is not a dotted list of decimal numbers (the empty text, "2.9.x", "beta") cannot be ordered and
// gives 0, so nothing is announced for it.
int compareVersions(const QString &version);
int compareVersions(const QString &version, const QString &current);

} // namespace corvalind
