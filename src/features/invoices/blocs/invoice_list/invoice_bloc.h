#pragma once

#include "bloc/bloc.h"
#include "core/utils/file_output.h"
#include "features/invoices/blocs/invoice_documents.h"
#include "features/shell/blocs/record_list/list_paging.h"
#include "repositories/customer_repository/customer_repo.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/invoice_repository/invoice_repo.h"
#include "repositories/invoice_repository/models/invoice.h"
#include "repositories/job_repository/job_repo.h"
#include "repositories/part_repository/models/part.h"
#include "repositories/part_repository/part_repo.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/store_repository/store_repo.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

// `csvSuccess` and `openCustomerDialog` are moments the screen turns into a saved file and a dialog.
enum class InvoiceStatus { loading, loaded, error, csvSuccess, openCustomerDialog };

// The invoice list: one page of the shop's invoices for a search.
struct InvoiceState
{
    InvoiceStatus status = InvoiceStatus::loading;
    std::optional<QList<Invoice>> data{};
    std::optional<int> totalDocumentCount{};
    std::optional<int> offset{};
    ListPaging paging{};
    std::optional<QString> query{};
    QList<Tax> taxes{};
    std::optional<Customer> customerDialogData{}; // the customer to show in the customer dialog
    std::optional<CsvRows> csvData{}; // the rows of the last CSV export
    std::optional<QString> message{}; // German text of the last failure

    // A field not given keeps its value; `customerDialogData` given as none is cleared.
    struct Changes
    {
        std::optional<InvoiceStatus> status{};
        std::optional<QList<Invoice>> data{};
        std::optional<int> totalDocumentCount{};
        std::optional<int> offset{};
        std::optional<ListPaging> paging{};
        std::optional<QString> query{};
        std::optional<QList<Tax>> taxes{};
        std::optional<std::optional<Customer>> customerDialogData{};
        std::optional<CsvRows> csvData{};
        std::optional<QString> message{};
    };
    InvoiceState copyWith(const Changes &changes) const;

    bool operator==(const InvoiceState &) const = default;
};

// What is still to be paid of an invoice as the list shows it: nothing for one voided at the accounting
// service; the open sum (never below 0) for the shop's own invoices and those the service reports no claim
// for; otherwise the gross sum less the claimed amount.
double invoiceOpenAmount(const Invoice &invoice);

// The last moment of the day `end` falls on: a period that ends on a day includes that whole day.
QDateTime endOfPeriodDay(const QDateTime &end);

namespace invoices {

struct InvoiceSubscribe
{ };
struct LoadInvoiceTaxes
{ };

// A turn from the page shown, else the offset (none: the first page); query none: the current search.
struct LoadInvoice
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
    std::optional<QString> query{};
};

struct InvoiceLoadCustomerDialog
{
    QString customerId;
};

// The shop's own invoices of a period, from `start` to the end of `end`'s day: one PDF, or CSV rows.
struct PrintInvoices
{
    QDateTime start;
    QDateTime end;
    bool includeStorno = false;
    bool onLetterPaper = false;
    bool csv = false;
};

inline const QString kNoInvoicesInPeriod = QStringLiteral("Keine Rechnungen in dem angeforderten Zeitraum");

} // namespace invoices

using InvoiceEvent = std::variant<invoices::InvoiceSubscribe, invoices::LoadInvoiceTaxes, invoices::LoadInvoice,
                                  invoices::InvoiceLoadCustomerDialog, invoices::PrintInvoices>;

struct InvoiceListServices
{
    std::shared_ptr<CustomerRepository> customers;
    std::shared_ptr<InvoiceRepository> invoices;
    std::shared_ptr<JobRepository> jobs;
    std::shared_ptr<PartRepository> parts;
    std::shared_ptr<StoreRepository> store;
    std::shared_ptr<InvoiceDocuments> documents;
};

// The state holder of the invoice list: pages of the shop's invoices for a search, kept current by the
// invoice repository's change stream, the customer behind a row, and the print and CSV export of a period.
class InvoiceBloc : public Bloc<InvoiceEvent, InvoiceState>
{
public:
    // `store` is the signed-in shop: its letter paper and data go into the printed invoices.
    InvoiceBloc(InvoiceListServices services, Store store);

    const InvoiceListServices &services() const { return m_services; }
    const Store &store() const { return m_store; }

private:
    void onSubscribe(const invoices::InvoiceSubscribe &);
    QCoro::Task<> onLoadTaxes(invoices::LoadInvoiceTaxes);
    QCoro::Task<> onLoadInvoice(invoices::LoadInvoice event);
    QCoro::Task<> onLoadCustomerDialog(invoices::InvoiceLoadCustomerDialog event);
    QCoro::Task<> onPrintInvoices(invoices::PrintInvoices event);

    InvoiceListServices m_services;
    Store m_store;
    bool m_subscribed = false;
};

} // namespace corvalind
