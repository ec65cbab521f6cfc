#include "features/shell/blocs/caught_failure.h"

#include "bloc/bloc_support.h"
#include "repositories/common/failures.h"

namespace corvalind {

std::optional<QString> caughtUserMessage(const QString &description)
{
    logCaughtFailure(description);
    try {
        throw;
    } catch (const UserMessage &message) {
        return message.message();
    } catch (const ServerBusy &) {
        return serverBusyText();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace corvalind
