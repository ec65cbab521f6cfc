#pragma once

#include "repositories/customer_repository/customer_contacts.h"
#include "repositories/partner_repository/models/partner_connection.h"
#include "repositories/partner_repository/partner_repo.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace corvalind::lexoffice {

// The contacts of a connected shop, for the customer repository. Every call renews the access token first
// when it is about to die and keeps the renewed connection for the next call.
class LexofficeCustomerContacts : public CustomerContacts
{
public:
    using UrlOpener = std::function<void(const QUrl &)>;

    LexofficeCustomerContacts(std::shared_ptr<PartnerRepository> partners, PartnerConnection connection,
                              UrlOpener openUrl = {});

    QCoro::Task<Customer> createContact(Customer customer) override;
    QCoro::Task<Customer> updateContact(Customer customer) override;

    QCoro::Task<Customer> getContact(QString contactId) override;
    QCoro::Task<QList<Customer>> listAllContacts() override;
    // A failure to open the page is only logged.
    void openContact(const QString &contactId) override;

    const PartnerConnection &connection() const { return m_connection; }

private:
    QCoro::Task<PartnerConnection> current();

    std::shared_ptr<PartnerRepository> m_partners;
    PartnerConnection m_connection;
    UrlOpener m_openUrl;
};

} // namespace corvalind::lexoffice
