#pragma once

#include "core/utils/json.h"
#include "server/schema/project_schema.h"

namespace corvalind::bench {

// The jobs collection and the project of the server's schema.
inline constexpr const char *kJobsCollection = "649f2f6c29dfd528f502";
inline constexpr const char *kProject = "92c4f22ef12009688257";

// A job with every key of the collection filled the way a busy shop fills them: about 1.6 KB of JSON.
Json fullJob(const server::Collection &collection, int i);

} // namespace corvalind::bench
