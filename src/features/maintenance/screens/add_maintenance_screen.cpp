/*
 * Builds the maintenance editor's page and keeps it in step with its state holder. Fields, buttons
 * and dialogs add events to the bloc; the resulting state comes back through render(), which fills
 * the widgets, and through listen(), which shows a notice or closes the page when the status
 * changes. Field texts are copied back only when the state holder wrote them itself. A save needs
 * valid fields and no other save under way. Functions that wait for a dialog or another page make
 * sure this one still exists before they touch it again.
 */
#include "features/maintenance/screens/add_maintenance_screen.h"

#include "bloc/bloc_connections.h"
#include "components/choice_field.h"
#include "components/choice_mark.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/editor_page.h"
#include "components/editor_parts.h"
#include "components/job_history_panel.h"
#include "components/leave_question.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/open_through.h"
#include "components/scroll_lock.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "core/utils/text_utils.h"
#include "features/maintenance/blocs/maintenance_schedule.h"
#include "features/maintenance/dialogs/maintenance_date_picker.h"
#include "features/shell/blocs/created_customer.h"
#include "widgets/icons.h"
#include "widgets/masonry_layout.h"
#include "widgets/page_closer.h"
#include "widgets/toggle_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Window width that each column of action buttons needs, in pixels; updateActionColumns() divides
// by it.
constexpr int kActionWidth = 430;
const QString kWhat = u"Wartung"_s;
const QString kNoCustomerEditor = u"Der Kundeneditor ist in dieser Version noch nicht verfügbar."_s;
const QString kNoJobEditor = u"Der Auftrags-Editor ist in dieser Version noch nicht verfügbar."_s;
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kDeepPurple(0x67, 0x3A, 0xB7);

// One page of customers whose summary matches the typed text; a failed search is logged and offers none.
QCoro::Task<SuggestionResult> queryCustomers(std::shared_ptr<CustomerRepository> customers, QString text)
{
    // Both arguments come by value, so they live in the coroutine while the search runs, even if
    // the field that asked for it is gone by then.
    CustomerQueryOptions options;
    options.searchBySummary = true;
    co_return co_await suggestionsOrNone(customers->queryCustomers(text, options),
                                         u"Die Kundensuche ist fehlgeschlagen "_s);
}

// The first devices matching the text; a failure is the field's to show.
QCoro::Task<SuggestionResult> queryDevices(std::shared_ptr<DeviceRepository> devices, QString text)
{
    const DeviceRepository::Page page = co_await devices->queryDevices(text);
    co_return suggestionsOf(page);
}

QString dayText(const QDateTime &date)
{
    // The state's dates are invalid until they are set, and an invalid one leaves its label empty.
    if (!date.isValid())
        return QString();
    const QDate day = Clock::dateOf(date);
    return pZ(day.day()) + u'.' + pZ(day.month()) + u'.' + QString::number(day.year());
}

// Small drawn icons for what the shared icon set lacks.
enum class Glyph { label, business };

// Draws on a 48 by 48 canvas, to which all coordinates below refer; the icon scales the picture
// down to the size a button or label asks for.
QIcon glyphIcon(Glyph glyph, const QColor &color)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
    case Glyph::label: {
        QPainterPath tag;
        tag.moveTo(6, 14);
        tag.lineTo(30, 14);
        tag.lineTo(42, 24);
        tag.lineTo(30, 34);
        tag.lineTo(6, 34);
        tag.closeSubpath();
        painter.drawPath(tag);
        painter.drawEllipse(QPointF(29, 24), 2.5, 2.5);
        break;
    }
    case Glyph::business:
        painter.drawRect(QRectF(8, 10, 20, 32));
        painter.drawRect(QRectF(28, 20, 12, 22));
        // With the round pen a single point becomes a dot 3.5 wide, which gives the building two
        // columns of three windows.
        for (const qreal y : {17.0, 25.0, 33.0}) {
            painter.drawPoint(QPointF(14, y));
            painter.drawPoint(QPointF(22, y));
        }
        break;
    }
    // Painting ends before the icon takes the pixmap, so it gets a finished picture with no
    // painter still active on it.
    painter.end();
    return QIcon(pixmap);
}

// The button is created without a parent, so the caller has to place it in a layout or bar that
// takes ownership. As it shows no text, the tooltip also serves as its name for screen readers.
QToolButton *iconButton(const QIcon &icon, const QString &tooltip, const QString &name)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setIconSize(QSize(26, 26));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

} // namespace

// The title depends on whether a maintenance is held, so one that is still to be read by its id is
// titled as new until render() sets the title again.
QString maintenanceEditorTitle(const std::optional<Maintenance> &maintenance)
{
    return u"Wartung "_s + (maintenance ? u"bearbeiten"_s : u"anlegen"_s);
}

// The base class copies inputs.close before inputs is moved into m_inputs, because bases are
// initialised ahead of members. In the body only the members may be used: both parameters have
// been moved from.
AddMaintenanceScreen::AddMaintenanceScreen(std::shared_ptr<AddMaintenanceBloc> bloc, AddMaintenanceScreenInputs inputs,
                                           QWidget *parent)
    : EditorPage(inputs.close, parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
{
    // The label action has to exist before buildFrame(), which receives it for the bar. The build
    // functions that follow need m_frame, for its column and its scroll lock, and so must come
    // after that call. The order of the calls is also the order of the rows on the page.
    m_label = iconButton(glyphIcon(Glyph::label, currentScheme().onPrimary), u"Etikett drucken"_s, u"labelAction"_s);
    connect(m_label, &QToolButton::clicked, this, [this] { m_bloc->add(add_maintenance::GenerateMaintenanceLable{}); });
    buildFrame({.title = maintenanceEditorTitle(m_bloc->state().maintenance),
                .actions = {m_label},
                .deleteTooltip = u"Wartung löschen"_s,
                .onDelete = [this] { deleteMaintenance(); },
                .column = kCentredEditorColumn,
                .flushBar = true,
                .scrollLock = true});
    m_frame.deleteAction->setObjectName(u"deleteAction"_s);
    QVBoxLayout *column = m_frame.column;
    buildCustomerField(column);
    buildDeviceFields(column);
    buildDates(column);
    buildReminder(column);
    m_save = new ContainerIconButton({.label = kWhat, .saveSuffix = true, .showSaveIcon = true});
    m_save->setObjectName(u"saveButton"_s);
    connect(m_save, &ContainerIconButton::activated, this, [this] { saveMaintenance(); });
    column->addWidget(m_save);
    buildActions(column);
    buildHistory(column);
    column->addStretch(1);

    QPointer<AddMaintenanceScreen> self(this);
    installEditorKeys(this,
                      {.leave = [this] { closePage(); },
                       .unsaved = [this] { return m_bloc->hasUnsavedChanges(); },
                       .save = [this] { saveMaintenance(); }});

    // render() writes to the widgets made above, so the page is connected to the state only after
    // all of them exist.
    connectBuilder(this, m_bloc, [this](const AddMaintenanceState &state) { render(state); });
    // Typing keeps the status; a notice is shown once, when the status arrives.
    connectListener(
        this, m_bloc, [this](const AddMaintenanceState &state) { listen(state); },
        [](const AddMaintenanceState &previous, const AddMaintenanceState &next) {
            return previous.status != next.status;
        });
    // A new maintenance starts with its customer; a stored one opens without a suggestion list over it.
    if (!m_bloc->state().maintenance && !m_bloc->state().maintenanceId)
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_customer->input()->setFocus();
        });
}

// The pointer is shared, yet the bloc is closed together with its screen, so a caller must not go
// on using it with a second screen.
AddMaintenanceScreen::~AddMaintenanceScreen() { m_bloc->close(); }

// Enter saves from the serial number and the cycle; in the two choice fields it takes the highlighted
// suggestion.
void AddMaintenanceScreen::buildCustomerField(QVBoxLayout *column)
{
    // The holder goes into the field as its suffix; the two marks inside are kept as members
    // because renderCustomer() shows, hides and fills them for the chosen customer.
    const ChoiceMarks marks = choiceMarks(u"customerNotice"_s, u"customerKind"_s);
    m_noticeIcon = marks.notice;
    m_customerKind = marks.kind;

    // The search callable captures the repository and not the screen, so a search still running
    // when the page closes keeps what it needs.
    const std::shared_ptr<CustomerRepository> customers = m_bloc->dependencies().customers;
    m_customer = makeChoiceField(
        {.label = u"Kunde"_s,
         .required = true,
         .suffix = marks.holder,
         .showNone = true,
         .suggestions = [customers](QString text) { return queryCustomers(customers, std::move(text)); },
         .onCreate = [this] { createCustomer(); },
         .onSuggestionHover = m_frame.scrollLock->follower(),
         .itemText = [](const QVariant &item) { return item.value<Customer>().toString(); }},
        {.typed =
             [this] {
                 // The choice is dropped as soon as the user types.
                 m_bloc->add(add_maintenance::ChangeTexts{.customerText = m_customer->text()});
                 // The outer optional is set and the inner one is empty, which means "clear the
                 // choice". A plain std::nullopt would leave the outer one empty as well and mean
                 // "not changed", and the old customer would stay chosen under a different text.
                 m_bloc->add(add_maintenance::ChangeData{.customer = std::optional<Customer>()});
             },
         .chosen = [this] { return m_bloc->state().customer.has_value(); },
         .choose = [this](std::optional<QVariant> item) { chooseCustomer(recordOf<Customer>(item)); },
         .next = [this] { focusNextChild(); }});
    m_customer->setObjectName(u"customerField"_s);
    m_editCustomer = editChoiceButton(u"Bearbeiten Sie den\nausgewählten Kunde"_s);
    m_editCustomer->setObjectName(u"editCustomer"_s);
    connect(m_editCustomer, &ContainerIconButton::activated, this, [this] { editCustomer(); });
    column->addLayout(choiceRow(m_customer, m_editCustomer));
}

void AddMaintenanceScreen::buildDeviceFields(QVBoxLayout *column)
{
    // The shop is read once while the page is built, so the device and serial number labels keep
    // their wording for as long as the page is open.
    const Store shop = store();
    const QString deviceLabel = shop.getCustomName(u"Gerät"_s);
    m_deviceIcon = choiceMark(nullptr, IconKind::Phone, u"Es ist ein\n"_s + deviceLabel + u" ausgewählt"_s);
    m_deviceIcon->setObjectName(u"deviceChosen"_s);
    const std::shared_ptr<DeviceRepository> devices = m_bloc->dependencies().devices;
    m_device = makeChoiceField(
        {.label = deviceLabel,
         .required = true,
         .suffix = m_deviceIcon,
         .showNone = true,
         .suggestions = [devices](QString text) { return queryDevices(devices, std::move(text)); },
         .onSuggestionHover = m_frame.scrollLock->follower(),
         .itemText = [](const QVariant &item) { return item.value<Device>().toString(); }},
        {.typed =
             [this] {
                 m_bloc->add(add_maintenance::ChangeTexts{.deviceText = m_device->text()});
                 // As with the customer, a set outer optional around an empty one clears the
                 // device. The typed text has its own event above and is not touched by this one.
                 m_bloc->add(add_maintenance::ChangeData{.device = std::optional<Device>()});
             },
         .chosen = [this] { return m_bloc->state().device.has_value(); },
         .choose = [this](std::optional<QVariant> item) { chooseDevice(recordOf<Device>(item)); },
         .next = [this] { focusNextChild(); }});
    m_device->setObjectName(u"deviceField"_s);
    column->addWidget(m_device);

    const QString serialLabel = shop.getCustomName(u"Seriennummer"_s,
                                                   shop.showIMEI ? u"IMEI / Seriennummer"_s : u"Seriennummer"_s);
    m_imei = new CustomTextField(
        {.label = serialLabel,
         .required = true,
         .onChanged = [this] { m_bloc->add(add_maintenance::ChangeTexts{.imeiText = m_imei->text()}); },
         .onSubmitted = [this] { saveMaintenance(); }});
    m_imei->setObjectName(u"imeiField"_s);
    column->addWidget(m_imei);
}

void AddMaintenanceScreen::buildDates(QVBoxLayout *column)
{
    const QIcon calendar = calendarIcon(currentScheme().onSurface);
    // Builds one row of button, title and date. The button and the value label are handed back
    // through references to the members, so those are usable only after the call; the connections
    // at the end of this function rely on that.
    const auto dateBlock = [&](const QString &title, QToolButton *&button, QLabel *&value, const QString &name) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        // Cuts the colon off the title: "Letzte Wartung am:" becomes the tooltip "Letzte Wartung
        // am wählen".
        button = iconButton(calendar, title.chopped(1) + u" wählen"_s, name);
        row->addWidget(button, 0, Qt::AlignVCenter);
        auto *block = new QWidget;
        auto *texts = new QVBoxLayout(block);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        texts->addWidget(boldLabel(title));
        value = new QLabel;
        value->setObjectName(name + u"Text"_s);
        texts->addWidget(value);
        row->addWidget(block, 0, Qt::AlignVCenter);
        return row;
    };
    QHBoxLayout *last = dateBlock(u"Letzte Wartung am:"_s, m_lastButton, m_lastDate, u"lastDateButton"_s);
    last->addStretch(1);
    column->addLayout(last);

    QHBoxLayout *next = dateBlock(u"Nächste Wartung am:"_s, m_nextButton, m_nextDate, u"nextDateButton"_s);
    next->addSpacing(20);
    m_cycle = new CustomTextField({.label = u"Wartungszyklus (in Tagen)"_s,
                                   .keyboardType = CustomKeyboardType::integer,
                                   .required = true,
                                   .onChanged =
                                       [this] {
                                           const QString text = m_cycle->text();
                                           m_bloc->add(add_maintenance::ChangeTexts{.repeatTimeText = text});
                                           // The raw text has already gone to the state, so
                                           // nothing typed is lost. Only a whole number goes on as
                                           // a cycle: "90" moves the next date to 90 days after
                                           // the last one, while an empty field or "9a" leaves the
                                           // date where it is.
                                           if (const std::optional<qint64> days = readMaintenanceCycle(text))
                                               m_bloc->add(add_maintenance::ChangeData{.repeatTime = *days});
                                       },
                                   .onSubmitted = [this] { saveMaintenance(); }});
    m_cycle->setObjectName(u"cycleField"_s);
    next->addWidget(m_cycle, 1);
    column->addLayout(next);
    connect(m_lastButton, &QToolButton::clicked, this, [this] { pickDate(false); });
    connect(m_nextButton, &QToolButton::clicked, this, [this] { pickDate(true); });
}

void AddMaintenanceScreen::buildReminder(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    m_reminder = new ToggleSwitch;
    m_reminder->setObjectName(u"reminderSwitch"_s);
    m_reminder->setAccessibleName(u"Kunde automatisch benachrichtigen"_s);
    // Green when on, in both themes: the switch reads as "reminding".
    QPalette green = m_reminder->palette();
    green.setColor(QPalette::Highlight, kGreen);
    green.setColor(QPalette::HighlightedText, Qt::white);
    m_reminder->setPalette(green);
    // The press only reports the wanted position; render() sets the switch from the state
    // afterwards.
    connect(m_reminder, &ToggleSwitch::clicked, this,
            [this](bool on) { m_bloc->add(add_maintenance::ChangeData{.notifyCustomer = on}); });
    row->addWidget(m_reminder, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(boldLabel(u"Kunde automatisch benachrichtigen"_s));
    auto *explanation = new QLabel(u"Der Kunde wird ca. 4 Wochen vor der nächsten Wartung automatisch per E-Mail an "
                                   u"die Wartung erinnert."_s);
    explanation->setWordWrap(true);
    texts->addWidget(explanation);
    row->addLayout(texts, 1);
    column->addLayout(row);
}

void AddMaintenanceScreen::buildActions(QVBoxLayout *column)
{
    // Read once, so the colours stay as built. With reduced colours both buttons take the neutral
    // container colour with the normal text colour; otherwise they are green and purple with white
    // text and icons.
    const bool reduced = store().reducedColor;
    const QColor neutral = containerColor();
    const QColor neutralText = currentScheme().onSurface;
    const QColor iconColor = reduced ? neutralText : QColor(Qt::white);
    m_notify = new ContainerIconButton(
        {.label = u"Kunde benachrichtigen"_s,
         .tooltip = u"Das manuelle versenden einer\nBenachrichtigung hat keine\nAuswirkung auf die\nautomatische "
                    u"Benachrichtigung"_s,
         .icon = makeIcon(IconKind::ArrowForward, iconColor),
         .color = reduced ? neutral : kGreen,
         .textColor = reduced ? std::optional<QColor>(neutralText) : std::optional<QColor>(QColor(Qt::white))});
    m_notify->setObjectName(u"notifyButton"_s);
    // The shop is read at the press and not while building, so the mail goes out with the shop
    // data of that moment.
    connect(m_notify, &ContainerIconButton::activated, this,
            [this] { m_bloc->add(add_maintenance::SendMaintenanceEmail{.store = store()}); });
    m_execute = new ContainerIconButton(
        {.label = u"Wartung durchführen"_s,
         .tooltip = u"Es wird ein neuer Auftrag\naus der Wartung erstellt"_s,
         .icon = makeIcon(IconKind::Repeat, iconColor),
         .color = reduced ? neutral : kDeepPurple,
         .textColor = reduced ? std::optional<QColor>(neutralText) : std::optional<QColor>(QColor(Qt::white))});
    m_execute->setObjectName(u"executeButton"_s);
    connect(m_execute, &ContainerIconButton::activated, this, [this] { executeMaintenance(); });
    // Both actions need a stored maintenance, so they share one widget that render() can show or
    // hide as a whole.
    m_actions = new QWidget;
    m_actionGrid = new MasonryLayout(m_actions);
    m_actionGrid->setContentsMargins(0, 10, 0, 0);
    m_actionGrid->setSpacing(10);
    m_actionGrid->addWidget(m_notify);
    m_actionGrid->addWidget(m_execute);
    column->addWidget(m_actions);
}

void AddMaintenanceScreen::buildHistory(QVBoxLayout *column)
{
    using add_maintenance::LoadMaintenanceJobHistorie;
    // A turn counts from the offset the state holds at the moment of the press: at offset 20, a
    // delta of 10 asks for 30 and one of -10 for 10. The panel only gets callbacks, so every
    // change of page goes through the bloc.
    m_history = new JobHistoryPanel(
        {.toggle = [this] { m_bloc->add(add_maintenance::ToggleMaintenanceJobHistorie{}); },
         .turn =
             [this](int delta) { m_bloc->add(LoadMaintenanceJobHistorie{.offset = m_bloc->state().offset + delta}); },
         .firstPage = [this] { m_bloc->add(LoadMaintenanceJobHistorie{.offset = 0}); },
         .open = [this](const QString &jobId) { openJob(jobId); }},
        this);
    column->addWidget(m_history);
}

void AddMaintenanceScreen::render(const AddMaintenanceState &state)
{
    // Label, deletion, actions and history make sense only for a stored maintenance, so they
    // appear as soon as the state holds one, without the page being opened again.
    const bool stored = state.maintenance.has_value();
    m_frame.appBar->setTitle(maintenanceEditorTitle(state.maintenance));
    m_label->setVisible(stored);
    m_frame.deleteAction->setVisible(stored);
    m_actions->setVisible(stored);
    m_history->setVisible(stored);
    // Typing does not move the revision, so this block is skipped then. Copying the texts on each
    // state would let a state that still carries "12" overwrite a field in which "123" has just
    // been typed, and would disturb the cursor.
    if (state.textsRevision != m_textsRevision) {
        m_textsRevision = state.textsRevision;
        m_customer->setText(state.customerText);
        m_device->setText(state.deviceText);
        m_imei->setText(state.imeiText);
        m_cycle->setText(state.repeatTimeText);
    }
    renderCustomer(state);
    m_device->setSelected(itemOf(state.device));
    m_deviceIcon->setVisible(state.device.has_value());
    m_lastDate->setText(dayText(state.lastMaintenance));
    m_nextDate->setText(dayText(state.nextMaintenance));
    m_reminder->setChecked(state.notifyCustomer);
    updateActionColumns();
    renderHistory(state);
    m_frame.overlay->setLoading(state.status == AddMaintenanceStatus::loading);
}

void AddMaintenanceScreen::renderCustomer(const AddMaintenanceState &state)
{
    const std::optional<Customer> &customer = state.customer;
    m_customer->setSelected(itemOf(customer));
    m_editCustomer->setVisible(customer.has_value());
    // A customer without a notice, one with an empty notice and no customer at all end up as the
    // same empty text, which hides the icon.
    const QString notice = customer ? customer->notice.value_or(QString()) : QString();
    m_noticeIcon->setVisible(!notice.isEmpty());
    m_noticeIcon->setToolTip(notice);
    m_customerKind->setVisible(customer.has_value());
    if (!customer)
        return;
    // A customer that carries a code counts as a business. Picture and tooltip follow this one
    // test and so cannot contradict each other. Without a customer the function has already
    // returned, and the hidden mark keeps its last picture.
    const bool business = customer->code.has_value();
    const QColor color = currentScheme().onSurface;
    m_customerKind->setPixmap(
        (business ? glyphIcon(Glyph::business, color) : makeIcon(IconKind::Person, color)).pixmap(22, 22));
    m_customerKind->setToolTip(chosenCustomerNote(business));
}

void AddMaintenanceScreen::renderHistory(const AddMaintenanceState &state)
{
    // A history that has not been loaded gives an empty list. Each row takes its job's id along,
    // because the panel hands that id back to openJob() when the row is opened.
    QList<JobHistoryEntry> entries;
    for (const JobOverview &job : state.maintenanceJobHistorie.value_or(QList<JobOverview>()))
        entries.append({.row = {job.createdAt, job.number, job.modell, job.imei}, .jobId = job.id});
    m_history->render(state.showHistory, state.offset, state.documentCount, entries);
}

int AddMaintenanceScreen::historyRowCount() const { return m_history->rowCount(); }

// Whole-number division of the window's width: 859 gives 1 column and 860 gives 2. The clamp turns
// the 0 of a narrow window into 1 and stops at 2, as there are only two buttons. Both resizing and
// render() call this.
void AddMaintenanceScreen::updateActionColumns()
{
    const int width = window() ? window()->width() : this->width();
    m_actionGrid->setColumnCount(std::clamp(width / kActionWidth, 1, 2));
}

// Called only when the status differs from the one before, so a second failure in a row is
// announced only if another status, such as loading, came in between.
void AddMaintenanceScreen::listen(const AddMaintenanceState &state)
{
    // Either outcome ends the wait begun in saveMaintenance(). Without the error case, a failed
    // save would block every later try.
    if (state.status == AddMaintenanceStatus::saved || state.status == AddMaintenanceStatus::error)
        m_saving = false;
    switch (state.status) {
    case AddMaintenanceStatus::error:
        showSaveFailure(this, kWhat, state.message, state.messageOverride, u"der"_s);
        break;
    case AddMaintenanceStatus::saved:
        showNotice(this, u"Gespeichert"_s, u"die Wartung wurde erfolgreich gespeichert"_s);
        break;
    case AddMaintenanceStatus::sendEmail:
        showNotice(this, u"Versendet"_s, u"der Kunde wurde erfolgreich benachrichtigt"_s);
        break;
    case AddMaintenanceStatus::deleted:
        closePage();
        break;
    // Initial, loading and loaded need no notice; loading is shown by the overlay that render()
    // switches.
    default:
        break;
    }
}

void AddMaintenanceScreen::chooseCustomer(std::optional<Customer> customer)
{
    // The field is written directly, because a text sent as ChangeTexts counts as typed and
    // render() does not copy it back. With no customer the typed text stays and only the choice is
    // cleared.
    if (customer) {
        const QString text = customer->toString();
        m_customer->setText(text);
        m_bloc->add(add_maintenance::ChangeTexts{.customerText = text});
    }
    // Moving the customer comes last, since its text is read from it above.
    m_bloc->add(add_maintenance::ChangeData{.customer = std::move(customer)});
}

void AddMaintenanceScreen::chooseDevice(std::optional<Device> device)
{
    // Follows the same path as chooseCustomer(): the text goes to the field and to the state
    // first, then the device itself is moved into the event.
    if (device) {
        const QString text = device->toString();
        m_device->setText(text);
        m_bloc->add(add_maintenance::ChangeTexts{.deviceText = text});
    }
    m_bloc->add(add_maintenance::ChangeData{.device = std::move(device)});
}

// Returns whether a save was handed to the bloc, not whether it succeeded; the outcome arrives
// later in listen().
bool AddMaintenanceScreen::saveMaintenance()
{
    if (m_saving)
        return false; // one write at a time: a second press before the answer would create the maintenance twice
    // Checked before m_saving is set: a refused form sends no event, so no answer would ever come
    // to release the lock.
    if (!CustomTextField::validateAll({m_customer, m_device, m_imei, m_cycle}))
        return false;
    m_saving = true;
    // A maintenance in the state means there is a record to change; otherwise a new one is
    // created.
    if (m_bloc->state().maintenance)
        m_bloc->add(add_maintenance::EditMaintenance{});
    else
        m_bloc->add(add_maintenance::AddMaintenance{});
    return true;
}

QCoro::Task<> AddMaintenanceScreen::deleteMaintenance()
{
    if (!m_bloc->state().maintenance)
        co_return;
    // The page may be closed while the question is open, so after the wait the bloc is reached
    // only through this pointer, which turns null with the page.
    QPointer<AddMaintenanceScreen> self(this);
    const bool confirmed = co_await confirmDeletion(this, kWhat, u"die"_s);
    if (!confirmed)
        co_return;
    // The page goes once the maintenance is gone (see listen()): a refused deletion is said on the page, never
    // hidden behind a closed one.
    if (self)
        self->m_bloc->add(add_maintenance::DeleteMaintenance{});
}

// Serves both date buttons: next selects the date the calendar starts from, its title and the
// field that changes. Cancelling changes nothing.
QCoro::Task<> AddMaintenanceScreen::pickDate(bool next)
{
    QPointer<AddMaintenanceScreen> self(this);
    const QDateTime current = next ? m_bloc->state().nextMaintenance : m_bloc->state().lastMaintenance;
    const QString title = next ? u"Nächste Wartung"_s : u"Letzte Wartung"_s;
    const std::optional<QDate> picked = co_await showMaintenanceDatePicker(this, title, Clock::dateOf(current));
    if (!self || !picked)
        co_return;
    // A picked day is stored as its start, dropping the time of day a date may have had before.
    // The cycle counts calendar days, so a last date of 1 March 2024 at 15:00 and a picked 1 March
    // 2025 still give 365.
    const QDateTime midnight = Clock::startOfDay(*picked);
    if (next)
        self->m_bloc->add(add_maintenance::ChangeData{.nextMaintenance = midnight});
    else
        self->m_bloc->add(add_maintenance::ChangeData{.lastMaintenance = midnight});
}

QCoro::Task<> AddMaintenanceScreen::createCustomer()
{
    // Without a route there is no editor to open, so the user is told and the choice stays as it
    // is.
    if (!m_inputs.routeToCustomer) {
        showErrorNotice(this, kNoCustomerEditor);
        co_return;
    }
    QPointer<AddMaintenanceScreen> self(this);
    std::optional<Customer> created = co_await createCustomerThrough(m_inputs.routeToCustomer, this);
    if (!self)
        co_return;
    if (created) {
        // The cached entry is removed once its customer is taken over, so that no later reader
        // finds the same customer as newly created.
        cache().remove(cache_keys::createdCustomer);
        self->chooseCustomer(std::move(created));
    }
    // The focus returns to the customer field whether or not a customer was created, so the user
    // goes on where they left.
    self->m_customer->input()->setFocus();
}

QCoro::Task<> AddMaintenanceScreen::editCustomer()
{
    // Takes a copy, because the choice in the state may change while the editor is open and the id
    // is still needed afterwards.
    const std::optional<Customer> customer = m_bloc->state().customer;
    if (!customer)
        co_return;
    CustomerRouteArguments arguments{.customer = customer, .closeOnSave = true};
    const bool stayed = co_await openThrough(this, m_inputs.routeToCustomer, std::move(arguments), kNoCustomerEditor);
    // m_bloc is touched only when openThrough() reports that this page stayed. The customer is
    // then read again, since the copy in the state may be out of date after the editing.
    if (stayed)
        m_bloc->add(add_maintenance::ReloadCustomer{.customerId = customer->id});
}

QCoro::Task<> AddMaintenanceScreen::executeMaintenance()
{
    // The job editor receives the maintenance held in the state. The form's texts and dates are
    // separate fields and are not handed over, so they do not reach the new job from here.
    const std::optional<Maintenance> maintenance = m_bloc->state().maintenance;
    if (!maintenance)
        co_return;
    JobRouteArguments arguments{.maintenance = maintenance};
    co_await openThrough(this, m_inputs.routeToJob, std::move(arguments), kNoJobEditor);
}

QCoro::Task<> AddMaintenanceScreen::openJob(QString jobId)
{
    // The id comes by value because the coroutine may still be waiting when the string it was
    // called with is gone.
    JobRouteArguments arguments{.jobId = jobId};
    co_await openThrough(this, m_inputs.routeToJob, std::move(arguments), kNoJobEditor);
}

Store AddMaintenanceScreen::store() const
{
    // Both a missing function and one that returns no shop lead to a default Store, so callers can
    // read labels and colours without checking.
    if (m_inputs.store)
        if (std::optional<Store> shop = m_inputs.store())
            return *shop;
    return Store{};
}

void AddMaintenanceScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateActionColumns();
}

} // namespace corvalind
