/*
 * Builds the fallback endpoint, with port 8080 filled in, and project id that ClientSettings uses
 * as member initialisers.
 */
#include "appwrite/settings.h"

#include "corvalind/backend_ids.h"

namespace corvalind::appwrite {

QString ClientSettings::defaultEndpoint() { return QStringLiteral("http://127.0.0.1:%1/v1").arg(kDefaultLocalPort); }

QString ClientSettings::defaultProjectId() { return QString::fromLatin1(backend_ids::kProject); }

} // namespace corvalind::appwrite
