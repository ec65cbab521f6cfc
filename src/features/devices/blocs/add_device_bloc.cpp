/*
 * Keeps the state of the device editor and answers its events: reading the fault catalogue,
 * changing prices, and creating, updating or deleting the device. Each handler builds a new state
 * with copyWith and emits it. Price handlers keep the current status, while the handlers that wait
 * for a repository emit loading first and end in loaded, saved, deleted or error. Price changes
 * stay in the state until a device is sent with an add or edit event.
 */
#include "features/devices/blocs/add_device_bloc.h"

#include "features/shell/blocs/caught_failure.h"

using namespace Qt::StringLiterals;

namespace corvalind {

// An absent value means keep, so this cannot set the device, the catalogue or the message back to
// none. An earlier message therefore stays in later states until another one replaces it.
AddDeviceState AddDeviceState::copyWith(AddDeviceStatus next, Changes changes) const
{
    AddDeviceState copy = *this;
    copy.status = next;
    if (changes.device)
        copy.device = std::move(changes.device);
    if (changes.errors)
        copy.errors = std::move(changes.errors);
    if (changes.editing)
        copy.editing = *changes.editing;
    if (changes.errorPrices)
        copy.errorPrices = std::move(*changes.errorPrices);
    if (changes.message)
        copy.message = std::move(changes.message);
    // Copied without a check, so the override lasts for one state and must be given again with
    // each message that needs it.
    copy.messageOverride = changes.messageOverride;
    return copy;
}

AddDeviceState AddDeviceState::copyWith(AddDeviceStatus next) const { return copyWith(next, Changes{}); }

std::optional<ErrorPrice> AddDeviceState::priceOf(const QString &faultId) const
{
    for (const FaultPrice &entry : errorPrices)
        if (entry.error.id == faultId)
            return entry.price;
    return std::nullopt;
}

QList<FaultPrice> priceEntriesFor(const QList<Error> &faults, const std::optional<Device> &device)
{
    const QList<ErrorPrice> stored = device && device->errorPrices ? *device->errorPrices : QList<ErrorPrice>();
    QList<FaultPrice> entries;
    entries.reserve(faults.size());
    for (const Error &fault : faults) {
        // ErrorPrice::error holds the fault's id. With faults A and B and a stored entry for B
        // alone, the result is a fresh entry for A followed by the stored one for B.
        const auto own = std::find_if(stored.begin(), stored.end(),
                                      [&](const ErrorPrice &price) { return price.error == fault.id; });
        if (own != stored.end())
            entries.append({fault, *own});
        else
            entries.append(
                {fault,
                 ErrorPrice{
                     .error = fault.id, .repairPrice = std::nullopt, .repairPriceB2B = std::nullopt, .enabled = true}});
    }
    return entries;
}

AddDeviceBloc::AddDeviceBloc(std::optional<Device> device, std::shared_ptr<DeviceRepository> devices,
                             std::shared_ptr<ErrorRepository> errors)
    : Bloc(AddDeviceState{.device = std::move(device)})
    , m_devices(std::move(devices))
    , m_errors(std::move(errors))
{
    on(&AddDeviceBloc::onLoadErrors);
    on(&AddDeviceBloc::onEditMode);
    on(&AddDeviceBloc::onDeactivateAll);
    on(&AddDeviceBloc::onSyncPrices);
    on(&AddDeviceBloc::onChangePrice);
    on(&AddDeviceBloc::onAdd);
    on(&AddDeviceBloc::onEdit);
    on(&AddDeviceBloc::onDelete);
}

// The first answer brings both the total and the first page, and the page count is rounded up from
// that total. For 250 faults it is (250 + 99) / 100 = 3, so the loop reads at offsets 100 and 200;
// for a total of 0 it is 0 and the loop does not run.
QCoro::Task<QList<Error>> AddDeviceBloc::readCatalogue()
{
    using add_device::kCataloguePage;
    ErrorRepository::Page first = co_await m_errors->listErrors(kCataloguePage, 0);
    QList<Error> faults = std::move(first.second);
    const qint64 pages = (first.first + kCataloguePage - 1) / kCataloguePage;
    for (qint64 page = 1; page < pages; ++page) {
        ErrorRepository::Page next = co_await m_errors->listErrors(kCataloguePage, int(page * kCataloguePage));
        faults.append(std::move(next.second));
    }
    co_return faults;
}

QCoro::Task<> AddDeviceBloc::onLoadErrors(add_device::LoadErrors)
{
    // Taken before the first wait, so that a load overtaken by a newer one can be recognised when
    // it resumes and leaves the state to the newer one, on success as on failure.
    const LoadTicket ticket = beginLoad();
    emitState(state().copyWith(AddDeviceStatus::loading));
    try {
        QList<Error> faults = co_await readCatalogue();
        if (!isLatest(ticket))
            co_return;
        // Built from the device in the state after the wait, not from the entries shown so far, so
        // a reload replaces price changes that were not saved.
        QList<FaultPrice> entries = priceEntriesFor(faults, state().device);
        emitState(state().copyWith(AddDeviceStatus::loaded,
                                   {.errors = std::move(faults), .errorPrices = std::move(entries)}));
    } catch (...) {
        // Without the catalogue the page shows no prices; a save then keeps the device's stored ones.
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Laden der Fehlerliste "_s);
        if (!isLatest(ticket))
            co_return;
        QString message = u"Die Fehlerliste konnte nicht geladen werden"_s;
        if (detail)
            message += u" ("_s + *detail + u")"_s;
        emitState(state().copyWith(AddDeviceStatus::error, {.message = message, .messageOverride = true}));
    }
}

// Flips the flag and keeps the status, so listeners that wait for a change of status do not react.
void AddDeviceBloc::onEditMode(const add_device::EditMode &)
{
    emitState(state().copyWith(state().status, {.editing = !state().editing}));
}

void AddDeviceBloc::onDeactivateAll(const add_device::DeactivateAllOptions &)
{
    QList<FaultPrice> entries = state().errorPrices;
    // The private price becomes 0 and the entry is disabled, but the business price stays as it
    // was.
    for (FaultPrice &entry : entries)
        entry.price = ErrorPrice{.error = entry.price.error,
                                 .repairPrice = 0.0,
                                 .repairPriceB2B = entry.price.repairPriceB2B,
                                 .enabled = false};
    emitState(state().copyWith(state().status, {.errorPrices = std::move(entries)}));
}

void AddDeviceBloc::onSyncPrices(const add_device::SyncPrices &)
{
    QList<FaultPrice> entries = state().errorPrices;
    for (FaultPrice &entry : entries) {
        // An entry without a private price keeps its business price. A private price of 100 gives
        // 100 * 0.84 = 84, and a private price of 0 sets the business price to 0 as well. Disabled
        // entries are filled too.
        if (entry.price.repairPrice)
            entry.price.repairPriceB2B = *entry.price.repairPrice * add_device::kBusinessShare;
    }
    emitState(state().copyWith(state().status, {.errorPrices = std::move(entries)}));
}

void AddDeviceBloc::onChangePrice(const add_device::ChangeErrorPrice &event)
{
    QList<FaultPrice> entries = state().errorPrices;
    // Compares the whole fault and not just its id. A fault without an entry is appended, so the
    // order of the existing entries does not change.
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const FaultPrice &entry) { return entry.error == event.error; });
    if (found != entries.end())
        found->price = event.price;
    else
        entries.append({event.error, event.price});
    emitState(state().copyWith(state().status, {.errorPrices = std::move(entries)}));
}

// Call this only from inside a catch block: the exception is not passed on, just the text for the
// log.
void AddDeviceBloc::reportSaveFailure(const QString &logText)
{
    const std::optional<QString> detail = caughtUserMessage(logText);
    // An empty text is given when there is no detail, because an absent one would make copyWith
    // keep the message of an earlier failure.
    emitState(state().copyWith(AddDeviceStatus::error, {.message = detail.value_or(QString())}));
}

QCoro::Task<> AddDeviceBloc::onAdd(add_device::AddDevice event)
{
    // The catalogue as it stood when the save began is put back into the saved state. It is
    // assigned directly because it may be none, which copyWith would read as keep.
    const std::optional<QList<Error>> remembered = state().errors;
    emitState(state().copyWith(AddDeviceStatus::loading));
    try {
        Device stored = co_await m_devices->createDevice(std::move(event.device));
        // The state now holds the device as the repository returned it, so the next save from the
        // editor is an edit and no longer an add.
        AddDeviceState next = state().copyWith(AddDeviceStatus::saved, {.device = std::move(stored)});
        next.errors = remembered;
        emitState(std::move(next));
    } catch (...) {
        reportSaveFailure(u"Fehler beim Erstellen eines Geräts "_s);
    }
}

QCoro::Task<> AddDeviceBloc::onEdit(add_device::EditDevice event)
{
    const std::optional<QList<Error>> remembered = state().errors;
    // Copied before the wait, so the repository gets the device as the editor knew it along with
    // the new one.
    const std::optional<Device> before = state().device;
    emitState(state().copyWith(AddDeviceStatus::loading));
    try {
        Device stored = co_await m_devices->updateDevice(std::move(event.device), before);
        AddDeviceState next = state().copyWith(AddDeviceStatus::saved, {.device = std::move(stored)});
        next.errors = remembered;
        emitState(std::move(next));
    } catch (...) {
        reportSaveFailure(u"Fehler beim Bearbeiten eines Geräts "_s);
    }
}

QCoro::Task<> AddDeviceBloc::onDelete(add_device::DeleteDevice event)
{
    emitState(state().copyWith(AddDeviceStatus::loading));
    try {
        co_await m_devices->deleteDevice(std::move(event.device));
        // The page closes on this: it waited, so a failure can still be shown to the user.
        emitState(state().copyWith(AddDeviceStatus::deleted));
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Löschen eines Geräts "_s);
        // This is a complete sentence of its own, so the override is set with it; otherwise the
        // screen would place it inside its sentence about a failed save. The detail, if there is
        // one, follows in brackets.
        QString message = u"Das Gerät konnte nicht gelöscht werden"_s;
        if (detail)
            message += u" ("_s + *detail + u")"_s;
        emitState(state().copyWith(AddDeviceStatus::error, {.message = message, .messageOverride = true}));
    }
}

} // namespace corvalind
