/*
 * Builds the page on which a repair job is entered or edited and ties its widgets to an
 * AddJobBloc. The constructor creates the whole form once through buildForm(), then subscribes.
 * User actions go out as events through send(), and new states come back to render() and listen().
 * Text inputs are registered by name in m_fields, which the handlers, the tab order and
 * formFields() use to find them. While the bloc waits for a signature, the handlers for leaving a
 * catalogue field hold still and Escape skips the signature instead of leaving the page.
 */
#include "features/job_editor/screens/add_job/add_job_screen.h"

#include "bloc/bloc_connections.h"
#include "components/choice_mark.h"
#include "components/custom_app_bar.h"
#include "components/custom_data_cell.h"
#include "components/custom_text_field.h"
#include "components/history_entry_row.h"
#include "components/leave_question.h"
#include "components/loading_overlay.h"
#include "components/price_box.h"
#include "components/styles.h"
#include "components/theme.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "features/job_editor/screens/add_job/signature_animation.h"
#include "features/job_editor/screens/add_job/worker_menu.h"
#include "features/job_editor/screens/extra_fields/extra_fields_section.h"
#include "widgets/accessible_name.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Upper limit in pixels for m_form. In a wider window the layout keeps the form at this width and
// centres it between the margins.
constexpr int kFormMaxWidth = 1100;
// Below this width the buttons beside the fields and in the bar show only their icons.
constexpr int kNarrowWidth = 800;

// Keeps the order of the records, so a row number in the suggestion list is also the index of its
// record. Whoever reads an item back must ask for the same Record type that was wrapped here.
template <class Record>
QVariantList variantsOf(const QList<Record> &records)
{
    QVariantList items;
    for (const Record &record : records)
        items << QVariant::fromValue(record);
    return items;
}

// The one value a catalogue field changes; every other value of the event stays "not given".
add_job::ChangeData changeOf(const std::optional<Customer> &v)
{
    // std::in_place fills the outer value even when v is empty. An empty v therefore means "clear
    // the customer", which differs from leaving the value out, meaning "don't touch it". The
    // overloads below work the same way.
    return {.customer = Clearable<Customer>(std::in_place, v)};
}
add_job::ChangeData changeOf(const std::optional<Status> &v)
{
    return {.statusElement = Clearable<Status>(std::in_place, v)};
}
add_job::ChangeData changeOf(const std::optional<StoragePlace> &v)
{
    return {.storagePlace = Clearable<StoragePlace>(std::in_place, v)};
}
add_job::ChangeData changeOf(const std::optional<Device> &v) { return {.device = Clearable<Device>(std::in_place, v)}; }
add_job::ChangeData changeOf(const std::optional<Condition> &v)
{
    return {.condition = Clearable<Condition>(std::in_place, v)};
}
add_job::ChangeData changeOf(const std::optional<Process> &v)
{
    return {.process = Clearable<Process>(std::in_place, v)};
}
add_job::ChangeData changeOf(const std::optional<Worker> &v) { return {.worker = Clearable<Worker>(std::in_place, v)}; }

// What leaving a field chooses: nothing when no suggestions were shown; the highlighted record, or no choice
// on a row past the records.
template <class Record>
std::optional<std::optional<Record>> highlightedChoice(const std::optional<SuggestionResult> &result, int row)
{
    // The outer optional says whether leaving the field decides anything, the inner one what it
    // decides. Without a result the outer one is empty and the caller keeps the choice as it is.
    if (!result)
        return std::nullopt;
    // With three records, row 1 gives the second record. Row 3 lies past the records and row -1
    // stands before them, so both fall through to the return below.
    if (row >= 0 && row < result->items.size())
        return std::optional(result->items.at(row).value<Record>());
    // The returned empty optional becomes the inner value of a filled outer one. The caller reads
    // it as "no record", not as "nothing decided".
    return std::optional<Record>();
}

// Moves the focus on as Tab would: to the next shown widget in the focus chain that takes the Tab key.
void focusAfter(QWidget *from)
{
    // The focus chain is a ring, so the walk ends when it comes back to its start. If no other
    // widget qualifies, the focus stays where it is.
    for (QWidget *next = from->nextInFocusChain(); next && next != from; next = next->nextInFocusChain()) {
        // Hidden sections keep their place in the chain, so the visibility test is what steps over
        // them. The policy is a set of flags, hence the bit test for Tab.
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

QLabel *heading(const QString &text, QWidget *parent, int pointSize = 16)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel *greyLine(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    label->setPalette(palette);
    return label;
}

// Adding a child to the layout also makes it a child of host, so callers may create the fields
// under another parent first. The equal stretch factors share the width between the children.
QWidget *row(QWidget *parent, const QList<QWidget *> &children, int spacing = 15)
{
    auto *host = new QWidget(parent);
    auto *layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *child : children)
        layout->addWidget(child, 1);
    return host;
}

QToolButton *iconButton(IconKind icon, const QString &tooltip, QWidget *parent, const QColor &color = {})
{
    auto *button = new QToolButton(parent);
    button->setIcon(makeIcon(icon, color));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tooltip);
    nameAfterTooltip(button);
    button->setAutoRaise(true);
    return button;
}

// The number of a customer's parent customers, in a small round badge; none without parents.
QLabel *parentCountBadge(int count, QWidget *parent)
{
    // Callers must expect null here. The suggestion rows use it to show no badge for a customer
    // without parents.
    if (count <= 0)
        return nullptr;
    auto *badge = new QLabel(QString::number(count), parent);
    badge->setObjectName(u"parentBadge"_s);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(scaledFont(badge->font(), 0.8, true));
    badge->setMinimumSize(20, 20);
    badge->setMaximumHeight(20);
    badge->setToolTip(QString::number(count) + u" Übergeordnete\nKunden"_s);
    const ColorScheme &scheme = currentScheme();
    // The radius of 10 is half the fixed height of 20, so a one-digit count looks like a circle. A
    // longer number widens the label into a pill, because only the minimum width is set.
    badge->setStyleSheet(u"QLabel { background-color: %1; color: %2; border-radius: 10px; "
                         "padding: 0px 5px; }"_s.arg(scheme.primary.name(), scheme.onPrimary.name()));
    return badge;
}

} // namespace

// The parameters are moved into the members, so the body has to read m_bloc and m_inputs.
// m_extraControllers is built from m_inputs.store, which requires m_inputs to be declared before
// it in the class, since members are initialised in declaration order.
AddJobScreen::AddJobScreen(std::shared_ptr<AddJobBloc> bloc, AddJobScreenInputs inputs, AddJobDialogs dialogs,
                           QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
    , m_dialogs(std::move(dialogs))
    , m_extraControllers(m_inputs.store.extraField)
{
    setObjectName(u"addJobScreen"_s);
    // Has to run before the connections below: followFocus(), for one, reads m_form and m_scroll,
    // which don't exist until the form is built.
    buildForm();
    // The signal reports focus changes in the whole application, so followFocus() sorts out those
    // outside the form. Naming this as the context ends the connection together with the page.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { followFocus(now); });
    connectBuilder<AddJobBloc>(this, m_bloc, [this](const AddJobState &state) { render(state); });
    connectListener<AddJobBloc>(this, m_bloc, [this](const AddJobState &state) { listen(state); });
    // A new job starts where the counter begins: the customer, or the device when one was brought along.
    if (!m_inputs.isEdit) {
        // Waits for the next turn of the event loop, so the focus is set after the constructor has
        // returned and the caller has gone on. With this as the context the call is dropped if the
        // page is destroyed before then.
        QTimer::singleShot(0, this, [this] {
            const bool hasCustomer = m_bloc->state().customer.has_value() || m_bloc->state().quickMode;
            CustomTextField *first = hasCustomer ? field(u"device"_s) : field(u"customer"_s);
            if (m_bloc->state().quickMode && !hasCustomer)
                first = field(u"quickFirstName"_s);
            if (first)
                first->input()->setFocus();
        });
    }
}

AddJobScreen::~AddJobScreen() = default;

// Above the form, outside the scrolled part: an estimate that arrives while the clerk types is seen at once and
// answered when the clerk chooses, without a dialog taking the keys meant for the form.
QWidget *AddJobScreen::buildOutsideEstimateBar()
{
    m_outsideEstimateBar = new QFrame(this);
    m_outsideEstimateBar->setObjectName(u"outsideEstimateBar"_s);
    // The selector names the frame, so the amber background stays on the bar and is not passed on
    // to the label and the button inside it.
    m_outsideEstimateBar->setStyleSheet(
        u"QFrame#outsideEstimateBar { background-color: %1; }"_s.arg(QColor::fromRgba(kMaterialAmber).name()));
    auto *layout = new QHBoxLayout(m_outsideEstimateBar);
    layout->setContentsMargins(20, 8, 20, 8);
    m_outsideEstimateText = new QLabel(m_outsideEstimateBar);
    m_outsideEstimateText->setObjectName(u"outsideEstimateText"_s);
    m_outsideEstimateText->setWordWrap(true);
    // The bar has a fixed amber background whatever the colour scheme, so the text colour is fixed
    // as well and stays readable on it.
    m_outsideEstimateText->setStyleSheet(u"color: black;"_s);
    layout->addWidget(m_outsideEstimateText, 1);
    auto *answer = new QPushButton(u"Antworten"_s, m_outsideEstimateBar);
    answer->setObjectName(u"answerOutsideEstimate"_s);
    answer->setAccessibleName(u"Kostenvoranschlag der Fremdwerkstatt beantworten"_s);
    connect(answer, &QPushButton::clicked, this, [this] {
        // The estimate is read at the click and not captured when the bar is built. The answer
        // thus goes to the one the state holds now, and without one the click does nothing.
        if (const std::optional<ExternalKVA> &estimate = m_bloc->state().externalKva)
            answerExternalKva(*estimate);
    });
    layout->addWidget(answer);
    m_outsideEstimateBar->hide();
    return m_outsideEstimateBar;
}

void AddJobScreen::send(AddJobEvent event) { m_bloc->add(std::move(event)); }

// Asks the bloc anew on each call. The handlers that react to a field losing the focus check it,
// so that the change to the signature panel is not taken for the clerk leaving the field with a
// decision.
bool AddJobScreen::awaitingSignature() const { return m_bloc->state().status == AddJobStatus::awaitingSignature; }

// An unknown name gives a null pointer. Most callers use the result without a check, so a name
// used here must match the one under which the field was registered, letter for letter.
CustomTextField *AddJobScreen::field(const QString &name) const { return m_fields.value(name); }

// isVisible() also depends on the parents, so this is false while the page itself isn't shown,
// even if the overlay has been switched on.
bool AddJobScreen::busyShown() const { return m_busy && m_busy->isVisible(); }

QPushButton *AddJobScreen::priceChip() const { return m_priceChip; }

QList<QWidget *> AddJobScreen::faultChips() const { return m_faultChipWidgets; }

QAbstractButton *AddJobScreen::tileButton(add_job_form::SecondaryTile tile) const
{
    // m_tileKinds and m_tiles run in parallel: the button at an index belongs to the kind at the
    // same index. A change to one list must be made to the other too. A kind that isn't offered
    // gives null.
    const auto index = m_tileKinds.indexOf(tile);
    return index < 0 ? nullptr : m_tiles.at(index);
}

// ---------------------------------------------------------------------------------------------------------
// building

CustomTextField *AddJobScreen::textField(const QString &name, const QString &label, bool multiLine,
                                         std::optional<int> maxLength)
{
    // Makes a plain field without suggestions. The parent is m_form, so it must exist before a
    // section builder calls this. A caller that puts the field into another section's layout moves
    // it there.
    auto *textInput = new CustomTextField(
        {.label = label,
         .keyboardType = multiLine ? CustomKeyboardType::multiline : CustomKeyboardType::text,
         .maxLength = maxLength},
        m_form);
    textInput->setObjectName(name);
    // The name is the key for field(). Registering a second field under the same name would
    // replace the first one in the map, though both would stay on the form.
    m_fields.insert(name, textInput);
    return textInput;
}

// Builds a field that looks up catalogue records. The choice can change in three ways: typing
// clears it, picking a row sets it and moves the focus on, and leaving the field takes over the
// highlighted row. Each way sends a change built by changeOf(), so a new Record type needs its own
// overload of that function.
template <class Record>
CustomTextField *AddJobScreen::searchField(const QString &name, const QString &label, bool required,
                                           const QString &markTooltip,
                                           std::function<QCoro::Task<QList<Record>>(QString)> search, bool showNone,
                                           SearchFieldExtras extras)
{
    // Copied out because the leave handler runs long after extras is gone, and so captures the
    // plain flag by value.
    const bool clearsOnLeave = extras.clearsOnLeave;
    QLabel *mark = choiceMark(m_form, IconKind::CheckBox, markTooltip);
    // Gives the mark a name derived from the field, so the field "customer" gets the mark
    // "customerMark".
    mark->setObjectName(name + u"Mark"_s);
    QWidget *suffix = mark;
    // The field takes a single suffix widget. When something has to stand before the mark, both
    // are put into one host, which then serves as the suffix.
    if (extras.beforeMark) {
        suffix = new QWidget(m_form);
        auto *line = new QHBoxLayout(suffix);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(extras.beforeMark);
        line->addWidget(mark);
    }
    CustomTextField *created = nullptr;
    // Shared by picking a row and by leaving the field. It finds its field by name at the time of
    // the call, because the field has not been created yet when the lambda is made.
    const auto choose = [this, name](std::optional<Record> record, bool moveFocus) {
        send(changeOf(record));
        CustomTextField *own = field(name);
        // The text follows the choice: a record writes its own display text, and no record empties
        // the field. What was typed as a search doesn't stay behind looking like a choice.
        if (record)
            own->setText(record->toString());
        else
            own->setText(QString());
        // Moves on after a pick alone. When the field is being left, the focus already has a new
        // owner, and moving it again would pull it away from where the clerk went.
        if (moveFocus)
            focusAfter(own->input());
    };
    // The designated initialisers must stand in the order in which the options type declares its
    // members. A new option therefore goes in at its declared place, not at the end.
    created = new CustomTextField(
        {.label = label,
         .labelGenus = extras.labelGenus,
         .required = required,
         // Typing takes back a choice made before.
         .onChanged = [this] { send(changeOf(std::optional<Record>())); },
         .onFocusLost =
             [this, choose, clearsOnLeave](std::optional<SuggestionResult> result, int highlighted) {
                 // The signature wait takes the focus from the form. Without this check that would
                 // pick or clear a record although the clerk hasn't left the field by choice.
                 if (awaitingSignature())
                     return;
                 const auto choice = highlightedChoice<Record>(result, highlighted);
                 // Two cases leave the choice alone: no suggestions were shown, or no record is
                 // highlighted and the field must not clear on leaving. With clearsOnLeave set,
                 // the second case goes on to choose() and empties both the choice and the text.
                 if (!choice || (!*choice && !clearsOnLeave))
                     return;
                 choose(*choice, false);
             },
         .suffix = suffix,
         .showNone = showNone,
         .suggestions = [search](QString text) -> QCoro::Task<SuggestionResult> {
             // The text parameter is taken by value, so it lives in the coroutine and is still
             // there when the search resumes. A reference could point to a string that is gone by
             // then.
             const QList<Record> records = co_await search(text);
             co_return SuggestionResult{int(records.size()), variantsOf(records)};
         },
         .onCreate = std::move(extras.onCreate),
         .onSelected =
             [choose](std::optional<QVariant> item) {
                 // An empty item is a pick of "none": it clears the choice, and the focus then
                 // moves on as after any other pick.
                 choose(item ? std::optional(item->value<Record>()) : std::nullopt, true);
             },
         .trailingBuilder = std::move(extras.trailing),
         .itemText = [](const QVariant &item) { return item.value<Record>().toString(); }},
        m_form);
    created->setObjectName(name);
    m_fields.insert(name, created);
    return created;
}

// The order of creation matters. m_form comes before the sections, as their fields take it as
// parent, the overlays come after the visible parts so that they lie on top, and the tab order
// comes last because it needs the finished inputs.
void AddJobScreen::buildForm()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new CustomAppBar(add_job_form::editorTitle(std::nullopt, m_inputs.mobile), nullptr, {}, this);
    m_appBar->setShowBackButton(true);
    connect(m_appBar, &CustomAppBar::backPressed, this, &AddJobScreen::requestLeave);
    column->addWidget(m_appBar);
    column->addWidget(buildOutsideEstimateBar());
    // Passed as a function so that the form is compared when the question comes up. At this point
    // the fields it is about haven't been built.
    setUnsavedCheck(this, [this] { return m_bloc->formChanged(currentForm()); });

    m_scroll = new QScrollArea(this);
    // Lets the canvas follow the width of the viewport. Without it the canvas would keep its own
    // size, and the form would not shrink or grow with the window.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *canvas = new QWidget(m_scroll);
    auto *centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(20, 20, 20, 20);
    m_form = new QWidget(canvas);
    m_form->setMaximumWidth(kFormMaxWidth);
    centre->addWidget(m_form);
    m_scroll->setWidget(canvas);
    // The stretch gives the scroll area the height left over by the app bar and the estimate bar,
    // both of which stay in place while the form scrolls.
    column->addWidget(m_scroll, 1);

    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(15);
    m_quickSection = buildQuickCustomer();
    form->addWidget(m_quickSection);
    form->addWidget(buildCustomerAndStatus());
    form->addWidget(buildDevice());
    form->addWidget(buildFaults());
    form->addWidget(buildProcessAndWorker());

    m_saveButton = new QPushButton(makeIcon(IconKind::Save, Qt::white), u"Auftrag speichern"_s, m_form);
    m_saveButton->setObjectName(u"saveJob"_s);
    // The save button, the standard save shortcut and the button on the card panel all end in
    // saveJob(), so a rule for saving belongs there and not in one of the handlers.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveJob(); });
    m_cardButton = iconButton(IconKind::Receipt, u"Abholkarte"_s, m_form);
    m_cardButton->setObjectName(u"returnCard"_s);
    connect(m_cardButton, &QToolButton::clicked, this, [this] { send(add_job::RequestReturnCard{}); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_cardButton);
    buttons->addStretch(1);
    form->addLayout(buttons);

    // Starts without tiles. Their arrangement depends on the width, which is why resizeEvent()
    // calls layoutTiles().
    m_tileHost = new QWidget(m_form);
    m_tileGrid = new QGridLayout(m_tileHost);
    m_tileGrid->setContentsMargins(0, 0, 0, 0);
    m_tileGrid->setSpacing(10);
    form->addWidget(m_tileHost);
    form->addWidget(buildHistory());
    // Takes up the spare height, so a form shorter than the window stays at the top and its rows
    // aren't pulled apart.
    form->addStretch(1);

    // Both overlays are direct children of the page and in no layout, so resizeEvent() has to give
    // them their size. Being created after the bars and the scroll area, they are stacked above
    // them.
    m_busy = new LoadingOverlay(this);
    m_busy->hide();
    m_signatureOverlay = buildSignatureOverlay();
    m_signatureOverlay->hide();

    auto *leave = new QShortcut(Qt::Key_Escape, this);
    // Limits the key to the time when the focus is on this page or inside it. The default context
    // would react anywhere in the window, for instance while another page beside this one has the
    // focus.
    leave->setContext(Qt::WidgetWithChildrenShortcut);
    // One press closes one layer: first the wait for a signature, then an open suggestion list,
    // and with neither of them the page itself. An Escape meant for a list therefore doesn't start
    // leaving the page.
    connect(leave, &QShortcut::activated, this, [this] {
        // While the pad waits, the signature panel is all the page shows: Escape skips the signature.
        if (awaitingSignature())
            skipSignatureRequest();
        else if (!closeSuggestionList())
            requestLeave();
    });
    auto *save = new QShortcut(QKeySequence::Save, this);
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, [this] { saveJob(); });
    // Looks up the listed fields without a null check, so it may run only after the sections have
    // registered them.
    placeTabOrder();
}

QWidget *AddJobScreen::buildQuickCustomer()
{
    auto *section = new QWidget(m_form);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(heading(u"Kundendaten"_s, section));
    column->addWidget(greyLine(u"Vermerken Sie schnell die wichtigsten Daten zu einem Kunden"_s, section));
    // Made by hand because textField() has no parameter for a required field. It still has to be
    // entered in m_fields, since placeTabOrder() looks it up by name and uses the result at once.
    auto *last = new CustomTextField({.label = u"Nachname"_s, .required = true}, m_form);
    m_fields.insert(u"quickLastName"_s, last);
    column->addWidget(row(section, {textField(u"quickFirstName"_s, u"Vorname"_s), last}));
    column->addWidget(row(section,
                          {textField(u"quickStreet"_s, u"Straße"_s), textField(u"quickPlz"_s, u"Plz"_s),
                           textField(u"quickCity"_s, u"Ort"_s)}));
    column->addWidget(
        row(section, {textField(u"quickPhone"_s, u"Telefon"_s), textField(u"quickEmail"_s, u"E-Mail"_s)}));
    return section;
}

QWidget *AddJobScreen::buildCustomerAndStatus()
{
    auto *section = new QWidget(m_form);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);
    auto customers = m_bloc->repositories().customers;
    std::function<QCoro::Task<QList<Customer>>(QString)> customerSource =
        [customers](QString text) -> QCoro::Task<QList<Customer>> {
        // A failed search is logged and ends as an empty list, so the clerk sees no suggestions
        // and can go on typing. The exception does not leave the coroutine and so doesn't reach
        // the text field.
        try {
            const CustomerQueryOptions options{.searchBySummary = true};
            const CustomerRepository::Page page = co_await customers->queryCustomers(text, options);
            co_return page.second;
        } catch (const std::exception &failure) {
            Logger::instance().error(u"Fehler beim laden der Kunden im Textfeld "_s +
                                     QString::fromUtf8(failure.what()));
        } catch (...) {
            Logger::instance().error(u"Fehler beim laden der Kunden im Textfeld "_s);
        }
        co_return QList<Customer>();
    };
    // Beside the chosen customer's mark: the count of its parent customers and the warning of its notice.
    auto *customerExtras = new QWidget(m_form);
    auto *extrasLine = new QHBoxLayout(customerExtras);
    extrasLine->setContentsMargins(0, 0, 0, 0);
    extrasLine->setSpacing(6);
    // The 1 is there because a count of zero would give a null pointer instead of a label. The
    // badge is hidden at once, so this number isn't shown.
    m_customerParents = parentCountBadge(1, customerExtras);
    // Replaces the name set by parentCountBadge(), so the badge of the chosen customer can be told
    // from the badges in the suggestion rows.
    m_customerParents->setObjectName(u"chosenParentBadge"_s);
    m_customerParents->hide();
    m_customerNotice = new QLabel(customerExtras);
    m_customerNotice->setObjectName(u"customerNotice"_s);
    m_customerNotice->setPixmap(makeIcon(IconKind::Error, QColor(0xFF, 0xA0, 0x00)).pixmap(QSize(22, 22)));
    m_customerNotice->hide();
    extrasLine->addWidget(m_customerParents);
    extrasLine->addWidget(m_customerNotice);
    auto *customer = searchField<Customer>(
        u"customer"_s, u"Kunde"_s, true, u"Es ist ein\nKunde ausgewählt"_s, std::move(customerSource), true,
        {.onCreate = [this] { createCustomer(); },
         .trailing = [](const QVariant &item) -> QWidget * {
             // A customer without parents yields null here, and that row gets no badge.
             return parentCountBadge(int(item.value<Customer>().parentCustomers.size()), nullptr);
         },
         .beforeMark = customerExtras});
    m_editCustomer = new QPushButton(makeIcon(IconKind::Edit, currentScheme().onPrimary), u"Bearbeiten"_s, section);
    m_editCustomer->setObjectName(u"editCustomer"_s);
    m_editCustomer->setToolTip(u"Bearbeiten Sie den\nausgewählten Kunde"_s);
    // Narrow windows show the icon alone.
    m_editCustomer->setAccessibleName(u"Kunde bearbeiten"_s);
    connect(m_editCustomer, &QPushButton::clicked, this, [this] { editCustomer(); });
    auto *customerRow = new QHBoxLayout;
    customerRow->addWidget(customer, 1);
    customerRow->addWidget(m_editCustomer, 0, Qt::AlignBottom);

    auto statuses = m_bloc->repositories().statuses;
    const Worker acting = add_job_form::actingWorker(m_inputs.user, m_inputs.workers, m_inputs.store.id);
    // Only the store's own record of the worker blocks statuses; a user without one may set every status.
    const bool ownRecord = m_inputs.workers &&
        std::any_of(m_inputs.workers->cbegin(), m_inputs.workers->cend(),
                    [&](const Worker &w) { return w.id == m_inputs.user.id; });
    // Fixed when the form is built: the search below keeps its own copy, so the set of blocked
    // statuses stays the same for as long as this page lives.
    const QList<qint64> blocked = ownRecord ? acting.blockedStatuses : QList<qint64>();
    // A job is meant to keep a status, so there is no "none" row, and leaving the field without a
    // highlighted record keeps the present one. Typing in the field still takes the choice back,
    // as in the other search fields.
    auto *status = searchField<Status>(u"status"_s, u"Status"_s, true, u"Es ist ein\nStatus ausgewählt"_s,
                                       [statuses, blocked](QString text) -> QCoro::Task<QList<Status>> {
                                           const auto page = co_await statuses->queryStatus(text, blocked);
                                           co_return page.second;
                                       },
                                       false, {.clearsOnLeave = false});
    m_notify = new QPushButton(makeIcon(IconKind::ArrowForward, Qt::white), u"Benachrichtigen"_s, section);
    m_notify->setObjectName(u"notify"_s);
    m_notify->setAccessibleName(u"Benachrichtigen"_s);
    connect(m_notify, &QPushButton::clicked, this, [this] {
        const AddJobState &state = m_bloc->state();
        // Goes on only if there is a job and the chosen status is the one that job carries. If the
        // job has status 3 and the field shows status 5, the click does nothing until the two
        // agree.
        if (!state.job || !state.statusElement || state.job->statusId != state.statusElement->id)
            return;
        // Worked out before the event is sent, because handling the event may change the state
        // that the form is compared with. It records whether the form was free of unsaved changes
        // at the click.
        m_settleAfterNotification = !m_bloc->formChanged(currentForm());
        send(add_job::NotifyCustomer{.store = m_inputs.store, .workerName = m_inputs.user.lastName});
    });
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(status, 1);
    statusRow->addWidget(m_notify, 0, Qt::AlignBottom);

    auto places = m_bloc->repositories().storagePlaces;
    // Empty for a user without a branch. The search then passes no branch and sets its third
    // argument, !branchId, to true.
    const std::optional<QString> branchId = m_inputs.user.branch ? std::optional(m_inputs.user.branch->id)
                                                                 : std::nullopt;
    auto *storage = searchField<StoragePlace>(
        u"storage"_s, u"Lagerfach"_s, false, u"Es ist ein\nLagerfach ausgewählt"_s,
        [this, places, branchId](QString text) -> QCoro::Task<QList<StoragePlace>> {
            // The job and the device are read for each search, so a device chosen later narrows
            // the next search to its group. The options hold copies, so nothing refers to the
            // state while the query is awaited.
            const AddJobState &state = m_bloc->state();
            StoragePlaceQueryOptions options{.currentJobId = state.job ? std::optional(state.job->id) : std::nullopt,
                                             .showOnlyFree = true,
                                             .specificGroup = state.device ? std::optional(state.device->group)
                                                                           : std::nullopt};
            const auto page = co_await places->queryStoragePlaces(text, branchId, !branchId, options);
            co_return page.second;
        },
        true, {});
    m_storageRow = storage;

    // Customer, status, storage place, notes and reference share this one host. A single entry in
    // m_fullModeOnly therefore covers all five, and a field added to the host belongs to full mode
    // without further work.
    auto *fields = new QWidget(section);
    auto *grid = new QVBoxLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(15);
    grid->addLayout(customerRow);
    grid->addLayout(statusRow);
    grid->addWidget(storage);
    grid->addWidget(textField(u"notes"_s, u"Notizen"_s, true, 1000));
    auto *reference = new CustomTextField({.label = u"Referenz"_s,
                                           .keyboardType = CustomKeyboardType::multiline,
                                           .description = u"Nach diesem Feld kann im Kundenfrontend gesucht werden."_s,
                                           .maxLength = 300},
                                          m_form);
    m_fields.insert(u"reference"_s, reference);
    grid->addWidget(reference);
    column->addWidget(fields);
    m_fullModeOnly << fields;
    return section;
}

QWidget *AddJobScreen::buildDevice()
{
    auto *section = new QWidget(m_form);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);
    // Heading and hint of the device part for quick mode. They share one host so that m_quickOnly
    // can stand for both.
    auto *quickHeading = new QWidget(section);
    auto *quickColumn = new QVBoxLayout(quickHeading);
    quickColumn->setContentsMargins(0, 10, 0, 0);
    quickColumn->addWidget(heading(u"Gerätedaten"_s, quickHeading));
    quickColumn->addWidget(greyLine(u"Vermerken Sie schnell die wichtigsten Daten zu einem Gerät"_s, quickHeading));
    column->addWidget(quickHeading);
    m_quickOnly = quickHeading;

    const Store &store = m_inputs.store;
    // The store may have its own word for a device. It is used for the label and for the tooltip
    // of the mark, so the two can't differ.
    const QString deviceLabel = store.getCustomName(u"Gerät"_s);
    auto devices = m_bloc->repositories().devices;
    auto *device = searchField<Device>(u"device"_s, deviceLabel, true,
                                       u"Es ist ein\n"_s + deviceLabel + u" ausgewählt"_s,
                                       [devices](QString text) -> QCoro::Task<QList<Device>> {
                                           const auto page = co_await devices->queryDevices(text);
                                           co_return page.second;
                                       },
                                       true, {.onCreate = [this] { createDevice(); }});
    column->addWidget(device);
    auto *color = textField(u"color"_s, u"Farbe"_s);
    column->addWidget(color);
    m_fullModeOnly << color;

    const QString serialLabel = store.getCustomName(
        u"Seriennummer"_s, store.showIMEI ? std::optional(u"IMEI / Seriennummer"_s) : std::nullopt);
    // Required outside quick mode; render() follows the mode, so the mark always says what a save asks.
    auto *imei = new CustomTextField({.label = serialLabel,
                                      .required = true,
                                      .onChanged =
                                          [this] {
                                              // Copies what is typed into the text object held by
                                              // the state, if there is one. The copying goes one
                                              // way: a change to that object doesn't come back to
                                              // the field through this handler.
                                              if (const auto &text = m_bloc->state().imeiController)
                                                  text->setText(field(u"imei"_s)->text());
                                          }},
                                     m_form);
    m_fields.insert(u"imei"_s, imei);
    column->addWidget(imei);
    auto *additions = textField(u"additions"_s, u"Zubehör"_s);
    column->addWidget(additions);
    m_fullModeOnly << additions;

    auto conditions = m_bloc->repositories().conditions;
    auto *condition = searchField<Condition>(u"condition"_s, u"Zustand"_s, false, u"Es ist ein\nZustand ausgewählt"_s,
                                             [conditions](QString text) -> QCoro::Task<QList<Condition>> {
                                                 const auto page = co_await conditions->queryConditions(text);
                                                 co_return page.second;
                                             },
                                             true, {});
    column->addWidget(condition);
    auto *conditionNotes = textField(u"conditionNotes"_s, u"Zustand Ergänzung"_s, true, 500);
    column->addWidget(conditionNotes);
    m_fullModeOnly << condition << conditionNotes;

    // The lock code is shown masked until asked for; it is the customer's secret and never logged.
    auto *eye = iconButton(IconKind::Search, u"Sperrcode anzeigen"_s, m_form, Qt::gray);
    eye->setObjectName(u"showCode"_s);
    auto *code = new CustomTextField({.label = u"Sperrcode"_s, .obscureText = true, .suffix = eye}, m_form);
    m_fields.insert(u"code"_s, code);
    connect(eye, &QToolButton::clicked, this, [code, eye] {
        // The field may have no single-line input, in which case there is no echo mode to switch
        // and the click does nothing.
        auto *line = code->lineEdit();
        if (!line)
            return;
        // Holds the mode before the click, and both lines below rely on that. If the code was
        // masked, it is shown and the icon takes the primary colour; if it was shown, it is masked
        // and the icon turns grey.
        const bool masked = line->echoMode() == QLineEdit::Password;
        line->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(makeIcon(IconKind::Search, masked ? currentScheme().primary : QColor(Qt::gray)));
    });
    auto *lock = iconButton(IconKind::Settings,
                            u"Lassen Sie den Kunden\nauf dem Unterschriftenpad\nsein Passwort eingeben"_s, m_form);
    lock->setObjectName(u"requestCode"_s);
    connect(lock, &QToolButton::clicked, this, [this] { send(add_job::RequestCode{}); });
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(lock, 0, Qt::AlignBottom);
    codeRow->addWidget(code, 1);
    column->addLayout(codeRow);
    return section;
}

QWidget *AddJobScreen::buildFaults()
{
    auto *section = new QWidget(m_form);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_priceHost = new QWidget(section);
    auto *priceRow = new QHBoxLayout(m_priceHost);
    priceRow->setContentsMargins(0, 0, 0, 0);
    // A button, as the price is set nowhere else: the keyboard reaches it and a screen reader presses it. Outside
    // a dialog an auto-default button only takes Enter while it has the focus, as Space.
    m_priceChip = new QPushButton(u"0,00 €"_s, m_priceHost);
    m_priceChip->setObjectName(u"priceChip"_s);
    m_priceChip->setAutoDefault(true);
    m_priceChip->setCursor(Qt::PointingHandCursor);
    m_priceChip->setMinimumHeight(CustomDataCell::kMinHeight);
    // The font is copied, changed and set again, because a widget hands out its font as a constant
    // value.
    QFont chipFont = m_priceChip->font();
    chipFont.setBold(true);
    m_priceChip->setFont(chipFont);
    connect(m_priceChip, &QPushButton::clicked, this, [this] { editJobSum(); });
    priceRow->addWidget(m_priceChip);
    priceRow->addStretch(1);
    column->addWidget(m_priceHost);

    m_faultChipHost = new QWidget(section);
    m_faultChips = new FlowLayout(m_faultChipHost, 8);
    column->addWidget(m_faultChipHost);

    auto errors = m_bloc->repositories().errors;
    // Unlike the other search fields, this one collects several records. The text serves just as a
    // search: it is emptied after a pick and on leaving, while the chosen faults live in the
    // state's list.
    auto *faults = new CustomTextField(
        {.label = u"Fehler"_s,
         .onFocusLost =
             [this](std::optional<SuggestionResult>, int) {
                 if (!awaitingSignature())
                     field(u"faults"_s)->setText(QString());
             },
         .description = add_job_form::faultDescription(false),
         .suggestions = [this, errors](QString text) -> QCoro::Task<SuggestionResult> {
             // The device and its prices are copies on purpose. While the query is awaited the
             // bloc may move to another state, and a reference into the old one could then dangle.
             const std::optional<Device> device = m_bloc->state().device;
             const std::optional<QList<ErrorPrice>> prices = device ? device->errorPrices : std::nullopt;
             const auto page = co_await errors->queryErrors(text, prices);
             // The count comes from the query's page and not from the number of rows, whereas
             // searchField() counts the records it received. The two numbers may differ here.
             co_return SuggestionResult{int(page.first), variantsOf(page.second)};
         },
         .onCreate = [this] { createError(); },
         .onSelected =
             [this](std::optional<QVariant> item) {
                 // A pick without an item adds nothing. The text is emptied in either case, so the
                 // field is ready for the next search.
                 if (item)
                     send(add_job::AddErrorToList{item->value<Error>()});
                 field(u"faults"_s)->setText(QString());
             },
         // The rows show the price the chosen device asks for the fault.
         .trailingBuilder = [this](const QVariant &item) -> QWidget * {
             const AddJobState &state = m_bloc->state();
             // The price depends on the chosen device and on whether the customer is a business.
             // It is worked out from the state when the row is built, and without a price the row
             // gets no box.
             const auto price = add_job_form::faultChipPrice(state.device, item.value<Error>(),
                                                             add_job_form::isBusinessCustomer(state.customer));
             if (!price)
                 return nullptr;
             return priceBox(*price, {.horizontalPadding = 5, .minWidth = 0, .verticalPadding = 1});
         },
         .extraValidator = [this]() -> std::optional<QString> {
             // Checks the list of faults, not the text. With two faults chosen and an empty field
             // the form is valid; with words typed but no fault chosen it is not.
             if (!m_bloc->state().errors.isEmpty())
                 return std::nullopt;
             return u"Es muss mindestens ein Fehler ausgewählt werden"_s;
         },
         .itemText = [](const QVariant &item) { return item.value<Error>().name; }},
        m_form);
    m_fields.insert(u"faults"_s, faults);
    m_usedParts = iconButton(IconKind::Dataset, u"Verwendete Teile"_s, section);
    m_usedParts->setObjectName(u"usedParts"_s);
    connect(m_usedParts, &QToolButton::clicked, this, [this] { editUsedParts(); });
    auto *faultRow = new QHBoxLayout;
    faultRow->addWidget(faults, 1);
    faultRow->addWidget(m_usedParts, 0, Qt::AlignBottom);
    column->addLayout(faultRow);

    column->addWidget(textField(u"errorNotes"_s, u"Fehler Ergänzung"_s, true, 500));
    // The price chip is redrawn on each change of the limit, so the two stay in step while the
    // clerk types. The text itself is tidied once editing ends, as rewriting it earlier would
    // disturb the typing.
    auto *limit = new CustomTextField(
        {.label = u"Reparaturfreigabe bis (in €)"_s,
         .keyboardType = CustomKeyboardType::decimal,
         .onChanged = [this] { renderPriceChip(m_bloc->state()); },
         // Enter and leaving the field both end the editing.
         .onFinished = [this] { tidyRepairLimit(); },
         .onFocusLost = [this](std::optional<SuggestionResult>, int) { tidyRepairLimit(); }},
        m_form);
    m_fields.insert(u"repairLimit"_s, limit);
    column->addWidget(limit);
    return section;
}

// Brings the typed limit into its display form and redraws the price chip. Pressing Enter and then
// leaving the field calls it twice, so the second run meets text that is already tidied. The chip
// is redrawn for an empty limit too, since clearing it also counts as a change.
void AddJobScreen::tidyRepairLimit()
{
    CustomTextField *own = field(u"repairLimit"_s);
    // An empty limit stays empty: only what was typed is rewritten.
    if (!own->text().isEmpty())
        own->setText(add_job_form::repairLimitText(own->text()));
    renderPriceChip(m_bloc->state());
}

QWidget *AddJobScreen::buildProcessAndWorker()
{
    auto *section = new QWidget(m_form);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);
    auto processes = m_bloc->repositories().processes;
    // The feminine gender matches the German label, so that messages built around the label can
    // use the right article and ending. There is no "none" row, as a job needs a process.
    auto *process = searchField<Process>(u"process"_s, u"Auftragsabwicklung"_s, true,
                                         u"Es ist eine\nAuftragsabwicklung ausgewählt"_s,
                                         [processes](QString text) -> QCoro::Task<QList<Process>> {
                                             const auto page = co_await processes->queryProcesses(text);
                                             co_return page.second;
                                         },
                                         false, {.labelGenus = Genus::feminine});
    column->addWidget(process);
    m_extraSection = new ExtraFieldsSection(&m_extraControllers, m_form);
    // Follows the same rule as the search fields: the loss of focus during the wait for a
    // signature must not apply a value.
    m_extraSection->setApplyOnLeave([this] { return !awaitingSignature(); });
    column->addWidget(m_extraSection);
    m_fullModeOnly << process << m_extraSection;

    m_workerRow = new QWidget(section);
    auto *workerLine = new QHBoxLayout(m_workerRow);
    workerLine->setContentsMargins(0, 0, 0, 0);
    auto *workerLabel = new QLabel(u"Mitarbeiter:"_s, m_workerRow);
    workerLine->addWidget(workerLabel);
    m_workerBox = new WorkerMenuBox(m_workerRow);
    workerLabel->setBuddy(m_workerBox);
    m_workerBox->setObjectName(u"worker"_s);
    m_workerBox->setPlaceholderText(u"Mitarbeiter zuteilen"_s);
    fillWorkerMenu();
    // activated is emitted for a choice made by the user and not when code sets the current row.
    // Showing a worker from the state thus sends no event back to the bloc.
    connect(m_workerBox, &QComboBox::activated, this, [this](int index) {
        const QList<Worker> workers = m_inputs.workers.value_or(QList<Worker>());
        std::optional<Worker> chosen;
        // Row 0 is "no worker", so the workers are shifted by one: row 1 is the worker at index 0,
        // row 2 the one at index 1. Row 0 or a row beyond the list leaves chosen empty, which
        // clears the worker.
        if (index > 0 && index - 1 < workers.size())
            chosen = workers.at(index - 1);
        send(changeOf(chosen));
    });
    workerLine->addWidget(m_workerBox, 1);
    // Assigning a worker is offered to admins alone. The box is still built for other users,
    // because placeTabOrder() needs it.
    m_workerRow->setVisible(m_inputs.user.admin);
    column->addWidget(m_workerRow);
    return section;
}

// The rows must keep the order of m_inputs.workers behind the one fixed first row, since the
// handler in buildProcessAndWorker() turns a row number back into a worker by position. The menu
// is emptied first, so it can be filled again, but the selected row is lost in doing so.
void AddJobScreen::fillWorkerMenu()
{
    m_workerBox->clear();
    m_workerBox->addItem(noWorkerAvatar(), u"Kein Mitarbeiter"_s);
    for (const Worker &worker : m_inputs.workers.value_or(QList<Worker>()))
        m_workerBox->addItem(workerAvatar(worker), worker.firstName + u' ' + worker.lastName, worker.id);
}

QWidget *AddJobScreen::buildHistory()
{
    auto *section = new QWidget(m_form);
    m_historyColumn = new QVBoxLayout(section);
    m_historyColumn->setContentsMargins(0, 10, 0, 0);
    m_historyColumn->setSpacing(8);
    m_historyToggle = new QPushButton(u"Historie:"_s, section);
    m_historyToggle->setObjectName(u"historyToggle"_s);
    m_historyToggle->setFlat(true);
    // A heading of the form that can be tapped, not a button face.
    m_historyToggle->setStyleSheet(u"QPushButton#historyToggle { background: transparent; color: palette(text); "
                                   "padding: 4px 0px; font-size: 16px; font-weight: bold; }"_s);
    m_historyToggle->setCursor(Qt::PointingHandCursor);
    connect(m_historyToggle, &QPushButton::clicked, this, [this] { send(add_job::ToggleHistorie{}); });
    m_historyColumn->addWidget(m_historyToggle, 0, Qt::AlignLeft);

    m_historyButtons = new QWidget(section);
    auto *buttons = new QHBoxLayout(m_historyButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    // Three filled icon buttons; what each does is in its tooltip.
    const auto historyButton = [this](IconKind icon, const QString &tooltip, const QString &name) {
        auto *button = new QToolButton(m_historyButtons);
        button->setObjectName(name);
        button->setIcon(makeIcon(icon, currentScheme().onPrimary));
        button->setIconSize(QSize(22, 22));
        button->setToolTip(tooltip);
        nameAfterTooltip(button);
        button->setFixedSize(52, 40);
        button->setStyleSheet(u"QToolButton { background-color: palette(highlight); border-radius: 8px; }"
                              "QToolButton:hover { background-color: palette(link); }"_s);
        m_historyButtons->layout()->addWidget(button);
        return button;
    };
    auto *add = historyButton(IconKind::Add, u"Historie hinzufügen"_s, u"addHistory"_s);
    connect(add, &QToolButton::clicked, this, [this] {
        // Starts from an empty entry and fills in just the last name of the current user. The
        // entry is handed to the bloc and not added to the list of widgets here.
        JobHistorie entry = JobHistorie::empty();
        entry.worker = m_inputs.user.lastName;
        send(add_job::AddHistorie{entry});
    });
    auto *print = historyButton(IconKind::Copy, u"Historie drucken"_s, u"printHistory"_s);
    connect(print, &QToolButton::clicked, this, [this] { send(add_job::GenerateHistoriePdf{}); });
    auto *letter = historyButton(IconKind::Receipt, u"Historie auf\nBriefpapier drucken"_s, u"printHistoryLetter"_s);
    // The same event as for plain printing, with the letter paper flag set. The plain button
    // leaves the flag at its default.
    connect(letter, &QToolButton::clicked, this,
            [this] { send(add_job::GenerateHistoriePdf{.withLetterPaper = true}); });
    buttons->addStretch(1);
    m_historyColumn->addWidget(m_historyButtons);
    return section;
}

// One shade holds two panels side by side: one for scanning a pickup card, the other for waiting
// on a signature. The stretches at both ends keep them in the middle of the page.
QWidget *AddJobScreen::buildSignatureOverlay()
{
    auto *overlay = new QWidget(this);
    overlay->setObjectName(u"signatureOverlay"_s);
    // A plain child widget doesn't paint its background from the palette unless told to. Without
    // this the shade set below would not appear.
    overlay->setAutoFillBackground(true);
    QPalette shade = overlay->palette();
    QColor dim = currentScheme().background;
    // 235 out of 255 is about 92 percent opaque, so the form stays faintly visible behind the
    // panels.
    dim.setAlpha(235);
    shade.setColor(QPalette::Window, dim);
    overlay->setPalette(shade);
    auto *centre = new QHBoxLayout(overlay);
    centre->addStretch(1);

    auto *card = new QWidget(overlay);
    card->setFixedSize(300, 300);
    auto *cardColumn = new QVBoxLayout(card);
    m_cardClose = iconButton(IconKind::Close, u"Schließen"_s, card);
    connect(m_cardClose, &QToolButton::clicked, this, [this] { send(add_job::LoadedJob{}); });
    cardColumn->addWidget(m_cardClose, 0, Qt::AlignRight);
    auto *cardIcon = new QLabel(card);
    cardIcon->setPixmap(makeIcon(IconKind::Receipt, currentScheme().primary).pixmap(QSize(64, 64)));
    cardColumn->addWidget(cardIcon, 0, Qt::AlignHCenter);
    cardColumn->addWidget(heading(u"Abholkarte scannen"_s, card, 14), 0, Qt::AlignHCenter);
    // Kept in its own member and not in m_fields, so formFields(), the tab order and the Escape
    // handling for suggestion lists don't include it. What is typed is copied to the state's text
    // object, if there is one.
    m_cardField = new CustomTextField({.label = u"Abholkarte"_s,
                                       .onChanged =
                                           [this] {
                                               if (const auto &text = m_bloc->state().returnCardController)
                                                   text->setText(m_cardField->text());
                                           },
                                       .showLabel = false},
                                      card);
    cardColumn->addWidget(m_cardField);
    m_cardSave = new QPushButton(u"Speichern"_s, card);
    connect(m_cardSave, &QPushButton::clicked, this, [this] { saveJob(); });
    cardColumn->addWidget(m_cardSave);
    centre->addWidget(card);
    centre->addSpacing(30);

    m_signaturePanel = new QWidget(overlay);
    m_signaturePanel->setObjectName(u"signaturePanel"_s);
    m_signaturePanel->setFixedSize(300, 300);
    // Lets the panel itself hold the focus, so key presses are delivered to it. The event filter
    // installed next can then catch Escape there.
    m_signaturePanel->setFocusPolicy(Qt::StrongFocus);
    m_signaturePanel->installEventFilter(this);
    auto *signColumn = new QVBoxLayout(m_signaturePanel);
    signColumn->addStretch(1);
    m_signatureAnimation = new SignatureAnimation(m_signaturePanel);
    signColumn->addWidget(m_signatureAnimation, 0, Qt::AlignHCenter);
    signColumn->addWidget(heading(u"Warten auf Unterschrift"_s, m_signaturePanel, 14), 0, Qt::AlignHCenter);
    auto *help = new QPushButton(u"Wie kann ich den Kunden\nunterschreiben lassen?"_s, m_signaturePanel);
    help->setObjectName(u"signatureHelp"_s);
    help->setCursor(Qt::PointingHandCursor);
    // A link in the panel's text: grey and underlined, no button face.
    help->setStyleSheet(u"QPushButton#signatureHelp { background: transparent; color: grey; padding: 2px; "
                        "text-decoration: underline; font-weight: normal; }"_s);
    connect(help, &QPushButton::clicked, this, [this] { explainSignaturePad(); });
    signColumn->addWidget(help, 0, Qt::AlignHCenter);
    auto *skip = new QPushButton(u"Keine Unterschrift"_s, m_signaturePanel);
    skip->setObjectName(u"skipSignature"_s);
    skip->setStyleSheet(u"background-color: #F44336; color: white; padding: 6px 12px; border-radius: 8px;"_s);
    // The button and the Escape key share one method, so both end the wait in the same way.
    connect(skip, &QPushButton::clicked, this, [this] { skipSignatureRequest(); });
    signColumn->addWidget(skip, 0, Qt::AlignHCenter);
    signColumn->addStretch(1);
    centre->addWidget(m_signaturePanel);
    centre->addStretch(1);
    return overlay;
}

void AddJobScreen::placeTabOrder()
{
    // Top to bottom as the form reads; the fields of hidden sections are skipped by Qt itself.
    const QStringList order = {u"quickFirstName"_s, u"quickLastName"_s,  u"quickStreet"_s, u"quickPlz"_s,
                               u"quickCity"_s,      u"quickPhone"_s,     u"quickEmail"_s,  u"customer"_s,
                               u"status"_s,         u"storage"_s,        u"notes"_s,       u"reference"_s,
                               u"device"_s,         u"color"_s,          u"imei"_s,        u"additions"_s,
                               u"condition"_s,      u"conditionNotes"_s, u"code"_s,        u"faults"_s,
                               u"errorNotes"_s,     u"repairLimit"_s,    u"process"_s};
    QWidget *previous = nullptr;
    for (const QString &name : order) {
        // Every name in the list needs a registered field, or this line uses a null pointer. If a
        // field is renamed or removed, the list must change with it.
        QWidget *input = field(name)->input();
        // Qt sets the order in pairs, so each input is tied to the one before it: first to second,
        // then second to third. The first has no predecessor and is just remembered.
        if (previous)
            setTabOrder(previous, input);
        previous = input;
    }
    // The chain goes on from the last named field through the extra fields and the worker box to
    // the save button. These are not in m_fields and so can't be part of the list.
    setTabOrder(previous, m_extraSection);
    setTabOrder(m_extraSection, m_workerBox);
    setTabOrder(m_workerBox, m_saveButton);
}

QList<CustomTextField *> AddJobScreen::formFields() const
{
    QList<CustomTextField *> shown;
    // isVisibleTo() looks only at what is hidden between the field and m_form. Fields of a hidden
    // section drop out, but the result doesn't depend on whether the page itself is on screen.
    for (CustomTextField *candidate : m_fields)
        if (candidate->isVisibleTo(m_form))
            shown << candidate;
    // In the order the form shows them: top to bottom, left to right.
    const auto place = [this](const CustomTextField *field) {
        // Maps to m_form because the fields sit in different sections, and positions relative to
        // those could not be compared. The positions mean something only once the layout has been
        // applied.
        const QPoint at = field->mapTo(m_form, QPoint(0, 0));
        return std::pair(at.y(), at.x());
    };
    // Pairs compare the height first and then the left edge: (40, 0) comes before (40, 300), and
    // both come before (90, 0). Sorting is needed because the map is ordered by its keys and knows
    // nothing of the screen.
    std::sort(shown.begin(), shown.end(),
              [&](const CustomTextField *a, const CustomTextField *b) { return place(a) < place(b); });
    return shown;
}

void AddJobScreen::requestLeave()
{
    // The back button and Escape both come here. The page doesn't close itself: it emits
    // closeRequested from the function handed to leaveAsking(), and the owner of the page has to
    // act on it.
    leaveAsking(this, [this] { Q_EMIT closeRequested(); });
}

void AddJobScreen::focusField(CustomTextField *target)
{
    // Null is allowed and does nothing, so the result of a lookup can be passed on directly.
    if (!target)
        return;
    // Scrolls first, with 40 pixels of room above and below the field. The focus change that
    // follows also reaches followFocus(), which has nothing to move if the field is in view by
    // then.
    m_scroll->ensureWidgetVisible(target, 0, 40);
    target->input()->setFocus(Qt::OtherFocusReason);
}

void AddJobScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_painted)
        return;
    // Set on the first paint, so what follows happens once in the life of the page. The history is
    // built from a timer, because adding widgets in the middle of a paint event would disturb it,
    // and the form gets onto the screen first.
    m_painted = true;
    if (m_historyPending)
        QTimer::singleShot(0, this, [this] {
            // Cleared before the call, so that the history no longer counts as postponed while it
            // is drawn. The state is read now, not when the paint happened, so the rows show the
            // latest entries.
            m_historyPending = false;
            renderHistory(m_bloc->state());
        });
}

void AddJobScreen::applyNarrow(bool narrow)
{
    // Remembered so that resizeEvent() can tell a real change from a mere change of size.
    m_narrow = narrow;
    // The icons carry the meaning; the tooltips keep the words.
    const auto label = [narrow](QAbstractButton *button, const QString &text) {
        if (button)
            button->setText(narrow ? QString() : text);
    };
    label(m_editCustomer, u"Bearbeiten"_s);
    label(m_notify, u"Benachrichtigen"_s);
    // This button need not exist yet when the width changes, which is why the helper and the line
    // below check for null.
    label(m_appBarSave, u"Speichern"_s);
    if (m_appBarSave)
        m_appBarSave->setToolTip(u"Speichern"_s);
}

void AddJobScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // On mobile the form is narrow at any width. Otherwise 799 pixels count as narrow and 800 do
    // not. The labels are set only when the answer changes, not at each step of a resize.
    if (const bool narrow = m_inputs.mobile || width() < kNarrowWidth; m_narrow != narrow)
        applyNarrow(narrow);
    // The overlays are in no layout, so they would keep their old size and leave part of the page
    // uncovered if they weren't fitted here.
    m_signatureOverlay->setGeometry(rect());
    m_busy->setGeometry(rect());
    layoutTiles();
}

void AddJobScreen::followFocus(QWidget *now)
{
    // Null means that no widget of the application has the focus. Widgets outside the form, such
    // as the app bar, the overlays or a dialog, need no scrolling.
    if (!now || !m_form->isAncestorOf(now))
        return;
    // The widget may be deleted before the timer fires. QPointer turns null in that case, where a
    // plain pointer would dangle.
    QPointer<QWidget> target(now);
    // After the current frame, when the field has its place.
    QTimer::singleShot(0, this, [this, target] {
        // A margin of half the viewport on both sides, such as 300 pixels at a height of 600,
        // brings a field that was out of view to about the middle. A field already in full view is
        // not moved.
        if (target && isVisible())
            m_scroll->ensureWidgetVisible(target, 0, m_scroll->viewport()->height() / 2);
    });
}

bool AddJobScreen::closeSuggestionList()
{
    for (CustomTextField *candidate : std::as_const(m_fields)) {
        // Stops at the first field with an open list and leaves the others alone. The return value
        // tells the Escape handler whether the key press has been used up.
        if (!candidate->suggestionsShown())
            continue;
        // The list belongs to the field; hiding it leaves the text and the choice as they are.
        if (auto *list = candidate->findChild<QScrollArea *>(u"suggestions"_s))
            list->hide();
        return true;
    }
    return false;
}

bool AddJobScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Reacts to the signature panel alone. When the key press goes straight to the panel, this is
    // where Escape skips the signature; the shortcut in buildForm() covers the rest of the page.
    if (watched == m_signaturePanel && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        skipSignatureRequest();
        // True ends the handling of the key press, so Escape isn't passed on to the panel or its
        // parents as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvalind
