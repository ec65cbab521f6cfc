#pragma once

#include "repositories/customer_repository/models/customer.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace corvalind {

// The shop's contacts at its accounting service, as the customer repository needs them when the shop is
// connected: the contact is written first and is the source of the customer's number, contact id and
// version. A repository without contacts numbers customers from the shop's own counters.
class CustomerContacts
{
public:
    virtual ~CustomerContacts() = default;

    // Creates the contact and returns the customer with the contact's number, id and version.
    virtual QCoro::Task<Customer> createContact(Customer customer) = 0;
    // Sends the customer to its contact (it has a contact id) and returns it with the contact's new version.
    virtual QCoro::Task<Customer> updateContact(Customer customer) = 0;
    virtual QCoro::Task<Customer> getContact(QString contactId) = 0;
    // Every customer contact, the highest number first.
    virtual QCoro::Task<QList<Customer>> listAllContacts() = 0;
    // Opens the contact's page of the service in the browser and does not wait for it.
    virtual void openContact(const QString &contactId) = 0;
};

} // namespace corvalind
