#pragma once

#include "core/utils/json.h"
#include "repositories/invoice_repository/models/invoice.h"

#include <QDateTime>
#include <QString>

namespace corvalind::lexoffice {

// A date as the service takes it: the wall-clock time in Germany with milliseconds and the offset that holds
// on that date ("+01:00" in winter, "+02:00" in summer), so the service files the invoice under the day the
// shop sees.
QString serviceDate(const QDateTime &date);

// The contact the invoice is addressed to at the service: its own link, else its customer's.
QString serviceContactId(const Invoice &invoice);

// Whether a row of the voucher list is the invoice as it was sent: the same contact, the same instant and the
// same gross sum to the cent.
bool isVoucherOf(const InvoiceOverview &row, const Invoice &invoice);

// The invoice the service is asked to create. vatFree is the store's setting: no tax on any line.
Json invoiceJson(const Invoice &invoice, bool vatFree);

// An invoice of the service, with an empty customer that the caller replaces by the contact. Throws
// DocumentError when "voucherNumber", "voucherDate" or one of the objects "shippingConditions", "totalPrice",
// "address" and "taxConditions" is missing.
Invoice invoiceFromService(const Json &json);

// A row of the service's voucher list. Its date is the instant the service names, offset included.
InvoiceOverview overviewFromVoucher(const Json &json);

} // namespace corvalind::lexoffice
