#pragma once

#include "core/utils/json.h"

#include <QByteArrayView>

#include <optional>

namespace corvalind::server {

// A record package's JSON text as a JSON value, none when it is no JSON object. Long lists of records are read
// in slices on several threads; the answer is the one a single parse of the whole text gives.
std::optional<Json> parsePackageText(QByteArrayView text);

} // namespace corvalind::server
