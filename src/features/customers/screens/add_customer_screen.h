#pragma once

#include "components/editor_page.h"
#include "components/job_history_panel.h"
#include "features/customers/blocs/add_customer_bloc.h"
#include "features/shell/blocs/route_hooks.h"

#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;

// What the customer editor needs of the application.
struct AddCustomerScreenInputs
{
    // After a successful save the page closes instead of staying open (editors that opened it to create a
    // customer; the kiosk closes in any case).
    bool closeOnSave = false;
    // The shop is connected to the accounting service.
    bool accountingConnected = false;
    bool reducedColor = false;
    std::function<std::optional<Store>()> store{};
    RouteToJob routeToJob{};
    // Closes the page, with whether a save succeeded; when empty the page leaves its page stack.
    std::function<void(bool saved)> close{};
};

// The customer editor: the form with its checks, the save (optionally followed by a new job), deleting,
// the customer's job history and the business, parent, accounting and statistics dialogs. In the kiosk the
// form is reduced and speaks the customer's language.
class AddCustomerScreen : public EditorPage
{
    Q_OBJECT
public:
    AddCustomerScreen(std::shared_ptr<AddCustomerBloc> bloc, AddCustomerScreenInputs inputs, QWidget *parent = nullptr);
    ~AddCustomerScreen() override;

    const std::shared_ptr<AddCustomerBloc> &bloc() const { return m_bloc; }

    // The parts, for tests.
    CustomTextField *field(const QString &label) const;
    QComboBox *categoryBox() const { return m_category; }
    ContainerIconButton *saveButton() const { return m_save; }
    ContainerIconButton *saveWithJobButton() const { return m_saveWithJob; }
    ContainerIconButton *businessButton() const { return m_business; }
    ContainerIconButton *parentsButton() const { return m_parents; }
    ContainerIconButton *syncButton() const { return m_sync; }
    ContainerIconButton *openAccountingButton() const { return m_openAccounting; }
    QWidget *deleteAction() const { return m_frame.deleteAction; }
    QWidget *statisticsAction() const { return m_statistics; }
    QWidget *historyPanel() const { return m_history; }
    LoadingOverlay *overlay() const { return m_frame.overlay; }

    // Validates and sends the save; false when a field refused.
    bool saveCustomer(bool withJob);
    // The customer the form would save now.
    Customer currentForm() const;
    QCoro::Task<> deleteCustomer();

private:
    void buildForm(QVBoxLayout *column);
    void buildButtons(QVBoxLayout *column);
    void buildHistory(QVBoxLayout *column);
    void render(const AddCustomerState &state);
    void renderHistory(const AddCustomerState &state);
    void openJob(const QString &jobId);
    void fill(const Customer &customer);
    void listen(const AddCustomerState &state);
    QCoro::Task<> afterSave(bool withJob, bool ownSave);
    QCoro::Task<> openParents();
    QCoro::Task<> openBusiness();
    void closePage(bool saved);
    QString tr(const QString &key) const;
    Store store() const;

    std::shared_ptr<AddCustomerBloc> m_bloc;
    AddCustomerScreenInputs m_inputs;
    QWidget *m_statistics = nullptr;
    QList<CustomTextField *> m_fields;
    CustomTextField *m_number = nullptr;
    CustomTextField *m_notes = nullptr;
    QWidget *m_categoryRow = nullptr;
    QComboBox *m_category = nullptr;
    ContainerIconButton *m_save = nullptr;
    ContainerIconButton *m_saveWithJob = nullptr;
    ContainerIconButton *m_sync = nullptr;
    QWidget *m_registerRow = nullptr;
    ContainerIconButton *m_business = nullptr;
    ContainerIconButton *m_parents = nullptr;
    ContainerIconButton *m_openAccounting = nullptr;
    JobHistoryPanel *m_history = nullptr;
};

// "Geschäftskunde bearbeiten", "Kunde anlegen".
QString customerEditorTitle(const std::optional<Customer> &customer);

} // namespace corvalind
