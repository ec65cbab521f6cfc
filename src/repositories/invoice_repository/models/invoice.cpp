/*
 * Holds the money arithmetic of invoices, the copying and summarising of an invoice, and its
 * export as CSV rows. Amounts are stored as doubles, so comparisons and differences go through
 * whole cents. The export matches a separate list of payments to each invoice by id and derives
 * the open amount from it.
 */
#include "repositories/invoice_repository/models/invoice.h"

#include "core/utils/number_format.h"
#include "repositories/common/copy_with.h"
#include "repositories/common/csv_header.h"

#include <cmath>

namespace corvalind {

// Rounds to the nearest cent, halves away from zero. Truncating would lose a cent: 19.99 * 100 is
// 1998.9999999999998 in binary, which must become 1999.
qint64 toCents(double amount) { return std::llround(amount * 100.0); }

bool sameMoney(double a, double b) { return toCents(a) == toCents(b); }

// Subtracts whole cents and divides once at the end: 0.3 and 0.1 give 30 - 10 = 20, so 0.2, where
// plain doubles give 0.19999999999999998.
double moneyDifference(double a, double b) { return double(toCents(a) - toCents(b)) / 100.0; }

// Compares number, gross sum, contact name and id. A change of status, open sum or date alone
// leaves two overviews equal.
bool InvoiceOverview::equals(const std::optional<InvoiceOverview> &other) const
{
    if (!other)
        return false;
    return voucherNumber == other->voucherNumber && sameMoney(sumBrutto, other->sumBrutto) &&
        contactName == other->contactName && id == other->id;
}

// Fields not listed here, such as the positions and the stored sums, carry over unchanged. A new
// member of Changes has no effect until it gets its line.
Invoice Invoice::copyWith(const Changes &c) const
{
    Invoice copy = *this;
    takeChange(copy.customer, c.customer);
    takeChange(copy.customerId, c.customerId);
    takeChange(copy.id, c.id);
    takeChange(copy.invoiceNumber, c.invoiceNumber);
    takeChange(copy.lexContactId, c.lexContactId);
    takeChange(copy.lexInvoiceId, c.lexInvoiceId);
    takeChange(copy.open, c.open);
    takeChange(copy.openSum, c.openSum);
    takeChange(copy.payments, c.payments);
    takeChange(copy.status, c.status);
    takeClearableChange(copy.storno, c.storno);
    return copy;
}

// An empty service id counts the same as none.
bool Invoice::isLocal() const { return !lexInvoiceId || lexInvoiceId->isEmpty(); }

// Worked out from the positions on each call; the stored sumNetto is neither read nor updated.
double Invoice::calculatedSumNetto() const { return calculateInvoiceSumNetto(b2b, pricedPositions(positions)); }

double Invoice::calculatedSumBrutto() const { return calculateInvoiceSumBrutto(b2b, pricedPositions(positions)); }

// Payments are not consulted, so openSum equals the gross sum. The overview's id is the accounting
// service's id and may be missing, while localId is the invoice's own.
InvoiceOverview Invoice::toOverview() const
{
    InvoiceOverview overview;
    overview.voucherStatus = status.value_or(QString());
    overview.voucherNumber = invoiceNumber;
    overview.contactId = lexContactId;
    overview.contactName = customer.lastName + QStringLiteral(", ") + customer.firstName;
    overview.sumBrutto = sumBrutto;
    overview.openSum = sumBrutto;
    overview.voucherDate = date;
    overview.archived = false;
    overview.id = lexInvoiceId;
    overview.localId = id;
    return overview;
}

namespace {

// The open amount and the means of payment of one invoice among the given payments.
struct PaymentSummary
{
    double open = 0.0;
    QString means;
};

// Scans all payments and keeps those of this invoice, adding in whole cents so that many part
// payments don't drift. A gross sum of 119.00 with payments of 50.00 and 70.00 gives 11900 - 12000
// = -100 cents, so an overpaid invoice shows -1.00. Without payments the full sum is open and the
// means are empty.
PaymentSummary summarise(const Invoice &invoice, const QList<InvoicePayment> &payments)
{
    qint64 paidCents = 0;
    QStringList types;
    for (const InvoicePayment &payment : payments) {
        if (payment.invoiceID != invoice.id)
            continue;
        paidCents += toCents(payment.sum);
        // A payment without a type still shows that there was one.
        types << payment.paymentType.value_or(QStringLiteral(","));
    }
    return {double(toCents(invoice.sumBrutto) - paidCents) / 100.0, types.join(QStringLiteral(", "))};
}

} // namespace

// The cells of a row must stay in the order of the header names. The open sum is computed from the
// payments passed in, not from invoice.payments or invoice.openSum, but the cancellation date
// comes from the invoice, so storno must be filled beforehand.
CsvRows Invoice::toCsvRows(const QList<Invoice> &invoices, const QList<InvoicePayment> &payments)
{
    CsvRows rows;
    rows << csvHeader(QStringLiteral("Rechnung"),
                      {QStringLiteral("Nummer"), QStringLiteral("Datum"), QStringLiteral("Kunden-Nummer"),
                       QStringLiteral("B2B"), QStringLiteral("Summe-Brutto"), QStringLiteral("Summe-Netto"),
                       QStringLiteral("Summe-Offen"), QStringLiteral("Storniert-am"),
                       QStringLiteral("Zahlungsmittel")});
    for (const Invoice &invoice : invoices) {
        const PaymentSummary paid = summarise(invoice, payments);
        rows << CsvRow{invoice.invoiceNumber,
                       formatDate(invoice.date),
                       invoice.customer.number,
                       invoice.b2b ? QStringLiteral("Ja") : QStringLiteral("Nein"),
                       formatDecimal(invoice.sumBrutto),
                       formatDecimal(invoice.sumNetto),
                       formatDecimal(paid.open),
                       invoice.storno ? formatDate(*invoice.storno) : QString(),
                       paid.means};
    }
    return rows;
}

} // namespace corvalind
