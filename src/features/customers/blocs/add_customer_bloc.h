#pragma once

#include "bloc/bloc.h"
#include "bloc/form_changes.h"
#include "core/languages/customer_translator.h"
#include "repositories/customer_repository/customer_repo.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/device_repository/models/manufacturer.h"
#include "repositories/error_repository/error_repo.h"
#include "repositories/error_repository/models/error.h"
#include "repositories/invoice_repository/job_invoice_figures.h"
#include "repositories/job_repository/job_repo.h"
#include "repositories/job_repository/models/job_overview.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/status_repository/models/status.h"
#include "repositories/store_repository/models/store.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class AddCustomerStatus { initial, loading, loaded, error, saved, savedCreate, deleted, sentEmail, createdStats };

// The customer editor (and the self-registration kiosk): the customer being edited with its parents, the
// category chosen in the form, the paged history of its jobs and the contact loaded for the comparison.
struct AddCustomerState
{
    AddCustomerStatus status = AddCustomerStatus::initial;
    std::optional<Customer> customer{}; // none while a new customer is being made
    std::optional<Customer> lexofficeCustomer{};
    QString category = QStringLiteral("Kunde");
    bool showHistory = false;
    int documentCount = 0;
    int offset = 0;
    std::optional<QList<JobOverview>> customerJobHistorie{};
    Language language = Language::german;
    bool kiosk = false;
    QList<Customer> parents{};
    std::optional<QString> message{};
    // The screen shows `message` as it stands instead of inside the save-failure sentence.
    bool messageOverride = false;
    // A business customer's new password whose welcome mail did not leave: only its hash is stored, so the clerk
    // is shown it once to hand it over. Cleared by the next state.
    std::optional<QString> unsentPassword{};

    // A field not given keeps its value, except `messageOverride` and `unsentPassword`, which are unset unless given;
    // `lexofficeCustomer` given as none clears it.
    struct Changes
    {
        std::optional<QString> category{};
        std::optional<Customer> customer{};
        std::optional<QList<JobOverview>> customerJobHistorie{};
        std::optional<int> documentCount{};
        std::optional<std::optional<Customer>> lexofficeCustomer{};
        std::optional<QString> message{};
        bool messageOverride = false;
        std::optional<int> offset{};
        std::optional<QList<Customer>> parents{};
        std::optional<bool> showHistory{};
        std::optional<QString> unsentPassword{};
    };
    AddCustomerState copyWith(AddCustomerStatus next, Changes changes) const;
    AddCustomerState copyWith(AddCustomerStatus next) const;

    bool operator==(const AddCustomerState &) const = default;
};

namespace add_customer {

struct InitializeCustomer
{ };
struct ToggleCustomerJobHistorie
{ };
struct LoadCustomerJobHistorie
{
    int offset = 0;
};
struct ChangeCategory
{
    QString category;
};
struct EditCustomer
{
    Customer customer;
    bool withJob = false;
};
struct AddCustomer
{
    Customer customer;
    bool withJob = false;
};
struct DeleteCustomer
{
    Customer customer;
};
struct ToggleParentCustomer
{
    Customer customer;
};
// Makes the customer a business customer (or changes its password); the password is stored only as its hash,
// and the first registration mails the access data.
struct RegisterB2BCustomer
{
    Store store;
    QString email;
    QString code;
};
// Mails the access data. The password is only known right after it was set; without it (sending again) a
// new password is made and stored first, because only its hash is kept.
struct SendWelcomeEmail
{
    Store store;
    std::optional<QString> password{};
};
struct GetLexofficeCustomer
{
    QString contactId;
};
struct OpenCustomerInLexoffice
{ };
// The evaluation of the customer and its child customers; the end day counts whole.
struct GenerateStatistics
{
    QDateTime start;
    QDateTime end;
    QList<Status> statuses;
    Error error;
    Manufacturer manufacturer;
};

// German texts the editor's state carries.
inline const QString kLinkedNotDeleted = QStringLiteral(
    "Der Kunde ist mit Lexware Office verbunden und wird hier nicht gelöscht. Bitte löschen Sie ihn "
    "in Lexware Office.");
inline const QString kNotConnected = QStringLiteral(
    "Ihr Geschäft ist nicht mit dem Buchhaltungsdienst Lexware Office verbunden. Den Kontakt können Sie erst nach "
    "dem Verbinden öffnen.");

} // namespace add_customer

using AddCustomerEvent =
    std::variant<add_customer::InitializeCustomer, add_customer::ToggleCustomerJobHistorie,
                 add_customer::LoadCustomerJobHistorie, add_customer::ChangeCategory, add_customer::EditCustomer,
                 add_customer::AddCustomer, add_customer::DeleteCustomer, add_customer::ToggleParentCustomer,
                 add_customer::RegisterB2BCustomer, add_customer::SendWelcomeEmail, add_customer::GetLexofficeCustomer,
                 add_customer::OpenCustomerInLexoffice, add_customer::GenerateStatistics>;

// What the editor works with. The status, fault and device repositories serve the statistics dialog's
// searches; the welcome mail is sent through `sendWelcomeMail` (true when it left, false when the customer
// has no address).
struct AddCustomerDependencies
{
    std::shared_ptr<CustomerRepository> customers{};
    std::shared_ptr<JobRepository> jobs{};
    std::shared_ptr<AppwriteStatusRepository> statuses{};
    std::shared_ptr<ErrorRepository> errors{};
    std::shared_ptr<DeviceRepository> devices{};
    std::shared_ptr<JobInvoiceFigures> figures{};
    std::function<QCoro::Task<bool>(Customer customer, Store store)> sendWelcomeMail{};
};

struct AddCustomerOptions
{
    std::optional<Customer> customer{};
    bool kiosk = false;
    Language language = Language::german;
};

// "Changed since loaded" compares the customer the form would save with the one it made when it last showed
// the stored customer (or the empty new one).
class AddCustomerBloc
    : public Bloc<AddCustomerEvent, AddCustomerState>
    , public FormChanges<Customer>
{
public:
    AddCustomerBloc(AddCustomerDependencies dependencies, AddCustomerOptions options = {});

    const AddCustomerDependencies &dependencies() const { return m_dependencies; }

private:
    QCoro::Task<> onInitialize(add_customer::InitializeCustomer event);
    void onToggleHistory(const add_customer::ToggleCustomerJobHistorie &event);
    QCoro::Task<> onLoadHistory(add_customer::LoadCustomerJobHistorie event);
    void onChangeCategory(const add_customer::ChangeCategory &event);
    QCoro::Task<> onEdit(add_customer::EditCustomer event);
    QCoro::Task<> onAdd(add_customer::AddCustomer event);
    QCoro::Task<> onDelete(add_customer::DeleteCustomer event);
    void onToggleParent(const add_customer::ToggleParentCustomer &event);
    QCoro::Task<> onRegister(add_customer::RegisterB2BCustomer event);
    QCoro::Task<> onSendWelcome(add_customer::SendWelcomeEmail event);
    QCoro::Task<> onGetLexoffice(add_customer::GetLexofficeCustomer event);
    void onOpenLexoffice(const add_customer::OpenCustomerInLexoffice &event);
    QCoro::Task<> onStatistics(add_customer::GenerateStatistics event);

    AddCustomerDependencies m_dependencies;
};

} // namespace corvalind
