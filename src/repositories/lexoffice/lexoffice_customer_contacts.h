/*
 * Adapts the accounting service's contacts to the CustomerContacts interface, so that callers need
 * not deal with tokens. Its single member holds the connection, which the asynchronous calls renew
 * and replace as they run.
 */
#pragma once

#include "repositories/customer_repository/customer_contacts.h"
#include "repositories/lexoffice/renewing_connection.h"
#include "repositories/partner_repository/models/partner_connection.h"
#include "repositories/partner_repository/partner_repo.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace corvalind::lexoffice {

// The contacts of a connected shop, for the customer repository.
class LexofficeCustomerContacts : public CustomerContacts
{
public:
    using UrlOpener = RenewingConnection::UrlOpener;

    LexofficeCustomerContacts(std::shared_ptr<PartnerRepository> partners, PartnerConnection connection,
                              UrlOpener openUrl = {});

    QCoro::Task<Customer> createContact(Customer customer) override;
    QCoro::Task<Customer> updateContact(Customer customer) override;

    QCoro::Task<Customer> getContact(QString contactId) override;
    QCoro::Task<QList<Customer>> listAllContacts() override;
    // A failure to open the page is only logged.
    void openContact(const QString &contactId) override;

    // The connection as last stored, read without a renewal, so its token may have run out. The
    // reference shows a later value once a call has renewed the connection.
    const PartnerConnection &connection() const { return m_link.connection(); }

private:
    RenewingConnection m_link;
};

} // namespace corvalind::lexoffice
