#pragma once

#include "repositories/worker_repository/models/worker.h"

#include <QIcon>

namespace corvalind {

// The worker drop-down's pictures, 35 by 35 and round.
inline constexpr int kWorkerAvatarSize = 35;

// The worker's picture from the cache's "profilePictures" under the worker's id; without one the initials
// (first character of the first and of the last name) in white bold on the primary colour.
QIcon workerAvatar(const Worker &worker);
// "Kein Mitarbeiter": a person on light grey.
QIcon noWorkerAvatar();

} // namespace corvalind
