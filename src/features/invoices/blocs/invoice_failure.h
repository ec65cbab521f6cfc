#pragma once

#include <QString>

namespace corvalind {

// For the catch block of an invoice handler: logs `logText` followed by the failure's detail and gives the
// German description the state shows (the text of a UserMessage or a mail failure, else a general one).
// Must be called inside a catch block.
QString caughtInvoiceFailure(const QString &logText);

} // namespace corvalind
