#pragma once

#include "corvalind/backend_ids.h"
#include "repositories/common/customer_category.h"
#include "repositories/common/record_repository.h"
#include "repositories/customer_repository/customer_contacts.h"
#include "repositories/customer_repository/customer_repo.h"
#include "repositories/customer_repository/entities/customer_entity.h"

#include <map>
#include <memory>
#include <optional>

namespace corvalind {

struct CustomerRecords
{
    using Model = Customer;
    // The name the shared record machinery reads.
    static constexpr const char *collectionId = // NOLINT(readability-identifier-naming)
        backend_ids::collection::kCustomersAndSuppliers;
    static QStringList order() { return {appwrite::Query::orderDesc(QStringLiteral("number"))}; }
    static Customer fromJson(const Json &json) { return CustomerEntity::fromJson(json); }
    static Json toJson(const Customer &customer, const QString &storeId)
    {
        return CustomerEntity::toJson(customer, storeId);
    }
};

// The queries of one page of the customer search, in the order they are sent.
QStringList customerSearchQueries(const QString &text, const CustomerQueryOptions &options);

class AppwriteCustomerRepository
    : public RecordRepository<CustomerRecords>
    , public CustomerRepository
{
public:
    using Page = CustomerRepository::Page;
    // Without contacts the shop is not connected to an accounting service: numbers come from its counters.
    explicit AppwriteCustomerRepository(ScopePtr scope, std::shared_ptr<CustomerContacts> contacts = nullptr)
        : RecordRepository(std::move(scope))
        , m_contacts(std::move(contacts))
    { }

    QCoro::Task<Customer> getCustomerById(QString id) override { return getRecord(std::move(id)); }
    QCoro::Task<Page> listCustomers(PageStart start, bool suppliersOnly) override;
    QCoro::Task<Page> queryCustomers(QString text, CustomerQueryOptions options = {}) override;
    QCoro::Task<qint64> countCustomers(bool supplier = false) override;
    QCoro::Task<QList<Customer>> listAllCustomers() override;
    QCoro::Task<CsvRows> generateCsvRows() override;
    QCoro::Task<QList<Customer>> getParentCustomers(Customer customer) override;
    QCoro::Task<std::optional<Customer>> matchCustomer(QString firstName, QString lastName, QString street, QString plz,
                                                       QString city) override;

    QCoro::Task<Customer> createCustomer(Customer customer) override;
    QCoro::Task<Customer> updateCustomer(Customer customer) override;
    QCoro::Task<void> deleteCustomer(Customer customer) override;
    QCoro::Task<Customer> getLexofficeCustomer(QString contactId) override;
    QCoro::Task<QList<Customer>> listAllLexofficeCustomers() override;
    void openCustomerInLexoffice(const QString &contactId) override;

    CustomerStream *customer() override { return openStream(); }
    void cancelSubscription() override { RecordRepository::cancelSubscription(); }

private:
    // The customer as it is to be stored: numbered from the contact or from the shop's counter.
    QCoro::Task<Customer> numbered(Customer customer);
    // The connection's contacts, or the German refusal of a shop without one.
    CustomerContacts &contacts() const;
    // The customer's change at the accounting service, with the contact version the service answered.
    QCoro::Task<Customer> changedContact(Customer customer);

    // A contact changed for a customer whose document then failed to store: the version the editor held and the
    // one the change made. Saving the same customer again sends over the version its own change made.
    struct ContactVersions
    {
        std::optional<qint64> held;
        std::optional<qint64> made;
    };

    std::shared_ptr<CustomerContacts> m_contacts;
    std::map<QString, ContactVersions> m_unstoredContacts; // by customer id
};

} // namespace corvalind
