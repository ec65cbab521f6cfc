#pragma once

#include "features/shell/blocs/route_hooks.h"
#include "repositories/customer_repository/models/customer.h"

#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace corvalind {

class ContainerIconButton;

// The "mailto:" link of an address, or none when it is not a single plain address: a link built from a
// customer record must not carry further fields (a subject, a body, an attachment) into the mail program.
std::optional<QUrl> mailtoUrl(const QString &address);

struct CustomerDialogInputs
{
    Customer customer{};
    // The customer editor; empty while it is not part of the application.
    RouteToCustomer routeToCustomer{};
    // Where the mail link opens; the desktop's mail program when empty.
    std::function<void(const QUrl &)> openUrl{};
};

// Who a job's customer is: the number, the name, and the ways to write to them or to open their record.
class CustomerDialog : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerDialog(const Customer &customer, QWidget *parent = nullptr);

    QLabel *numberLabel() const { return m_number; }
    QLabel *nameLabel() const { return m_name; }
    // Null for a customer without an e-mail address.
    ContainerIconButton *emailButton() const { return m_email; }
    ContainerIconButton *showButton() const { return m_show; }
    ContainerIconButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void emailRequested();
    void showRequested();
    void cancelled();

private:
    QLabel *m_number = nullptr;
    QLabel *m_name = nullptr;
    ContainerIconButton *m_email = nullptr;
    ContainerIconButton *m_show = nullptr;
    ContainerIconButton *m_cancel = nullptr;
};

// Shows the customer dialog over `context`. "E-Mail an Kunden" opens the mail link and closes; "Anzeigen" closes
// and opens the customer editor, completing when that page has closed; the answer is always false.
QCoro::Task<bool> showCustomerDialog(QWidget *context, CustomerDialogInputs inputs);

} // namespace corvalind
