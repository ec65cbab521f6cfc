/*
 * Shows the device editor: a form for the texts, a row of price actions and one card for each
 * fault. User actions become events for the bloc; its states come back through render, which
 * updates the widgets, and through listen, which reacts to a new status with a notice or by
 * closing the page. The text fields are filled from the state just once and then belong to the
 * user, while the price cards follow every state. Saving and the check for unsaved changes both
 * read the page through currentForm.
 */
#include "features/devices/screens/add_device_screen.h"

#include "bloc/bloc_connections.h"
#include "components/choice_field.h"
#include "components/choice_mark.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/editor_page.h"
#include "components/leave_question.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/scroll_lock.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/utils/text_utils.h"
#include "features/devices/blocs/device_form.h"
#include "features/devices/screens/error_price_card.h"
#include "features/devices/screens/release_focus.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"

#include <QEvent>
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

constexpr int kCardSpacing = 7;

// The button has no parent yet; it gets one when the layout it is added to belongs to a widget.
QToolButton *iconButton(IconKind icon, const QColor &color, const QString &tooltip, const QString &name)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(makeIcon(icon, color));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(name);
    return button;
}

QSpacerItem *gap(int height) { return new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed); }

} // namespace

QString deviceEditorTitle(const std::optional<Device> &device)
{
    return u"Gerät "_s + (device ? u"bearbeiten"_s : u"anlegen"_s);
}

// The base class is initialised first and copies inputs.close before inputs is moved into the
// member.
AddDeviceScreen::AddDeviceScreen(std::shared_ptr<AddDeviceBloc> bloc, AddDeviceScreenInputs inputs, QWidget *parent)
    : EditorPage(inputs.close, parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
{
    buildFrame({.title = deviceEditorTitle(m_bloc->state().device),
                .deleteTooltip = u"Gerät löschen"_s,
                .onDelete = [this] { deleteDevice(); },
                .column = {.margins = QMargins(20, 20, 20, 40), .spacing = 12},
                .flushBar = true,
                .scrollLock = true});
    QVBoxLayout *column = m_frame.column;
    buildForm(column);
    buildPriceHeader(column);
    m_cardHost = new QWidget;
    m_cardFlow = new FlowLayout(m_cardHost, kCardSpacing);
    m_cardFlow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_cardHost);
    column->addItem(gap(40));
    column->addStretch(1);

    QPointer<AddDeviceScreen> self(this);
    // Unsaved changes are found by comparing the current form with the one the bloc remembered, so
    // the question before leaving depends on settleFormWhen below.
    installEditorKeys(this,
                      {.leave = [this] { closePage(); },
                       .unsaved = [this] { return m_bloc->formChanged(currentForm()); },
                       .save = [this] { saveDevice(); },
                       .saveOnlyWithin = true});

    // The form, the price header and the card host must exist by now, because render writes to all
    // of them.
    connectBuilder(this, m_bloc, [this](const AddDeviceState &state) { render(state); });
    // The price operations keep the status, so only a change of it is news.
    connectListener(
        this, m_bloc, [this](const AddDeviceState &state) { listen(state); },
        [](const AddDeviceState &previous, const AddDeviceState &next) { return previous.status != next.status; });
    // After a load or a save the form on the page becomes the new basis for finding unsaved
    // changes.
    settleFormWhen(this, m_bloc, [this] { return currentForm(); }, {AddDeviceStatus::loaded, AddDeviceStatus::saved});
    // A new device starts at the copy source, once the page is drawn.
    QTimer::singleShot(0, this, [self] {
        // Checked when the timer fires: the page may be gone by then, and an editor that has a
        // device hides the copy field.
        if (self && !self->m_bloc->state().device)
            self->m_copy->lineEdit()->setFocus();
    });
}

AddDeviceScreen::~AddDeviceScreen()
{
    // Done while the members and the bloc still exist, since fields act on losing the focus and
    // their callbacks reach into this page.
    releaseFocusWithin(this);
    m_bloc->close();
}

void AddDeviceScreen::buildForm(QVBoxLayout *column)
{
    // The callbacks hold a guarded pointer, which turns null with the page, so one that runs late
    // does nothing.
    QPointer<AddDeviceScreen> self(this);
    const auto submit = [self] {
        if (self)
            self->saveDevice();
    };

    // Field and gap sit in one widget, so render can hide both together once the device is stored.
    m_copyBlock = new QWidget;
    auto *copyColumn = new QVBoxLayout(m_copyBlock);
    copyColumn->setContentsMargins(0, 0, 0, 0);
    copyColumn->setSpacing(0);
    m_copyMark = choiceMark(nullptr, IconKind::Phone, u"Es ist ein\nGerät ausgewählt"_s);
    const std::shared_ptr<DeviceRepository> devices = m_bloc->devices();
    m_copy = new CustomTextField(
        {.label = u"Kopie von"_s,
         .labelGenus = Genus::feminine,
         .onChanged =
             [self] {
                 // Typing makes the text differ from the chosen device, so the choice and its mark
                 // are dropped until a device is chosen again.
                 if (self) {
                     self->m_copySource.reset();
                     self->m_copyMark->hide();
                 }
             },
         .onFocusLost =
             [self](std::optional<SuggestionResult> result, int row) {
                 if (!self || !result)
                     return;
                 // An empty field offers no source first: leaving it chooses nothing.
                 if (self->m_copy->text().isEmpty())
                     return;
                 // Leaving the field accepts the highlighted row. With three devices found, rows 0
                 // to 2 are devices and row 3 is the extra one for no source.
                 if (row >= 0 && row < result->items.size()) {
                     const Device device = result->items.at(row).value<Device>();
                     // Leaving the field again with the same device does nothing; copying once
                     // more would overwrite what was typed into the form since.
                     if (!self->m_copySource || !(*self->m_copySource == device)) {
                         self->m_copy->setText(device.toString());
                         self->chooseCopySource(device);
                     }
                 } else if (row == result->items.size()) {
                     // The row without a source after the devices.
                     self->m_copySource.reset();
                     self->m_copyMark->hide();
                     self->m_copy->setText(QString());
                 }
             },
         .commitAfterMouse = true,
         .description = u"Starten Sie bei Bedarf von einem bereits vorhandenen Gerät, und übernehmen Sie mögliche "
                        u"Fehler, und deren Preise"_s,
         .suffix = m_copyMark,
         .showNone = true,
         .suggestions = [devices](QString text) -> QCoro::Task<SuggestionResult> {
             // The search holds the repository itself and not the page, so it can finish after the
             // page has closed.
             const DeviceRepository::Page page = co_await devices->queryDevices(text);
             co_return suggestionsOf(page);
         },
         .onSelected =
             [self](std::optional<QVariant> item) {
                 // The row without a source arrives as no item and clears the choice.
                 if (self)
                     self->chooseCopySource(item ? std::optional(item->value<Device>()) : std::nullopt);
             },
         .onSuggestionHover = m_frame.scrollLock->follower(),
         .itemText = [](const QVariant &item) { return item.value<Device>().toString(); }});
    copyColumn->addWidget(m_copy);
    copyColumn->addItem(gap(20));
    column->addWidget(m_copyBlock);

    m_group = new CustomTextField(
        {.label = u"Gruppe"_s,
         // Enter here chooses the highlighted group; it does not save.
         .onFocusLost =
             [self](std::optional<SuggestionResult> result, int row) {
                 // A row outside the results means nothing is highlighted, and the typed text
                 // stays as the name of a new group.
                 if (self && result && row >= 0 && row < result->items.size())
                     self->m_group->setText(result->items.at(row).toString());
             },
         .commitAfterMouse = false,
         .description = u"Sie können wahlweise eine bestehende Gruppe auswählen oder eine neue erstellen, indem Sie "
                        u"einfach den Namen der neuen Gruppe in das Feld eintragen."_s,
         .suggestions = [devices](QString text) -> QCoro::Task<SuggestionResult> {
             // An empty field asks without a query instead of searching for an empty text.
             std::optional<QString> query;
             if (!text.isEmpty())
                 query = text;
             const QStringList groups = co_await devices->listDeviceGroups(query);
             QVariantList items;
             for (const QString &group : groups)
                 items << group;
             co_return SuggestionResult{int(items.size()), items};
         },
         .onSelected =
             [self](std::optional<QVariant> item) {
                 if (!self || !item)
                     return;
                 self->m_group->setText(item->toString());
                 self->m_manufacturer->lineEdit()->setFocus();
             },
         .extraValidator = [self]() -> std::optional<QString> {
             // Free text is a new group, so the field is checked as a plain required one.
             if (self && self->m_group->text().trimmed().isEmpty())
                 return u"Gruppe kann nicht leer sein"_s;
             return std::nullopt;
         },
         .onSuggestionHover = m_frame.scrollLock->follower()});
    column->addWidget(m_group);

    m_manufacturer = new CustomTextField({.label = u"Marke"_s, .required = true, .onSubmitted = submit});
    column->addWidget(m_manufacturer);
    m_tags = new CustomTextField(
        {.label = u"Untergruppen"_s,
         .onSubmitted = submit,
         .description =
             u"Sortieren Sie Geräte weiter mit Komma getrennten Unterkategorien (Beispiel: \"S-Serie, Plus\")\n"
             u"Erklärung: Legen Sie z.B. drei Samsung Smartphones an und geben zwei davon die Untergruppe "
             u"\"S-Serie\" wird der Kunde im Kioskmodus nach der Auswahl von \"Samsung\" die Möglichkeit haben "
             u"zwischen \"S-Serie\" und \"Sonstige\" zu wählen (Die Untergruppe \"Sonstige\" wird dabei automatisch "
             u"generiert und muss hier nicht eingegeben werden)."_s});
    column->addWidget(m_tags);
    m_model = new CustomTextField({.label = u"Modell"_s, .required = true, .onSubmitted = submit});
    column->addWidget(m_model);

    // The layout adds its own spacing of 12 between the two widgets, so a spacer of 40 - 12 = 28
    // makes the distance 40 in all.
    column->addItem(gap(40 - column->spacing()));
    m_save = new ContainerIconButton(
        {.onPressed = submit, .label = u"Gerät"_s, .saveSuffix = true, .showSaveIcon = true});
    column->addWidget(m_save);
    // Each call links two widgets, so each pair has to begin where the one before ended: copy
    // source, group, manufacturer, sub-groups, model, save.
    setTabOrder(m_copy->lineEdit(), m_group->lineEdit());
    setTabOrder(m_group->lineEdit(), m_manufacturer->lineEdit());
    setTabOrder(m_manufacturer->lineEdit(), m_tags->lineEdit());
    setTabOrder(m_tags->lineEdit(), m_model->lineEdit());
    setTabOrder(m_model->lineEdit(), m_save);
}

void AddDeviceScreen::buildPriceHeader(QVBoxLayout *column)
{
    QPointer<AddDeviceScreen> self(this);
    column->addItem(gap(40 - column->spacing()));
    auto *row = new QHBoxLayout;
    auto *heading = new QLabel(u"Reparaturpreise"_s);
    heading->setFont(scaledFont(font(), 1.4, true));
    row->addWidget(heading);
    const QColor iconColor = currentScheme().onSurface;
    m_edit = iconButton(IconKind::Edit, iconColor, QString(), u"Preise bearbeiten"_s);
    // A tool button takes the focus only by Tab unless told otherwise; this lets a click move it
    // here as well.
    m_edit->setFocusPolicy(Qt::StrongFocus);
    connect(m_edit, &QToolButton::clicked, this, [self] {
        if (!self)
            return;
        // A price field being edited gives up the focus first and so takes its value.
        self->m_edit->setFocus();
        self->m_bloc->add(add_device::EditMode{});
    });
    m_sync = iconButton(IconKind::Refresh, iconColor, u"Alle B2B Preise\nmit B2C Preisen füllen"_s,
                        u"Alle B2B Preise mit B2C Preisen füllen"_s);
    // The button only sends the event. The new prices come back with the next state and reach the
    // cards through renderCards.
    connect(m_sync, &QToolButton::clicked, this, [self] {
        if (self)
            self->m_bloc->add(add_device::SyncPrices{});
    });
    m_disable = iconButton(IconKind::Cancel, iconColor, u"Alle Optionen\ndeaktivieren"_s,
                           u"Alle Optionen deaktivieren"_s);
    connect(m_disable, &QToolButton::clicked, this, [self] {
        if (self)
            self->m_bloc->add(add_device::DeactivateAllOptions{});
    });
    row->addWidget(m_edit);
    row->addWidget(m_sync);
    row->addWidget(m_disable);
    row->addStretch(1);
    column->addLayout(row);
    auto *note = new QLabel(u"Reparaturpreise für Geschäftskunden werden als Nettopreise gerechnet."_s);
    note->setObjectName(u"businessNote"_s);
    note->setWordWrap(true);
    setMutedText(note);
    column->addWidget(note);
    column->addItem(gap(20 - column->spacing()));
}

// Runs for the states of the bloc, so what it does must be harmless when repeated. Once a new
// device has been saved, the state holds a device: the title changes, the delete action appears
// and the copy source disappears.
void AddDeviceScreen::render(const AddDeviceState &state)
{
    const bool stored = state.device.has_value();
    m_frame.appBar->setTitle(deviceEditorTitle(state.device));
    m_frame.deleteAction->setVisible(stored);
    m_copyBlock->setVisible(!stored);
    // Fills the fields a single time, with the first state that has a device. Without the flag
    // every price change would put the stored texts back over what the user has typed.
    if (!m_filled && stored) {
        m_filled = true;
        fill(*state.device);
    }
    renderCards(state);
    m_frame.overlay->setLoading(state.status == AddDeviceStatus::loading);
}

void AddDeviceScreen::renderCards(const AddDeviceState &state)
{
    // The cards can stay if they show the same faults in the same order; number and position both
    // count.
    bool sameFaults = m_cards.size() == state.errorPrices.size();
    for (int i = 0; sameFaults && i < m_cards.size(); ++i)
        sameFaults = m_cards[i]->fault() == state.errorPrices[i].error;
    // Updating in place keeps the card widgets alive, so a change of one price does not rebuild
    // the whole row of cards.
    if (sameFaults) {
        for (int i = 0; i < m_cards.size(); ++i)
            m_cards[i]->setEntry(state.errorPrices[i].price, state.editing);
        return;
    }
    // Deleted at once and not later, so no old card is left in the layout when the new ones are
    // added.
    for (ErrorPriceCard *card : std::as_const(m_cards)) {
        m_cardFlow->removeWidget(card);
        delete card;
    }
    m_cards.clear();
    QPointer<AddDeviceScreen> self(this);
    for (const FaultPrice &entry : state.errorPrices) {
        // The callback keeps its own copy of the fault, because entry belongs to the state being
        // rendered and the card lives longer than this call.
        ErrorPriceCard *card = errorPriceCard(
            [self, fault = entry.error](ErrorPrice price) {
                if (self)
                    self->m_bloc->add(add_device::ChangeErrorPrice{.error = fault, .price = std::move(price)});
            },
            entry.error, entry.price, state.editing);
        m_cardFlow->addWidget(card);
        m_cards.append(card);
    }
}

void AddDeviceScreen::fill(const Device &device)
{
    m_group->setText(device.group);
    m_manufacturer->setText(device.manufacturer);
    m_model->setText(device.modell);
    m_tags->setText(device.tagsAsCommaList());
}

// Takes the bloc's entries and lays the values of the cards over them, since a card can hold a
// price the bloc has not received yet. An entry is replaced only if the card at its position shows
// the same fault; otherwise the bloc's value stays.
QList<FaultPrice> AddDeviceScreen::currentEntries() const
{
    QList<FaultPrice> entries = m_bloc->state().errorPrices;
    for (int i = 0; i < entries.size() && i < m_cards.size(); ++i)
        if (m_cards[i]->fault() == entries[i].error)
            entries[i].price = m_cards[i]->entry();
    return entries;
}

// Returns true when the save was handed to the bloc, not when it succeeded; the outcome arrives in
// listen.
bool AddDeviceScreen::saveDevice()
{
    // Two guards against a second save: m_saving covers the time until the bloc reports loading,
    // and the status covers the work after that, including a running load of the catalogue.
    if (m_saving || m_bloc->state().status == AddDeviceStatus::loading)
        return false;
    QList<CustomTextField *> fields;
    // isHidden tells whether the block itself was hidden, whereas isVisible would also be false
    // while the page around it is not shown.
    if (!m_copyBlock->isHidden())
        fields << m_copy;
    fields << m_group << m_manufacturer << m_tags << m_model;
    for (ErrorPriceCard *card : std::as_const(m_cards)) {
        // A price still in its field counts as typed.
        card->commit(card->privateField());
        card->commit(card->businessField());
        // The price fields are there only while the prices are being edited; a card without them
        // adds nothing to validate.
        if (card->privateField())
            fields << card->privateField() << card->businessField();
    }
    if (!CustomTextField::validateAll(fields)) {
        // The group field gets the focus whenever it has an error, even if other fields failed
        // too.
        if (!m_group->errorText().isEmpty())
            m_group->lineEdit()->setFocus();
        return false;
    }
    // Read after the commits above and from the cards themselves, so it does not matter whether
    // the bloc has already handled the price changes.
    const Device device = currentForm();
    m_saving = true;
    // The device in the state decides: one that is already stored is updated, otherwise a new one
    // is created.
    if (m_bloc->state().device)
        m_bloc->add(add_device::EditDevice{.device = device});
    else
        m_bloc->add(add_device::AddDevice{.device = device});
    return true;
}

Device AddDeviceScreen::currentForm() const
{
    // Works on a copy, so the prices from the cards go into the device without changing the bloc's
    // state.
    AddDeviceState state = m_bloc->stateSnapshot();
    state.errorPrices = currentEntries();
    return deviceFromForm({.group = m_group->text(),
                           .manufacturer = m_manufacturer->text(),
                           .modell = m_model->text(),
                           .tags = m_tags->text()},
                          state);
}

bool AddDeviceScreen::scrollEnabled() const { return !m_frame.scrollLock->blocked(); }

// Passing none removes the source and its mark but leaves the texts and prices copied earlier in
// place.
void AddDeviceScreen::chooseCopySource(std::optional<Device> source)
{
    m_copySource = std::move(source);
    m_copyMark->setVisible(m_copySource.has_value());
    copyDevice();
}

void AddDeviceScreen::copyDevice()
{
    if (!m_copySource) {
        m_group->lineEdit()->setFocus();
        return;
    }
    const Device &source = *m_copySource;
    // The model is not copied: the new device needs its own, so that field receives the focus at
    // the end.
    m_group->setText(source.group);
    m_manufacturer->setText(source.manufacturer);
    m_tags->setText(source.tagsAsCommaList());
    // Sends one event for each fault the editor knows. The bloc replaces each entry where it
    // stands, so the order of the cards does not change; without a loaded catalogue there are no
    // entries and no prices are copied.
    for (const FaultPrice &entry : copiedPrices(currentEntries(), source))
        m_bloc->add(add_device::ChangeErrorPrice{.error = entry.error, .price = entry.price});
    m_model->lineEdit()->setFocus();
}

QCoro::Task<> AddDeviceScreen::deleteDevice()
{
    // Copied before the question is asked, so the device deleted is the one that was shown when
    // the user pressed the button.
    const std::optional<Device> device = m_bloc->state().device;
    if (!device)
        co_return;
    const bool confirmed = co_await confirmDeletion(this, u"Gerät"_s, u"das"_s);
    if (!confirmed)
        co_return;
    // The page closes once the deletion is done, so a failure can still be shown here.
    m_bloc->add(add_device::DeleteDevice{.device = *device});
}

void AddDeviceScreen::listen(const AddDeviceState &state)
{
    // Any status other than loading ends the save, so after a failure the user can try again.
    if (state.status != AddDeviceStatus::loading)
        m_saving = false;
    // Called only when the status changes. A second failure in a row is still reported, because
    // each attempt passes through loading first.
    switch (state.status) {
    case AddDeviceStatus::error:
        showSaveFailure(this, u"Geräts"_s, state.message, state.messageOverride);
        break;
    case AddDeviceStatus::saved:
        // When the page stays open, the user goes on with the stored device and the next save
        // updates it.
        if (m_inputs.closeOnSave)
            closePage();
        else
            showNotice(this, u"Gespeichert"_s, u"das Gerät wurde erfolgreich gespeichert"_s);
        break;
    case AddDeviceStatus::deleted:
        closePage();
        break;
    default:
        break;
    }
}

} // namespace corvalind
