#pragma once

#include "core/utils/clock.h"
#include "features/invoices/blocs/payment/payment_form.h"
#include "repositories/invoice_repository/models/invoice.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;
class PriceBox;

// One means of payment as a tile: its icon and name, framed in the primary colour while chosen.
class PaymentTypeBox : public QAbstractButton
{
    Q_OBJECT
public:
    PaymentTypeBox(const QString &type, QWidget *parent = nullptr);

    const QString &type() const { return m_type; }
    void setSelectedType(const QString &selected);
    bool isChosen() const { return m_chosen; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_type;
    bool m_chosen = false;
};

struct InvoicePaymentInputs
{
    Invoice invoice{}; // the stored invoice with the payments recorded so far
    QDateTime now = Clock::now();
};

struct InvoicePaymentResult
{
    InvoicePayment payment{};
    bool close = false; // the invoice is paid off with it
    QString amountText{}; // the amount as the field showed it when saved
};

// Records a payment of the open invoice; the open sum is fixed when it opens.
class InvoicePaymentDialog : public QWidget
{
    Q_OBJECT
public:
    explicit InvoicePaymentDialog(InvoicePaymentInputs inputs, QWidget *parent = nullptr);

    CustomTextField *amountField() const { return m_amount; }
    QCheckBox *closeBox() const { return m_closeBox; }
    QString openSumText() const;
    QString remainingText() const;
    QString dateText() const;
    const invoice_payment::PaymentForm &form() const { return m_form; }

Q_SIGNALS:
    void saved(const InvoicePaymentResult &result);
    void closeRequested();

private:
    void redraw();
    void save();
    QCoro::Task<> pickDate();

    invoice_payment::PaymentForm m_form;
    PriceBox *m_openChip = nullptr;
    PriceBox *m_remainingChip = nullptr;
    QHBoxLayout *m_chips = nullptr;
    CustomTextField *m_amount = nullptr;
    QList<PaymentTypeBox *> m_types;
    QLabel *m_date = nullptr;
    QCheckBox *m_closeBox = nullptr;
};

// The payment entered, or none when the dialog was closed without saving.
QCoro::Task<std::optional<InvoicePaymentResult>> showInvoicePaymentDialog(QWidget *parent, InvoicePaymentInputs inputs);

} // namespace corvalind
