#pragma once

#include "features/shell/blocs/record_list/record_list_bloc.h"
#include "repositories/customer_repository/customer_repo.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/job_repository/job_repo.h"
#include "repositories/store_repository/models/store.h"

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

// The customer list shows customers or, switched, suppliers.
struct CustomerListFilter
{
    bool showSuppliers = false;

    bool operator==(const CustomerListFilter &) const = default;
};

using CustomerState = RecordListState<Customer, CustomerListFilter>;
using CustomerStatus = RecordListStatus;

namespace customer_list {

// Follow the customers collection; every reload it causes counts with this store's counters.
struct CustomerSubscribe
{
    Store store;
};

// A page: a turn from the page shown, else the offset (absent: the first page), absent query and switch keep the
// page's. Without a search the total is the store's counter of the kind shown.
struct LoadCustomer
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
    std::optional<QString> query{};
    std::optional<bool> showSuppliers{};
    Store store{};
};

struct ExportCsvCustomer
{ };

} // namespace customer_list

using CustomerEvent =
    std::variant<customer_list::CustomerSubscribe, customer_list::LoadCustomer, customer_list::ExportCsvCustomer>;

// The state holder of the customer list. It carries the job repository only to hand it to the editor.
class CustomerBloc : public RecordListBloc<CustomerEvent, Customer, CustomerListFilter>
{
public:
    CustomerBloc(std::shared_ptr<CustomerRepository> customers, std::shared_ptr<JobRepository> jobs);

    const std::shared_ptr<CustomerRepository> &customerRepository() const { return m_customers; }
    const std::shared_ptr<JobRepository> &jobRepository() const { return m_jobs; }

private:
    void onSubscribe(const customer_list::CustomerSubscribe &event);
    QCoro::Task<> onLoad(customer_list::LoadCustomer event);
    QCoro::Task<> onExport(customer_list::ExportCsvCustomer event);

    std::shared_ptr<CustomerRepository> m_customers;
    std::shared_ptr<JobRepository> m_jobs;
};

} // namespace corvalind
