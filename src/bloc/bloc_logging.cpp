/*
 * Plugs the application logger into the blocs' error hook.
 */
#include "bloc/bloc_logging.h"

#include "bloc/bloc_support.h"
#include "core/logger.h"

namespace corvalind {

void installBlocLogging()
{
    // Must stay captureless to convert to BlocErrorLogger.
    setBlocErrorLogger([](const QString &entry) { logger().error(entry); });
}

} // namespace corvalind
