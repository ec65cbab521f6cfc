#pragma once

#include "components/editor_page.h"
#include "features/devices/blocs/add_device_bloc.h"

#include <QLabel>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;
class ErrorPriceCard;
class FlowLayout;

struct AddDeviceScreenInputs
{
    // After a successful save the page closes instead of staying open (editors that opened it to create a
    // device read it from the cache then).
    bool closeOnSave = false;
    // Closes the page; when empty the page leaves its page stack.
    std::function<void()> close{};
};

// The device editor: group, manufacturer, sub-groups and model, a copy source for a new device, and the
// private and business price of every fault of the catalogue with the switch that says whether the fault
// can be repaired on the device.
class AddDeviceScreen : public EditorPage
{
    Q_OBJECT
public:
    AddDeviceScreen(std::shared_ptr<AddDeviceBloc> bloc, AddDeviceScreenInputs inputs, QWidget *parent = nullptr);
    ~AddDeviceScreen() override;

    const std::shared_ptr<AddDeviceBloc> &bloc() const { return m_bloc; }

    // The parts, for tests.
    CustomTextField *copyField() const { return m_copy; }
    CustomTextField *groupField() const { return m_group; }
    CustomTextField *manufacturerField() const { return m_manufacturer; }
    CustomTextField *tagsField() const { return m_tags; }
    CustomTextField *modelField() const { return m_model; }
    ContainerIconButton *saveButton() const { return m_save; }
    QToolButton *editButton() const { return m_edit; }
    QToolButton *syncButton() const { return m_sync; }
    QToolButton *disableButton() const { return m_disable; }
    QWidget *deleteAction() const { return m_frame.deleteAction; }
    QWidget *copyMark() const { return m_copyMark; }
    LoadingOverlay *overlay() const { return m_frame.overlay; }
    const QList<ErrorPriceCard *> &cards() const { return m_cards; }
    const std::optional<Device> &copySource() const { return m_copySource; }
    bool scrollEnabled() const;

    // Validates and sends the save; false when a field refused or a backend call is still running.
    bool saveDevice();
    // The device the form would save now.
    Device currentForm() const;
    QCoro::Task<> deleteDevice();
    // Makes the device the copy source (or clears it) and takes over its values.
    void chooseCopySource(std::optional<Device> source);

protected:
private:
    void buildForm(QVBoxLayout *column);
    void buildPriceHeader(QVBoxLayout *column);
    void render(const AddDeviceState &state);
    void renderCards(const AddDeviceState &state);
    void fill(const Device &device);
    void listen(const AddDeviceState &state);
    void copyDevice();
    // The state's entries with what the cards hold now (a price just typed, a switch just flipped).
    QList<FaultPrice> currentEntries() const;

    std::shared_ptr<AddDeviceBloc> m_bloc;
    AddDeviceScreenInputs m_inputs;
    QWidget *m_copyBlock = nullptr;
    QLabel *m_copyMark = nullptr;
    CustomTextField *m_copy = nullptr;
    CustomTextField *m_group = nullptr;
    CustomTextField *m_manufacturer = nullptr;
    CustomTextField *m_tags = nullptr;
    CustomTextField *m_model = nullptr;
    ContainerIconButton *m_save = nullptr;
    QToolButton *m_edit = nullptr;
    QToolButton *m_sync = nullptr;
    QToolButton *m_disable = nullptr;
    QWidget *m_cardHost = nullptr;
    FlowLayout *m_cardFlow = nullptr;
    QList<ErrorPriceCard *> m_cards;
    std::optional<Device> m_copySource;
    bool m_filled = false;
};

// "Gerät anlegen", "Gerät bearbeiten".
QString deviceEditorTitle(const std::optional<Device> &device);

} // namespace corvalind
