#pragma once

#include "bloc/bloc.h"
#include "bloc/form_changes.h"
#include "features/invoices/blocs/invoice_documents.h"
#include "mail/mail_settings.h"
#include "repositories/customer_repository/customer_repo.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/invoice_repository/invoice_repo.h"
#include "repositories/invoice_repository/models/invoice.h"
#include "repositories/invoice_repository/models/invoice_position.h"
#include "repositories/job_repository/job_repo.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/part_repository/models/part.h"
#include "repositories/part_repository/part_repo.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/store_repository/store_repo.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

// What the invoice editor is doing. `saved`: an invoice was stored, paid or cancelled, or a save ended
// without mail; `send`: the invoice mail went out.
enum class AddInvoiceStatus { initial, loading, loaded, saved, send, error };

// The invoice editor: a new invoice being composed, or a stored one with its payments. The four texts are
// the editor's fields; the screen sends their changes with `add_invoice::ChangeTexts`.
struct AddInvoiceState
{
    AddInvoiceStatus status = AddInvoiceStatus::initial;
    std::optional<Invoice> invoice{}; // the stored invoice shown; none while a new one is composed
    QString customerText{}; // "Kunde"
    QString taxId{}; // "Steuer-ID"
    QString freeText{}; // "Freitext"
    QString header{}; // "Einleitung"
    std::optional<Customer> customer{};
    bool b2b = false; // positions are priced net and tax is added on top
    QDateTime date{};
    bool enableDeliveryDate = false;
    std::optional<QDateTime> deliveryDate{};
    QList<InvoicePosition> positions{}; // sorted by number
    QList<Tax> taxes{};
    std::optional<QList<Job>> job{}; // the jobs a new invoice bills
    std::optional<QString> message{}; // German text of the last failure
    // true: the screen shows `message` as it stands; false: it words it as a failure to save the invoice.
    bool messageOverride = false;

    // A new invoice: now, no customer, no positions.
    static AddInvoiceState start(bool b2b);
    // A stored invoice with its texts, customer, dates and positions.
    static AddInvoiceState forInvoice(const Invoice &invoice, const QList<Tax> &taxes,
                                      std::optional<QList<Job>> jobs = std::nullopt);

    // A field not given keeps its value. `customer` and `deliveryDate` are cleared by a given none;
    // `messageOverride` falls back to false when not given; `message` outlives the failure that set it.
    struct Changes
    {
        std::optional<AddInvoiceStatus> status{};
        std::optional<Invoice> invoice{};
        std::optional<std::optional<Customer>> customer{};
        std::optional<bool> b2b{};
        std::optional<QDateTime> date{};
        std::optional<bool> enableDeliveryDate{};
        std::optional<std::optional<QDateTime>> deliveryDate{};
        std::optional<QList<InvoicePosition>> positions{};
        std::optional<QList<Tax>> taxes{};
        std::optional<QList<Job>> job{};
        std::optional<QString> message{};
        std::optional<bool> messageOverride{};
    };
    AddInvoiceState copyWith(const Changes &changes) const;

    // What the screen and the dialogs decide on.
    bool isStored() const { return invoice.has_value(); }
    // Kept at the accounting service (it has the service's invoice id).
    bool isAccountingInvoice() const;
    bool isCancelled() const;
    bool isDraft() const; // the service's voucher status "draft"
    // A stored invoice of the shop's own that is not cancelled: payments and the cancellation are offered.
    bool canCancel() const;
    bool canPay() const; // also still open
    // What is still to be paid of the stored invoice: its gross sum less its payments, never below 0; a
    // payment is capped at it.
    double openAmount() const;
    // What the payments of the stored invoice add up to, exact to the cent; 0 without an invoice.
    double paidAmount() const;
    // The number a new position gets: the highest number so far + 10 (10 for the first).
    qint64 nextPositionNumber() const;
    // The position (other than `exceptIndex`) that already sells the piece reference, or none.
    std::optional<int> positionUsingPiece(const QString &reference, std::optional<int> exceptIndex = {}) const;
    // The sums of the composed positions under the invoice's business flag; a stored invoice shows its own.
    double sumNetto() const;
    double sumBrutto() const;
    QString taxText() const;

    bool operator==(const AddInvoiceState &) const = default;
};

namespace add_invoice {

struct LoadTaxes
{ };

// The first present of `invoice`, `invoiceId` and `invoicePositions` decides what the editor shows.
struct LoadInvoiceById
{
    std::optional<Invoice> invoice{};
    std::optional<QString> invoiceId{};
    std::optional<QList<Job>> job{};
    std::optional<Customer> customer{};
    std::optional<QList<InvoicePosition>> invoicePositions{};
};

// A field not given keeps its value; `customer` and `deliveryDate` given as none clear it. A given customer
// decides the business flag by its code.
struct ChangeData
{
    std::optional<std::optional<Customer>> customer{};
    std::optional<bool> b2b{};
    std::optional<QDateTime> date{};
    std::optional<bool> enableDeliveryDate{};
    std::optional<std::optional<QDateTime>> deliveryDate{};
};

// The editor's text fields as typed; a field not given keeps its text.
struct ChangeTexts
{
    std::optional<QString> customerText{};
    std::optional<QString> taxId{};
    std::optional<QString> freeText{};
    std::optional<QString> header{};
};

struct LoadPayments
{ };

struct ReloadCustomer
{
    QString customerId;
};

// `index` none adds the position. A position whose piece references another position already sells (or
// that names one piece twice) is refused with a message.
struct EditPosition
{
    InvoicePosition position;
    std::optional<int> index{};
};

struct RemovePosition
{
    int index = 0;
};

struct GenerateInvoicePdf
{
    bool onLetterPaper = false;
    bool useLexofficePdf = false;
};

struct OpenInvoiceInLexoffice
{ };

// Saves the composed invoice. `draft` is the answer to the draft question, asked only when the shop is
// connected to the accounting service: there, none (the question was dismissed) saves nothing. Ignored
// while a save runs and once the invoice is stored.
struct AddInvoice
{
    Store store;
    std::optional<bool> draft{};
    bool useLexofficePdf = false;
    std::optional<bool> vatFree{};
};

struct SendInvoiceEmail
{
    Store store;
    bool useLexofficePdf = false;
};

struct AddInvoicePayment
{
    InvoicePayment payment;
    bool close = false;
};

// Ignored for an invoice that is already cancelled.
struct StornoInvoice
{ };

} // namespace add_invoice

using AddInvoiceEvent =
    std::variant<add_invoice::LoadTaxes, add_invoice::LoadInvoiceById, add_invoice::ChangeData,
                 add_invoice::ChangeTexts, add_invoice::LoadPayments, add_invoice::ReloadCustomer,
                 add_invoice::EditPosition, add_invoice::RemovePosition, add_invoice::GenerateInvoicePdf,
                 add_invoice::OpenInvoiceInLexoffice, add_invoice::AddInvoice, add_invoice::SendInvoiceEmail,
                 add_invoice::AddInvoicePayment, add_invoice::StornoInvoice>;

// What the editor works with. `accounting` is present exactly when the shop is connected to the accounting
// service (the invoice repository then numbers at the service).
struct AddInvoiceServices
{
    std::shared_ptr<CustomerRepository> customers;
    std::shared_ptr<InvoiceRepository> invoices;
    std::shared_ptr<JobRepository> jobs;
    std::shared_ptr<PartRepository> parts;
    std::shared_ptr<StoreRepository> store;
    std::shared_ptr<InvoiceDocuments> documents;
    std::shared_ptr<AccountingInvoiceViews> accounting{};
    mail::MailSettings mail{};
};

// The state holder of one invoice editor page: composes and saves a new invoice (number, booked pieces,
// statistics, the mail to the customer) or shows a stored one with its payments, prints and mails it, and
// records payments and the cancellation. A stored invoice itself is never written back.
// What the editor's form of a new invoice holds: the texts, the customer, the dates and the positions.
struct InvoiceForm
{
    QString customerText{};
    QString taxId{};
    QString freeText{};
    QString header{};
    std::optional<QString> customerId{};
    bool b2b = false;
    QDateTime date{};
    bool enableDeliveryDate = false;
    std::optional<QDateTime> deliveryDate{};
    QList<InvoicePosition> positions{};

    bool operator==(const InvoiceForm &) const = default;
};
InvoiceForm invoiceFormOf(const AddInvoiceState &state);

// The whole form lives in the state, so this state holder settles it itself: as it opens and once the load has
// filled it. A stored invoice is not edited in the form, so it never holds unsaved changes.
class AddInvoiceBloc
    : public Bloc<AddInvoiceEvent, AddInvoiceState>
    , public FormChanges<InvoiceForm>
{
public:
    // `store` is the signed-in shop when the page opened; its letter paper and data go into every document.
    AddInvoiceBloc(bool b2b, AddInvoiceServices services, Store store);

    // For the screen and the dialogs: the customer search, the customer editor, the product search and the
    // check of piece references.
    const std::shared_ptr<CustomerRepository> &customerRepository() const { return m_services.customers; }
    const std::shared_ptr<JobRepository> &jobRepository() const { return m_services.jobs; }
    const std::shared_ptr<PartRepository> &partRepository() const { return m_services.parts; }
    bool connectedToAccounting() const { return m_services.accounting != nullptr; }
    // Whether the form of a new invoice holds what it did not hold when it was opened and loaded.
    bool hasUnsavedChanges() const { return !state().isStored() && formChanged(invoiceFormOf(state())); }
    const Store &store() const { return m_store; }
    // A save is running.
    bool isSaving() const { return m_saving; }

private:
    QCoro::Task<> onLoadTaxes(add_invoice::LoadTaxes);
    QCoro::Task<> onLoadInvoiceById(add_invoice::LoadInvoiceById event);
    void onChangeData(const add_invoice::ChangeData &event);
    void onChangeTexts(const add_invoice::ChangeTexts &event);
    QCoro::Task<> onLoadPayments(add_invoice::LoadPayments);
    QCoro::Task<> onReloadCustomer(add_invoice::ReloadCustomer event);
    void onEditPosition(const add_invoice::EditPosition &event);
    void onRemovePosition(const add_invoice::RemovePosition &event);
    QCoro::Task<> onGenerateInvoicePdf(add_invoice::GenerateInvoicePdf event);
    void onOpenInvoiceInLexoffice(const add_invoice::OpenInvoiceInLexoffice &);
    QCoro::Task<> onAddInvoice(add_invoice::AddInvoice event);
    QCoro::Task<> onSendInvoiceEmail(add_invoice::SendInvoiceEmail event);
    QCoro::Task<> onAddInvoicePayment(add_invoice::AddInvoicePayment event);
    QCoro::Task<> onStornoInvoice(add_invoice::StornoInvoice);

    // The invoice's PDF: the accounting service's rendering when asked for and it has one, else our own
    // document. Gives the saved file's path.
    QCoro::Task<QString> invoicePdf(Invoice invoice, bool useLexofficePdf, std::optional<bool> onLetterPaper);
    // Emits `error` with the message.
    void fail(const QString &message, bool messageOverride = true);
    Invoice composedInvoice() const;

    AddInvoiceServices m_services;
    Store m_store;
    bool m_saving = false;
    bool m_cancelling = false;
    bool m_paying = false;
    QString m_invoiceId; // the id a new invoice is stored under
    QString m_paymentId; // the payment being recorded, kept until it is stored
};

} // namespace corvalind
