/*
 * Loads the manufacturers and saves the logo addresses typed for them. A save walks through the
 * list in the state, writes the addresses that differ one after another, reports the result as a
 * single status and then queues a fresh load.
 */
#include "features/devices/blocs/device_image_bloc.h"

#include "features/shell/blocs/caught_failure.h"

using namespace Qt::StringLiterals;

namespace corvalind {

DeviceImageBloc::DeviceImageBloc(std::shared_ptr<DeviceRepository> devices)
    : Bloc(DeviceImageState{})
    , m_devices(std::move(devices))
{
    on(&DeviceImageBloc::onLoad);
    on(&DeviceImageBloc::onEdit);
}

// Assigns the message even when it is none, so a new status also clears the text of an earlier
// failure.
void DeviceImageBloc::emitStatus(DeviceImageStatus status, std::optional<QString> message)
{
    DeviceImageState next = state();
    next.status = status;
    next.message = std::move(message);
    emitState(std::move(next));
}

QCoro::Task<> DeviceImageBloc::onLoad(device_image::LoadManufacturers)
{
    emitStatus(DeviceImageStatus::loading);
    try {
        QList<Manufacturer> manufacturers = co_await m_devices->listAllManufacturers();
        DeviceImageState loaded = state();
        loaded.status = DeviceImageStatus::loaded;
        loaded.manufacturers = std::move(manufacturers);
        loaded.message = std::nullopt;
        emitState(std::move(loaded));
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Laden von Herstellern "_s);
        emitStatus(DeviceImageStatus::error, u"Fehler beim Laden der Hersteller "_s + detail.value_or(QString()));
    }
}

QCoro::Task<> DeviceImageBloc::onEdit(device_image::EditManufacturers event)
{
    // A copy, because the state is replaced while the loop waits for its writes.
    const QList<Manufacturer> before = stateSnapshot().manufacturers;
    emitStatus(DeviceImageStatus::loading);
    int failed = 0;
    for (const Manufacturer &manufacturer : before) {
        // Both sides count a missing address as an empty text, and spaces around the typed one are
        // ignored. A blank field for a manufacturer without a logo therefore causes no write,
        // while a blank field for one with a logo removes the address.
        const auto typed = event.addresses.constFind(manufacturer.id);
        if (typed == event.addresses.constEnd() || typed->trimmed() == manufacturer.imageUrl.value_or(QString()))
            continue;
        Manufacturer changed = manufacturer;
        changed.imageUrl = typed->trimmed().isEmpty() ? std::nullopt : std::optional(typed->trimmed());
        try {
            co_await m_devices->updateManufacturer(std::move(changed));
        } catch (...) {
            caughtUserMessage(u"Fehler beim Bearbeiten eines Herstellers "_s);
            ++failed;
        }
    }
    if (failed > 0)
        emitStatus(DeviceImageStatus::error, device_image_texts::kSomeFailed);
    else
        emitStatus(DeviceImageStatus::saved);
    // Queued after failures as well, so the list goes back to what is really stored.
    add(device_image::LoadManufacturers{});
}

} // namespace corvalind
