#include "features/invoices/blocs/invoice_failure.h"

#include "features/shell/blocs/caught_failure.h"

namespace corvalind {

// The mail layer's failures are user messages too: their text names the cause.
QString caughtInvoiceFailure(const QString &logText) { return caughtFailureCause(logText); }

} // namespace corvalind
