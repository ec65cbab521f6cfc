// The editors of other records the job editor opens: creating a customer, a device or a fault from its field,
// configuring a maintenance for the job's device, and the explanation of the signature pad.

#include "components/custom_text_field.h"
#include "components/notifications.h"
#include "core/cache.h"
#include "features/job_editor/screens/add_job/add_job_screen.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Accepts null and then does nothing, so callers pass the result of field() straight in without
// checking it.
void refocus(CustomTextField *target)
{
    if (target)
        target->input()->setFocus(Qt::OtherFocusReason);
}

} // namespace

// The editor's outcome comes back through the cache slot createdCustomer, not through the awaited
// call. The slot is emptied before the route opens and read once it finishes; if it is still
// empty, the job's customer stays as it was and only the focus returns to the field.
QCoro::Task<> AddJobScreen::createCustomer()
{
    // The page can be destroyed while the coroutine is suspended, which would leave `this`
    // dangling. The guard must be tested after the await, before any member is used.
    QPointer<AddJobScreen> self(this);
    // A copy in the coroutine's frame, so the callable outlives the page if that goes away while
    // the route is still running.
    const RouteToCustomer route = m_inputs.routeToCustomer;
    if (!route) {
        generateCustomFlushBar(this, u"Der Kundeneditor ist in dieser Version noch nicht verfügbar."_s, u"Kunde"_s,
                               true)
            ->display();
        refocus(field(u"customer"_s));
        co_return;
    }
    // Only a customer created now is chosen: one left from an earlier editor would slip into this job unseen.
    cache().setNothing(cache_keys::createdCustomer);
    CustomerRouteArguments arguments{.customer = std::nullopt, .closeOnSave = true};
    co_await route(this, std::move(arguments));
    if (!self)
        co_return;
    // Taken by this job alone: a new job opened later starts with no customer.
    if (const std::optional<Customer> created = cache().get<Customer>(cache_keys::createdCustomer)) {
        cache().setNothing(cache_keys::createdCustomer);
        add_job::ChangeData change;
        change.customer = Clearable<Customer>(std::in_place, created);
        send(change);
    }
    refocus(field(u"customer"_s));
}

// Same handover as createCustomer, through the slot createdDevice: empty it, await the route,
// check the guard, then take the record.
QCoro::Task<> AddJobScreen::createDevice()
{
    QPointer<AddJobScreen> self(this);
    const RouteToDevice route = m_inputs.routeToDevice;
    if (!route) {
        generateCustomFlushBar(this, u"Der Geräteeditor ist in dieser Version noch nicht verfügbar."_s,
                               m_inputs.store.getCustomName(u"Gerät"_s), true)
            ->display();
        refocus(field(u"device"_s));
        co_return;
    }
    cache().setNothing(cache_keys::createdDevice);
    DeviceRouteArguments arguments{.device = std::nullopt, .closeOnSave = true};
    co_await route(this, std::move(arguments));
    if (!self)
        co_return;
    if (const std::optional<Device> created = cache().get<Device>(cache_keys::createdDevice)) {
        cache().setNothing(cache_keys::createdDevice);
        add_job::ChangeData change;
        change.device = Clearable<Device>(std::in_place, created);
        send(change);
    }
    // Reached with or without a new device, so the keyboard focus returns to the field either way.
    refocus(field(u"device"_s));
}

// Unlike customer and device, which are sent as a ChangeData, a new fault goes out as an
// AddErrorToList event.
QCoro::Task<> AddJobScreen::createError()
{
    QPointer<AddJobScreen> self(this);
    const RouteToError route = m_inputs.routeToError;
    if (!route) {
        generateCustomFlushBar(this, u"Der Fehlereditor ist in dieser Version noch nicht verfügbar."_s, u"Fehler"_s,
                               true)
            ->display();
        refocus(field(u"faults"_s));
        co_return;
    }
    cache().setNothing(cache_keys::createdError);
    ErrorRouteArguments arguments{.error = std::nullopt, .closeOnSave = true};
    co_await route(this, std::move(arguments));
    if (!self)
        co_return;
    if (const std::optional<Error> created = cache().get<Error>(cache_keys::createdError)) {
        // `created` is a local copy, so emptying the slot afterwards does not touch what is sent.
        send(add_job::AddErrorToList{*created});
        cache().setNothing(cache_keys::createdError);
        // Drops the search text once a fault was created; without one, the typed text stays.
        field(u"faults"_s)->setText(QString());
    }
    refocus(field(u"faults"_s));
}

// Nothing is read back, and no member is used after the await, so no QPointer guard is needed
// here.
QCoro::Task<> AddJobScreen::configureMaintenance()
{
    const RouteToMaintenance route = m_inputs.routeToMaintenance;
    if (!route) {
        generateCustomFlushBar(this, u"Die Wartungen sind in dieser Version noch nicht verfügbar."_s, u"Wartung"_s,
                               true)
            ->display();
        co_return;
    }
    // The reference is only used to copy customer and device into the arguments before the
    // coroutine suspends; the IMEI comes from the field's current text instead.
    const AddJobState &state = m_bloc->state();
    MaintenanceRouteArguments arguments{
        .customer = state.customer, .device = state.device, .imei = field(u"imei"_s)->text()};
    co_await route(this, std::move(arguments));
}

QCoro::Task<> AddJobScreen::explainSignaturePad()
{
    const auto show = m_dialogs.signatureHelp;
    co_await show(this);
}

} // namespace corvalind
