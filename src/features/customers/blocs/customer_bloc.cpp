/*
 * Translates the customer list's events into calls on the shared record list base. Subscribing
 * registers callbacks on the repository's stream that add a LoadCustomer event, so reloads take
 * the same path as ordinary page loads. Loading hands the base a request plus a closure that
 * fetches one page, and exporting hands it a closure that produces the rows.
 */
#include "features/customers/blocs/customer_bloc.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

QCoro::Task<CustomerRepository::Page> fetchCustomers(std::shared_ptr<CustomerRepository> customers, Store store,
                                                     PageStart start, QString query, CustomerListFilter filter)
{
    // A search keeps the total its query returned. Only the plain list has it replaced below: with
    // a supplierCount of 12, a page of suppliers reports 12 whatever listCustomers put in
    // page.first.
    if (!query.isEmpty()) {
        CustomerQueryOptions options{.start = std::move(start), .showSupplier = filter.showSuppliers};
        co_return co_await customers->queryCustomers(query, options);
    }
    CustomerRepository::Page page = co_await customers->listCustomers(std::move(start), filter.showSuppliers);
    // Without a search the list counts as the shop does: its counter of the kind shown.
    page.first = filter.showSuppliers ? store.supplierCount : store.customerCount;
    co_return page;
}

} // namespace

CustomerBloc::CustomerBloc(std::shared_ptr<CustomerRepository> customers, std::shared_ptr<JobRepository> jobs)
    : RecordListBloc({.plural = u"Kunden"_s,
                      .loadLog = u"Fehler beim Laden der Kunden "_s,
                      .exportLog = u"Fehler beim Exportieren der Kunden "_s})
    , m_customers(std::move(customers))
    , m_jobs(std::move(jobs))
{
    on(&CustomerBloc::onSubscribe);
    on(&CustomerBloc::onLoad);
    on(&CustomerBloc::onExport);
}

void CustomerBloc::onSubscribe(const customer_list::CustomerSubscribe &event)
{
    auto *stream = m_customers->customer();
    // Query and switch are read when the callback runs, so a reload keeps the search shown at that
    // moment, while the store stays the one given on subscribing.
    follow(
        stream, [customers = m_customers] { customers->cancelSubscription(); },
        [this, store = event.store] {
            add(customer_list::LoadCustomer{.turn = PageTurn::again,
                                            .query = state().query,
                                            .showSuppliers = state().filter.showSuppliers,
                                            .store = store});
        });
}

QCoro::Task<> CustomerBloc::onLoad(customer_list::LoadCustomer event)
{
    LoadRequest request{.offset = event.offset, .turn = event.turn, .query = event.query};
    if (event.showSuppliers)
        request.filter = CustomerListFilter{.showSuppliers = *event.showSuppliers};
    // The lambda is no coroutine itself: it copies its captures into fetchCustomers' by-value
    // parameters, which live in the coroutine frame, so a suspended fetch does not depend on the
    // closure.
    Fetch fetch = [customers = m_customers, store = event.store](PageStart start, QString query,
                                                                 CustomerListFilter filter) {
        return fetchCustomers(customers, store, std::move(start), std::move(query), filter);
    };
    co_await load(std::move(request), std::move(fetch));
}

QCoro::Task<> CustomerBloc::onExport(customer_list::ExportCsvCustomer)
{
    ExportRows rows = [customers = m_customers] { return customers->generateCsvRows(); };
    co_await exportCsv(std::move(rows));
}

} // namespace corvalind
