#pragma once

#include "bloc/bloc.h"
#include "repositories/device_repository/device_repo.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class DeviceImageStatus { loading, loaded, saved, error };

struct DeviceImageState
{
    DeviceImageStatus status = DeviceImageStatus::loaded;
    QList<Manufacturer> manufacturers{}; // as last loaded, ordered by name
    std::optional<QString> message{};

    bool operator==(const DeviceImageState &) const = default;
};

namespace device_image {
struct LoadManufacturers
{ };
// The logo addresses the page holds, by manufacturer id; a manufacturer not named keeps its address.
struct EditManufacturers
{
    QMap<QString, QString> addresses;
};
} // namespace device_image

using DeviceImageEvent = std::variant<device_image::LoadManufacturers, device_image::EditManufacturers>;

// The logo addresses of the shop's manufacturers. A save writes only the changed addresses, one by one; a
// failed write costs only its own manufacturer, and the page says that at least one failed.
class DeviceImageBloc : public Bloc<DeviceImageEvent, DeviceImageState>
{
public:
    explicit DeviceImageBloc(std::shared_ptr<DeviceRepository> devices);

private:
    QCoro::Task<> onLoad(device_image::LoadManufacturers event);
    QCoro::Task<> onEdit(device_image::EditManufacturers event);
    void emitStatus(DeviceImageStatus status, std::optional<QString> message = std::nullopt);

    std::shared_ptr<DeviceRepository> m_devices;
};

namespace device_image_texts {
inline const QString kSaved = QStringLiteral("die Bilder wurden erfolgreich gespeichert");
inline const QString kSomeFailed = QStringLiteral("Mindestens ein Bild konnte nicht gespeichert werden");
} // namespace device_image_texts

} // namespace corvalind
