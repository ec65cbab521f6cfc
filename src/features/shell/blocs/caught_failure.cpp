#include "features/shell/blocs/caught_failure.h"

#include "bloc/bloc_support.h"
#include "repositories/common/user_message.h"

namespace corvalind {

std::optional<QString> caughtUserMessage(const QString &description)
{
    logCaughtFailure(description);
    try {
        throw;
    } catch (const UserMessage &message) {
        return message.message();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace corvalind
