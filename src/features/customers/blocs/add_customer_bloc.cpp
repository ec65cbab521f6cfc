/*
 * Handles the events of the editor for one customer, from loading and saving to shop access, the
 * accounting contact and the statistics file. Apart from loading the parents, a handler that waits
 * for a repository emits loading before the wait; failures are caught in the handlers and shown as
 * an error state. States are derived with copyWith, after a wait from state() as it is by then,
 * which keeps changes made meanwhile. Registering is a chain: onRegister stores the hashed
 * password and, the first time, adds the event that sends the welcome mail with the plain one.
 */
#include "features/customers/blocs/add_customer_bloc.h"

#include "bloc/bloc_support.h"
#include "core/utils/access_password_hash.h"
#include "core/utils/clock.h"
#include "core/utils/file_output.h"
#include "features/customers/blocs/access_password.h"
#include "features/customers/blocs/customer_statistics_file.h"
#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/record_list/record_list_state.h"
#include "repositories/common/user_message.h"

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace corvalind {

namespace {

// The detail of a failure as the user may read it; raw failure texts stay in the log.
QString failureDetail(const QString &description)
{
    return caughtUserMessage(description).value_or(u"Die Verbindung zum Server ist fehlgeschlagen"_s);
}

} // namespace

// An empty field in changes means keep, with two exceptions: messageOverride and unsentPassword
// are taken over in every case. A call that does not name them therefore resets them, and an
// unsent password is gone from the next state built here.
AddCustomerState AddCustomerState::copyWith(AddCustomerStatus next, Changes changes) const
{
    AddCustomerState copy = *this;
    copy.status = next;
    if (changes.category)
        copy.category = *changes.category;
    if (changes.customer)
        copy.customer = std::move(changes.customer);
    if (changes.customerJobHistorie)
        copy.customerJobHistorie = std::move(changes.customerJobHistorie);
    if (changes.documentCount)
        copy.documentCount = *changes.documentCount;
    // Two optionals are nested: the outer one says whether to change, the inner one may be empty,
    // which clears the contact. onEdit uses this after a save.
    if (changes.lexofficeCustomer)
        copy.lexofficeCustomer = *changes.lexofficeCustomer;
    if (changes.message)
        copy.message = std::move(changes.message);
    copy.messageOverride = changes.messageOverride;
    if (changes.offset)
        copy.offset = *changes.offset;
    if (changes.parents)
        copy.parents = std::move(*changes.parents);
    if (changes.showHistory)
        copy.showHistory = *changes.showHistory;
    copy.unsentPassword = std::move(changes.unsentPassword);
    return copy;
}

AddCustomerState AddCustomerState::copyWith(AddCustomerStatus next) const { return copyWith(next, Changes{}); }

// The category is taken from the customer only when it has one; for a new customer, or one with an
// empty category, the state's own default stays.
static AddCustomerState initialState(const AddCustomerOptions &options)
{
    AddCustomerState state;
    state.customer = options.customer;
    if (options.customer && !options.customer->category.isEmpty())
        state.category = options.customer->category;
    state.language = options.language;
    state.kiosk = options.kiosk;
    return state;
}

AddCustomerBloc::AddCustomerBloc(AddCustomerDependencies dependencies, AddCustomerOptions options)
    : Bloc(initialState(options))
    , m_dependencies(std::move(dependencies))
{
    on(&AddCustomerBloc::onInitialize);
    on(&AddCustomerBloc::onToggleHistory);
    on(&AddCustomerBloc::onLoadHistory);
    on(&AddCustomerBloc::onChangeCategory);
    on(&AddCustomerBloc::onEdit);
    on(&AddCustomerBloc::onAdd);
    on(&AddCustomerBloc::onDelete);
    on(&AddCustomerBloc::onToggleParent);
    on(&AddCustomerBloc::onRegister);
    on(&AddCustomerBloc::onSendWelcome);
    on(&AddCustomerBloc::onGetLexoffice);
    on(&AddCustomerBloc::onOpenLexoffice);
    on(&AddCustomerBloc::onStatistics);
}

// A new customer has no parents to load, so nothing is emitted. The customer is copied before the
// wait because the state may be replaced during it.
QCoro::Task<> AddCustomerBloc::onInitialize(add_customer::InitializeCustomer)
{
    if (!state().customer)
        co_return;
    const Customer customer = *state().customer;
    try {
        QList<Customer> parents = co_await m_dependencies.customers->getParentCustomers(customer);
        emitState(state().copyWith(AddCustomerStatus::initial, {.parents = std::move(parents)}));
    } catch (...) {
        const QString detail = failureDetail(u"Fehler beim Laden von parents "_s);
        emitState(state().copyWith(AddCustomerStatus::error,
                                   {.message = u"Fehler beim Laden der Übergeordneten Kunden ("_s + detail + u")"_s,
                                    .messageOverride = true}));
    }
}

// The first opening loads offset 0. An empty list already counts as loaded, since the test asks
// whether the optional is set, so reopening does not load again.
void AddCustomerBloc::onToggleHistory(const add_customer::ToggleCustomerJobHistorie &)
{
    const bool open = !state().showHistory;
    emitState(state().copyWith(AddCustomerStatus::loaded, {.showHistory = open}));
    if (open && !state().customerJobHistorie)
        add(add_customer::LoadCustomerJobHistorie{.offset = 0});
}

QCoro::Task<> AddCustomerBloc::onLoadHistory(add_customer::LoadCustomerJobHistorie event)
{
    // Taken before the wait to tell this load from later ones. With two quick page changes, the
    // answer to the first finds its ticket outdated and is dropped, even if it arrives last.
    const LoadTicket ticket = beginLoad();
    emitState(state().copyWith(AddCustomerStatus::loading));
    // The same rule as the lists: the pager's buttons are always active.
    const int offset = resolveListOffset(event.offset, state().documentCount);
    const std::optional<Customer> customer = state().customer;
    try {
        if (!customer)
            throw UserMessage(u"Der Kunde ist noch nicht gespeichert"_s);
        JobRepository::OverviewPage page = co_await m_dependencies.jobs->listJobsByCustomerId(customer->id, offset);
        if (!isLatest(ticket))
            co_return;
        // The count returned with the page becomes documentCount, from which the next call works
        // out its offset.
        emitState(state().copyWith(
            AddCustomerStatus::loaded,
            {.customerJobHistorie = std::move(page.second), .documentCount = int(page.first), .offset = offset}));
    } catch (...) {
        const QString detail = failureDetail(u"Fehler beim Laden der Kundenhistorie "_s);
        if (isLatest(ticket))
            emitState(state().copyWith(
                AddCustomerStatus::error,
                {.message = u"Fehler beim Laden der Historie ("_s + detail + u")"_s, .messageOverride = true}));
    }
}

void AddCustomerBloc::onChangeCategory(const add_customer::ChangeCategory &event)
{
    emitState(state().copyWith(AddCustomerStatus::loaded, {.category = event.category}));
}

QCoro::Task<> AddCustomerBloc::onAdd(add_customer::AddCustomer event)
{
    emitState(state().copyWith(AddCustomerStatus::loading));
    try {
        Customer stored = co_await m_dependencies.customers->createCustomer(event.customer);
        // savedCreate instead of saved tells the listener that the save was asked for together
        // with a job (withJob). The stored customer replaces the one in the state, so later
        // handlers work with what the repository returned.
        emitState(state().copyWith(event.withJob ? AddCustomerStatus::savedCreate : AddCustomerStatus::saved,
                                   {.customer = std::move(stored)}));
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Erstellen eines Kunden "_s);
        // Without a user text the message is set to empty, not left out, since copyWith would
        // otherwise keep the previous message.
        emitState(state().copyWith(AddCustomerStatus::error, {.message = text.value_or(QString())}));
    }
}

QCoro::Task<> AddCustomerBloc::onEdit(add_customer::EditCustomer event)
{
    emitState(state().copyWith(AddCustomerStatus::loading));
    try {
        Customer stored = co_await m_dependencies.customers->updateCustomer(event.customer);
        // The status is initial here, not saved: the fields are refreshed first and the report
        // follows after the pause. The inner empty optional also drops a contact loaded earlier.
        emitState(state().copyWith(AddCustomerStatus::initial,
                                   {.customer = std::move(stored), .lexofficeCustomer = std::optional<Customer>()}));
        // The page draws the stored customer into its fields once before the save is reported.
        co_await QCoro::sleepFor(100ms);
        emitState(state().copyWith(event.withJob ? AddCustomerStatus::savedCreate : AddCustomerStatus::saved));
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Bearbeiten eines Kunden "_s);
        emitState(state().copyWith(AddCustomerStatus::error, {.message = text.value_or(QString())}));
    }
}

QCoro::Task<> AddCustomerBloc::onDelete(add_customer::DeleteCustomer event)
{
    // A linked customer lives on at the accounting service; deleting it here only would bring it back with
    // the next synchronisation.
    if (event.customer.lexContactId) {
        emitState(state().copyWith(AddCustomerStatus::error,
                                   {.message = add_customer::kLinkedNotDeleted, .messageOverride = true}));
        co_return;
    }
    emitState(state().copyWith(AddCustomerStatus::loading));
    try {
        co_await m_dependencies.customers->deleteCustomer(event.customer);
        emitState(state().copyWith(AddCustomerStatus::deleted));
    } catch (...) {
        const QString detail = failureDetail(u"Fehler beim Löschen eines Kunden "_s);
        emitState(state().copyWith(
            AddCustomerStatus::error,
            {.message = u"Der Kunde konnte nicht gelöscht werden ("_s + detail + u")"_s, .messageOverride = true}));
    }
}

// Changes the list in the state only; nothing is stored here. Toggling an absent customer appends
// it, toggling a present one removes every equal entry.
void AddCustomerBloc::onToggleParent(const add_customer::ToggleParentCustomer &event)
{
    QList<Customer> parents = state().parents;
    if (parents.contains(event.customer))
        parents.removeAll(event.customer);
    else
        parents.append(event.customer);
    emitState(state().copyWith(AddCustomerStatus::loaded, {.parents = std::move(parents)}));
}

QCoro::Task<> AddCustomerBloc::onRegister(add_customer::RegisterB2BCustomer event)
{
    emitState(state().copyWith(AddCustomerStatus::loading));
    try {
        if (!state().customer)
            throw UserMessage(u"Der Kunde ist noch nicht gespeichert"_s);
        Customer customer = *state().customer;
        // Must be read before the new hash is written to code below, or the customer would always
        // look registered already and no welcome mail would go out.
        const bool firstRegistration = !customer.code.has_value();
        // Checks the typed password, since the hash says nothing about its length. Nine characters
        // are refused, ten pass, and nothing has been stored yet when this throws.
        if (event.code.size() < kMinimumAccessPasswordLength)
            throw UserMessage(u"Das Passwort muss mindestens %1 Zeichen lang sein"_s.arg(kMinimumAccessPasswordLength));
        customer.email = event.email;
        customer.code = hashAccessPassword(event.code);
        Customer stored = co_await m_dependencies.customers->updateCustomer(customer);
        emitState(state().copyWith(AddCustomerStatus::saved, {.customer = std::move(stored)}));
        // The mail event carries event.code because the stored customer holds only the hash, from
        // which the password cannot be read back. A later password change stores the new hash
        // without a mail.
        if (firstRegistration)
            add(add_customer::SendWelcomeEmail{.store = event.store, .password = event.code});
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Registrieren eines Kunden als B2B "_s);
        emitState(state().copyWith(AddCustomerStatus::error, {.message = text.value_or(QString())}));
    }
}

// With a password in the event the mail goes out without touching the stored customer; without
// one, or with an empty one, a new password is generated and its hash replaces the customer's
// current one first.
QCoro::Task<> AddCustomerBloc::onSendWelcome(add_customer::SendWelcomeEmail event)
{
    emitState(state().copyWith(AddCustomerStatus::loading));
    // The password stored for the customer by now; the mail is its only other copy.
    std::optional<QString> stored = event.password;
    if (stored && stored->isEmpty())
        stored.reset();
    try {
        if (!state().customer)
            throw UserMessage(u"Der Kunde ist noch nicht gespeichert"_s);
        // Tested before a password is generated, so a missing mail function does not cost the
        // customer the password in use.
        if (!m_dependencies.sendWelcomeMail)
            throw UserMessage(u"Der E-Mail-Versand ist nicht eingerichtet"_s);
        Customer customer = *state().customer;
        if (!stored) {
            const QString generated = generateAccessPassword();
            customer.code = hashAccessPassword(generated);
            customer = co_await m_dependencies.customers->updateCustomer(customer);
            // Set only after the update has succeeded. If the update throws, stored stays empty
            // and the error state does not report a password that may not be in force.
            stored = generated;
            // Puts the new hash into the state before the mail goes out, so it is there even when
            // sending fails.
            emitState(state().copyWith(AddCustomerStatus::loading, {.customer = customer}));
        }
        // Only the mail carries the password itself.
        Customer addressed = customer;
        addressed.code = *stored;
        const bool sent = co_await m_dependencies.sendWelcomeMail(addressed, event.store);
        if (!sent)
            throw UserMessage(u"Der Kunde hat keine E-Mail-Adresse"_s);
        emitState(state().copyWith(AddCustomerStatus::sentEmail));
    } catch (...) {
        const QString detail = failureDetail(u"Fehler beim Senden der B2B Benachrichtigung "_s);
        // The error state hands the password on, because after a failed mail it could not be read
        // back from the hash.
        emitState(state().copyWith(AddCustomerStatus::error,
                                   {.message = u"Fehler beim Versenden der Willkommens-E-Mail ("_s + detail + u")"_s,
                                    .messageOverride = true,
                                    .unsentPassword = stored}));
    }
}

// Puts the fetched contact beside the customer in the state, who stays unchanged; blanks around
// the entered id are cut off first.
QCoro::Task<> AddCustomerBloc::onGetLexoffice(add_customer::GetLexofficeCustomer event)
{
    emitState(state().copyWith(AddCustomerStatus::loading));
    try {
        Customer contact = co_await m_dependencies.customers->getLexofficeCustomer(event.contactId.trimmed());
        emitState(state().copyWith(AddCustomerStatus::loaded, {.lexofficeCustomer = std::move(contact)}));
    } catch (...) {
        const QString detail = failureDetail(u"Fehler beim Laden des Lexoffice-Kunden "_s);
        emitState(state().copyWith(AddCustomerStatus::error,
                                   {.message = u"Fehler beim Laden des Lexware Office Kontakts ("_s + detail + u")"_s,
                                    .messageOverride = true}));
    }
}

void AddCustomerBloc::onOpenLexoffice(const add_customer::OpenCustomerInLexoffice &)
{
    try {
        if (state().customer && state().customer->lexContactId)
            m_dependencies.customers->openCustomerInLexoffice(*state().customer->lexContactId);
        emitState(state().copyWith(AddCustomerStatus::loaded));
    } catch (const UserMessage &) {
        // The repository knows no contacts: the shop has not connected the accounting service.
        emitState(state().copyWith(AddCustomerStatus::error,
                                   {.message = add_customer::kNotConnected, .messageOverride = true}));
    }
}

QCoro::Task<> AddCustomerBloc::onStatistics(add_customer::GenerateStatistics event)
{
    emitState(state().copyWith(AddCustomerStatus::loading));
    try {
        if (!state().customer)
            throw UserMessage(u"Der Kunde ist noch nicht gespeichert"_s);
        const Customer customer = *state().customer;
        // A picked end day counts whole: jobs created later on that day belong to the period.
        const QDateTime end = Clock::startOfDay(Clock::dateOf(event.end).addDays(1)).addMSecs(-1);
        // For an end picked on 31 March, end is 1 April 00:00 minus one millisecond, so 31 March
        // 23:59:59.999.
        CustomerStatisticsRequest request{.customerId = customer.id,
                                          .start = event.start,
                                          .end = end,
                                          .arrivalStatuses = event.statuses,
                                          .exchangeFault = event.error,
                                          .manufacturer = event.manufacturer};
        const Json statistics = co_await m_dependencies.figures->generateCustomerStatistics(request);
        const CsvRows rows = customerStatisticsRows(statistics, event.manufacturer.manufacturer);
        // The inner try covers only the file writing, so that its exceptions reach the outer
        // handler as UserMessage with their text, while a failed request keeps its own type.
        try {
            writeDownloadsFile(customerStatisticsFileName(customer.number, Clock::today()),
                               customerStatisticsBytes(rows));
        } catch (const std::runtime_error &error) {
            // The file layer's failures are German sentences for the user.
            throw UserMessage(QString::fromStdString(error.what()));
        }
        emitState(state().copyWith(AddCustomerStatus::createdStats));
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Generieren der Statistik "_s);
        emitState(state().copyWith(AddCustomerStatus::error, {.message = text.value_or(QString())}));
    }
}

} // namespace corvalind
