#pragma once

#include "bloc/bloc.h"
#include "bloc/form_changes.h"
#include "features/maintenance/blocs/maintenance_services.h"
#include "repositories/customer_repository/customer_repo.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/job_repository/job_repo.h"
#include "repositories/job_repository/models/job_overview.h"
#include "repositories/maintenance_repository/maintenance_repo.h"
#include "repositories/maintenance_repository/models/maintenance.h"
#include "repositories/store_repository/models/store.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class AddMaintenanceStatus { initial, loading, loaded, error, saved, sendEmail, deleted };

// The maintenance editor: the maintenance shown (none while a new one is made), the chosen customer and
// device, the two dates, the reminder switch, the texts of the four fields, and the paged history of the
// jobs made from the maintenance.
struct AddMaintenanceState
{
    AddMaintenanceStatus status = AddMaintenanceStatus::initial;
    std::optional<Maintenance> maintenance{};
    std::optional<QString> maintenanceId{}; // the stored maintenance to read at the start; never changes
    std::optional<QString> message{};
    // The screen shows `message` as it stands instead of inside the save-failure sentence.
    bool messageOverride = false;
    std::optional<Customer> customer{};
    std::optional<Device> device{};
    QDateTime lastMaintenance{};
    QDateTime nextMaintenance{};
    bool notifyCustomer = false;
    // The field texts. The screen sends every edit, so a failed save keeps what was typed.
    QString customerText{};
    QString deviceText{};
    QString imeiText{};
    QString repeatTimeText{};
    // Counts the times the state holder itself wrote the texts (loading, a cycle worked out from the next
    // date); the screen copies them into its fields then, and only then, so nothing typed is overwritten.
    int textsRevision = 0;
    bool showHistory = false;
    int documentCount = 0;
    int offset = 0;
    std::optional<QList<JobOverview>> maintenanceJobHistorie{};

    // A field not given keeps its value, except `messageOverride`, which is false unless given; `customer`
    // and `device` given as none clear the choice.
    struct Changes
    {
        std::optional<Maintenance> maintenance{};
        std::optional<std::optional<Customer>> customer{};
        std::optional<std::optional<Device>> device{};
        std::optional<QDateTime> lastMaintenance{};
        std::optional<QDateTime> nextMaintenance{};
        std::optional<bool> notifyCustomer{};
        std::optional<QString> customerText{};
        std::optional<QString> deviceText{};
        std::optional<QString> imeiText{};
        std::optional<QString> repeatTimeText{};
        bool textsWritten = false; // the texts given are the state holder's own: the screen takes them over
        std::optional<bool> showHistory{};
        std::optional<int> documentCount{};
        std::optional<int> offset{};
        std::optional<QList<JobOverview>> maintenanceJobHistorie{};
        std::optional<QString> message{};
        bool messageOverride = false;
    };
    AddMaintenanceState copyWith(AddMaintenanceStatus next, Changes changes) const;
    AddMaintenanceState copyWith(AddMaintenanceStatus next) const;

    // The first state of an editor opened with a stored maintenance, an id to read, or neither (a new one,
    // last date now, next date one year of 365 days later, cycle 365).
    static AddMaintenanceState opening(const std::optional<Maintenance> &maintenance,
                                       const std::optional<QString> &maintenanceId);

    bool operator==(const AddMaintenanceState &) const = default;
};

namespace add_maintenance {

// Fills the page: reads the maintenance by id when asked, then its customer and device; a new maintenance
// may come prefilled with a customer, a device and a serial number.
struct LoadMaintenanceInfo
{
    std::optional<Customer> customer{};
    std::optional<Device> device{};
    std::optional<QString> imei{};
};
// After the customer editor closed: the customer as stored now; the field's text stays.
struct ReloadCustomer
{
    QString customerId;
};
// What a field, a date button or the switch changed; only the given parts change. Moving the last date or
// the cycle moves the next date; moving the next date rewrites the cycle.
struct ChangeData
{
    std::optional<std::optional<Customer>> customer{};
    std::optional<std::optional<Device>> device{};
    std::optional<QDateTime> lastMaintenance{};
    std::optional<QDateTime> nextMaintenance{};
    std::optional<bool> notifyCustomer{};
    std::optional<qint64> repeatTime{};
};
// What the user typed into the fields.
struct ChangeTexts
{
    std::optional<QString> customerText{};
    std::optional<QString> deviceText{};
    std::optional<QString> imeiText{};
    std::optional<QString> repeatTimeText{};
};
struct ToggleMaintenanceJobHistorie
{ };
struct LoadMaintenanceJobHistorie
{
    int offset = 0;
};
// The reminder, at once, with the stored maintenance's serial number and date and the chosen device.
struct SendMaintenanceEmail
{
    Store store;
};
struct GenerateMaintenanceLable
{ };
struct AddMaintenance
{ };
struct EditMaintenance
{ };
// The page has closed when this arrives; a failure only reaches the log.
struct DeleteMaintenance
{ };

} // namespace add_maintenance

using AddMaintenanceEvent =
    std::variant<add_maintenance::LoadMaintenanceInfo, add_maintenance::ReloadCustomer, add_maintenance::ChangeData,
                 add_maintenance::ChangeTexts, add_maintenance::ToggleMaintenanceJobHistorie,
                 add_maintenance::LoadMaintenanceJobHistorie, add_maintenance::SendMaintenanceEmail,
                 add_maintenance::GenerateMaintenanceLable, add_maintenance::AddMaintenance,
                 add_maintenance::EditMaintenance, add_maintenance::DeleteMaintenance>;

struct AddMaintenanceDependencies
{
    std::shared_ptr<CustomerRepository> customers{};
    std::shared_ptr<DeviceRepository> devices{};
    std::shared_ptr<JobRepository> jobs{};
    std::shared_ptr<MaintenanceRepository> maintenances{};
    std::shared_ptr<MaintenanceServices> services{};
};

// What the maintenance editor's form holds: the choices, the dates, the switch and the texts as typed.
struct MaintenanceForm
{
    std::optional<QString> customerId{};
    std::optional<QString> deviceId{};
    QDateTime lastMaintenance{};
    QDateTime nextMaintenance{};
    bool notifyCustomer = false;
    QString customerText{};
    QString deviceText{};
    QString imeiText{};
    QString repeatTimeText{};

    bool operator==(const MaintenanceForm &) const = default;
};
MaintenanceForm maintenanceFormOf(const AddMaintenanceState &state);

// The whole form lives in the state, so this state holder settles it itself: when the opening maintenance (or the
// empty new one) is in the form, once the load has filled it, and after every successful save.
class AddMaintenanceBloc
    : public Bloc<AddMaintenanceEvent, AddMaintenanceState>
    , public FormChanges<MaintenanceForm>
{
public:
    AddMaintenanceBloc(AddMaintenanceDependencies dependencies, std::optional<Maintenance> maintenance = std::nullopt,
                       std::optional<QString> maintenanceId = std::nullopt);

    // Whether the form holds what the stored maintenance (or the empty new one) does not.
    bool hasUnsavedChanges() const { return formChanged(maintenanceFormOf(state())); }

    const AddMaintenanceDependencies &dependencies() const { return m_dependencies; }

private:
    QCoro::Task<> onLoad(add_maintenance::LoadMaintenanceInfo event);
    QCoro::Task<> onReloadCustomer(add_maintenance::ReloadCustomer event);
    void onChangeData(const add_maintenance::ChangeData &event);
    void onChangeTexts(const add_maintenance::ChangeTexts &event);
    void onToggleHistory(const add_maintenance::ToggleMaintenanceJobHistorie &event);
    QCoro::Task<> onLoadHistory(add_maintenance::LoadMaintenanceJobHistorie event);
    QCoro::Task<> onSendEmail(add_maintenance::SendMaintenanceEmail event);
    QCoro::Task<> onLabel(add_maintenance::GenerateMaintenanceLable event);
    QCoro::Task<> onAdd(add_maintenance::AddMaintenance event);
    QCoro::Task<> onEdit(add_maintenance::EditMaintenance event);
    QCoro::Task<> onDelete(add_maintenance::DeleteMaintenance event);

    QCoro::Task<> save(bool create);
    void settleState() { settleForm(maintenanceFormOf(state())); }

    AddMaintenanceDependencies m_dependencies;
};

} // namespace corvalind
