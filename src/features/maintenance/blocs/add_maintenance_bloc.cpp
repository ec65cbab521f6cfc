/*
 * Runs the editor of one maintenance: it loads the record with its customer and device, keeps due
 * date and cycle in step, pages through the job history, sends reminders, makes labels, saves and
 * deletes. Handlers emit copies of the current state made by copyWith, and after an await they
 * start from state() again, so typing done meanwhile survives. Sending, labelling and saving take
 * their input from a snapshot made before the await. Missing records and bad input are thrown as
 * UserMessage and end in the same catch blocks as repository failures.
 */
#include "features/maintenance/blocs/add_maintenance_bloc.h"

#include "core/utils/clock.h"
#include "features/maintenance/blocs/maintenance_schedule.h"
#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/record_list/record_list_state.h"
#include "repositories/common/failures.h"
#include "repositories/common/user_message.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// In days. A new form uses it for both the first due date and the cycle text, so the two agree.
constexpr qint64 kDefaultCycle = 365;

// Used when a failure has no text for the user; a failed load then reads "Fehler beim Laden der
// Wartung (Die Verbindung zum Server ist fehlgeschlagen)".
const QString kConnectionFailed = u"Die Verbindung zum Server ist fehlgeschlagen"_s;

// The detail of a failure as the user may read it; the raw failure text stays in the log.
QString failureDetail(const QString &description) { return caughtUserMessage(description).value_or(kConnectionFailed); }

// Returns a reference into the optional passed in, so callers keep that optional in a local for as
// long as they use the result, also across an await. An empty one throws, which takes the caller
// to its catch block before any request is made.
template <class Record>
const Record &required(const std::optional<Record> &record, const QString &missing)
{
    if (!record)
        throw UserMessage(missing);
    return *record;
}

const QString kNoMaintenance = u"Die Wartung ist noch nicht gespeichert"_s;
const QString kNoCustomer = u"Es muss ein Kunde ausgewählt werden"_s;
const QString kNoDevice = u"Es muss ein Gerät ausgewählt werden"_s;

// The cycle the save stores; a text that is no whole number of days, or one too large to be a cycle,
// refuses the save.
int storedCycle(const QString &text)
{
    const std::optional<qint64> cycle = readMaintenanceCycle(text);
    if (!cycle)
        throw UserMessage(u"Der Wartungszyklus muss eine ganze Zahl von Tagen sein"_s);
    // The text is read as 64 bits but stored as int: 2147483647 is still accepted, 2147483648 is
    // refused instead of being cut down by the cast.
    if (*cycle > std::numeric_limits<int>::max())
        throw UserMessage(u"Der Wartungszyklus ist zu groß"_s);
    return int(*cycle);
}

} // namespace

// Starts from a full copy and replaces just the members that are set in the changes. An unset
// member therefore means "keep", and handlers can pass optional event fields straight through.
AddMaintenanceState AddMaintenanceState::copyWith(AddMaintenanceStatus next, Changes changes) const
{
    AddMaintenanceState copy = *this;
    copy.status = next;
    if (changes.maintenance)
        copy.maintenance = std::move(changes.maintenance);
    if (changes.customer)
        copy.customer = std::move(*changes.customer);
    if (changes.device)
        copy.device = std::move(*changes.device);
    if (changes.lastMaintenance)
        copy.lastMaintenance = *changes.lastMaintenance;
    if (changes.nextMaintenance)
        copy.nextMaintenance = *changes.nextMaintenance;
    if (changes.notifyCustomer)
        copy.notifyCustomer = *changes.notifyCustomer;
    if (changes.customerText)
        copy.customerText = std::move(*changes.customerText);
    if (changes.deviceText)
        copy.deviceText = std::move(*changes.deviceText);
    if (changes.imeiText)
        copy.imeiText = std::move(*changes.imeiText);
    if (changes.repeatTimeText)
        copy.repeatTimeText = std::move(*changes.repeatTimeText);
    // Counts the states in which the bloc itself wrote the form texts. Typing reported through
    // onChangeTexts leaves the number as it is, which tells the two apart.
    if (changes.textsWritten)
        ++copy.textsRevision;
    if (changes.showHistory)
        copy.showHistory = *changes.showHistory;
    if (changes.documentCount)
        copy.documentCount = *changes.documentCount;
    if (changes.offset)
        copy.offset = *changes.offset;
    if (changes.maintenanceJobHistorie)
        copy.maintenanceJobHistorie = std::move(changes.maintenanceJobHistorie);
    // An unset message keeps the previous one; a copy can replace a message but not clear it.
    if (changes.message)
        copy.message = std::move(changes.message);
    // Unlike the members above, this one is taken over every time, so a handler that wants to keep
    // the current value has to pass it on, as onChangeTexts does.
    copy.messageOverride = changes.messageOverride;
    return copy;
}

AddMaintenanceState AddMaintenanceState::copyWith(AddMaintenanceStatus next) const { return copyWith(next, Changes{}); }

// Gives the form its values before anything is read. With only an id the defaults for a new
// maintenance are shown until onLoad has fetched the record; customer and device are unset in
// every case, since the record holds just their ids and onLoad reads them.
AddMaintenanceState AddMaintenanceState::opening(const std::optional<Maintenance> &maintenance,
                                                 const std::optional<QString> &maintenanceId)
{
    AddMaintenanceState state;
    state.maintenance = maintenance;
    state.maintenanceId = maintenanceId;
    if (maintenance) {
        state.lastMaintenance = maintenance->lastMaintenance;
        state.nextMaintenance = maintenance->nextMaintenance;
        state.notifyCustomer = maintenance->notifyCustomer;
        state.imeiText = maintenance->imei;
        state.repeatTimeText = QString::number(maintenance->repeatTime);
    } else {
        // Read once, so that the due date lies exactly the default cycle after the last
        // maintenance.
        const QDateTime now = Clock::now();
        state.lastMaintenance = now;
        state.nextMaintenance = *addMaintenanceDays(now, kDefaultCycle);
        state.repeatTimeText = QString::number(kDefaultCycle);
    }
    return state;
}

AddMaintenanceBloc::AddMaintenanceBloc(AddMaintenanceDependencies dependencies, std::optional<Maintenance> maintenance,
                                       std::optional<QString> maintenanceId)
    : Bloc(AddMaintenanceState::opening(maintenance, maintenanceId))
    , m_dependencies(std::move(dependencies))
{
    on(&AddMaintenanceBloc::onLoad);
    on(&AddMaintenanceBloc::onReloadCustomer);
    on(&AddMaintenanceBloc::onChangeData);
    on(&AddMaintenanceBloc::onChangeTexts);
    on(&AddMaintenanceBloc::onToggleHistory);
    on(&AddMaintenanceBloc::onLoadHistory);
    on(&AddMaintenanceBloc::onSendEmail);
    on(&AddMaintenanceBloc::onLabel);
    on(&AddMaintenanceBloc::onAdd);
    on(&AddMaintenanceBloc::onEdit);
    on(&AddMaintenanceBloc::onDelete);
    // Called here and again after a completed load or save, but not after edits or failures.
    settleState();
}

// Customer and device are reduced to their ids, so a customer reloaded with changed details but
// the same id gives the same form. Status, messages and history are left out because they are not
// form input.
MaintenanceForm maintenanceFormOf(const AddMaintenanceState &state)
{
    return {.customerId = state.customer ? std::optional(state.customer->id) : std::nullopt,
            .deviceId = state.device ? std::optional(state.device->id) : std::nullopt,
            .lastMaintenance = state.lastMaintenance,
            .nextMaintenance = state.nextMaintenance,
            .notifyCustomer = state.notifyCustomer,
            .customerText = state.customerText,
            .deviceText = state.deviceText,
            .imeiText = state.imeiText,
            .repeatTimeText = state.repeatTimeText};
}

QCoro::Task<> AddMaintenanceBloc::onLoad(add_maintenance::LoadMaintenanceInfo event)
{
    emitState(state().copyWith(AddMaintenanceStatus::loading));
    try {
        std::optional<Maintenance> maintenance = state().maintenance;
        const std::optional<QString> id = state().maintenanceId;
        // A maintenance that was passed in is used without reading it again; the id matters only
        // when there is none. With neither, the form is for a new maintenance.
        if (!maintenance && id) {
            Maintenance read = co_await m_dependencies.maintenances->getMaintenanceById(*id);
            // A copy stays here for the reads below, because the original is moved into the state.
            maintenance = read;
            // The record enters the state while still loading, so it stays there even if reading
            // its customer or device fails.
            emitState(state().copyWith(AddMaintenanceStatus::loading, {.maintenance = std::move(read)}));
        }
        if (!maintenance) {
            // The event fills the form only when it names a customer; a device or IMEI without one
            // is not taken over.
            if (event.customer) {
                const QString deviceText = event.device ? event.device->toString() : QString();
                emitState(state().copyWith(AddMaintenanceStatus::loaded,
                                           {.customer = event.customer,
                                            .device = event.device,
                                            .customerText = event.customer->toString(),
                                            .deviceText = deviceText,
                                            .imeiText = event.imei.value_or(QString()),
                                            .textsWritten = true}));
            }
            // Ends the loading status also when nothing was filled in. settleState comes after it
            // and so sees the prefilled form.
            emitState(state().copyWith(AddMaintenanceStatus::loaded));
            settleState();
            co_return;
        }
        // Customer and device are both read before either is emitted, so a failure of the second
        // does not leave the form half filled.
        Customer customer = co_await m_dependencies.customers->getCustomerById(maintenance->customerID);
        Device device = co_await m_dependencies.devices->getDeviceById(maintenance->deviceID);
        // Both texts are taken before the records are moved into the state; members of the braces
        // below are evaluated in order, so reading them there would come after the move.
        const QString customerText = customer.toString();
        const QString deviceText = device.toString();
        emitState(state().copyWith(AddMaintenanceStatus::loaded,
                                   {.customer = std::optional<Customer>(std::move(customer)),
                                    .device = std::optional<Device>(std::move(device)),
                                    .lastMaintenance = maintenance->lastMaintenance,
                                    .nextMaintenance = maintenance->nextMaintenance,
                                    .notifyCustomer = maintenance->notifyCustomer,
                                    .customerText = customerText,
                                    .deviceText = deviceText,
                                    .imeiText = maintenance->imei,
                                    .repeatTimeText = QString::number(maintenance->repeatTime),
                                    .textsWritten = true}));
        settleState();
    } catch (const NotFoundError &) {
        caughtUserMessage(u"Error loading maintenance info "_s); // logs the detail; the state says it plainly
        emitState(state().copyWith(
            AddMaintenanceStatus::error,
            {.message = u"Die Wartung, ihr Kunde oder ihr Gerät wurde nicht gefunden."_s, .messageOverride = true}));
    } catch (...) {
        // Has to be called inside the handler: no exception is passed in, so the text comes from
        // the one being handled.
        const QString detail = failureDetail(u"Error loading maintenance info "_s);
        emitState(state().copyWith(
            AddMaintenanceStatus::error,
            {.message = u"Fehler beim Laden der Wartung ("_s + detail + u")"_s, .messageOverride = true}));
    }
}

QCoro::Task<> AddMaintenanceBloc::onReloadCustomer(add_maintenance::ReloadCustomer event)
{
    emitState(state().copyWith(AddMaintenanceStatus::loading));
    try {
        Customer customer = co_await m_dependencies.customers->getCustomerById(event.customerId);
        // Replaces the customer record alone. The text in the customer field and the text revision
        // stay as they are.
        emitState(state().copyWith(AddMaintenanceStatus::loaded, {.customer = std::optional<Customer>(customer)}));
    } catch (...) {
        const QString detail = failureDetail(u"Fehler beim Neuladen eines Kunden bei Wartungen "_s);
        emitState(state().copyWith(
            AddMaintenanceStatus::error,
            {.message = u"Fehler beim Neuladen des Kunden ("_s + detail + u")"_s, .messageOverride = true}));
    }
}

void AddMaintenanceBloc::onChangeData(const add_maintenance::ChangeData &event)
{
    // Refers to the current state, so it must not be read after the emit at the end; the new state
    // is a finished copy by then.
    const AddMaintenanceState &before = state();
    std::optional<QDateTime> next = event.nextMaintenance;
    std::optional<QString> cycleText;
    // Moving the last maintenance moves the due date by the cycle in the form: with "30", day 10
    // gives day 40. An unreadable cycle counts as 0, which puts both dates on the same day. A
    // computed date replaces a nextMaintenance sent in the same event; if none can be computed,
    // that one stands.
    if (event.lastMaintenance) {
        const qint64 cycle = readMaintenanceCycle(before.repeatTimeText).value_or(0);
        if (const std::optional<QDateTime> moved = addMaintenanceDays(*event.lastMaintenance, cycle))
            next = moved;
    }
    // A due date set by hand works the other way and rewrites the cycle, measured from the last
    // maintenance held before this event.
    if (event.nextMaintenance)
        cycleText = QString::number(maintenanceCycleBetween(before.lastMaintenance, *event.nextMaintenance));
    // A new cycle moves the due date from the last maintenance: day 10 and 60 give day 70. Coming
    // last, it wins over the dates above. The cycle text is not written back, so the text revision
    // does not rise.
    if (event.repeatTime) {
        if (const std::optional<QDateTime> moved = addMaintenanceDays(before.lastMaintenance, *event.repeatTime))
            next = moved;
    }
    emitState(before.copyWith(AddMaintenanceStatus::loaded,
                              {.customer = event.customer,
                               .device = event.device,
                               .lastMaintenance = event.lastMaintenance,
                               .nextMaintenance = next,
                               .notifyCustomer = event.notifyCustomer,
                               .repeatTimeText = cycleText,
                               .textsWritten = cycleText.has_value()}));
}

// Takes any text, even a cycle that is no number; storedCycle checks it when the form is saved.
void AddMaintenanceBloc::onChangeTexts(const add_maintenance::ChangeTexts &event)
{
    // The texts change without a new status: a failure shown stays shown while the user mends the form.
    emitState(state().copyWith(state().status,
                               {.customerText = event.customerText,
                                .deviceText = event.deviceText,
                                .imeiText = event.imeiText,
                                .repeatTimeText = event.repeatTimeText,
                                .message = state().message,
                                .messageOverride = state().messageOverride}));
}

void AddMaintenanceBloc::onToggleHistory(const add_maintenance::ToggleMaintenanceJobHistorie &)
{
    const bool open = !state().showHistory;
    emitState(state().copyWith(AddMaintenanceStatus::loaded, {.showHistory = open}));
    // The first opening loads the history, and later ones show what is already there. After a
    // failed first load the list is still unset, so the next opening tries again.
    if (open && !state().maintenanceJobHistorie)
        add(add_maintenance::LoadMaintenanceJobHistorie{.offset = 0});
}

QCoro::Task<> AddMaintenanceBloc::onLoadHistory(add_maintenance::LoadMaintenanceJobHistorie event)
{
    // Marks this load as the newest. If two pages are requested quickly and the first answer
    // arrives last, its ticket is outdated and neither its rows nor its error reach the state.
    const LoadTicket ticket = beginLoad();
    emitState(state().copyWith(AddMaintenanceStatus::loading));
    // The pager's buttons are always active; the offset is mended here, as the lists do.
    const int offset = resolveListOffset(event.offset, state().documentCount);
    // A local copy, because the reference taken from it below must not depend on a state that can
    // be replaced during the await.
    const std::optional<Maintenance> maintenance = state().maintenance;
    try {
        const Maintenance &stored = required(maintenance, kNoMaintenance);
        JobRepository::OverviewPage page = co_await m_dependencies.jobs->listJobsByMaintenanceId(stored.id, offset);
        if (!isLatest(ticket))
            co_return;
        // Count, offset and rows change in one state, so the pager fits the rows shown.
        emitState(state().copyWith(
            AddMaintenanceStatus::loaded,
            {.documentCount = int(page.first), .offset = offset, .maintenanceJobHistorie = std::move(page.second)}));
    } catch (...) {
        // Comes before the ticket check, so an outdated failure is still logged though it is not
        // shown.
        const QString detail = failureDetail(u"Fehler beim Laden der Wartungshistorie "_s);
        if (isLatest(ticket))
            emitState(state().copyWith(
                AddMaintenanceStatus::error,
                {.message = u"Fehler beim Laden der Historie ("_s + detail + u")"_s, .messageOverride = true}));
    }
}

QCoro::Task<> AddMaintenanceBloc::onSendEmail(add_maintenance::SendMaintenanceEmail event)
{
    emitState(state().copyWith(AddMaintenanceStatus::loading));
    // Customer is used by reference during the await, so it has to point into this local and not
    // into the live state.
    const AddMaintenanceState snapshot = stateSnapshot();
    try {
        // The stored serial number and date go out; only the device is the page's current choice.
        Maintenance maintenance = required(snapshot.maintenance, kNoMaintenance);
        const Customer &customer = required(snapshot.customer, kNoCustomer);
        // maintenance is a copy, so putting the chosen device into it leaves the state's record
        // unchanged.
        maintenance.device = required(snapshot.device, kNoDevice);
        const bool sent = co_await m_dependencies.services->sendReminder(maintenance, customer, event.store);
        // A customer without an address receives nothing; that is no success to report.
        if (!sent)
            throw UserMessage(u"Der Kunde hat keine E-Mail-Adresse"_s);
        emitState(state().copyWith(AddMaintenanceStatus::sendEmail));
    } catch (...) {
        const QString detail = failureDetail(u"Fehler beim Versenden der Wartungs E-Mail "_s);
        emitState(state().copyWith(
            AddMaintenanceStatus::error,
            {.message = u"Fehler beim Versenden der E-Mail ("_s + detail + u")"_s, .messageOverride = true}));
    }
}

QCoro::Task<> AddMaintenanceBloc::onLabel(add_maintenance::GenerateMaintenanceLable)
{
    emitState(state().copyWith(AddMaintenanceStatus::loading));
    const AddMaintenanceState snapshot = stateSnapshot();
    try {
        // The members are evaluated in this order, so with several parts missing the first decides
        // the message: an unsaved maintenance is reported before a missing customer.
        MaintenanceLabelRequest request{.maintenance = required(snapshot.maintenance, kNoMaintenance),
                                        .customer = required(snapshot.customer, kNoCustomer),
                                        .device = required(snapshot.device, kNoDevice)};
        const std::optional<QString> file = co_await m_dependencies.services->label(std::move(request));
        // No path and an empty path both mean that there is no file, so open is not reached.
        if (!file || file->isEmpty())
            throw UserMessage(u"Das Etikett konnte nicht gespeichert werden"_s);
        m_dependencies.services->open(*file);
        emitState(state().copyWith(AddMaintenanceStatus::loaded));
    } catch (...) {
        const QString detail = failureDetail(u"Fehler beim Erstellen eines Wartungsetikett "_s);
        emitState(state().copyWith(
            AddMaintenanceStatus::error,
            {.message = u"Fehler beim Erstellen des Etiketts ("_s + detail + u")"_s, .messageOverride = true}));
    }
}

// Returns the task of save directly, without a coroutine of its own; the event is not used, so
// nothing has to be kept alive for it.
QCoro::Task<> AddMaintenanceBloc::onAdd(add_maintenance::AddMaintenance) { return save(true); }

QCoro::Task<> AddMaintenanceBloc::onEdit(add_maintenance::EditMaintenance) { return save(false); }

// Writes the form into a record and stores it. Creating starts from a blank record, editing from a
// copy of the stored one, so fields that the form does not set keep their stored values.
QCoro::Task<> AddMaintenanceBloc::save(bool create)
{
    emitState(state().copyWith(AddMaintenanceStatus::loading));
    const AddMaintenanceState snapshot = stateSnapshot();
    try {
        const Customer &customer = required(snapshot.customer, kNoCustomer);
        const Device &device = required(snapshot.device, kNoDevice);
        Maintenance maintenance;
        if (!create)
            maintenance = required(snapshot.maintenance, kNoMaintenance);
        // The record names its device by id and summary, so no embedded device is sent along.
        maintenance.device = std::nullopt;
        maintenance.customerID = customer.id;
        maintenance.deviceID = device.id;
        maintenance.customerSummary = customer.toShortString();
        maintenance.deviceSummary = device.toString();
        maintenance.imei = snapshot.imeiText;
        // The start is set once, to the first last maintenance; later edits move lastMaintenance
        // and leave the start alone.
        if (create)
            maintenance.start = snapshot.lastMaintenance;
        maintenance.lastMaintenance = snapshot.lastMaintenance;
        maintenance.nextMaintenance = snapshot.nextMaintenance;
        // May throw, and does so before any repository call, so a cycle such as "abc" stores
        // nothing.
        maintenance.repeatTime = storedCycle(snapshot.repeatTimeText);
        maintenance.notifyCustomer = snapshot.notifyCustomer;
        Maintenance stored;
        if (create)
            stored = co_await m_dependencies.maintenances->createMaintenance(maintenance);
        else
            stored = co_await m_dependencies.maintenances->updateMaintenance(maintenance);
        // With the stored record in the state, a following edit, label or reminder finds the
        // maintenance it requires. The form values are left as they are, including anything typed
        // during the save.
        emitState(state().copyWith(AddMaintenanceStatus::saved, {.maintenance = std::move(stored)}));
        settleState();
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(create ? u"Fehler beim Erstellen einer Wartung "_s
                                                                     : u"Fehler beim Bearbeiten einer Wartung "_s);
        // Passes the bare failure text, with no sentence around it as the other handlers have.
        emitState(state().copyWith(AddMaintenanceStatus::error, {.message = text.value_or(kConnectionFailed)}));
    }
}

QCoro::Task<> AddMaintenanceBloc::onDelete(add_maintenance::DeleteMaintenance)
{
    emitState(state().copyWith(AddMaintenanceStatus::loading));
    const std::optional<Maintenance> maintenance = state().maintenance;
    try {
        // A maintenance that was never stored is refused here before the repository is called.
        // After success the record stays in the state, and the deleted status alone says that it
        // is gone.
        co_await m_dependencies.maintenances->deleteMaintenance(required(maintenance, kNoMaintenance));
        emitState(state().copyWith(AddMaintenanceStatus::deleted));
    } catch (...) {
        const QString detail = failureDetail(u"Fehler beim Löschen einer Wartung "_s);
        emitState(state().copyWith(
            AddMaintenanceStatus::error,
            {.message = u"Die Wartung konnte nicht gelöscht werden ("_s + detail + u")"_s, .messageOverride = true}));
    }
}

} // namespace corvalind
