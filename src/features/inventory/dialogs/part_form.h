#pragma once

#include "features/shell/blocs/route_hooks.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/part_repository/part_repo.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;

namespace corvalind {

class CustomTextField;
class ToggleSwitch;

// What the product form works with. With `parts` the name field offers the catalogue's products (the
// delivery entry); without, it is a plain field (the product editor).
struct PartFormInputs
{
    QList<Tax> taxes{};
    std::shared_ptr<DeviceRepository> devices{};
    std::shared_ptr<PartRepository> parts{};
    RouteToDevice routeToDevice{};
    bool withCount = true; // "Anzahl": the pieces delivered
    // The editor of a stored product: serial numbers cannot be turned on for a product stored without them.
    std::optional<bool> storedUseSerial{};
};

// The form's result: the product as typed, the count and the chosen devices.
struct PartFormResult
{
    Part part;
    qint64 count = 1;
    QList<Device> devices;
};

// The fields of a product shared by the delivery entry's product form and the product editor: name, number,
// description, devices, quality, colour, storage place, warning level, count, both prices, tax rate and the three
// switches with their rules. The prices are independent of each other and of the tax rate.
class PartForm : public QWidget
{
    Q_OBJECT
public:
    explicit PartForm(PartFormInputs inputs, QWidget *parent = nullptr);

    // Fills every field from the product; `existing` marks a product of the catalogue picked in the delivery
    // entry, whose values then stay as stored.
    void fill(const Part &part, qint64 count, QList<Device> devices, bool existing);
    // A new entry: the first tax rate, nothing else.
    void startNew();
    // The product as typed once every field passes its checks; none (with the messages shown) otherwise.
    std::optional<PartFormResult> result();

    CustomTextField *nameField() const { return m_name; }
    CustomTextField *field(const QString &label) const;
    const std::optional<Part> &existing() const { return m_existing; }
    QComboBox *taxBox() const { return m_tax; }
    ToggleSwitch *serviceSwitch() const { return m_service; }
    ToggleSwitch *serialSwitch() const { return m_serial; }
    ToggleSwitch *timeSwitch() const { return m_time; }
    const QList<Device> &chosenDevices() const { return m_chosen; }

private:
    void build();
    CustomTextField *addField(const QString &label, int keyboard, bool required = false, const QString &help = {});
    QWidget *buildDevices();
    QWidget *buildTax();
    QWidget *buildSwitches();
    void applySwitches(bool service, bool serial, bool time);
    void applySwitchesFrom(const Part &part);
    void setExisting(std::optional<Part> part);
    QCoro::Task<> pickExisting(Part part);
    QCoro::Task<> createDevice();
    void toggleDevice(const Device &device);
    void refresh();

    PartFormInputs m_inputs;
    CustomTextField *m_name = nullptr;
    CustomTextField *m_number = nullptr;
    CustomTextField *m_description = nullptr;
    CustomTextField *m_devices = nullptr;
    CustomTextField *m_quality = nullptr;
    CustomTextField *m_color = nullptr;
    CustomTextField *m_storage = nullptr;
    CustomTextField *m_warnAt = nullptr;
    CustomTextField *m_count = nullptr;
    CustomTextField *m_netPrice = nullptr;
    CustomTextField *m_grossPrice = nullptr;
    QWidget *m_stockFields = nullptr;
    QComboBox *m_tax = nullptr;
    ToggleSwitch *m_service = nullptr;
    ToggleSwitch *m_serial = nullptr;
    ToggleSwitch *m_time = nullptr;
    QLabel *m_serialWarning = nullptr;
    QList<CustomTextField *> m_fields;
    QList<Device> m_chosen;
    std::optional<Part> m_existing;
    bool m_filling = false;
};

} // namespace corvalind
