/*
 * Draws the first-run wizard one step at a time from the bloc's state and sends what the user does
 * back to the bloc as events. A state whose drawn parts changed makes build() throw away the old
 * step and lay out the new one from the tables below or from a builder of its own. Typed texts,
 * taps and button presses become events, and the next state decides what is shown. The field and
 * card lists and the button pointers describe just the step on screen. Any way off a form step
 * goes through move(), which hands the typed texts over first.
 */
#include "features/onboarding/screens/onboarding_page.h"

#include "bloc/bloc_connections.h"
#include "components/color_picker_dialog.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/styles.h"
#include "components/tappable_card.h"
#include "components/theme.h"
#include "repositories/store_repository/models/store_rules.h"
#include "widgets/accessible_name.h"
#include "widgets/app_logo.h"
#include "widgets/busy_indicator.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/scroll_body.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

using namespace Qt::StringLiterals;

// The tour's pictures are compiled into this library; a static library's resources register only when asked to.
static void registerOnboardingResources() { Q_INIT_RESOURCE(onboarding); }

namespace corvalind {

namespace {

// One step made of a heading, a text, an optional picture and one button that leads to `next`. The
// fields with defaults come last, so an entry without a picture can leave them out.
struct TourStep
{
    OnboardingStatus status;
    QString heading, text, button;
    OnboardingStatus next;
    QString picture{}; // a resource, or none
    QString pictureName{}; // what a screen reader says of it
    int pictureHeight = 0; // the most the picture may take
};

// A picture of the application that fits within 80 % of the page's width and a height limit, in its proportions.
class TourPicture : public QWidget
{
public:
    // The picture takes part in layout by height for width: the policy flag tells the layout to
    // ask heightForWidth(), and the fixed vertical policy keeps it at the height it gets back.
    TourPicture(const QString &resource, const QString &name, int heightLimit)
        : m_picture(resource)
        , m_heightLimit(heightLimit)
    {
        setObjectName(u"tourPicture"_s);
        setAccessibleName(name);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return fitted(width).height(); }
    // The preferred size is worked out as if the page were as wide as the picture itself, so it is
    // at most 80 % of the picture's own width. With no picture it is an invalid size, which Qt
    // reads as no preference.
    QSize sizeHint() const override { return fitted(m_picture.width()); }

protected:
    // Uses the same fitted() as the height calculation, so the drawn picture fills the height the
    // layout reserved. The spare width is split in two: at a width of 1000 and a fitted width of
    // 800 the picture starts at x = 100.
    void paintEvent(QPaintEvent *) override
    {
        const QSize size = fitted(width());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(QPoint((width() - size.width()) / 2, 0), size), m_picture);
    }

private:
    // Scales the picture into a box of 80 % of `width` by the height limit, whichever side binds
    // first. A picture of 1600 x 1000 with a limit of 600 becomes 800 x 500 at width 1000, where
    // the width binds, and 960 x 600 at width 2000, where the height does. Small pictures are
    // enlarged the same way.
    QSize fitted(int width) const
    {
        // Scaling an empty size would return the whole box and reserve blank space for a picture
        // that did not load; the invalid size avoids that.
        if (m_picture.isNull())
            return {};
        return m_picture.size().scaled(QSize(width * 4 / 5, m_heightLimit), Qt::KeepAspectRatio);
    }

    QPixmap m_picture;
    int m_heightLimit;
};

// The steps that need nothing but text and a button, looked up by status in buildTour(). The form,
// selection and upload steps have no entry here, although `next` may lead to them: generalLayout
// goes on to store. The list is built on the first call and then shared.
const QList<TourStep> &tourSteps()
{
    static const QList<TourStep> steps = {
        {OnboardingStatus::welcome, u"Willkommen bei Corvalind"_s,
         u"Wir haben uns zum Ziel gesetzt eine möglichst einfache, intuitive und doch mächtige Software zu "
         u"entwickeln.\n"
         "Damit Sie aber noch besser mit Corvalind starten können, würden wir Ihnen empfehlen, diese kurze Einführung "
         "durchzugehen."_s,
         u"Jetzt starten"_s, OnboardingStatus::generalLayout},
        {OnboardingStatus::generalLayout, u"Ein Layout für die ganze App"_s,
         u"Um die Nutzung der Software möglichst intuitiv zu gestalten, haben wir uns entschlossen nur ein Layout zu "
         "verwenden.\nWissen Sie wie das Auftragslayout aufgebaut ist kommen Sie auch mit dem Kundenlayout klar."_s,
         u"Ihr Unternehmen konfigurieren"_s, OnboardingStatus::store, u":/onboarding/tour_jobs.png"_s,
         u"Bild der Auftragsliste"_s, 600},
        {OnboardingStatus::moreSettings, u"Funktionen und Einstellungen"_s,
         u"Unter Einstellungen können weitere Funktionen und Einstellungen für Corvalind gefunden werden.\n"
         "Konfigurieren Sie alles und passen Sie Corvalind an Ihr Unternehmen an."_s,
         u"Geräte auswählen"_s, OnboardingStatus::selectDevicesToLoad, u":/onboarding/tour_settings.png"_s,
         u"Bild der Einstellungen"_s, 600},
        {OnboardingStatus::finished, u"Das war's"_s,
         u"Sie wissen jetzt über die wichtigsten Funktionen und das Layout von Corvalind Bescheid.\nLegen Sie los und "
         "passen Sie Corvalind an Ihre Vorstellungen an. Beschäftigen Sie sich etwas mit der Software und Sie werden "
         "schnell die Vorteile einer modernen Reparaturverwaltung kennenlernen.\nScheuen Sie sich nicht davor uns "
         "bei Fragen, Problemen oder Wünschen über den Bereich Support in den Einstellungen zu kontaktieren. Wir "
         "helfen "
         "Ihnen dann schnellstmöglich."_s,
         u"Fertig"_s, OnboardingStatus::close},
    };
    return steps;
}

// Describes one input of the shop-data step. The label is more than a caption: field() finds the
// widget by it, so labels must differ within a step.
struct FieldSpec
{
    QString label;
    CustomKeyboardType kind;
    bool required;
    // A pointer to the form's member, so that one entry serves both directions: buildStore() reads
    // the text from it and typedTexts() writes the text back.
    QString OnboardingStoreForm::*member;
    // The field's own check of its text, after the checks of its kind.
    std::optional<QString> (*check)(const QString &) = nullptr;
    QString description{};
    std::optional<int> maxLength{};
};

// The order here is the order of the fields on the page. A new entry is shown, validated and sent
// without further code, as long as the form has a member for it.
const QList<FieldSpec> &storeFields()
{
    static const QList<FieldSpec> fields = {
        {u"Shop-Name"_s, CustomKeyboardType::text, true, &OnboardingStoreForm::storeName, checkShopName},
        {u"Straße und Hausnummer"_s, CustomKeyboardType::text, true, &OnboardingStoreForm::street},
        {u"Postleitzahl"_s, CustomKeyboardType::integer, true, &OnboardingStoreForm::plz},
        {u"Ort"_s, CustomKeyboardType::text, true, &OnboardingStoreForm::city},
        {u"Telefonnummer"_s, CustomKeyboardType::text, true, &OnboardingStoreForm::telephoneNumber},
        {u"E-Mail"_s, CustomKeyboardType::email, true, &OnboardingStoreForm::email},
        {u"Website"_s, CustomKeyboardType::text, false, &OnboardingStoreForm::url},
        // Asked here as well: a shop's first invoice would otherwise go out without it.
        {taxNumberLabel(), CustomKeyboardType::text, false, &OnboardingStoreForm::taxNumber, nullptr,
         taxNumberDescription(), kTaxNumberMaxLength},
    };
    return fields;
}

// typedTexts() is a template over the spec type and uses `label` and `member`, so both names must
// stay the same as in FieldSpec.
struct NumberFieldSpec
{
    QString label;
    QString OnboardingNumbersForm::*member;
};

// The ranges a new shop starts, labelled as on the number ranges page.
const QList<NumberFieldSpec> &numberFields()
{
    static const QList<NumberFieldSpec> fields = {
        {u"Kundennummer (nächster Kunde)"_s, &OnboardingNumbersForm::customerNumber},
        {u"Auftragsnummer (nächster Auftrag)"_s, &OnboardingNumbersForm::jobNumber},
        {u"Rechnungsnummer (nächste Rechnung)"_s, &OnboardingNumbersForm::invoiceNumber},
    };
    return fields;
}

// The label has no parent yet; the layout it is added to gives it one. `scale` is relative to the
// label's default font, so 2.0 doubles it for headings.
QLabel *centred(const QString &text, qreal scale, bool bold)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(scaledFont(label->font(), scale, bold));
    return label;
}

// Meant for the inside of a card: the label lets mouse events through, so a click on the grey text
// reaches the card beneath it.
QLabel *greyLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// A radius of 20 on a 40 by 40 label makes the square a circle. color.name() gives the form
// #rrggbb, so transparency is not shown.
QWidget *swatch(const QColor &color)
{
    auto *circle = new QLabel;
    circle->setFixedSize(40, 40);
    circle->setStyleSheet(u"background: %1; border-radius: 20px;"_s.arg(color.name()));
    return circle;
}

// Everything the page draws but the typed texts, which the fields hold while their step is shown.
OnboardingState drawn(OnboardingState state)
{
    // Clearing both forms on both sides of the comparison keeps a keystroke from rebuilding the
    // step, which would replace the field being typed in.
    state.form = {};
    state.numbersForm = {};
    // The overlay has a builder of its own, so starting or ending a load does not redraw the step.
    state.loading = false;
    return state;
}

} // namespace

// The pictures are registered before any step can load one. The overlay is created after the other
// children are in place, which puts it above them in the stacking order.
OnboardingPage::OnboardingPage(std::shared_ptr<OnboardingBloc> bloc, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_close(std::move(close))
{
    registerOnboardingResources();
    setObjectName(u"onboardingPage"_s);
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    m_back = new QPushButton;
    m_back->setIcon(makeIcon(IconKind::ArrowBack));
    m_back->setFlat(true);
    m_back->setToolTip(u"Zurück"_s);
    nameAfterTooltip(m_back);
    // Reads the status at the time of the click, since this one button outlives the steps. It goes
    // through move(), so going back keeps the typed texts as well.
    connect(m_back, &QPushButton::clicked, this,
            [this] { move(OnboardingBloc::previousStep(m_bloc->state().status)); });
    column->addWidget(m_back, 0, Qt::AlignLeft);
    m_scroll = new QScrollArea;
    // The step's body follows the width of the scroll area, which is what lets texts wrap and the
    // tour picture adapt to the page.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    m_overlay = new LoadingOverlay(this);

    // Three connections share the state's changes: the step is rebuilt when its drawn parts
    // differ, the overlay follows `loading`, and react() handles what happens once, such as
    // notices and closing.
    connectBuilder(
        this, m_bloc, [this](const OnboardingState &state) { build(state); },
        [](const OnboardingState &previous, const OnboardingState &next) { return drawn(previous) != drawn(next); });
    connectBuilder(this, m_bloc, [this](const OnboardingState &state) { m_overlay->setLoading(state.loading); });
    connectListener(this, m_bloc, [this](const OnboardingState &state) { react(state); });
}

// The bloc is closed with the page, even if someone else still holds the shared pointer, so it
// should not be given to a second page.
OnboardingPage::~OnboardingPage() { m_bloc->close(); }

QString OnboardingPage::heading() const { return m_heading ? m_heading->text() : QString(); }

// build() empties both lists and fills at most one of them, so a label is searched among the
// fields on screen only. For a label of another step the result is null.
CustomTextField *OnboardingPage::field(const QString &label) const
{
    for (const auto &[name, field] : m_fields + m_numberFields) {
        if (name == label)
            return field;
    }
    return nullptr;
}

// Returns the first card with that name, or null when the categories are not loaded or another
// step is shown.
TappableCard *OnboardingPage::catalogueCard(const QString &categoryName) const
{
    for (const auto &[name, card] : m_cards) {
        if (name == categoryName)
            return card;
    }
    return nullptr;
}

// The lists tell which form is on screen, as they are empty on the other steps. Leaving the shop
// data for the numbers thus adds ChangeStoreForm and then MoveToScreen.
void OnboardingPage::move(OnboardingStatus target)
{
    // The shop-data texts go to the state before the step changes, so they survive the way back.
    if (!m_fields.isEmpty())
        sendForm();
    if (!m_numberFields.isEmpty())
        sendNumbers();
    m_bloc->add(onboarding::MoveToScreen{target});
}

void OnboardingPage::react(const OnboardingState &state)
{
    if (state.error)
        showErrorNotice(this, state.message);
    // The flag is set before the callback runs, so further states with the status `close` do not
    // call it again. It is set even if no callback is present, so one given afterwards is not
    // called. The callback stays the last statement, as nothing here needs the page after it.
    if (state.status == OnboardingStatus::close && !m_closed) {
        m_closed = true;
        if (m_close)
            m_close();
    }
}

// Everything that points into the old step is reset before the new body is made. A getter
// therefore returns null for a part the current step lacks, not a pointer to a widget of an
// earlier one.
void OnboardingPage::build(const OnboardingState &state)
{
    m_fields.clear();
    m_numberFields.clear();
    m_cards.clear();
    m_heading = nullptr;
    m_forward = m_retry = m_skip = nullptr;
    m_uploadText = nullptr;
    m_steps = freshScrollBody(m_scroll);
    m_steps->setContentsMargins(40, 0, 40, 0);
    // There is nothing before the first step, and a running or failed import is left through its
    // own buttons or by finishing.
    m_back->setVisible(state.status != OnboardingStatus::welcome && state.status != OnboardingStatus::uploading &&
                       state.status != OnboardingStatus::close);
    switch (state.status) {
    case OnboardingStatus::store:
        buildStore(state);
        break;
    case OnboardingStatus::numbers:
        buildNumbers(state);
        break;
    case OnboardingStatus::selectDevicesToLoad:
        buildCatalogues(state, true);
        break;
    case OnboardingStatus::selectErrorsToLoad:
        buildCatalogues(state, false);
        break;
    case OnboardingStatus::uploading:
        buildUploading(state);
        break;
    case OnboardingStatus::close:
        break;
    // All other statuses are tour steps. One without an entry in tourSteps() would give an empty
    // page, so a new status needs an entry there or a case here.
    default:
        buildTour(state);
    }
    // Takes up the spare height, so short steps stay at the top and do not spread over the page.
    m_steps->addStretch(1);
}

// Every step but the upload adds its content after or around this intro; m_heading is kept so that
// heading() can report the step shown.
void OnboardingPage::addIntro(const QString &heading, const QString &text)
{
    m_heading = centred(heading, 2.0, true);
    m_steps->addWidget(m_heading);
    m_steps->addWidget(centred(text, 1.2, false));
    m_steps->addSpacing(20);
}

// Remembers the button for forwardButton(), so it is called at most once per step. A step that
// does not call it, such as numbers without stored values, has no way forward.
QPushButton *OnboardingPage::addForward(const QString &label, std::function<void()> pressed)
{
    m_forward = new QPushButton(label);
    m_forward->setDefault(true);
    m_forward->setMinimumHeight(40);
    connect(m_forward, &QPushButton::clicked, this, std::move(pressed));
    m_steps->addSpacing(20);
    m_steps->addWidget(m_forward, 0, Qt::AlignHCenter);
    return m_forward;
}

// Searches the table for the entry of the current status; each status occurs once in it, so one
// step is drawn. The picture, if there is one, stands above the heading.
void OnboardingPage::buildTour(const OnboardingState &state)
{
    for (const TourStep &step : tourSteps()) {
        if (step.status != state.status)
            continue;
        if (step.status == OnboardingStatus::welcome) {
            auto *logo = new QLabel;
            logo->setPixmap(appLogo(QSize(420, 150), currentScheme().primary));
            logo->setAlignment(Qt::AlignCenter);
            m_steps->addWidget(logo);
        }
        if (!step.picture.isEmpty())
            m_steps->addWidget(new TourPicture(step.picture, step.pictureName, step.pictureHeight));
        addIntro(step.heading, step.text);
        const OnboardingStatus next = step.next;
        // The last step does not move to `close` itself: it reports that the tour is finished, and
        // the page closes when the state gets there.
        if (next == OnboardingStatus::close)
            addForward(step.button, [this] { m_bloc->add(onboarding::FinishedOnboarding{}); });
        else
            addForward(step.button, [this, next] { move(next); });
    }
}

// Builds one field for each entry of storeFields(), then the two colour rows. The forward button
// validates all fields first.
void OnboardingPage::buildStore(const OnboardingState &state)
{
    addIntro(u"Personalisieren Sie Corvalind"_s,
             u"Passen Sie Corvalind ganz an Ihr Unternehmen und Ihre Vorstellungen an."_s);
    auto *form = new QWidget;
    form->setFixedWidth(520);
    auto *fields = new QVBoxLayout(form);
    for (const FieldSpec &spec : storeFields()) {
        std::function<std::optional<QString>()> check;
        // The field does not exist yet while its options are put together, so the check finds it
        // by its label when it runs. Without a check in the entry the function stays empty.
        if (spec.check)
            check = [this, label = spec.label, textCheck = spec.check] {
                return textCheck(this->field(label)->text());
            };
        auto *field = new CustomTextField({.label = spec.label,
                                           .keyboardType = spec.kind,
                                           .required = spec.required,
                                           .onChanged = [this] { sendForm(); },
                                           .description = spec.description,
                                           .maxLength = spec.maxLength,
                                           .extraValidator = check});
        // The texts come from the state on each build. Choosing a colour rebuilds this step, so
        // what was typed survives only because each change has already been sent by sendForm().
        field->setText(state.form.*spec.member);
        fields->addWidget(field);
        m_fields.append({spec.label, field});
    }
    m_steps->addWidget(form, 0, Qt::AlignHCenter);
    addColorRow(u"Appfarbe:"_s, u"Hauptfarbe auswählen"_s, state.primaryColor, true);
    addColorRow(u"Sekundärfarbe:"_s, u"Sekundärfarbe auswählen"_s, state.secondaryColor, false);
    addForward(u"Mehr Einstellungen"_s, [this] { moveIfValid(m_fields, OnboardingStatus::numbers); });
}

// Only the forward buttons of the two form steps come here. The back button calls move() directly,
// so a half-filled form can be left backwards.
void OnboardingPage::moveIfValid(const QList<std::pair<QString, CustomTextField *>> &fields, OnboardingStatus target)
{
    QList<CustomTextField *> all;
    for (const auto &entry : fields)
        all.append(entry.second);
    if (CustomTextField::validateAll(all))
        move(target);
}

// Works like the shop-data step, with whole-number checks on all fields. Until `storedNumbers` is
// there, the fields are disabled and the forward button is missing; its arrival changes the drawn
// state and rebuilds the step with both.
void OnboardingPage::buildNumbers(const OnboardingState &state)
{
    addIntro(u"Nummernkreise festlegen"_s,
             u"Mit diesen Nummern beginnen Ihre Kunden, Aufträge und Rechnungen. Übernehmen Sie die Vorschläge oder "
             "führen Sie die Nummern Ihrer bisherigen Software fort; unter Einstellungen können Sie sie später "
             "ändern."_s);
    auto *form = new QWidget;
    form->setFixedWidth(520);
    auto *fields = new QVBoxLayout(form);
    for (const NumberFieldSpec &spec : numberFields()) {
        auto *field = new CustomTextField(
            {.label = spec.label,
             .keyboardType = CustomKeyboardType::integer,
             .required = true,
             .onChanged = [this] { sendNumbers(); },
             .extraValidator = [this, label = spec.label] { return checkWholeNumber(this->field(label)->text()); }});
        field->setText(state.numbersForm.*spec.member);
        field->setFieldEnabled(state.storedNumbers.has_value());
        fields->addWidget(field);
        m_numberFields.append({spec.label, field});
    }
    m_steps->addWidget(form, 0, Qt::AlignHCenter);
    // Without the stored numbers there is nothing to write; the way back and forward loads them again.
    if (state.storedNumbers)
        addForward(u"Weiter"_s, [this] { moveIfValid(m_numberFields, OnboardingStatus::moreSettings); });
}

// Starts from the bloc's current form, not from the one the step was built with, and replaces the
// members whose fields are shown.
void OnboardingPage::sendNumbers()
{
    m_bloc->add(onboarding::ChangeNumbersForm{typedTexts(m_bloc->state().numbersForm, numberFields())});
}

// `main` decides which of the two colours the dialog's result goes to. The row shows the colour of
// the state it was built from; a new choice appears with the rebuild that follows.
void OnboardingPage::addColorRow(const QString &title, const QString &tooltip, const QColor &color, bool main)
{
    m_steps->addWidget(centred(title, 1.0, true));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(swatch(color));
    auto *palette = new QPushButton;
    palette->setIcon(makeIcon(IconKind::Edit));
    palette->setToolTip(tooltip);
    nameAfterTooltip(palette);
    connect(palette, &QPushButton::clicked, this, [this, title, color, main]() -> void {
        QPointer<OnboardingPage> self(this);
        // The coroutine takes all it needs as parameters, because those are copied into its frame.
        // Captures would belong to the temporary lambda object, which is gone once the call
        // returns, while the dialog is still open.
        [](QPointer<OnboardingPage> page, QString dialogTitle, QColor current, bool isMain) -> QCoro::Task<> {
            const std::optional<QColor> chosen = co_await showColorPickerDialog(page, dialogTitle, current);
            // The page may have been destroyed while the dialog was open, or the dialog may have
            // been left without a choice; in both cases there is nothing to send.
            if (!page || !chosen)
                co_return;
            onboarding::ChangeColor change;
            (isMain ? change.main : change.second) = *chosen;
            page->bloc()->add(change);
        }(self, title, color, main);
    });
    row->addWidget(palette);
    row->addStretch(1);
    m_steps->addLayout(row);
}

void OnboardingPage::sendForm()
{
    m_bloc->add(onboarding::ChangeStoreForm{typedTexts(m_bloc->state().form, storeFields())});
}

template <class Form, class Spec>
Form OnboardingPage::typedTexts(Form form, const QList<Spec> &specs) const
{
    for (const Spec &spec : specs) {
        // A member whose field is not on screen keeps the value that `form` came with.
        if (CustomTextField *edit = field(spec.label))
            form.*spec.member = edit->text();
    }
    return form;
}

// Both selection steps share this layout; `devices` picks the texts, the lists in the state, the
// event of a tap and the next step.
void OnboardingPage::buildCatalogues(const OnboardingState &state, bool devices)
{
    if (devices)
        addIntro(u"Wählen Sie Geräte aus"_s,
                 u"Wählen Sie die Kategorien von Geräten aus, die Sie reparieren (Sie "
                 "können jederzeit eigene Geräte anlegen)"_s);
    else
        addIntro(u"Wählen Sie Fehlerbilder aus"_s,
                 u"Wählen Sie die Fehlerbilder aus, die Sie häufig beheben (Sie "
                 "können jederzeit eigene Fehler anlegen)"_s);
    const std::optional<QList<CatalogueCategory>> &offered = devices ? state.deviceCategories : state.errorCategories;
    const QList<CatalogueCategory> &chosen = devices ? state.selectedDeviceCategories : state.selectedErrorCategories;
    // Without a loaded catalogue the step shows no cards but still offers the forward button, so
    // the user can go on without a selection.
    if (offered) {
        auto *cards = new QWidget;
        auto *flow = new FlowLayout(cards, 20);
        for (const CatalogueCategory &category : *offered) {
            // The category is copied into the handler because the state passed to build() is only
            // a reference for the duration of that call.
            auto *card = new TappableCard([this, category, devices] {
                if (devices)
                    m_bloc->add(onboarding::SelectDeviceCategory{category});
                else
                    m_bloc->add(onboarding::SelectErrorCategory{category});
            });
            // The mark comes from the selection in the state, so earlier choices are marked again
            // when the user returns to this step.
            card->setChosen(chosen.contains(category));
            card->setFixedWidth(300);
            card->setMinimumHeight(220);
            card->setAccessibleName(category.categoryName);
            auto *inside = new QVBoxLayout(card);
            inside->setContentsMargins(16, 16, 16, 16);
            inside->addStretch(1);
            QLabel *name = centred(category.categoryName, 1.0, true);
            // Like the grey labels, the name must not swallow the click meant for the card.
            name->setAttribute(Qt::WA_TransparentForMouseEvents);
            inside->addWidget(name);
            const QString count = QString::number(category.count) + (devices ? u" Geräte"_s : u" Fehlerbilder"_s);
            inside->addWidget(greyLabel(count));
            if (category.description)
                inside->addWidget(greyLabel(*category.description));
            inside->addStretch(1);
            flow->addWidget(card);
            m_cards.append({category.categoryName, card});
        }
        m_steps->addWidget(cards);
    }
    if (devices)
        addForward(u"Fehler auswählen"_s, [this] { move(OnboardingStatus::selectErrorsToLoad); });
    else
        addForward(u"Hochladen"_s, [this] { move(OnboardingStatus::uploading); });
}

// Has two forms: a failed import shows the message with retry and skip, a running one shows the
// spinner and the progress text. Neither has a forward button.
void OnboardingPage::buildUploading(const OnboardingState &state)
{
    addIntro(u"Datenbanken werden angepasst"_s,
             u"Die von Ihnen ausgewählten Datenbanken werden importiert. Dies kann einige Minuten benötigen.\n"
             "Schließen Sie Corvalind daher nicht."_s);
    if (state.importFailed()) {
        m_uploadText = centred(state.message.value_or(QString::fromUtf16(kUnknownErrorText)), 1.0, false);
        m_steps->addWidget(m_uploadText);
        // The wizard would otherwise stay on this step for good.
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        m_retry = new QPushButton(u"Erneut versuchen"_s);
        // Retry starts the upload again without leaving the step; skip goes on to the last tour
        // step without the import.
        connect(m_retry, &QPushButton::clicked, this, [this] { m_bloc->add(onboarding::UploadSelectedDatabases{}); });
        m_skip = new QPushButton(u"Überspringen"_s);
        connect(m_skip, &QPushButton::clicked, this, [this] { move(OnboardingStatus::finished); });
        row->addWidget(m_retry);
        row->addWidget(m_skip);
        row->addStretch(1);
        m_steps->addLayout(row);
        return;
    }
    auto *spinner = new BusyIndicator;
    spinner->setFixedSize(48, 48);
    m_steps->addWidget(spinner, 0, Qt::AlignHCenter);
    // The message is part of the drawn state, so each new one rebuilds the step and shows up here.
    m_uploadText = centred(state.loadingMessage, 1.0, false);
    m_steps->addWidget(m_uploadText);
}

} // namespace corvalind
