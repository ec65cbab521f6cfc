#pragma once

#include "repositories/invoice_repository/models/invoice.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind::invoice_payment {

// The means of payment, in the order they are offered; the first is chosen at the start.
const QStringList &paymentTypes();

// What is still to be paid: the gross sum less every recorded payment.
double openSumOf(const Invoice &invoice);

// The payment being entered. The amount may not exceed what is open: a larger amount is cut down to the open
// sum, and paying the open sum closes the invoice.
class PaymentForm
{
public:
    explicit PaymentForm(const Invoice &invoice, QDateTime now);

    double openSum() const { return m_openSum; }
    const QString &amountText() const { return m_amountText; }
    bool close() const { return m_close; }
    const QString &paymentType() const { return m_paymentType; }
    const QDateTime &date() const { return m_date; }
    // What stays open after this payment: nothing when it closes the invoice.
    double remaining() const;

    // Typing: a readable amount closes the invoice exactly when it covers the open sum.
    void setAmountText(const QString &text);
    // Finishing the amount: an amount above the open sum becomes the open sum.
    void finishAmount();
    void setClose(bool close) { m_close = close; }
    void setPaymentType(const QString &type) { m_paymentType = type; }
    void setDate(const QDateTime &date) { m_date = date; }

    // The payment to record, after capping the amount; none when the amount is empty or no number.
    struct Result
    {
        InvoicePayment payment;
        bool close = false;
    };
    std::optional<Result> save();

private:
    QString m_invoiceId;
    double m_openSum = 0;
    QString m_amountText;
    bool m_close = true;
    QString m_paymentType;
    QDateTime m_date;
};

} // namespace corvalind::invoice_payment
