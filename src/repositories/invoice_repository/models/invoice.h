#pragma once

#include "core/utils/file_output.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/invoice_repository/models/invoice_position.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// Money amounts are compared in whole cents: sums computed here (35.699999…) must match the same amount
// read elsewhere (35.7).
qint64 toCents(double amount);
bool sameMoney(double a, double b);
// The difference a - b, exact to the cent.
double moneyDifference(double a, double b);

// One payment received for an invoice; a document of its own.
struct InvoicePayment
{
    QDateTime date;
    double sum = 0.0;
    QString invoiceID; // the invoice document's id
    std::optional<QString> paymentType; // the means of payment chosen in the payment dialog
    // The payment document's id, made before the payment's first try so that a retry finds it.
    QString id{};

    bool operator==(const InvoicePayment &) const = default;
};

// The short row of the invoice lists and of the comparison with the accounting service's vouchers.
struct InvoiceOverview
{
    QString voucherStatus;
    QString voucherNumber;
    std::optional<QString> contactId;
    QString contactName;
    double sumBrutto = 0.0;
    double openSum = 0.0;
    QDateTime voucherDate;
    bool archived = false;
    std::optional<QString> id; // the accounting service's invoice id
    std::optional<QString> localId; // the invoice document's id

    // The same invoice as far as the synchronisation can tell: number, gross sum (to the cent), contact name and
    // the service's id.
    bool equals(const std::optional<InvoiceOverview> &other) const;

    bool operator==(const InvoiceOverview &) const = default;
};

struct Invoice
{
    QString invoiceNumber;
    QDateTime date;
    std::optional<QDateTime> deliveryDate;
    Customer customer; // the customer as invoiced
    QList<InvoicePosition> positions;
    double sumBrutto = 0.0;
    double sumNetto = 0.0;
    double tax = 19.0;
    std::optional<QString> header;
    QString freeText;
    bool b2b = false; // lines are priced net
    std::optional<QString> status; // the accounting service's voucher status; none for a local invoice
    std::optional<double> claimed; // what the accounting service reports as claimed
    std::optional<double> discount;
    std::optional<bool> absolute; // the discount is an amount, not a percentage
    // Loaded with the invoice, never stored.
    std::optional<QList<InvoicePayment>> payments;
    std::optional<QDateTime> storno;
    std::optional<bool> open;
    std::optional<double> openSum;
    // Stored again.
    std::optional<QString> lexInvoiceId;
    QString taxID;
    std::optional<QStringList> jobIds;
    std::optional<QString> customerId;
    std::optional<QString> lexContactId;
    QString id;

    // A change not given keeps the field; only the cancellation can be cleared (a given none).
    struct Changes
    {
        std::optional<Customer> customer{};
        std::optional<QString> customerId{};
        std::optional<QString> id{};
        std::optional<QString> invoiceNumber{};
        std::optional<QString> lexContactId{};
        std::optional<QString> lexInvoiceId{};
        std::optional<bool> open{};
        std::optional<double> openSum{};
        std::optional<QList<InvoicePayment>> payments{};
        std::optional<QString> status{};
        std::optional<std::optional<QDateTime>> storno{};
    };
    Invoice copyWith(const Changes &changes) const;

    // Kept only in the store's records, not at the accounting service.
    bool isLocal() const;
    // The sums of the lines under the one rate rule.
    double calculatedSumNetto() const;
    double calculatedSumBrutto() const;

    InvoiceOverview toOverview() const;

    // The export: a header row and one row per invoice; the open sum counts the given payments of each invoice.
    static CsvRows toCsvRows(const QList<Invoice> &invoices, const QList<InvoicePayment> &payments);

    bool operator==(const Invoice &) const = default;
};

} // namespace corvalind
