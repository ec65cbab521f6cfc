#pragma once

#include "repositories/invoice_repository/job_invoice_figures.h"
#include "repositories/invoice_repository/models/invoice.h"
#include "repositories/store_repository/models/store.h"

#include <QStringList>

namespace corvalind::job_dialogs {

// How an invoice of a job stands, as its card shows it. A cancellation wins over what `open` says.
enum class InvoiceStanding { cancelled, open, paid };
InvoiceStanding invoiceStanding(const Invoice &invoice);
QString standingText(InvoiceStanding standing);

// What is still to be paid. A voided invoice owes nothing. An invoice the accounting service knows owes its
// gross sum less what the service reports as claimed; any other owes its own open sum, never less than 0.
double openAmount(const Invoice &invoice);

// One line per position: "-  " and its name, or "Anonyme Position" for a position without one.
QStringList positionLines(const Invoice &invoice);

// How the positions of a new invoice name the serial number, after the shop's settings.
SerialLabel serialLabelOf(const Store &store);

} // namespace corvalind::job_dialogs
