/*
 * Turns the exception that a caller's catch block is handling into a German text, by raising it
 * again with a bare throw and matching its type. caughtFailureCause() goes through
 * caughtUserMessage() first, which also does the logging, and tries its own causes only when that
 * gives no text.
 */
#include "features/shell/blocs/caught_failure.h"

#include "bloc/bloc_support.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"

using namespace Qt::StringLiterals;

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

QString caughtFailureCause(const QString &description)
{
    if (std::optional<QString> message = caughtUserMessage(description))
        return *message;
    // The exception is still the caller's current one here, so it can be raised a second time.
    try {
        throw;
    } catch (const Unreachable &) {
        return u"Der Server ist nicht erreichbar"_s;
    } catch (const NotFoundError &) {
        return u"Der Eintrag wurde nicht gefunden"_s;
    } catch (...) {
        return u"unbekannter Fehler"_s;
    }
}

} // namespace corvalind
