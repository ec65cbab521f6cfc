#pragma once

#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"
#include "repositories/customer_repository/models/customer.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

struct CustomerQueryOptions
{
    PageStart start{};
    bool searchBySummary = false; // search the one summary text instead of the single fields
    std::optional<bool> showSupplier{}; // suppliers only, customers only, or both
};

using CustomerStream = RecordStream<Customer>;

// The customer and supplier records: lists, searches, counts, lookups, plain writes and the stream.
class CustomerRepository
{
public:
    using Page = RecordPage<Customer>;

    virtual ~CustomerRepository() = default;

    virtual QCoro::Task<Customer> getCustomerById(QString id) = 0;
    virtual QCoro::Task<Page> listCustomers(PageStart start, bool suppliersOnly) = 0;
    virtual QCoro::Task<Page> queryCustomers(QString text, CustomerQueryOptions options = {}) = 0;
    virtual QCoro::Task<qint64> countCustomers(bool supplier = false) = 0;
    virtual QCoro::Task<QList<Customer>> listAllCustomers() = 0;
    virtual QCoro::Task<CsvRows> generateCsvRows() = 0;
    // In the order of the ids; a parent that cannot be read is left out.
    virtual QCoro::Task<QList<Customer>> getParentCustomers(Customer customer) = 0;
    // The customer the shop already knows by these names and this address, asked of the back-office function
    // (the kiosk recognises a returning customer with it); none when there is no such customer.
    virtual QCoro::Task<std::optional<Customer>> matchCustomer(QString firstName, QString lastName, QString street,
                                                               QString plz, QString city) = 0;

    // Numbers the customer or supplier (from the shop's counter, or from the accounting contact when the shop is
    // connected), stores it and counts it in the statistics; the stored record is left in the cache for the
    // editor that asked for a new one.
    virtual QCoro::Task<Customer> createCustomer(Customer customer) = 0;
    // Writes the customer (to its accounting contact first, when it has one and the shop is connected) and
    // then its copy inside each of its jobs.
    virtual QCoro::Task<Customer> updateCustomer(Customer customer) = 0;
    // The copies inside jobs stay; the statistics forget the customer.
    virtual QCoro::Task<void> deleteCustomer(Customer customer) = 0;

    // The shop's contacts at its accounting service; without a connection each fails with
    // "Verbindung zu Lexware Office nicht eingerichtet".
    virtual QCoro::Task<Customer> getLexofficeCustomer(QString contactId) = 0;
    virtual QCoro::Task<QList<Customer>> listAllLexofficeCustomers() = 0;
    virtual void openCustomerInLexoffice(const QString &contactId) = 0;

    virtual CustomerStream *customer() = 0;
    virtual void cancelSubscription() = 0;
};

} // namespace corvalind
