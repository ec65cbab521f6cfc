/*
 * Carries each contact call to the accounting service in two steps: it awaits the link for a
 * connection whose token is still good, then passes that connection to the matching static
 * LexCustomerHandler call. The link keeps what it renewed, so the next call starts from the newer
 * token. Opening a contact's page goes another way: it uses the link's opener directly and asks
 * for no renewal.
 */
#include "repositories/lexoffice/lexoffice_customer_contacts.h"

#include "repositories/lexoffice/lex_customer_handler.h"

#include <algorithm>

namespace corvalind::lexoffice {

LexofficeCustomerContacts::LexofficeCustomerContacts(std::shared_ptr<PartnerRepository> partners,
                                                     PartnerConnection connection, UrlOpener openUrl)
    : m_link(std::move(partners), std::move(connection), std::move(openUrl))
{ }

QCoro::Task<Customer> LexofficeCustomerContacts::createContact(Customer customer)
{
    const PartnerConnection connection = co_await m_link.current();
    co_return co_await LexCustomerHandler::createLexofficeCustomer(connection, std::move(customer));
}

QCoro::Task<Customer> LexofficeCustomerContacts::updateContact(Customer customer)
{
    const PartnerConnection connection = co_await m_link.current();
    co_return co_await LexCustomerHandler::updateLexofficeCustomer(connection, std::move(customer));
}

QCoro::Task<Customer> LexofficeCustomerContacts::getContact(QString contactId)
{
    const PartnerConnection connection = co_await m_link.current();
    co_return co_await LexCustomerHandler::getLexofficeCustomer(connection, std::move(contactId));
}

QCoro::Task<QList<Customer>> LexofficeCustomerContacts::listAllContacts()
{
    const PartnerConnection connection = co_await m_link.current();
    // Sorted in descending order below; as texts, "9" therefore comes before "10". Contacts with
    // equal numbers keep the order the handler returned them in.
    QList<Customer> customers = co_await LexCustomerHandler::listLexofficeCustomers(connection);
    // The service's numbers are compared as texts, as the shop's list shows them.
    std::stable_sort(customers.begin(), customers.end(),
                     [](const Customer &a, const Customer &b) { return a.number > b.number; });
    co_return customers;
}

void LexofficeCustomerContacts::openContact(const QString &contactId)
{
    m_link.openPage(QStringLiteral("/contacts/"), contactId);
}

} // namespace corvalind::lexoffice
