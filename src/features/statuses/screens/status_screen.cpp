/*
 * Shows the job statuses as a table and edits one of them on a page of its own. The list page
 * describes its columns, cells and actions to the shared record list, and opening an entry pushes
 * an editor with a new bloc on the same repository. In the editor the texts live in the fields,
 * while type, colour and switches live in the bloc's state: a control sends an event, and render
 * writes the resulting state back into the controls. Saving joins both halves through currentForm,
 * and the outcome comes back later through listen.
 */
#include "features/statuses/screens/status_screen.h"

#include "bloc/bloc_connections.h"
#include "components/catalogue_editor.h"
#include "components/color_picker_dialog.h"
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "core/utils/catalogue_entry_checks.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Types are numbered 0 to 7; the count has to agree with the table behind statusTypeDescription,
// which is read for each of these numbers.
constexpr int kTypeCount = 8;
const QColor kSwitchedOn(0x2E, 0x7D, 0x32);

// A square of the status's colour with rounded corners; transparent without one.
QIcon colourSquare(const std::optional<QColor> &colour, int size = 20)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so without this the area outside the rounded corners
    // could show stray pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset lets the 1-pixel outline cover whole pixels: at size 20 the path runs
    // from 0.5 to 19.5, so the line fills pixels 0 and 19 and stays sharp.
    path.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 5, 5);
    painter.fillPath(path, colour.value_or(Qt::transparent));
    // The outline is drawn even without a colour, so such a status still shows an empty frame.
    painter.setPen(QPen(QColor(128, 128, 128, 90), 1));
    painter.drawPath(path);
    return QIcon(pixmap);
}

QLabel *grey(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    // A palette role instead of a fixed colour lets the text follow the active theme.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

StatusScreen::StatusScreen(std::shared_ptr<StatusBloc> bloc, StatusScreenInputs inputs, QWidget *parent)
    : StatusListPage(std::move(bloc), std::move(inputs.environment), parent)
{
    // Builds the cells of one row from the list's current state. During a search or before the
    // last page closingStatusShown gives nothing, and an empty optional equals no id, so no row is
    // then marked as closing.
    const auto cells = [this](const Status &status) {
        // The member, not the constructor's argument, which the list page took.
        const bool closes = closingStatusShown(this->bloc()->state()) == status.id;
        // These six cells pair by position with the six columns given to showList below; a cell
        // added or moved here needs the same change there.
        return QList<DataCell>{
            {.icon = colourSquare(status.color), .alignment = Qt::AlignCenter},
            {.text = QString::number(status.index)},
            {.text = status.name},
            {.text = QString::number(status.repeatTime), .alignment = Qt::AlignCenter},
            {.icon = makeIcon(IconKind::CheckBox, status.clearStorage ? kSwitchedOn : QColor(Qt::gray)),
             .alignment = Qt::AlignCenter,
             .tooltip = u"Lagerfach bei Auswahl\ndieses Status freigeben"_s},
            {.text = statusTypeCell(status, closes),
             .tooltip = closes ? u"Ein Auftrag in diesem Status ist abgeschlossen und wird in der Auftragsübersicht "
                                 u"ausgeblendet."_s
                               : QString()}};
    };
    // The open action starts openStatus and drops its task, so the list does not wait for the
    // editor. Only the environment was moved out of `inputs` for the base class, so csvImport can
    // still be taken here.
    showList({.singular = u"Status"_s,
              .plural = u"Status"_s,
              .columns = {{QString(), ColumnSize::Small, 40},
                          {u"Index"_s, ColumnSize::Small},
                          {u"Bezeichnung"_s, ColumnSize::Large},
                          {u"Wiedervorlage"_s, ColumnSize::Small},
                          {u"Lf. leeren"_s, ColumnSize::Small, 80},
                          {u"Typ"_s, ColumnSize::Medium}},
              .cells = cells,
              .editTooltip = u"Status bearbeiten"_s,
              .exportName = u"Status"_s,
              .open = [this](std::optional<Status> status) { openStatus(std::move(status)); },
              .csvImport = std::move(inputs.csvImport)});
}

QCoro::Task<> StatusScreen::openStatus(std::optional<Status> status)
{
    // The editor works on the list's own repository. This coroutine and the screen share the bloc,
    // which therefore outlives whichever of them ends first.
    auto editor = std::make_shared<AddStatusBloc>(bloc()->repository(), std::move(status));
    co_await pushEditor(new AddStatusScreen(editor));
}

AddStatusScreen::AddStatusScreen(std::shared_ptr<AddStatusBloc> bloc, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_close(std::move(close))
{
    // buildExtraRows runs while these arguments are built, so the e-mail, type, repeat, colour and
    // switch controls exist once this statement is done. The lines below depend on that.
    m_frame = buildCatalogueEditor(this,
                                   {.singular = u"Status"_s,
                                    .save = [this] { save(); },
                                    .remove = [this] { deleteStatus(); },
                                    .leave = [this] { closePage(); },
                                    .indexProblem = catalogueIndexProblem,
                                    .nameProblem = catalogueNameProblem,
                                    .extraRows = buildExtraRows()});
    m_frame.form.index->setToolTip(
        u"Beachten Sie: Der Status mit dem niedrigste Index ist der, der als Standard verwendet wird.\nDer mit dem "
        u"höchsten Status wird als Abgeschlossen gewertet (wird in der Auftragsübersicht ausgeblendet)"_s);
    // Only the texts are filled here; type, colour and switches come from the bloc's state through
    // render. A new status leaves the fields as they were built.
    if (const std::optional<Status> &status = m_bloc->state().statusElement) {
        m_frame.form.fill(status->index, status->name);
        m_email->setText(status->emailText);
        m_repeat->setText(QString::number(status->repeatTime));
    }
    // Connected after the controls are built, because render writes to them without checking for
    // null.
    connectBuilder(this, m_bloc, [this](const AddStatusState &state) { render(state); });
    connectListener(this, m_bloc, [this](const AddStatusState &state) { listen(state); });
    setUnsavedCheck(this, [this] { return m_bloc->formChanged(currentForm()); });
    settleFormWhen(this, m_bloc, [this] { return currentForm(); }, {AddStatusStatus::saved});
}

// The bloc may have another owner, so it is closed explicitly instead of relying on the last
// shared pointer to go.
AddStatusScreen::~AddStatusScreen() { m_bloc->close(); }

// Builds one row of switch, title and explanation. `change` turns the new position into an event
// with a single field set, so flipping one switch leaves the other choices alone. The switch is
// returned so that render can set it later.
ToggleSwitch *AddStatusScreen::addSwitch(QLayout *rows, const QString &title, const QString &description,
                                         std::function<add_status::ChangeValue(bool)> change)
{
    auto *toggle = new ToggleSwitch;
    toggle->setAccessibleName(title);
    connect(toggle, &ToggleSwitch::toggled, this,
            [this, change = std::move(change)](bool on) { m_bloc->add(change(on)); });
    auto *row = new QHBoxLayout;
    row->addWidget(toggle, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new QLabel(title));
    texts->addWidget(grey(description));
    row->addLayout(texts, 1);
    // `rows` is a plain QLayout here, which takes a nested layout only as an item.
    rows->addItem(row);
    return toggle;
}

QLayout *AddStatusScreen::buildExtraRows()
{
    auto *rows = new QVBoxLayout;
    rows->setSpacing(12);
    m_email = new CustomTextField({.label = u"E-Mail-Text"_s, .keyboardType = CustomKeyboardType::multiline});
    rows->addWidget(m_email);
    m_notification = addSwitch(
        rows, u"Automatisch benachrichtigen"_s,
        u"wenn ein Auftrag mit diesem Status gespeichert wird\n(Funktion ändert nichts an dem ersten Status oder "
        u"Status von Typ 1)"_s,
        [](bool on) { return add_status::ChangeValue{.automaticNotification = on}; });
    auto *typeNote = new QLabel(u"<b>Hinweis: Der Typ des Status beeinflusst seine Funktion</b>"_s);
    rows->addWidget(typeNote);
    rows->addWidget(grey(u"Da wir Ihnen die Möglichkeit bieten wollen, Ihre Status frei zu benennen, aber bestimmte "
                         u"Status bestimmte Funktionen haben, können Sie hier die passende Funktion auswählen. "_s));
    m_type = new QComboBox;
    m_type->setAccessibleName(u"Kategorie auswählen"_s);
    // Items are added in the order of their numbers, so an item's row equals its type number. The
    // tooltip call, the handler below and setCurrentIndex in render rely on this; sorting the box
    // or inserting another entry would select wrong types.
    for (int number = 0; number < kTypeCount; ++number) {
        const StatusType type = statusTypeFromNumber(number);
        m_type->addItem(statusTypeLabel(type), number);
        m_type->setItemData(number, statusTypeDescription(type), Qt::ToolTipRole);
    }
    // `activated` reports a choice made by the user, not an index set by the program.
    connect(m_type, &QComboBox::activated, this,
            [this](int index) { m_bloc->add(add_status::ChangeValue{.type = statusTypeFromNumber(index)}); });
    rows->addWidget(m_type);
    // Empty until render puts in the description of the chosen type, as with the colour swatch
    // further down.
    m_typeDescription = grey({});
    rows->addWidget(m_typeDescription);
    m_repeat = new CustomTextField(
        {.label = u"Wiedervorlage nach (Tage)"_s, .keyboardType = CustomKeyboardType::integer, .required = true});
    rows->addWidget(m_repeat);

    auto *colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(u"Statusfarbe:"_s));
    m_swatch = new QLabel;
    colourRow->addWidget(m_swatch);
    auto *palette = new QToolButton;
    palette->setIcon(makeIcon(IconKind::Edit));
    palette->setToolTip(u"Statusfarbe wählen"_s);
    palette->setAccessibleName(u"Statusfarbe wählen"_s);
    connect(palette, &QToolButton::clicked, this, [this] { pickColour(); });
    colourRow->addWidget(palette);
    colourRow->addStretch(1);
    rows->addItem(colourRow);

    m_internal = addSwitch(rows, u"Intern verfügbar"_s,
                           u"Ist ein Status Intern verfügbar, kann dieser beim Anlegen\neines Auftrages durch einen "
                           u"Mitarbeiter ausgewählt werden."_s,
                           [](bool on) { return add_status::ChangeValue{.internal = on}; });
    m_external = addSwitch(rows, u"Extern verfügbar"_s,
                           u"Ist ein Status Extern verfügbar, kann dieser bei der Reparatur\ndurch eine dritte Person "
                           u"im 3rd Party Frontend ausgewählt werden."_s,
                           [](bool on) { return add_status::ChangeValue{.external = on}; });
    m_clearStorage = addSwitch(
        rows, u"Lagerfach freigeben"_s,
        u"Ist einem Auftrag ein Lagerfach zugeordnet, wird dieses bei Auswahl dieses Status automatisch "
        u"freigegeben.\nFür den letzten Status ist diese Option implizit aktiviert und kann nicht deaktiviert "
        u"werden.\nAchtung: Einem Auftrag mit diesem Status kann kein Lagerfach zugeordnet werden."_s,
        [](bool on) { return add_status::ChangeValue{.clearStorage = on}; });
    return rows;
}

StatusForm AddStatusScreen::currentForm() const
{
    // Filled by position: index, name, e-mail text, repeat time. All four are strings, so a swap
    // would compile unnoticed. The choices are read from the bloc, not from the controls, because
    // the state is what holds them.
    return {m_frame.form.index->text(), m_frame.form.name->text(), m_email->text(), m_repeat->text(),
            m_bloc->state().choices};
}

void AddStatusScreen::render(const AddStatusState &state)
{
    const StatusChoices &choices = state.choices;
    {
        const QSignalBlocker quiet(m_type);
        m_type->setCurrentIndex(int(choices.type));
    }
    m_typeDescription->setText(statusTypeDescription(choices.type));
    m_swatch->setPixmap(colourSquare(choices.color, 28).pixmap(28, 28));
    // Pairs each switch with its value in the state. The first entry spells out std::pair to give
    // the list its element type; the others follow it.
    for (const auto &[toggle, on] : {std::pair{m_notification, choices.automaticNotification},
                                     {m_internal, choices.internal},
                                     {m_external, choices.external},
                                     {m_clearStorage, choices.clearStorage}}) {
        // Without the block, setChecked could emit toggled and send a ChangeValue back to the bloc
        // for a state it has just emitted.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
    showCatalogueEditorState(m_frame, u"Status"_s, state.statusElement.has_value(),
                             state.status == AddStatusStatus::loading);
}

void AddStatusScreen::listen(const AddStatusState &state)
{
    reportCatalogueEditorOutcome(this, state, u"Status"_s, add_status_texts::kSaved, [this] { closePage(); });
}

bool AddStatusScreen::save()
{
    if (!m_bloc->isIdle())
        return false; // one write at a time: a second press before the first answer would create it twice
    // Has to come before fromForm, which converts without reporting errors: an index of "abc"
    // would be saved as 0.
    if (!CustomTextField::validateAll({m_frame.form.index, m_frame.form.name, m_repeat}))
        return false;
    // Whether a stored status exists decides between changing and creating, and its id is carried
    // over into the status to save.
    const std::optional<Status> stored = m_bloc->stateSnapshot().statusElement;
    const Status status = AddStatusBloc::fromForm(currentForm(), stored, QDateTime::currentDateTimeUtc());
    if (stored)
        m_bloc->add(add_status::EditStatus{.status = status});
    else
        m_bloc->add(add_status::AddStatus{.status = status});
    // True means that the write was handed to the bloc, not that it succeeded; the result arrives
    // through listen.
    return true;
}

QCoro::Task<> AddStatusScreen::pickColour()
{
    // The page can be destroyed while the dialog is open. The QPointer then turns null, so after
    // the co_await the page may be reached only through `self`, once that is checked.
    QPointer<AddStatusScreen> self(this);
    // The dialog starts from the stored status's colour, or the one chosen so far for a new status.
    const std::optional<Status> stored = m_bloc->state().statusElement;
    const std::optional<QColor> start = stored ? stored->color : m_bloc->state().choices.color;
    const std::optional<QColor> picked = co_await showColorPickerDialog(this, u"Statusfarbe:"_s, start);
    // When no colour comes back, no event is sent and the present choice stays.
    if (self && picked)
        self->m_bloc->add(add_status::ChangeValue{.color = *picked});
}

QCoro::Task<> AddStatusScreen::deleteStatus()
{
    QPointer<AddStatusScreen> self(this);
    // This method is no coroutine itself: it passes on the confirmation's task. The deletion is
    // sent as an event from the callback, so it runs through the bloc like the other writes.
    return confirmCatalogueDeletion<Status>(
        this, m_bloc->state().statusElement, u"Status"_s, u"der"_s,
        [self](Status status) { self->m_bloc->add(add_status::DeleteStatus{.status = status}); });
}

// Both the editor's leave action and the reported outcome end here, so the page has one way out.
void AddStatusScreen::closePage() { m_closer.close(this, m_close); }

} // namespace corvalind
