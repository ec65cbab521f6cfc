#pragma once

#include "components/custom_data_table.h"
#include "features/invoices/blocs/invoice_list/invoice_bloc.h"
#include "features/shell/blocs/route_hooks.h"
#include "repositories/statistics_repository/models/statistic_document.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace corvalind {

// What the list shows of the session around it.
struct InvoicesScreenInputs
{
    bool connected = false; // the shop is connected to the accounting service
    std::optional<StatisticDocument> statistics{};

    bool operator==(const InvoicesScreenInputs &) const = default;
};

// The pages the list opens: the invoice editor, the customer of a row, the print dialog of a period.
struct InvoicesScreenHooks
{
    RouteToInvoice routeToInvoice{};
    RouteToCustomer routeToCustomer{};
    std::function<QCoro::Task<>(QWidget *context, std::shared_ptr<InvoiceBloc> bloc)> printPeriod{};
};

// The invoices page: the shop's invoices on the shared list table with their payment state, the open amount,
// statistics cards and the period print; a row or its edit button opens the invoice. It closes its state
// holder when it goes.
class InvoicesScreen : public QWidget
{
    Q_OBJECT
public:
    InvoicesScreen(std::shared_ptr<InvoiceBloc> bloc, DataTableEnvironment environment, InvoicesScreenHooks hooks,
                   QWidget *parent = nullptr);
    ~InvoicesScreen() override;

    void setInputs(InvoicesScreenInputs inputs);

    CustomDataTable *table() const { return m_table; }
    // The table's slots, for the table and for tests.
    QList<DataColumn> dataColumns() const;
    QList<DataCell> cellGenerator(const Invoice &invoice);
    std::optional<QColor> colorGenerator(const Invoice &invoice) const;
    QList<QWidget *> statisticElements() const;
    QList<QWidget *> extraAddButtons();

private:
    void render();
    void react(const InvoiceState &state);
    QCoro::Task<> openInvoice(std::optional<Invoice> invoice);
    QCoro::Task<> openCustomer(Customer customer);
    QCoro::Task<> printPeriod();
    void saveCsv(const CsvRows &rows);

    std::shared_ptr<InvoiceBloc> m_bloc;
    InvoicesScreenHooks m_hooks;
    InvoicesScreenInputs m_inputs;
    CustomDataTable *m_table = nullptr;
    bool m_mobile = false;
};

} // namespace corvalind
