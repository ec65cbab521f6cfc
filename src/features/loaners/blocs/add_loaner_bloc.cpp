/*
 * Turns the events of the loaner editor into states: handlers look up the catalogue device, change
 * the history in memory, and write or delete through the repositories. Page edits change
 * loanerHistorie alone, while storedHistorie stays as the baseline until a save succeeds and gives
 * updateLoaner the point to compare from. The asynchronous handlers emit loading first, read
 * state() again after their awaits so that changes made meanwhile are kept, and end in one success
 * or failure state.
 */
#include "features/loaners/blocs/add_loaner_bloc.h"

#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/editor_state.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

// Forms the whole notice, so onDelete emits it with messageOverride set instead of leaving the
// page to word it.
QString add_loaner_texts::deleteFailed(const std::optional<QString> &detail)
{
    return withFailureDetail(u"Beim Löschen des Leihgeräts ist ein Fehler aufgetreten"_s, detail);
}

QString add_loaner_texts::deviceNotLoaded(const std::optional<QString> &detail)
{
    return withFailureDetail(u"Fehler beim Laden des Geräts"_s, detail);
}

// Both histories start as the same list, empty when there is no loaner or it has no history, so at
// first there is no page change to apply. The device stays unset until LoadDevices or ChangeDevice
// supplies one.
AddLoanerBloc::AddLoanerBloc(std::optional<Loaner> loaner, std::shared_ptr<DeviceRepository> devices,
                             std::shared_ptr<LoanerRepository> loaners)
    : Bloc(AddLoanerState{
          .loaner = loaner,
          .loanerHistorie = loaner ? loaner->historie.value_or(QList<JobHistorie>()) : QList<JobHistorie>(),
          .storedHistorie = loaner ? loaner->historie.value_or(QList<JobHistorie>()) : QList<JobHistorie>()})
    , m_devices(std::move(devices))
    , m_loaners(std::move(loaners))
{
    on(&AddLoanerBloc::onLoadDevices);
    on(&AddLoanerBloc::onChangeDevice);
    on(&AddLoanerBloc::onAddEntry);
    on(&AddLoanerBloc::onEditEntry);
    on(&AddLoanerBloc::onRemoveEntry);
    on(&AddLoanerBloc::onAdd);
    on(&AddLoanerBloc::onEdit);
    on(&AddLoanerBloc::onDelete);
}

void AddLoanerBloc::emitStatus(AddLoanerStatus status) { emitState(withEditorStatus(state(), status)); }

void AddLoanerBloc::emitFailure(std::optional<QString> message, bool messageOverride)
{
    emitState(withEditorFailure(state(), std::move(message), messageOverride));
}

// The loaner is taken by value so that the coroutine owns it across its awaits.
QCoro::Task<std::optional<Device>> AddLoanerBloc::findDevice(Loaner loaner)
{
    // A stored id decides alone: the text search below is not tried after it.
    if (loaner.deviceId && !loaner.deviceId->isEmpty())
        co_return co_await m_devices->getDeviceById(*loaner.deviceId);
    // Group "A", manufacturer "B" and model "C" search for "A B C". A hit counts only when all
    // three fields are equal; the first such device on the returned page wins.
    const QString text = QStringList{loaner.group, loaner.manufacturer, loaner.modell}.join(u' ');
    const DeviceRepository::Page page = co_await m_devices->queryDevices(text);
    for (const Device &device : page.second)
        if (device.group == loaner.group && device.manufacturer == loaner.manufacturer &&
            device.modell == loaner.modell)
            co_return device;
    co_return std::nullopt;
}

QCoro::Task<> AddLoanerBloc::onLoadDevices(add_loaner::LoadDevices)
{
    const std::optional<Loaner> loaner = state().loaner;
    emitStatus(AddLoanerStatus::loading);
    try {
        std::optional<Device> device;
        if (loaner)
            device = co_await findDevice(*loaner);
        // Built from the state after the lookup. Finding no device is no error: the status returns
        // to initial and the device already in the state stays.
        AddLoanerState found = withEditorStatus(state(), AddLoanerStatus::initial);
        if (device)
            found.device = std::move(device);
        emitState(std::move(found));
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Laden eines Leihgerät Geräts "_s);
        emitFailure(add_loaner_texts::deviceNotLoaded(detail), true);
    }
}

void AddLoanerBloc::onChangeDevice(const add_loaner::ChangeDevice &event)
{
    AddLoanerState next = withEditorStatus(state(), AddLoanerStatus::loaded);
    if (event.device)
        next.device = event.device;
    emitState(std::move(next));
}

void AddLoanerBloc::emitHistory(QList<JobHistorie> history)
{
    AddLoanerState next = withEditorStatus(state(), AddLoanerStatus::loaded);
    next.loanerHistorie = std::move(history);
    emitState(std::move(next));
}

void AddLoanerBloc::onAddEntry(const add_loaner::AddHistorieLoaner &event)
{
    QList<JobHistorie> history = state().loanerHistorie;
    history << event.entry;
    // Newest first. The sort is stable and the new entry was appended, so it lands behind older
    // entries with the same datum: 5, 3 plus a new 3 gives 5, 3, new 3.
    std::stable_sort(history.begin(), history.end(),
                     [](const JobHistorie &a, const JobHistorie &b) { return a.datum > b.datum; });
    emitHistory(std::move(history));
}

void AddLoanerBloc::onEditEntry(const add_loaner::EditHistorieLoaner &event)
{
    QList<JobHistorie> history = state().loanerHistorie;
    // With two entries, 0 and 1 pass and 2 returns without emitting, so the status stays too.
    if (event.index < 0 || event.index >= history.size())
        return;
    // The row keeps its place even if its datum changed; the next added entry sorts the whole list
    // again.
    history[event.index] = event.entry;
    emitHistory(std::move(history));
}

void AddLoanerBloc::onRemoveEntry(const add_loaner::RemoveHistorieLoaner &event)
{
    QList<JobHistorie> history = state().loanerHistorie;
    if (event.index < 0 || event.index >= history.size())
        return;
    // Later entries move up by one, so the next event must carry an index taken from the new
    // state.
    history.removeAt(event.index);
    emitHistory(std::move(history));
}

QCoro::Task<> AddLoanerBloc::save(Loaner loaner, bool create)
{
    // Copied before the await, so the baseline belongs to the same moment as the loaner being
    // sent. Creating does not need it.
    const QList<JobHistorie> basis = state().storedHistorie;
    emitStatus(AddLoanerStatus::loading);
    try {
        Loaner stored;
        if (create)
            stored = co_await m_loaners->createLoaner(std::move(loaner));
        else
            stored = co_await m_loaners->updateLoaner(std::move(loaner), basis);
        // The stored history is what the page shows from now on: the user's changes with what the job editor
        // recorded meanwhile.
        AddLoanerState saved = withEditorStatus(state(), AddLoanerStatus::saved);
        // Has to come before stored is moved into the state below.
        saved.loanerHistorie = stored.historie.value_or(QList<JobHistorie>());
        // The baseline moves along with the shown history; otherwise the next save would apply
        // changes that are already stored.
        saved.storedHistorie = saved.loanerHistorie;
        saved.loaner = std::move(stored);
        saved.message = std::nullopt;
        emitState(std::move(saved));
    } catch (...) {
        emitFailure(caughtUserMessage(u"Fehler beim Speichern eines Leihgeräts "_s), false);
    }
}

QCoro::Task<> AddLoanerBloc::onAdd(add_loaner::AddLoaner event) { co_await save(std::move(event.loaner), true); }

QCoro::Task<> AddLoanerBloc::onEdit(add_loaner::EditLoaner event) { co_await save(std::move(event.loaner), false); }

QCoro::Task<> AddLoanerBloc::onDelete(add_loaner::DeleteLoaner event)
{
    emitStatus(AddLoanerStatus::loading);
    try {
        // The loaner as stored now decides: one handed out since the page opened is not deleted.
        Loaner current = co_await m_loaners->getLoanerById(event.loaner.id);
        // Only the id of the event's loaner is used; the record handed over is the one just read.
        // If that read fails, nothing is deleted.
        co_await m_loaners->deleteLoaner(std::move(current));
        emitStatus(AddLoanerStatus::deleted);
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Löschen eines Leihgeräts "_s);
        emitFailure(add_loaner_texts::deleteFailed(detail), true);
    }
}

} // namespace corvalind
