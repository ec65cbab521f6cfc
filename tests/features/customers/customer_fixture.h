/*
 * Wraps a real repository for tests and passes calls on to it, so results come from the server
 * while timing and failure stay in the test's hands. Some calls first pass through a one-shot
 * failure check, and searches also go through a polling wait before they are forwarded. A test
 * sets the two public fields and then drives the code under test, which sees only the repository
 * interface. A free helper builds the records that tests store.
 */
#pragma once

#include "repositories/common/failures.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "support/catalogue_fixture.h"

#include <qcoro/qcorotimer.h>

#include <QSet>

#include <chrono>
#include <memory>

namespace corvalind::testing {

// The shop's real customer repository with two controls a test needs to show timing faults: the next call
// can be made to fail as an unreachable backend would, and the answer to a given search can be held back
// until released. Everything else goes to the local server unchanged.
class HeldCustomers : public CustomerRepository
{
public:
    explicit HeldCustomers(ScopePtr scope)
        : m_real(std::make_shared<AppwriteCustomerRepository>(std::move(scope)))
    { }

    // Used up by the first list, search, parent or delete call; the other calls ignore it and
    // leave it set.
    bool failNext = false;
    // Matched against the whole search text: holding "Meier" leaves a search for "MeierCa"
    // running.
    QSet<QString> held; // searches whose answers wait
    // Skips both controls, so a test can store records without using up failNext.
    AppwriteCustomerRepository &real() { return *m_real; }

    QCoro::Task<Customer> getCustomerById(QString id) override { return m_real->getCustomerById(std::move(id)); }
    QCoro::Task<Page> listCustomers(PageStart start, bool suppliersOnly) override
    {
        failIfAsked();
        return m_real->listCustomers(std::move(start), suppliersOnly);
    }
    QCoro::Task<Page> queryCustomers(QString text, CustomerQueryOptions options = {}) override
    {
        // Checked before the wait, so a search told to fail throws at once even if its text is in
        // held.
        failIfAsked();
        return heldQuery(std::move(text), options);
    }
    QCoro::Task<qint64> countCustomers(bool supplier = false) override { return m_real->countCustomers(supplier); }
    QCoro::Task<QList<Customer>> listAllCustomers() override { return m_real->listAllCustomers(); }
    QCoro::Task<CsvRows> generateCsvRows() override { return m_real->generateCsvRows(); }
    QCoro::Task<QList<Customer>> getParentCustomers(Customer customer) override
    {
        failIfAsked();
        return m_real->getParentCustomers(std::move(customer));
    }
    QCoro::Task<std::optional<Customer>> matchCustomer(QString firstName, QString lastName, QString street, QString plz,
                                                       QString city) override
    {
        return m_real->matchCustomer(std::move(firstName), std::move(lastName), std::move(street), std::move(plz),
                                     std::move(city));
    }
    QCoro::Task<Customer> createCustomer(Customer customer) override
    {
        return m_real->createCustomer(std::move(customer));
    }
    QCoro::Task<Customer> updateCustomer(Customer customer) override
    {
        return m_real->updateCustomer(std::move(customer));
    }
    QCoro::Task<void> deleteCustomer(Customer customer) override
    {
        failIfAsked();
        return m_real->deleteCustomer(std::move(customer));
    }
    QCoro::Task<Customer> getLexofficeCustomer(QString contactId) override
    {
        return m_real->getLexofficeCustomer(std::move(contactId));
    }
    QCoro::Task<QList<Customer>> listAllLexofficeCustomers() override { return m_real->listAllLexofficeCustomers(); }
    void openCustomerInLexoffice(const QString &contactId) override { m_real->openCustomerInLexoffice(contactId); }
    CustomerStream *customer() override { return m_real->customer(); }
    void cancelSubscription() override { m_real->cancelSubscription(); }

private:
    void failIfAsked()
    {
        // Clears the flag before throwing, so a reload after the failure gets through.
        if (std::exchange(failNext, false))
            throw Unreachable(QStringLiteral("backend out of reach"));
    }
    // Takes its arguments by value because they must outlive the caller's frame while the
    // coroutine is suspended. This object must also stay alive until then, since held and m_real
    // are read after each wait.
    QCoro::Task<Page> heldQuery(QString text, CustomerQueryOptions options)
    {
        // Looks at held again every 5 ms, so removing the text releases the search on the next
        // turn without any signal.
        while (held.contains(text))
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return co_await m_real->queryCustomers(text, options);
    }

    std::shared_ptr<AppwriteCustomerRepository> m_real;
};

// A customer as the editor would send it.
inline Customer person(const QString &firstName, const QString &lastName,
                       const QString &category = QStringLiteral("Person"))
{
    // Street, postcode and city are the same for each person, so tests tell records apart by name
    // or category.
    Customer customer = Customer::empty();
    customer.firstName = firstName;
    customer.lastName = lastName;
    customer.street = QStringLiteral("Hauptstraße 1");
    customer.plz = QStringLiteral("10115");
    customer.city = QStringLiteral("Berlin");
    customer.category = category;
    return customer;
}

} // namespace corvalind::testing
