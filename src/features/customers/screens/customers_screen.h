#pragma once

#include "components/custom_data_table.h"
#include "features/customers/blocs/customer_bloc.h"
#include "features/shell/blocs/route_hooks.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QToolButton;

namespace corvalind {

// What the customer list needs of the application: the table's environment, the signed-in shop (each
// page request counts with its counters), and the editors and the import it opens. An empty hook says in
// a German notice that that part is not in the application yet.
struct CustomersScreenInputs
{
    DataTableEnvironment environment{};
    std::function<std::optional<Store>()> store{};
    RouteToCustomer routeToCustomer{};
    RouteToJob routeToJob{};
    std::function<QCoro::Task<>(QWidget *context)> csvImport{};
};

// The home page of customers and suppliers: the shared list table over the customer list's state holder,
// thirteen columns, the supplier switch, copying e-mail addresses and numbers, and the editors.
class CustomersScreen : public QWidget
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes.
    CustomersScreen(std::shared_ptr<CustomerBloc> bloc, CustomersScreenInputs inputs, QWidget *parent = nullptr);
    ~CustomersScreen() override;

    CustomDataTable *table() const { return m_table; }
    QToolButton *supplierButton() const { return m_supplierButton; }

    // The cells of one record, as the table shows them.
    QList<DataCell> cellsOf(const Customer &customer);
    static QList<DataColumn> dataColumns();

protected:
    void changeEvent(QEvent *event) override;

private:
    void render(const CustomerState &state);
    void listen(const CustomerState &state);
    void load(customer_list::LoadCustomer event);
    Store store() const;
    QCoro::Task<> openCustomer(std::optional<Customer> customer);
    void openJobFor(const Customer &customer);
    void copyOrOpen(const QString &text, const QString &scheme, const QString &copiedMessage);

    std::shared_ptr<CustomerBloc> m_bloc;
    CustomersScreenInputs m_inputs;
    CustomDataTable *m_table;
    QToolButton *m_supplierButton = nullptr;
};

// The link a tap on an e-mail address or a telephone number opens: "mailto:<address>", "tel:<number>".
QUrl contactUrl(const QString &scheme, const QString &value);

} // namespace corvalind
