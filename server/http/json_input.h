#pragma once

#include "core/utils/json.h"

#include <QByteArrayView>

#include <optional>

namespace corvalind::server {

// Deeper nesting than this is never legitimate input: documents, queries and function bodies stay far below.
constexpr int maxJsonDepth = 64;

// Reads JSON that came from outside (request bodies, session carriers, realtime messages, function bodies).
// std::nullopt when the text is not JSON or nests deeper than maxDepth: a value nested without bound would be
// copied and written out recursively later. Integers beyond the signed 64-bit range become floating-point
// numbers, as the real service reads them, so an integer attribute refuses them instead of storing a wrapped value.
std::optional<Json> parseUntrustedJson(QByteArrayView text, int maxDepth = maxJsonDepth);

} // namespace corvalind::server
