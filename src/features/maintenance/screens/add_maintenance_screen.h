#pragma once

#include "components/editor_page.h"
#include "components/job_history_panel.h"
#include "features/maintenance/blocs/add_maintenance_bloc.h"
#include "features/shell/blocs/route_hooks.h"

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;
class MasonryLayout;
class ToggleSwitch;

// What the maintenance editor needs of the application.
struct AddMaintenanceScreenInputs
{
    // The signed-in shop as it is now: labels of the fields, the reminder's sender, the button colours.
    std::function<std::optional<Store>()> store{};
    RouteToCustomer routeToCustomer{};
    RouteToJob routeToJob{};
    // Closes the page; when empty the page leaves its page stack.
    std::function<void()> close{};
};

// The maintenance editor: customer, device and serial number, the last and the next date with the cycle
// between them, the automatic reminder, and for a stored maintenance its label, deleting, the reminder
// sent at once, a job started from it and the jobs already made from it.
class AddMaintenanceScreen : public EditorPage
{
    Q_OBJECT
public:
    AddMaintenanceScreen(std::shared_ptr<AddMaintenanceBloc> bloc, AddMaintenanceScreenInputs inputs,
                         QWidget *parent = nullptr);
    ~AddMaintenanceScreen() override;

    const std::shared_ptr<AddMaintenanceBloc> &bloc() const { return m_bloc; }

    // The parts, for tests.
    CustomTextField *customerField() const { return m_customer; }
    CustomTextField *deviceField() const { return m_device; }
    CustomTextField *imeiField() const { return m_imei; }
    CustomTextField *cycleField() const { return m_cycle; }
    QToolButton *lastDateButton() const { return m_lastButton; }
    QToolButton *nextDateButton() const { return m_nextButton; }
    QLabel *lastDateText() const { return m_lastDate; }
    QLabel *nextDateText() const { return m_nextDate; }
    ToggleSwitch *reminderSwitch() const { return m_reminder; }
    ContainerIconButton *saveButton() const { return m_save; }
    ContainerIconButton *editCustomerButton() const { return m_editCustomer; }
    QToolButton *labelAction() const { return m_label; }
    QToolButton *deleteAction() const { return m_frame.deleteAction; }
    ContainerIconButton *notifyButton() const { return m_notify; }
    ContainerIconButton *executeButton() const { return m_execute; }
    MasonryLayout *actionGrid() const { return m_actionGrid; }
    QWidget *actionsPanel() const { return m_actions; }
    QWidget *historyPanel() const { return m_history; }
    QLabel *historyHeader() const { return m_history->header(); }
    ContainerIconButton *pageIndicator() const { return m_history->pageIndicator(); }
    LoadingOverlay *overlay() const { return m_frame.overlay; }
    int historyRowCount() const;

    // Runs the form's checks and sends the save; false when a field refused.
    bool saveMaintenance();
    QCoro::Task<> deleteMaintenance();
    QCoro::Task<> pickDate(bool next);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildCustomerField(QVBoxLayout *column);
    void buildDeviceFields(QVBoxLayout *column);
    void buildDates(QVBoxLayout *column);
    void buildReminder(QVBoxLayout *column);
    void buildActions(QVBoxLayout *column);
    void buildHistory(QVBoxLayout *column);
    void render(const AddMaintenanceState &state);
    void renderCustomer(const AddMaintenanceState &state);
    void renderHistory(const AddMaintenanceState &state);
    void listen(const AddMaintenanceState &state);
    void chooseCustomer(std::optional<Customer> customer);
    void chooseDevice(std::optional<Device> device);
    QCoro::Task<> createCustomer();
    QCoro::Task<> editCustomer();
    QCoro::Task<> executeMaintenance();
    QCoro::Task<> openJob(QString jobId);
    void updateActionColumns();
    Store store() const;

    std::shared_ptr<AddMaintenanceBloc> m_bloc;
    AddMaintenanceScreenInputs m_inputs;
    QToolButton *m_label = nullptr;
    CustomTextField *m_customer = nullptr;
    QLabel *m_noticeIcon = nullptr;
    QLabel *m_customerKind = nullptr;
    ContainerIconButton *m_editCustomer = nullptr;
    CustomTextField *m_device = nullptr;
    QLabel *m_deviceIcon = nullptr;
    CustomTextField *m_imei = nullptr;
    QToolButton *m_lastButton = nullptr;
    QLabel *m_lastDate = nullptr;
    QToolButton *m_nextButton = nullptr;
    QLabel *m_nextDate = nullptr;
    CustomTextField *m_cycle = nullptr;
    ToggleSwitch *m_reminder = nullptr;
    ContainerIconButton *m_save = nullptr;
    QWidget *m_actions = nullptr;
    MasonryLayout *m_actionGrid = nullptr;
    ContainerIconButton *m_notify = nullptr;
    ContainerIconButton *m_execute = nullptr;
    JobHistoryPanel *m_history = nullptr;
    int m_textsRevision = -1;
};

// "Wartung anlegen", "Wartung bearbeiten".
QString maintenanceEditorTitle(const std::optional<Maintenance> &maintenance);

} // namespace corvalind
