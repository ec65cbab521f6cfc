/*
 * Edits an existing customer or creates a new one, depending on whether the bloc's state holds a
 * customer. User actions go to the bloc as events; its states come back on two paths, render for
 * visibility and texts, listen for notices and closing. A save spans both directions: saveCustomer
 * sets m_saving and sends the event, and listen clears the flag when the answer arrives. The form
 * fields are addressed by their position in m_fields, so buildForm, fill and currentForm must
 * agree on one order.
 */
#include "features/customers/screens/add_customer_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/editor_page.h"
#include "components/job_history_panel.h"
#include "components/leave_question.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/utils/text_utils.h"
#include "features/customers/blocs/customer_form.h"
#include "features/customers/dialogs/b2b_registration_dialog.h"
#include "features/customers/dialogs/customer_stat_dialog.h"
#include "features/customers/dialogs/customer_sync_dialog.h"
#include "features/customers/dialogs/parent_customers_dialog.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

QString text(const std::optional<QString> &value) { return value.value_or(QString()); }

QToolButton *actionButton(IconKind icon, const QColor &color, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(makeIcon(icon, color));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

} // namespace

QString customerEditorTitle(const std::optional<Customer> &customer)
{
    // The kind name is used only for an existing customer with a code. One without a code gives
    // "Kunde bearbeiten", and no customer at all gives "Kunde anlegen".
    const QString who = customer && customer->code ? customerKindName(true) : u"Kunde"_s;
    return who + (customer ? u" bearbeiten"_s : u" anlegen"_s);
}

AddCustomerScreen::AddCustomerScreen(std::shared_ptr<AddCustomerBloc> bloc, AddCustomerScreenInputs inputs,
                                     QWidget *parent)
    : EditorPage({}, parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
{
    // Turns null when the screen is destroyed, so a handler that runs late does nothing instead of
    // touching a dead object.
    QPointer<AddCustomerScreen> self(this);
    auto *statistics = actionButton(IconKind::Dashboard, currentScheme().onPrimary, u"Auswertung"_s);
    connect(statistics, &QToolButton::clicked, this, [self] {
        if (self)
            showCustomerStatDialog(self, self->m_bloc);
    });
    m_statistics = statistics;
    // The frame has to come first: the three builders below put their widgets into m_frame.column.
    // The stretch is added last and takes the spare height below them.
    buildFrame({.title = customerEditorTitle(m_bloc->state().customer),
                .actions = {statistics},
                .deleteTooltip = u"Kunde löschen"_s,
                .onDelete = [this] { deleteCustomer(); },
                .back = [this] { closePage(false); },
                .column = kCentredEditorColumn,
                .flushBar = true});
    buildForm(m_frame.column);
    buildButtons(m_frame.column);
    buildHistory(m_frame.column);
    m_frame.column->addStretch(1);

    installEditorKeys(this,
                      {.leave = [this] { closePage(false); },
                       .unsaved = [this] { return m_bloc->formChanged(currentForm()); },
                       .save = [this] { saveCustomer(false); }});

    // Connected only after the form, the buttons and the history are built, because render uses
    // their pointers without checking them for null.
    connectBuilder(this, m_bloc, [this](const AddCustomerState &state) { render(state); });
    connectListener(this, m_bloc, [this](const AddCustomerState &state) { listen(state); });
    settleFormWhen(this, m_bloc, [this] { return currentForm(); },
                   {AddCustomerStatus::initial, AddCustomerStatus::saved, AddCustomerStatus::savedCreate});
    // The salutation takes the focus once the page is drawn.
    QTimer::singleShot(0, this, [self] {
        // Entry 0 is the customer number, which is hidden for a new customer, so the salutation is
        // entry 1.
        if (self && self->m_fields.size() > 1)
            self->m_fields[1]->lineEdit()->setFocus();
    });
}

// Closes the bloc together with the screen, even if someone else, such as a dialog's coroutine,
// still holds a shared pointer to it.
AddCustomerScreen::~AddCustomerScreen() { m_bloc->close(); }

// A QString key selects this overload rather than the one for C strings that Q_OBJECT declares.
// The language is read from the state at the time of the call, so a label keeps the language it
// was built with.
QString AddCustomerScreen::tr(const QString &key) const
{
    return CustomerTranslator::getTranslation(key, m_bloc->state().language);
}

// Compares with the label as it was built, so a translated form is searched by the translated
// text. The notes are not in m_fields and are not found here; an unknown label gives null.
CustomTextField *AddCustomerScreen::field(const QString &label) const
{
    for (CustomTextField *candidate : m_fields)
        if (candidate->options().label == label)
            return candidate;
    return nullptr;
}

void AddCustomerScreen::buildForm(QVBoxLayout *column)
{
    QPointer<AddCustomerScreen> self(this);
    // Creates a field, appends it to m_fields and to the column. The lambda captures by reference
    // and is called only inside buildForm; the submit handler lives longer and therefore carries
    // its own copy of self.
    const auto add = [&](const QString &label, CustomKeyboardType kind, bool required = false) {
        auto *input = new CustomTextField(
            {.label = label, .keyboardType = kind, .required = required, .onSubmitted = [self] {
                 if (self)
                     self->saveCustomer(false);
             }});
        m_fields << input;
        column->addWidget(input);
        return input;
    };
    // The order of these calls fixes the indexes that fill and currentForm use: number 0,
    // salutation 1, and so on to e-mail 9, mobile 10 and telephone 11. A field inserted in between
    // shifts all later ones, so those two methods and openBusiness have to change with it.
    m_number = add(u"Kundennummer"_s, CustomKeyboardType::text, true);
    add(tr(u"Anrede"_s), CustomKeyboardType::text);
    add(tr(u"Titel"_s), CustomKeyboardType::text);
    add(tr(u"Vorname"_s), CustomKeyboardType::text);
    add(tr(u"Nachname"_s), CustomKeyboardType::text);
    add(tr(u"Firma"_s), CustomKeyboardType::text);
    add(tr(u"Straße und Hausnummer"_s), CustomKeyboardType::text);
    add(tr(u"Postleitzahl"_s), CustomKeyboardType::text);
    add(tr(u"Stadt"_s), CustomKeyboardType::text);
    add(tr(u"E-Mail-Adresse"_s), CustomKeyboardType::email);
    add(tr(u"Mobilnummer"_s), CustomKeyboardType::phone);
    add(tr(u"Telefonnummer"_s), CustomKeyboardType::phone);

    m_categoryRow = new QWidget;
    auto *categoryColumn = new QVBoxLayout(m_categoryRow);
    categoryColumn->setContentsMargins(0, 0, 0, 0);
    auto *categoryLabel = new QLabel(u"Kategorie:"_s);
    categoryLabel->setFont(scaledFont(font(), 1.0, true));
    m_category = new QComboBox;
    m_category->setPlaceholderText(u"Kategorie auswählen"_s);
    m_category->addItems({u"Kunde"_s, u"Lieferant"_s});
    m_category->setAccessibleName(u"Kategorie"_s);
    m_category->setMinimumHeight(38);
    // QComboBox emits activated only for a choice by the user. The setCurrentIndex in render
    // therefore sends no event back to the bloc. Index 1 is "Lieferant" by the order of addItems
    // above.
    connect(m_category, &QComboBox::activated, this, [self](int index) {
        if (self)
            self->m_bloc->add(add_customer::ChangeCategory{.category = index == 1 ? u"Lieferant"_s : u"Kunde"_s});
    });
    categoryColumn->addWidget(categoryLabel);
    categoryColumn->addWidget(m_category);
    column->addWidget(m_categoryRow);

    // Kept out of m_fields: the notes take no part in the validation of saveCustomer, and fill and
    // currentForm handle them on their own.
    m_notes = new CustomTextField(
        {.label = u"Hinweise"_s,
         .keyboardType = CustomKeyboardType::multiline,
         .minHeight = 90,
         .description = u"vermerken Sie hier Kundenspezifische Informationen, auf die Sie beim Anlegen eines Auftrags "
                        u"hingewiesen werden möchten"_s,
         .maxLength = 1000});
    column->addWidget(m_notes);
}

void AddCustomerScreen::buildButtons(QVBoxLayout *column)
{
    QPointer<AddCustomerScreen> self(this);
    m_save = new ContainerIconButton({.onPressed =
                                          [self] {
                                              if (self)
                                                  self->saveCustomer(false);
                                          },
                                      .label = tr(u"Kunde speichern"_s),
                                      .showSaveIcon = true});
    m_saveWithJob = new ContainerIconButton({.onPressed =
                                                 [self] {
                                                     if (self)
                                                         self->saveCustomer(true);
                                                 },
                                             .label = u"mit Auftrag speichern"_s,
                                             .showSaveIcon = true});
    auto *saveRow = new QHBoxLayout;
    saveRow->addWidget(m_save);
    saveRow->addWidget(m_saveWithJob);
    column->addLayout(saveRow);

    m_sync = new ContainerIconButton(
        {.onPressed =
             [self] {
                 if (self)
                     showCustomerSyncDialog(self, self->m_bloc);
             },
         .label = u"Lexware Office"_s,
         .tooltip = u"Synchronisationsfehler beheben /\nmit Lexware Office synchronisieren"_s,
         .icon = makeIcon(IconKind::Refresh, Qt::white)});
    column->addWidget(m_sync);

    const bool reduced = m_inputs.reducedColor;
    // Built without a label, because the text depends on whether the customer has a code; render
    // sets it for each state.
    m_business = new ContainerIconButton({.onPressed =
                                              [self] {
                                                  if (self)
                                                      self->openBusiness();
                                              },
                                          .icon = makeIcon(IconKind::Receipt, Qt::white),
                                          .color = reduced ? QColor(Qt::gray) : QColor(0x2E, 0x7D, 0x32)});
    m_parents = new ContainerIconButton({.onPressed =
                                             [self] {
                                                 if (self)
                                                     self->openParents();
                                             },
                                         .label = u"Übergeordnete Kunden zuordnen"_s,
                                         .icon = makeIcon(IconKind::Person, Qt::white),
                                         .color = reduced ? QColor(Qt::gray) : QColor(0x15, 0x65, 0xC0)});
    // The two buttons sit in a widget of their own so that render can show or hide the row with
    // one call.
    m_registerRow = new QWidget;
    auto *registerRow = new QHBoxLayout(m_registerRow);
    registerRow->setContentsMargins(0, 0, 0, 0);
    registerRow->addWidget(m_business);
    registerRow->addWidget(m_parents);
    column->addWidget(m_registerRow);

    m_openAccounting = new ContainerIconButton({.onPressed =
                                                    [self] {
                                                        if (self)
                                                            self->m_bloc->add(add_customer::OpenCustomerInLexoffice{});
                                                    },
                                                .label = u"mit Lexware Office öffnen"_s,
                                                .icon = makeIcon(IconKind::ArrowForward, Qt::white)});
    column->addWidget(m_openAccounting);
}

void AddCustomerScreen::buildHistory(QVBoxLayout *column)
{
    using add_customer::LoadCustomerJobHistorie;
    // The handlers capture this without a guard: the panel is a child of the screen and does not
    // outlive it. A page turn is relative to the offset in the state at the moment of the click,
    // so offset 10 with delta -10 loads offset 0.
    m_history = new JobHistoryPanel(
        {.toggle = [this] { m_bloc->add(add_customer::ToggleCustomerJobHistorie{}); },
         .turn = [this](int delta) { m_bloc->add(LoadCustomerJobHistorie{.offset = m_bloc->state().offset + delta}); },
         .firstPage = [this] { m_bloc->add(LoadCustomerJobHistorie{.offset = 0}); },
         .open = [this](const QString &jobId) { openJob(jobId); }},
        this);
    column->addWidget(m_history);
}

// Derives the whole visibility of the page from the state and the inputs, without looking at what
// was shown before, so it can run for any state in any order. The kiosk hides every part that is
// tested for it here, which leaves the address fields and the plain save button.
void AddCustomerScreen::render(const AddCustomerState &state)
{
    const bool editing = state.customer.has_value();
    const bool kiosk = state.kiosk;
    const bool connected = m_inputs.accountingConnected;
    const std::optional<QString> contactId = editing ? state.customer->lexContactId : std::nullopt;
    m_frame.appBar->setTitle(customerEditorTitle(state.customer));
    m_statistics->setVisible(editing && !kiosk);
    // A customer linked to an accounting contact can be deleted here only while the shop is not
    // connected, and even then deleteCustomer refuses after the question and points to the
    // accounting service. With a contact id and a connection the action is hidden.
    m_frame.deleteAction->setVisible(editing && !kiosk && (text(contactId).isEmpty() || !connected));
    // Hiding the number has effects beyond the display: saveCustomer skips hidden fields in its
    // check, and currentForm then hands on an empty number.
    m_number->setVisible(editing && !kiosk && !connected);
    m_categoryRow->setVisible(!kiosk && (!editing || !contactId));
    // Whatever is not "Lieferant", including no category, shows as "Kunde".
    m_category->setCurrentIndex(state.category == u"Lieferant"_s ? 1 : 0);
    m_notes->setVisible(!kiosk);
    m_saveWithJob->setVisible(!kiosk);
    m_sync->setVisible(!kiosk && editing && connected);
    m_registerRow->setVisible(!kiosk && editing);
    m_business->setText(editing && state.customer->code ? u"Geschäftskunden-Einstellungen verwalten"_s
                                                        : u"als Geschäftskunde registrieren"_s);
    // Needs a linked contact to open, while the sync button above is also shown for a customer
    // that has none.
    m_openAccounting->setVisible(!kiosk && editing && contactId && connected);
    m_history->setVisible(editing && !kiosk);
    // The fields are filled only in the initial status. Filling them on every state would
    // overwrite what the user has typed, for instance when the category changes or a save is
    // loading.
    if (state.status == AddCustomerStatus::initial && editing)
        fill(*state.customer);
    renderHistory(state);
    m_frame.overlay->setLoading(state.status == AddCustomerStatus::loading);
}

void AddCustomerScreen::renderHistory(const AddCustomerState &state)
{
    QList<JobHistoryEntry> entries;
    // A history that is not there yet is drawn as an empty list.
    for (const JobOverview &job : state.customerJobHistorie.value_or(QList<JobOverview>()))
        entries.append({.row = {job.createdAt, job.number, job.modell, job.imei}, .jobId = job.id});
    m_history->render(state.showHistory, state.offset, state.documentCount, entries);
}

void AddCustomerScreen::openJob(const QString &jobId)
{
    if (!m_inputs.routeToJob) {
        showNotice(this, u"Nicht verfügbar"_s, u"Der Auftrags-Editor ist noch nicht Teil der Anwendung."_s);
        return;
    }
    // The route is started and not awaited: this page stays as it is, unlike in afterSave, which
    // waits for the job editor and then closes.
    JobRouteArguments arguments{.jobId = jobId};
    m_inputs.routeToJob(this, std::move(arguments));
}

void AddCustomerScreen::fill(const Customer &customer)
{
    // Same order as the calls in buildForm. Absent optional values become empty texts, which also
    // clears anything an earlier customer left in the field.
    const QStringList values = {customer.number,      text(customer.anrede), text(customer.titel),
                                customer.firstName,   customer.lastName,     text(customer.firm),
                                customer.street,      customer.plz,          customer.city,
                                text(customer.email), text(customer.mobile), text(customer.telephone)};
    for (int i = 0; i < values.size() && i < m_fields.size(); ++i)
        m_fields[i]->setText(values[i]);
    m_notes->setText(text(customer.notice));
}

// Returns true once the event is sent, not once the customer is stored; the result arrives in
// listen.
bool AddCustomerScreen::saveCustomer(bool withJob)
{
    if (m_saving)
        return false; // one write at a time: a second press before the answer would create the customer twice
    // Only shown fields are checked. The number is required but hidden for a new customer, and
    // checking it would block the save with an error nobody can see. isHidden is asked instead of
    // isVisible, because the latter is also false while the window itself is not shown.
    QList<CustomTextField *> shown;
    for (CustomTextField *input : m_fields)
        if (!input->isHidden())
            shown << input;
    if (!CustomTextField::validateAll(shown))
        return false;
    const Customer customer = currentForm();
    // Set before the event goes out, so that listen can recognise the answer as its own. It stays
    // set until a saved, savedCreate or error state arrives.
    m_saving = true;
    // After a first successful save the state may hold the customer, and the next press then edits
    // that one instead of creating another.
    if (m_bloc->state().customer)
        m_bloc->add(add_customer::EditCustomer{.customer = customer, .withJob = withJob});
    else
        m_bloc->add(add_customer::AddCustomer{.customer = customer, .withJob = withJob});
    return true;
}

Customer AddCustomerScreen::currentForm() const
{
    const auto value = [](CustomTextField *input) { return input->text(); };
    CustomerFormFields form;
    // Decided by visibility, not by content: afterSave writes the number into the field even while
    // it is hidden, and that text must not pass for user input.
    form.number = m_number->isHidden() ? QString() : value(m_number);
    form.anrede = value(m_fields[1]);
    form.titel = value(m_fields[2]);
    form.firstName = value(m_fields[3]);
    form.lastName = value(m_fields[4]);
    form.firm = value(m_fields[5]);
    form.street = value(m_fields[6]);
    form.plz = value(m_fields[7]);
    form.city = value(m_fields[8]);
    form.email = value(m_fields[9]);
    form.mobile = value(m_fields[10]);
    form.telephone = value(m_fields[11]);
    form.notice = value(m_notes);
    return customerFromForm(form, m_bloc->stateSnapshot());
}

QCoro::Task<> AddCustomerScreen::deleteCustomer()
{
    // Copied before the question is asked, so the customer deleted is the one the user was asked
    // about, even if the state changes meanwhile.
    const std::optional<Customer> customer = m_bloc->state().customer;
    if (!customer)
        co_return;
    const bool confirmed = co_await confirmDeletion(this, u"Kunde"_s, u"der"_s);
    if (!confirmed)
        co_return;
    if (customer->lexContactId) {
        // Deleted only at the accounting service; the user is told so before it opens.
        showNotice(this, u"Nicht gelöscht"_s, add_customer::kLinkedNotDeleted);
        m_bloc->add(add_customer::OpenCustomerInLexoffice{});
        co_return;
    }
    m_bloc->add(add_customer::DeleteCustomer{.customer = *customer});
}

void AddCustomerScreen::listen(const AddCustomerState &state)
{
    // A business registration saves the customer too, and its welcome mail (with the only copy of a generated
    // password) is still to follow: only the answer to the editor's own save may close it.
    const bool answersOwnSave = m_saving;
    // Cleared only now that answersOwnSave has kept the old value, which afterSave still needs. An
    // error clears it too, so the user can correct the form and save again; a loading state leaves
    // it set and keeps a second save out.
    if (state.status == AddCustomerStatus::saved || state.status == AddCustomerStatus::savedCreate ||
        state.status == AddCustomerStatus::error)
        m_saving = false;
    switch (state.status) {
    case AddCustomerStatus::error:
        // An error that carries a password gets its own dialog, since the mail that should have
        // delivered it was not sent. Other errors are reported as a failed save.
        if (state.unsentPassword)
            showUnsentPasswordDialog(this, state.message.value_or(QString()), *state.unsentPassword);
        else
            showSaveFailure(this, u"Kunden"_s, state.message, state.messageOverride);
        break;
    case AddCustomerStatus::sentEmail:
        showNotice(this, u"Versendet"_s, u"Die Willkommens-E-Mail wurde erfolgreich versendet."_s);
        break;
    case AddCustomerStatus::createdStats:
        showNotice(this, u"Auswertung erstellt"_s,
                   u"Die Auswertung wurde erstellt und als .csv im Downloads Ordner gespeichert."_s);
        break;
    case AddCustomerStatus::saved:
    case AddCustomerStatus::savedCreate:
        // The status tells whether a job follows: savedCreate leads on to the job editor, saved
        // only to the notice.
        afterSave(state.status == AddCustomerStatus::savedCreate, answersOwnSave);
        break;
    case AddCustomerStatus::deleted:
        closePage(false);
        break;
    default:
        break;
    }
}

QCoro::Task<> AddCustomerScreen::afterSave(bool withJob, bool ownSave)
{
    // The kiosk closes after any save. Elsewhere closeOnSave counts only together with ownSave, so
    // with closeOnSave set, a save made by the business registration still leaves the page open.
    if (m_bloc->state().kiosk || (m_inputs.closeOnSave && ownSave)) {
        closePage(true);
        co_return;
    }
    // fill runs only in the initial status, so a number that came with the save has to be put into
    // the field here.
    m_number->setText(m_bloc->state().customer ? m_bloc->state().customer->number : QString());
    if (!withJob) {
        showNotice(this, tr(u"Gespeichert"_s), u"der Kunde wurde erfolgreich gespeichert"_s);
        co_return;
    }
    if (!m_inputs.routeToJob) {
        showNotice(this, u"Nicht verfügbar"_s, u"Der Auftrags-Editor ist noch nicht Teil der Anwendung."_s);
        co_return;
    }
    QPointer<AddCustomerScreen> self(this);
    // Copied into the coroutine's frame: the screen and its m_inputs may be destroyed while the
    // job editor is open, and the function object must outlive the wait.
    const RouteToJob route = m_inputs.routeToJob;
    JobRouteArguments arguments{.customer = m_bloc->state().customer};
    co_await route(this, std::move(arguments));
    // The page may have been closed during the job, hence the check before it is closed as saved.
    if (self)
        self->closePage(true);
}

QCoro::Task<> AddCustomerScreen::openParents()
{
    QPointer<AddCustomerScreen> self(this);
    // The chosen parents are already in the bloc when this returns. The save then takes the normal
    // way with its validation, so an invalid field keeps the parents from being saved for now.
    const bool save = co_await showParentCustomersDialog(this, m_bloc);
    if (self && save)
        self->saveCustomer(false);
}

QCoro::Task<> AddCustomerScreen::openBusiness()
{
    // Reads the field, not the stored customer, so an address typed but not yet saved counts as
    // well. Index 9 is the e-mail field from buildForm.
    const QString email = m_fields[9]->text();
    if (email.isEmpty()) {
        showErrorNotice(this,
                        u"Der Kunde muss eine E-Mail-Adresse haben, um ihn als Geschäftskunden registrieren zu "
                        u"können."_s);
        co_return;
    }
    co_await showB2BRegistrationDialog(this, m_bloc, email, store());
}

// Asks the hook on each call, so a shop that changes later is picked up. Without a hook or without
// a shop it gives a default Store.
Store AddCustomerScreen::store() const
{
    if (m_inputs.store)
        if (std::optional<Store> shop = m_inputs.store())
            return *shop;
    return Store{};
}

void AddCustomerScreen::closePage(bool saved)
{
    std::function<void()> hook;
    // The hook holds copies of the close function and the flag and so does not depend on the
    // screen. Without a close function the empty hook is passed on, and the page leaves its page
    // stack.
    if (m_inputs.close)
        hook = [close = m_inputs.close, saved] { close(saved); };
    closePageThrough(hook);
}

} // namespace corvalind
