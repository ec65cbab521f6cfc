#pragma once

#include "core/utils/json.h"

namespace corvalind::server {

// The store document's changes for the "settings" member of a package: the shop's settings and texts a
// backup carries, nothing else. Ids, counters, file references and flags are never taken from a file, and
// the secrets a backup leaves empty (the kiosk PIN, the SMTP password) keep the values the store holds.
// Throws back_office::Refusal when the member is not one settings object.
Json restoredStoreSettings(const Json &records);

} // namespace corvalind::server
