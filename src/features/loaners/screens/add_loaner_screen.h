#pragma once

#include "features/loaners/blocs/add_loaner_bloc.h"
#include "features/shell/blocs/route_hooks.h"
#include "widgets/page_closer.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace corvalind {

class ContainerIconButton;
class CustomAppBar;
class CustomTextField;
class HistoryEntryRow;
class LoadingOverlay;

struct AddLoanerScreenInputs
{
    QString deviceLabel = QStringLiteral("Gerät"); // the shop's own word for "Gerät"
    QString serialLabel = QStringLiteral("Seriennummer");
    // The name a new history entry is written by: the signed-in user's last name.
    std::function<QString()> worker{};
    // Opens the device editor for a new device; empty while it is not part of the application.
    RouteToDevice routeToDevice{};
    // Leaves the page; when empty the page leaves its page stack.
    std::function<void()> close{};
};

// The editor page of one loaner: name, catalogue device, serial and its history. Opened for a stored loaner it
// edits that one, else it creates one; after the first save every further save changes the stored loaner.
class AddLoanerScreen : public QWidget
{
    Q_OBJECT
public:
    AddLoanerScreen(std::shared_ptr<AddLoanerBloc> bloc, AddLoanerScreenInputs inputs, QWidget *parent = nullptr);
    ~AddLoanerScreen() override;

    CustomAppBar *appBar() const { return m_appBar; }
    CustomTextField *nameField() const { return m_name; }
    CustomTextField *deviceField() const { return m_device; }
    CustomTextField *serialField() const { return m_serial; }
    ContainerIconButton *saveButton() const { return m_save; }
    ContainerIconButton *addEntryButton() const { return m_addEntry; }
    QWidget *deleteAction() const { return m_delete; }
    QList<HistoryEntryRow *> historyRows() const { return m_rows; }

    // Checks the form and sends the save; false when a field failed its check or a write is running.
    bool save();
    // A new entry by the signed-in user, now.
    void addEntry();
    // Asks, then deletes the loaner; the page closes once it is gone.
    QCoro::Task<> deleteLoaner();
    // Whether the form differs from the stored loaner (or the empty new one): leaving then asks first.
    bool unsavedChanges() const;

private:
    void render(const AddLoanerState &state);
    void listen(const AddLoanerState &state);
    void renderHistory(const AddLoanerState &state);
    void chooseDevice(const Device &device);
    QCoro::Task<> createDevice();
    void closePage();

    std::shared_ptr<AddLoanerBloc> m_bloc;
    AddLoanerScreenInputs m_inputs;
    CustomAppBar *m_appBar = nullptr;
    QWidget *m_delete = nullptr;
    CustomTextField *m_name = nullptr;
    CustomTextField *m_device = nullptr;
    QLabel *m_deviceMark = nullptr;
    CustomTextField *m_serial = nullptr;
    ContainerIconButton *m_save = nullptr;
    ContainerIconButton *m_addEntry = nullptr;
    QVBoxLayout *m_history = nullptr;
    QList<HistoryEntryRow *> m_rows;
    QList<JobHistorie> m_shownHistory;
    LoadingOverlay *m_overlay = nullptr;
    PageCloser m_closer;
};

} // namespace corvalind
