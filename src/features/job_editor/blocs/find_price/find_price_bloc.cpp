/*
 * Turns a chosen device and fault into a repair price. A choice goes into the state at once, and a
 * chosen fault queues SetPrice, which reads the device anew and picks the price from its entries.
 * Every handler calls beginLoad, so a read that a later choice has overtaken is dropped when it
 * returns.
 */
#include "features/job_editor/blocs/find_price/find_price_bloc.h"

#include "features/shell/blocs/caught_failure.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

FindPriceState FindPriceState::copyWith(const Changes &changes) const
{
    FindPriceState copy = *this;
    if (changes.status)
        copy.status = *changes.status;
    if (changes.device)
        copy.device = *changes.device;
    if (changes.error)
        copy.error = *changes.error;
    if (changes.price)
        copy.price = *changes.price;
    return copy;
}

double repairPriceOf(const std::optional<QList<ErrorPrice>> &errorPrices, const QString &errorId)
{
    if (!errorPrices)
        return 0;
    // The search stops at the first match: a disabled entry followed by an enabled one of 50 for
    // the same fault gives 0, not 50.
    const auto entry = std::find_if(errorPrices->cbegin(), errorPrices->cend(),
                                    [&errorId](const ErrorPrice &price) { return price.error == errorId; });
    if (entry == errorPrices->cend() || !entry->enabled)
        return 0;
    return entry->repairPrice.value_or(0);
}

FindPriceBloc::FindPriceBloc(std::shared_ptr<DeviceRepository> devices, std::shared_ptr<ErrorRepository> errors)
    : Bloc(FindPriceState{})
    , m_devices(std::move(devices))
    , m_errors(std::move(errors))
{
    on(&FindPriceBloc::onSelectDevice);
    on(&FindPriceBloc::onSelectError);
    on(&FindPriceBloc::onSetPrice);
}

FindPriceStatus FindPriceBloc::statusAfterChoice() const
{
    return state().status == FindPriceStatus::loading ? FindPriceStatus::selectingDevice : state().status;
}

void FindPriceBloc::onSelectDevice(const find_price::SelectDevice &event)
{
    // The ticket is not kept here: the call only outdates a read still running, so its price
    // cannot land on the new device.
    beginLoad();
    emitState(
        state().copyWith({.status = statusAfterChoice(), .device = event.device, .error = std::optional<Error>()}));
}

void FindPriceBloc::onSelectError(const find_price::SelectError &event)
{
    beginLoad();
    emitState(state().copyWith({.status = statusAfterChoice(), .error = event.error}));
    if (event.error)
        add(find_price::SetPrice{});
}

QCoro::Task<> FindPriceBloc::onSetPrice(find_price::SetPrice)
{
    // The device may have been changed or dropped between the choice of the fault and this event.
    if (!state().device || !state().error)
        co_return;
    // Device and fault are copied before the await, because the state can change while the read is
    // suspended.
    const Device device = *state().device;
    const QString errorId = state().error->id;
    const LoadTicket ticket = beginLoad();
    emitState(state().copyWith({.status = FindPriceStatus::loading}));

    std::optional<QList<ErrorPrice>> prices = device.errorPrices;
    try {
        const Device stored = co_await m_devices->getDeviceById(device.id);
        prices = stored.errorPrices;
    } catch (...) {
        // The entries the device was found with are the catalogue as it was moments ago: good enough to answer.
        caughtUserMessage(u"Fehler beim Laden der Preise eines Geräts "_s);
    }
    // Emitting here for an outdated ticket would pair the earlier choice's price with the current
    // device and fault.
    if (!isLatest(ticket))
        co_return;
    emitState(state().copyWith({.status = FindPriceStatus::gotPrice, .price = repairPriceOf(prices, errorId)}));
}

} // namespace corvalind
