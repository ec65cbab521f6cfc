#pragma once

#include <QString>

#include <optional>
#include <span>

namespace corvalind::server::store_keys {

// The store document's keys that only the shop's administrators write: what the administrators' own pages set
// (the own mail server, the kiosk and its exit PIN, the number ranges, the accounting link, the staff's
// pictures). A member's app moves the counters on through the back office's number reservation instead.
std::span<const char *const> administratorsKeys();
bool isAdministratorsKey(const char *key);

// A number range the store document counts in: the key of its last used number, and what a store that never
// stored one counts as its last, as the application's number page and reservations always counted it.
struct Counter
{
    const char *key;
    qint64 lastWhenMissing;
};
std::optional<Counter> counterNamed(const QString &key);

} // namespace corvalind::server::store_keys
