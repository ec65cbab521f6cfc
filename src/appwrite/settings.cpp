#include "appwrite/settings.h"

namespace corvalind::appwrite {

QString ClientSettings::defaultEndpoint() { return QStringLiteral("http://127.0.0.1:%1/v1").arg(kDefaultLocalPort); }

QString ClientSettings::defaultProjectId() { return QStringLiteral("92c4f22ef12009688257"); }

} // namespace corvalind::appwrite
