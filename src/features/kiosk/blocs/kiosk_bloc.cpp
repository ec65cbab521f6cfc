/*
 * Leads a customer through a repair order, from device group, manufacturer, tags and model over
 * faults, details and contact to the submitted job. Handlers take a copy of the state from next(),
 * change it and emit it whole; the typed fields are kept in texts(), which is changed separately.
 * The asynchronous handlers emit a loading state first and take a new copy after the wait, so that
 * changes made meanwhile are kept. Some steps go on by adding further events, which makes the
 * order of emitting and adding matter. Back, forward and jumps depend on the order of the
 * KioskStatus values.
 */
#include "features/kiosk/blocs/kiosk_bloc.h"

#include "bloc/bloc_support.h"
#include "core/utils/document_id.h"
#include "features/kiosk/blocs/kiosk_tags.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/money_sums.h"
#include "repositories/common/user_message.h"

#include <QLocale>

namespace corvalind {

using namespace kiosk;

namespace {

// Plain arithmetic on the enum, so reordering KioskStatus changes where Back leads. There is no
// lower bound here; onLastStep returns for selectGroup before calling this.
KioskStatus previous(KioskStatus status) { return KioskStatus(int(status) - 1); }

// Groups come out in the order of their first device: devices in groups A, B, A give A, B.
QStringList distinctGroups(const QList<Device> &devices)
{
    QStringList groups;
    for (const Device &device : devices)
        if (!groups.contains(device.group))
            groups << device.group;
    return groups;
}

// A fault is offered unless the device's first price entry for it switches it off.
QList<Error> offeredFaults(const QList<Error> &faults, const std::optional<Device> &device)
{
    // Without a device or without a price list there is nothing that could switch a fault off, so
    // the whole list is offered.
    if (!device || !device->errorPrices)
        return faults;
    QList<Error> offered;
    for (const Error &fault : faults) {
        const auto &prices = *device->errorPrices;
        const auto entry = std::find_if(prices.begin(), prices.end(),
                                        [&](const ErrorPrice &price) { return price.error == fault.id; });
        // A fault without an entry stays on offer. When a fault has two entries, the first
        // disabled and the second enabled, the search stops at the first and the fault is left
        // out.
        if (entry == prices.end() || entry->enabled)
            offered << fault;
    }
    return offered;
}

// QString::number writes a point whatever the system's language, so the replacement is reliable.
// There are no thousands separators: 1234.5 becomes 1234,50.
QString amount(double value) { return QString::number(value, 'f', 2).replace(u'.', u','); }

} // namespace

KioskRepositories KioskRepositories::of(const ScopePtr &scope, const QString &visitor)
{
    return {std::make_shared<AppwriteCustomerRepository>(scope), std::make_shared<AppwriteDeviceRepository>(scope),
            std::make_shared<AppwriteErrorRepository>(scope), std::make_shared<KioskJobs>(scope, visitor)};
}

// An email and code given here are merely stored; signing in with them waits for Init. The
// registrations below tie each handler to the event type in its signature.
KioskBloc::KioskBloc(KioskRepositories repositories, bool isFrontend, std::optional<QString> code,
                     std::optional<QString> email, std::optional<QString> storeId)
    : Bloc(KioskState{.storeId = std::move(storeId),
                      .b2bEmail = std::move(email),
                      .b2bCode = std::move(code),
                      .isFrontend = isFrontend})
    , m_repositories(std::move(repositories))
{
    on(&KioskBloc::onInit);
    on(&KioskBloc::onResetB2B);
    on(&KioskBloc::onMatchRegular);
    on(&KioskBloc::onMatchB2B);
    on(&KioskBloc::onLastStep);
    on(&KioskBloc::onNextStep);
    on(&KioskBloc::onJumpStep);
    on(&KioskBloc::onLoadDevices);
    on(&KioskBloc::onLoadErrors);
    on(&KioskBloc::onChangeGroup);
    on(&KioskBloc::onChangeManufacturer);
    on(&KioskBloc::onChangeTag);
    on(&KioskBloc::onChangeDevice);
    on(&KioskBloc::onSelectError);
    on(&KioskBloc::onEnteredCode);
    on(&KioskBloc::onCreateKioskJob);
    on(&KioskBloc::onResetKiosk);
}

// Leaves the status alone, so the customer stays on the same step with the message and can try
// again. The load failures set KioskStatus::error instead.
void KioskBloc::reportFailure(const QString &message)
{
    KioskState failed = next();
    failed.loading = false;
    failed.error = true;
    failed.message = message;
    emitState(failed);
}

// Clears the error flag, so a failure is not carried into the state after it. The loading flag is
// copied as it stands, so a handler that has set it must clear it on success as well as on
// failure.
KioskState KioskBloc::next() const
{
    KioskState copy = state();
    copy.error = false;
    return copy;
}

void KioskBloc::onInit(const Init &)
{
    // Remembered before the state below sets routed to true; read afterwards it would always be
    // true and the sign-in from a link would never start. A second Init finds it true and does not
    // sign in again.
    const bool alreadyRouted = state().routed;
    KioskState routed = next();
    routed.routed = true;
    emitState(routed);
    // Both parts are needed. The last argument marks the sign-in as coming from the link, which
    // makes onMatchB2B move on to the route step.
    if (!alreadyRouted && state().b2bEmail && state().b2bCode)
        add(MatchB2BCustomer{*state().b2bEmail, *state().b2bCode, true});
}

void KioskBloc::onResetB2B(const ResetB2B &)
{
    KioskState reset = next();
    reset.b2bEmail.reset();
    reset.b2bCode.reset();
    emitState(reset);
}

// Overwrites the contact fields outright, and a missing email or telephone becomes empty instead
// of keeping what was typed. With withSalutation false the salutation already entered is left as
// it is.
void KioskBloc::fillContact(const Customer &customer, bool withSalutation)
{
    KioskTexts &typed = texts();
    if (withSalutation)
        typed.anrede = customer.anrede.value_or(QString());
    typed.firstName = customer.firstName;
    typed.lastName = customer.lastName;
    typed.street = customer.street;
    typed.plz = customer.plz;
    typed.city = customer.city;
    typed.email = customer.email.value_or(QString());
    typed.telephone = customer.telephone.value_or(QString());
}

QCoro::Task<> KioskBloc::onMatchRegular(MatchRegularCustomer event)
{
    KioskState loading = next();
    loading.loading = true;
    emitState(loading);
    try {
        QCoro::Task<std::optional<RegularCustomerMatch>> matching = m_repositories.jobs->matchRegularCustomerJob(
            event.numberName, event.imeiSN);
        const std::optional<RegularCustomerMatch> match = co_await std::move(matching);
        // Finding nobody is thrown as a UserMessage, so it takes the same way out through the
        // catch block as a failed request, and loading is cleared in one place.
        if (!match)
            throw UserMessage(QStringLiteral("Es wurde kein Kunde mit diesen Angaben gefunden."));
        texts().imei = event.imeiSN;
        fillContact(match->customer, false);
        std::optional<Device> device;
        // The device is searched for in the catalogue already loaded. If the match names none, or
        // one that is not in the list, the customer is still taken over but no selection follows.
        for (const Device &candidate : state().devices)
            if (match->deviceId && candidate.id == *match->deviceId) {
                device = candidate;
                break;
            }
        KioskState found = next();
        found.loading = false;
        found.customer = match->customer;
        emitState(found);
        if (device) {
            // The order matters: ChangeManufacturer filters by the group in the state, and
            // ChangeDevice comes last because its status, selectErrors, is the one that should
            // remain.
            add(ChangeGroup{device->group});
            add(ChangeManufacturer{device->manufacturer});
            add(ChangeDevice{*device});
        }
    } catch (...) {
        // Has to be called inside the catch block, as it is given no exception and works on the
        // one being handled. The general sentence is used when it returns no text for the
        // customer.
        const QString text = caughtUserMessage(QStringLiteral("Fehler beim Kunden Matching "))
                                 .value_or(QStringLiteral("Der Kunde konnte nicht gesucht werden."));
        reportFailure(text);
    }
}

QCoro::Task<> KioskBloc::onMatchB2B(MatchB2BCustomer event)
{
    KioskState loading = next();
    loading.loading = true;
    emitState(loading);
    try {
        const Customer customer = co_await m_repositories.jobs->matchB2BCustomerJob(event.email, event.code);
        fillContact(customer, false);
        KioskState found = next();
        // A sign-in from a link moves to the route step; one typed in the kiosk keeps the step it
        // was started on.
        if (event.fromLink)
            found.status = KioskStatus::route;
        found.loading = false;
        found.customer = customer;
        found.b2bEmail = event.email;
        found.b2bCode = event.code;
        emitState(found);
    } catch (...) {
        const QString text = caughtUserMessage(QStringLiteral("Fehler beim Kunden Matching "))
                                 .value_or(QStringLiteral("Die Anmeldung ist fehlgeschlagen."));
        reportFailure(text);
    }
}

// Mostly one step down the enum, with two exceptions: a business customer skips the contact step
// on the way back as on the way forward, and the tag steps are undone one tag at a time.
void KioskBloc::onLastStep(const LastStep &)
{
    const KioskStatus status = state().status;
    if (status == KioskStatus::summary && state().isBusiness()) {
        KioskState back = next();
        back.status = KioskStatus::enterDetails;
        emitState(back);
        return;
    }
    if (status == KioskStatus::selectGroup)
        return;
    KioskState back = next();
    back.status = previous(status);
    const bool tagged = !state().tags.isEmpty();
    // With tags A and B chosen, Back from the model list removes B, works out the tags that can
    // follow A and shows the tag step again. With no tag chosen, Back from the model list goes to
    // the manufacturers, because the tag step in between was never shown. On the tag step without
    // a chosen tag, the ordinary previous step applies.
    if (status == KioskStatus::selectModell || (status == KioskStatus::selectTag && tagged)) {
        if (!tagged) {
            back.status = KioskStatus::selectManufacturer;
        } else {
            back.status = KioskStatus::selectTag;
            back.tags.removeLast();
            back.validTags = validateTags(back.devices, back.group.value_or(QString()),
                                          back.manufacturer.value_or(QString()), back.tags);
        }
    }
    emitState(back);
}

void KioskBloc::prefillRepairCost()
{
    const KioskState &current = state();
    // A missing device counts as 0.0, so the field is then left alone. A positive sum replaces
    // what is in the field each time the customer goes on from the faults.
    const double sum = current.device ? calculateJobSum(*current.device, current.selectedErrors, current.isBusiness())
                                      : 0.0;
    // Without a price the field stays empty, so the customer is not asked to release a repair up to 0,00 €.
    if (sum > 0.0)
        texts().repairCost = amount(sum);
}

QCoro::Task<> KioskBloc::matchContact()
{
    KioskState loading = next();
    loading.loading = true;
    emitState(loading);
    try {
        // Copied before the request, so the values being matched stay fixed while the customer
        // could still be typing.
        const KioskTexts typed = texts();
        QCoro::Task<std::optional<Customer>> matching = m_repositories.customers->matchCustomer(
            typed.firstName, typed.lastName, typed.street, typed.plz, typed.city);
        const std::optional<Customer> found = co_await std::move(matching);
        // A match is no condition for going on: without one the typed contact stays, customer
        // becomes empty and the summary follows all the same.
        if (found)
            fillContact(*found, true);
        KioskState matched = next();
        matched.status = KioskStatus::summary;
        matched.loading = false;
        matched.customer = found;
        emitState(matched);
    } catch (...) {
        // A failed lookup is logged and not shown. Loading ends and the status stays at
        // enterCustomerData, so the step can be confirmed again.
        logCaughtFailure(QStringLiteral("Fehler beim Kundenmatching "));
        KioskState failed = next();
        failed.loading = false;
        emitState(failed);
    }
}

// The selection steps add the same event as a fresh choice would, so both run through one handler;
// without a choice nothing happens. For a device this means that onChangeDevice clears the chosen
// faults again and reloads them.
QCoro::Task<> KioskBloc::onNextStep(NextStep)
{
    const KioskState &current = state();
    switch (current.status) {
    case KioskStatus::selectGroup:
        if (current.group)
            add(ChangeGroup{*current.group});
        break;
    case KioskStatus::selectManufacturer:
        if (current.manufacturer)
            add(ChangeManufacturer{*current.manufacturer});
        break;
    case KioskStatus::selectModell:
        if (current.device)
            add(ChangeDevice{*current.device});
        break;
    case KioskStatus::selectErrors: {
        prefillRepairCost();
        KioskState details = next();
        details.status = KioskStatus::enterDetails;
        emitState(details);
        break;
    }
    case KioskStatus::enterDetails: {
        KioskState contact = next();
        // Business customers go straight to the summary, without the contact step and the lookup
        // in matchContact.
        contact.status = current.isBusiness() ? KioskStatus::summary : KioskStatus::enterCustomerData;
        emitState(contact);
        break;
    }
    case KioskStatus::enterCustomerData:
        co_await matchContact();
        break;
    default:
        break;
    }
}

void KioskBloc::onJumpStep(const JumpStep &event)
{
    // Jumps go backwards only; the current step and later ones are ignored. The choices made so
    // far stay in the state, including tags, which Back would remove.
    if (int(event.status) >= int(state().status))
        return;
    KioskState jumped = next();
    jumped.status = event.status;
    emitState(jumped);
}

QCoro::Task<> KioskBloc::onLoadDevices(LoadDevices)
{
    KioskState loading = next();
    loading.loading = true;
    emitState(loading);
    try {
        const DeviceCatalogue catalogue = co_await m_repositories.devices->listAllDevicesAndManufacturers();
        KioskState loaded = next();
        loaded.status = KioskStatus::selectGroup;
        loaded.loading = false;
        loaded.statusElement = catalogue.kioskStatus;
        loaded.groups = distinctGroups(catalogue.devices);
        loaded.manufacturers = catalogue.manufacturers;
        loaded.devices = catalogue.devices;
        emitState(loaded);
    } catch (...) {
        logCaughtFailure(QStringLiteral("Fehler beim Laden der Geräte im Kioskmode: "));
        // Shown as a status of its own and not through reportFailure, since without the catalogue
        // there is no step the customer could stay on.
        KioskState failed = next();
        failed.status = KioskStatus::error;
        failed.loading = false;
        failed.message = kDevicesFailed;
        emitState(failed);
    }
}

QCoro::Task<> KioskBloc::onLoadErrors(LoadErrors)
{
    KioskState loading = next();
    loading.loading = true;
    emitState(loading);
    try {
        const std::optional<QString> deviceId = state().device ? std::optional(state().device->id) : std::nullopt;
        // The fault catalogue is asked for only while the state has none. Later device changes
        // need just the device.
        const bool wantCatalogue = state().errors.isEmpty();
        const KioskCatalogue answer = co_await m_repositories.errors->listAllErrors(deviceId, wantCatalogue);
        KioskState loaded = next();
        // An answer without a catalogue keeps the faults already loaded, and one without a device
        // keeps the chosen device. The offered faults are worked out after both, because they
        // depend on the final list and on that device's prices.
        if (answer.first)
            loaded.errors = *answer.first;
        if (answer.second)
            loaded.device = answer.second;
        loaded.validErrors = offeredFaults(loaded.errors, loaded.device);
        loaded.status = KioskStatus::selectErrors;
        loaded.loading = false;
        emitState(loaded);
    } catch (...) {
        logCaughtFailure(QStringLiteral("Fehler beim Laden der Fehlermeldungen im Kioskmode: "));
        KioskState failed = next();
        failed.status = KioskStatus::error;
        failed.loading = false;
        failed.message = kErrorsFailed;
        emitState(failed);
    }
}

void KioskBloc::onChangeGroup(const ChangeGroup &event)
{
    KioskState changed = next();
    changed.validManufacturers.clear();
    for (const Manufacturer &manufacturer : changed.manufacturers) {
        // A manufacturer is offered when at least one device of the group carries its name. The
        // result keeps the order of the loaded manufacturer list.
        const bool offered = std::any_of(changed.devices.begin(), changed.devices.end(), [&](const Device &device) {
            return device.group == event.group && device.manufacturer == manufacturer.manufacturer;
        });
        if (offered)
            changed.validManufacturers << manufacturer;
    }
    changed.status = KioskStatus::selectManufacturer;
    // Tags belong to the previous group and manufacturer and would wrongly narrow the new
    // selection.
    changed.tags.clear();
    changed.group = event.group;
    emitState(changed);
}

void KioskBloc::onChangeManufacturer(const ChangeManufacturer &event)
{
    KioskState changed = next();
    const QString group = changed.group.value_or(QString());
    changed.validDevices = validateDevicesByTags(changed.devices, group, event.manufacturer, {});
    changed.validTags = validateTags(changed.devices, group, event.manufacturer, {});
    // When the devices have no tags to tell them apart by, the tag step is left out and the models
    // follow directly.
    changed.status = changed.validTags.isEmpty() ? KioskStatus::selectModell : KioskStatus::selectTag;
    changed.tags.clear();
    changed.manufacturer = event.manufacturer;
    emitState(changed);
}

void KioskBloc::onChangeTag(const ChangeTag &event)
{
    KioskState changed = next();
    // A tag tapped twice is kept once. Each new tag narrows devices and remaining tags together,
    // and the tag step repeats until no further tag is left to offer.
    if (!changed.tags.contains(event.tag))
        changed.tags << event.tag;
    const QString group = changed.group.value_or(QString());
    const QString manufacturer = changed.manufacturer.value_or(QString());
    changed.validDevices = validateDevicesByTags(changed.devices, group, manufacturer, changed.tags);
    changed.validTags = validateTags(changed.devices, group, manufacturer, changed.tags);
    changed.status = changed.validTags.isEmpty() ? KioskStatus::selectModell : KioskStatus::selectTag;
    emitState(changed);
}

void KioskBloc::onChangeDevice(const ChangeDevice &event)
{
    KioskState changed = next();
    changed.status = KioskStatus::selectErrors;
    changed.device = event.device;
    // Which faults are offered and what they cost depends on the device, so a choice made for
    // another one is dropped.
    changed.selectedErrors.clear();
    emitState(changed);
    // Added after the state is emitted, because onLoadErrors takes the device id from the state.
    add(LoadErrors{});
}

void KioskBloc::onSelectError(const SelectError &event)
{
    KioskState changed = next();
    // Works as a switch: removeOne reports false when the fault was not selected, and then it is
    // added. Tapping the same fault twice leaves the selection as it was.
    if (!changed.selectedErrors.removeOne(event.error))
        changed.selectedErrors << event.error;
    changed.status = KioskStatus::selectErrors;
    emitState(changed);
}

void KioskBloc::onEnteredCode(const EnteredCode &event)
{
    KioskState changed = next();
    changed.password = event.code;
    emitState(changed);
}

QCoro::Task<> KioskBloc::onCreateKioskJob(CreateKioskJob event)
{
    KioskState loading = next();
    loading.loading = true;
    emitState(loading);
    try {
        // The checks stand inside the try block, so their messages reach the customer through the
        // catch below and loading is cleared. They run before an id is made.
        if (event.signature.isEmpty())
            throw UserMessage(kNoSignature);
        if (!state().device)
            throw UserMessage(QStringLiteral("Es ist kein Gerät gewählt."));
        // The shop's kiosk status is read with the catalogue; without it the job would have no status.
        if (!state().statusElement)
            throw UserMessage(QStringLiteral(
                "Die Werkstatt hat keinen Status für Kiosk-Aufträge eingerichtet. Bitte wenden Sie sich an einen "
                "Mitarbeiter."));
        // The id and key outlive a failed attempt, so sending again names the same job instead of
        // a new one. They are made anew only after a success or a reset has cleared them.
        if (m_pendingJobId.isEmpty()) {
            m_pendingJobId = newDocumentId();
            m_pendingRetryKey = newSecret();
        }
        KioskIntake intake{m_pendingJobId,         m_pendingRetryKey, event.branchId,  *state().device,
                           state().selectedErrors, state().customer,  event.signature, texts()};
        // The code the customer accepted is the one the job carries, even when a later code dialog was left empty.
        if (!state().password.isEmpty())
            intake.texts.code = state().password;
        const auto [customer, job] = co_await m_repositories.jobs->createExternalJob(std::move(intake));
        // Reached only when the job was created; an exception skips these two lines and so keeps
        // the pair for the next attempt.
        m_pendingJobId.clear();
        m_pendingRetryKey.clear();
        KioskState sent = next();
        sent.status = KioskStatus::submitted;
        sent.loading = false;
        sent.customer = customer;
        sent.job = job;
        emitState(sent);
    } catch (...) {
        const QString text = caughtUserMessage(QStringLiteral("Fehler beim Anlegen im Kiosk: "))
                                 .value_or(QStringLiteral("unbekannter Fehler"));
        reportFailure(kSubmitFailed + text + u')');
    }
}

void KioskBloc::onResetKiosk(const ResetKiosk &)
{
    // Prepares the kiosk for the next customer. The pending id and key must go with the typed
    // fields, or the next order would be sent under the id of an earlier failed one. The loaded
    // catalogue and the business email and code stay, so the next order can begin without loading
    // the devices again.
    texts() = KioskTexts{};
    m_pendingJobId.clear();
    m_pendingRetryKey.clear();
    KioskState reset = next();
    reset.status = KioskStatus::selectGroup;
    reset.job.reset();
    reset.customer.reset();
    reset.group.reset();
    reset.manufacturer.reset();
    reset.device.reset();
    reset.selectedErrors.clear();
    reset.password.clear();
    emitState(reset);
}

} // namespace corvalind
