#include "features/invoices/blocs/invoice_failure.h"

#include "bloc/bloc_support.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"

using namespace Qt::StringLiterals;

namespace corvalind {

QString caughtInvoiceFailure(const QString &logText)
{
    logCaughtFailure(logText);
    try {
        throw;
    } catch (const UserMessage &message) {
        // The mail layer's failures are user messages too: their text names the cause.
        return message.message();
    } catch (const ServerBusy &) {
        return serverBusyText();
    } catch (const Unreachable &) {
        return u"Der Server ist nicht erreichbar"_s;
    } catch (const NotFoundError &) {
        return u"Der Eintrag wurde nicht gefunden"_s;
    } catch (...) {
        return u"unbekannter Fehler"_s;
    }
}

} // namespace corvalind
