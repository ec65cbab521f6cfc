#pragma once

#include "repositories/customer_repository/models/customer.h"
#include "repositories/partner_repository/models/partner_connection.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace corvalind::lexoffice {

// The accounting service's contacts. Each call uses the connection's access token as it is: the caller
// renews it first. Failures reach the caller as UserMessage with the service's status.
class LexCustomerHandler
{
public:
    // The customer with the contact's number, id and version.
    static QCoro::Task<Customer> createLexofficeCustomer(PartnerConnection connection, Customer customer);
    static QCoro::Task<Customer> getLexofficeCustomer(PartnerConnection connection, QString contactId);
    // A version conflict re-reads the contact and sends the change again with its current version, at
    // most three times.
    static QCoro::Task<Customer> updateLexofficeCustomer(PartnerConnection connection, Customer customer,
                                                         int nested = 0);
    static QCoro::Task<QList<Customer>> listLexofficeCustomers(PartnerConnection connection);

    static constexpr int kMaxVersionRetries = 3;
};

} // namespace corvalind::lexoffice
