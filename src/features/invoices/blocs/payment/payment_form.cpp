/*
 * Holds one payment while it is entered, from the proposed amount to the record handed back. The
 * constructor proposes the full open sum, a readable typed amount decides whether the invoice
 * closes, and save caps the amount before it builds the result. Sums are compared through toCents
 * instead of as raw doubles.
 */
#include "features/invoices/blocs/payment/payment_form.h"

#include "features/invoices/blocs/position/position_form.h"

namespace corvalind::invoice_payment {

using namespace Qt::StringLiterals;
using invoice_position::decimalText;
using invoice_position::readDecimal;

const QStringList &paymentTypes()
{
    static const QStringList types = {u"Bar"_s, u"Karte"_s, u"Überweisung"_s, u"PayPal"_s, u"Gutschein"_s};
    return types;
}

double openSumOf(const Invoice &invoice)
{
    double open = invoice.sumBrutto;
    for (const InvoicePayment &payment : invoice.payments.value_or(QList<InvoicePayment>{}))
        open = moneyDifference(open, payment.sum);
    return open;
}

PaymentForm::PaymentForm(const Invoice &invoice, QDateTime now)
    : m_invoiceId(invoice.id)
    , m_openSum(openSumOf(invoice))
    , m_amountText(decimalText(m_openSum))
    , m_paymentType(paymentTypes().first())
    , m_date(std::move(now))
{ }

double PaymentForm::remaining() const
{
    if (m_close)
        return 0;
    return moneyDifference(m_openSum, readDecimal(m_amountText).value_or(0));
}

void PaymentForm::setAmountText(const QString &text)
{
    m_amountText = text;
    // Unreadable text leaves the close choice as it was. With 119,00 open, typing 119 sets the
    // choice and typing 50 clears it.
    if (const std::optional<double> amount = readDecimal(text))
        m_close = toCents(*amount) >= toCents(m_openSum);
}

void PaymentForm::finishAmount()
{
    const std::optional<double> amount = readDecimal(m_amountText);
    if (amount && toCents(*amount) >= toCents(m_openSum))
        m_amountText = decimalText(m_openSum);
}

std::optional<PaymentForm::Result> PaymentForm::save()
{
    if (!readDecimal(m_amountText))
        return std::nullopt;
    finishAmount();
    const double amount = readDecimal(m_amountText).value_or(0);
    // An amount that covers the open sum closes the invoice even when the user cleared the choice;
    // a smaller one does so only when it is set.
    const bool covers = toCents(amount) >= toCents(m_openSum);
    return Result{.payment = {.date = m_date, .sum = amount, .invoiceID = m_invoiceId, .paymentType = m_paymentType},
                  .close = covers || m_close};
}

} // namespace corvalind::invoice_payment
