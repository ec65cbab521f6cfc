/*
 * Leads a customer through a repair order: a start page first, then one step at a time under a
 * shared head, with a notice line between the two. Choices travel to the bloc as events, while
 * typed fields are written straight into its texts. The bloc's new state comes back through
 * connectBuilder into render, which redraws the head, the summary panel and the step. Whether the
 * start page or a step shows is kept in m_started, outside the bloc's state. m_rendered holds the
 * last drawn status, so render can keep a notice, the scroll position and a drawn signature while
 * the step stays the same.
 */
#include "features/kiosk/screens/kiosk_screen.h"

#include "bloc/bloc_connections.h"
#include "components/card_panel.h"
#include "components/custom_dialog.h"
#include "components/exit_pin_question.h"
#include "components/loading_overlay.h"
#include "components/rounded_panel.h"
#include "components/styles.h"
#include "components/tappable_card.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/utils/number_format.h"
#include "features/kiosk/blocs/kiosk_declaration.h"
#include "features/kiosk/blocs/kiosk_steps.h"
#include "features/kiosk/blocs/kiosk_summary.h"
#include "features/kiosk/blocs/kiosk_tags.h"
#include "features/kiosk/screens/kiosk_tiles.h"
#include "widgets/icons.h"
#include "widgets/pattern_input.h"
#include "widgets/signature_field.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadialGradient>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvalind {

using namespace kiosk;

namespace {

// A shared constant because renderSummary compares the shown notice with it, to remove this notice
// and no other once the customer signs.
const QString kSignatureMissing = QStringLiteral(
    "Unterschrift: Bitte unterschreiben Sie, damit wir Ihren Auftrag aufnehmen können.");

constexpr int kArrowSize = 64;
constexpr int kContentMaxWidth = 1040;
constexpr int kManufacturerWidth = 250;
constexpr int kSummaryCardWidth = 320;
// Passed as the tile width for plain lists. At 1048576 pixels it is wider than any window, so no
// two tiles find room side by side.
constexpr int kOneColumn = 1 << 20;
constexpr int kFieldHeight = 48;
constexpr int kBigButtonHeight = 60;
constexpr int kStartCardWidth = 310;
constexpr int kLogoSize = 40;
constexpr int kDoneMarkSize = 300;

// The fault's price as the customer would pay it, when the device has one above 0.
std::optional<KioskFaultPrice> faultPrice(const KioskState &state, const Error &fault)
{
    // Both levels may be missing: no device chosen yet, or a device without a price list. Either
    // way the fault is shown without a price.
    if (!state.device || !state.device->errorPrices)
        return std::nullopt;
    const auto &prices = *state.device->errorPrices;
    const auto entry = std::find_if(prices.begin(), prices.end(),
                                    [&](const ErrorPrice &price) { return price.error == fault.id; });
    // The consumer price decides for both kinds of customer whether there is a price at all. With
    // repairPrice 89 and repairPriceB2B 75 a consumer gets 89 and false, a business customer 75
    // and true; with repairPrice 0 or unset neither gets one.
    if (entry == prices.end() || !entry->repairPrice || *entry->repairPrice <= 0)
        return std::nullopt;
    if (state.isBusiness())
        return KioskFaultPrice{entry->repairPriceB2B.value_or(0.0), true};
    return KioskFaultPrice{*entry->repairPrice, false};
}

// The declaration beside the signature, one line each, the notices under "Hinweise:".
QString declarationText(const KioskDeclaration &declaration)
{
    // The empty second entry becomes a blank line under the heading once the lines are joined.
    QStringList lines{declaration.heading, QString()};
    lines << declaration.items << QStringLiteral("Hinweise:") << declaration.notices;
    return lines.join(u'\n');
}

// The name is written as #AARRGGBB, so a colour's alpha reaches the style sheet too; opaque red
// becomes #ffff0000.
QString cssColour(const QColor &colour) { return colour.name(QColor::HexArgb); }

// Puts the manufacturer's logo into its tile once it is loaded; a tile gone meanwhile gets nothing, and a logo
// that cannot be had leaves the tile as it is.
QCoro::Task<> fillLogo(QPointer<QLabel> label, std::function<QCoro::Task<std::optional<QImage>>(QString)> load,
                       QString address)
{
    // The parameters are taken by value because they must live on in the coroutine's frame: the
    // caller has long returned when the image arrives. The step may have been redrawn by then and
    // the label deleted, which is why the QPointer is tested only after this wait.
    const std::optional<QImage> logo = co_await load(address);
    if (!label || !logo || logo->isNull())
        co_return;
    // The image is scaled in device pixels and then marked with the ratio, so it stays sharp on a
    // dense screen without growing. At ratio 1.5 a logo of 200 x 100 is fitted into 60 x 60,
    // becomes 60 x 30 pixels and is drawn 40 x 20.
    const qreal ratio = label->devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        logo->scaled(QSize(kLogoSize, kLogoSize) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    label->setPixmap(pixmap);
}

// A round arrow button beside the step's title.
QPushButton *arrowButton(const QString &name, const QString &tooltip, const QString &accessible, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setAccessibleName(accessible);
    button->setFixedSize(kArrowSize, kArrowSize);
    button->setIconSize(QSize(kArrowSize / 2, kArrowSize / 2));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The back arrow drawn as an outline, the next arrow filled: in the shop's colour when the step may go on,
// grey while it may not.
void styleArrow(QPushButton *button, bool filled, bool active)
{
    const ColorScheme &scheme = currentScheme();
    const QColor colour = active ? scheme.primary : QColor(0x9E, 0x9E, 0x9E);
    // Half the side of the square button turns its rounded corners into a circle: 64 gives a
    // radius of 32. A change of kArrowSize carries over to the radius and to the icon size in
    // arrowButton.
    const QString radius = QString::number(kArrowSize / 2);
    if (filled) {
        button->setIcon(makeIcon(IconKind::ArrowForward, scheme.onPrimary));
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border-radius: %2px; padding: 0; }")
                                  .arg(cssColour(colour), radius));
    } else {
        button->setIcon(makeIcon(IconKind::ArrowBack, colour));
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; border: 2px solid %1; "
                                             "border-radius: %2px; padding: 0; }")
                                  .arg(cssColour(colour), radius));
    }
}

QPushButton *bigButton(const QString &name, const QString &text, IconKind icon, QWidget *parent)
{
    auto *button = new QPushButton(makeIcon(icon, currentScheme().onPrimary), text, parent);
    button->setObjectName(name);
    button->setMinimumHeight(kBigButtonHeight);
    button->setFont(scaledFont(button->font(), 1.25, true));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *greyLabel(const QString &text, QWidget *parent)
{
    // Plain text keeps Qt from reading a hint that contains markup characters as rich text.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A field's caption, with the red mark of a required one.
QLabel *caption(const QString &text, bool required, QWidget *parent)
{
    // Rich text is needed for the coloured star, so the caption itself is escaped first; otherwise
    // a "<" in it would be taken as the start of a tag. The error colour is read now, and a theme
    // switch gets its new shade by building the caption again.
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(text.toHtmlEscaped() +
                   (required ? QStringLiteral(" <span style=\"color:%1\">*</span>").arg(currentScheme().error.name())
                             : QString()));
    label->setFont(scaledFont(label->font(), 1.05, true));
    return label;
}

// Changes only the text colour in the label's own palette and leaves its font and the other
// colours alone. It overrides the inherited colour, so a label that outlives a theme switch, such
// as the title, must be given its colour again.
void setTitleColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// One of the start page's ways in: its icon, its name in bold and who it is for in grey.
TappableCard *wayIn(const QString &name, IconKind icon, const QString &title, const QString &hint,
                    std::function<void()> onTap, QWidget *parent)
{
    auto *card = new TappableCard(std::move(onTap), parent);
    card->setObjectName(name);
    card->setAccessibleName(title);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(14);
    auto *mark = new QLabel(card);
    mark->setPixmap(makeIcon(icon, currentScheme().primary).pixmap(36, 36));
    auto *texts = new QVBoxLayout;
    texts->addWidget(kioskText(title, 1.2, true, card));
    // Without a hint no empty label is added, so the title sits centred beside the icon.
    if (!hint.isEmpty())
        texts->addWidget(greyLabel(hint, card));
    row->addWidget(mark, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    return card;
}

// What a returning or business customer is asked on the start page: fields named "<name>:<index>", each with
// its note in grey, the button "<name>:send" and the cancel icon "<name>:cancel".
struct SignInForm
{
    // The prefix for the object names of the fields and buttons: "regular" gives "regular:0",
    // "regular:1", "regular:send" and "regular:cancel".
    QString name;
    QString title;
    QString intro;
    // The order here is the order of the texts signInDialog returns. askSignIn reads them by
    // position, so moving or adding a field means changing it as well.
    QList<std::pair<QString, QString>> fields; // label, note
    bool secretLast = false; // the last field is a password: masked, and Enter in it starts
};

// Text 0 is the name or customer number and text 1 the serial number, the order in which askSignIn
// fills MatchRegularCustomer.
const SignInForm kRegularForm{
    QStringLiteral("regular"),
    QStringLiteral("Stammkunde"),
    QStringLiteral(
        "Geben Sie die Daten von sich und Ihrem Gerät an,\ndamit das Anlegen eines Auftrages schneller geht."),
    {{QStringLiteral("Nachname / Kundennummer"),
      QStringLiteral("Geben Sie Ihren Nachnamen oder Ihre Kundennummer an, damit wir Sie zuordnen können")},
     {QStringLiteral("Seriennummer"),
      QStringLiteral("Geben Sie die Seriennummer des Gerätes an, das Sie erneut zur Reparatur abgeben möchten")}},
    false};

// Text 0 is the e-mail address and text 1 the password. The password has to stay last, since
// secretLast masks whichever field comes last.
const SignInForm kBusinessForm{
    QStringLiteral("business"),
    QStringLiteral("Zugangsdaten für Geschäftskunden"),
    QStringLiteral("Geben Sie hier Ihre E-Mail-Adresse und das Passwort ein, das Sie von uns erhalten haben, um von "
                   "exklusiven Vorteilen zu profitieren."),
    {{QStringLiteral("E-Mail-Adresse"), QStringLiteral("Geben Sie Ihre E-Mail-Adresse ein.")},
     {QStringLiteral("Passwort"), QStringLiteral("Geben Sie hier das von uns erhaltene Passwort ein.")}},
    true};

// Asks the form in a dialog over the kiosk; the typed texts when the customer pressed "Starten", none when the
// dialog was closed any other way. Nothing is checked here: the kiosk's state holder answers the match.
QCoro::Task<std::optional<QStringList>> signInDialog(QWidget *context, SignInForm form)
{
    // The form arrives by value, so its texts stay valid in the coroutine's frame while the dialog
    // is open. The window shows a body built here from the form alone, which lets both kinds of
    // customer share this code.
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(8);
    auto *head = new QHBoxLayout;
    QLabel *title = kioskText(form.title, 1.8, true, body);
    auto *cancel = new QPushButton(makeIcon(IconKind::Cancel), QString(), body);
    cancel->setObjectName(form.name + QStringLiteral(":cancel"));
    cancel->setAccessibleName(QStringLiteral("Abbrechen"));
    cancel->setFlat(true);
    cancel->setIconSize(QSize(28, 28));
    head->addWidget(title, 1);
    head->addWidget(cancel, 0, Qt::AlignTop);
    layout->addLayout(head);
    layout->addWidget(greyLabel(form.intro, body));
    QList<QLineEdit *> edits;
    for (const auto &[label, note] : form.fields) {
        auto *edit = new QLineEdit(body);
        // The size is read before the field is appended, so the names count from 0.
        edit->setObjectName(form.name + u':' + QString::number(edits.size()));
        edit->setAccessibleName(label);
        edit->setMinimumHeight(kFieldHeight);
        QLabel *named = caption(label, true, body);
        named->setBuddy(edit);
        layout->addSpacing(6);
        layout->addWidget(named);
        layout->addWidget(edit);
        layout->addWidget(greyLabel(note, body));
        edits << edit;
    }
    QPushButton *go = bigButton(form.name + QStringLiteral(":send"), QStringLiteral("Starten"), IconKind::ArrowForward,
                                body);
    go->setToolTip(QStringLiteral("Mit dem Anlegen\ndes Auftrages starten"));
    layout->addSpacing(8);
    layout->addWidget(go);
    // A form with secretLast set needs at least one field, since last() on an empty list is not
    // allowed. Enter clicks the button instead of repeating its work, so both ways pass through
    // the one handler below.
    if (form.secretLast) {
        edits.last()->setEchoMode(QLineEdit::Password);
        QObject::connect(edits.last(), &QLineEdit::returnPressed, go, &QPushButton::click);
    }
    auto *window = new DialogWindow(context, new CustomDialog(body), 460);
    // The texts are taken when "Starten" is pressed: the dialog and its fields are gone once it has closed.
    auto typed = std::make_shared<QStringList>();
    // The list is shared between this handler and the waiting coroutine, so it outlives the
    // window. It must be filled before accept(), because accept() ends the wait and the coroutine
    // then reads it.
    QObject::connect(go, &QPushButton::clicked, window, [window, edits, typed] {
        for (const QLineEdit *edit : edits)
            *typed << edit->text().trimmed();
        window->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, window, &QDialog::reject);
    const int result = co_await runDialog(window);
    // The cancel icon ends in reject() and leaves the list empty. The result code is what tells a
    // cancelled question from one sent with empty fields, which comes back as a list of empty
    // texts.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return *typed;
}

} // namespace

// Builds the lasting frame once: head, notice, scrolling card and summary panel. Only the content
// of m_step is exchanged later. The order matters in two places: buildHead creates the arrows that
// are connected further down, and the bloc is connected last because render touches every one of
// these widgets.
KioskScreen::KioskScreen(std::shared_ptr<KioskBloc> bloc, KioskSettings settings, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_settings(std::move(settings))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(12);
    layout->addWidget(buildHead());
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setFont(scaledFont(m_notice->font(), 1.15, true));
    m_notice->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: 8px; "
                                           "padding: 12px 16px; }")
                                .arg(cssColour(currentScheme().error), cssColour(currentScheme().onError)));
    // Hidden until it has a text; render ties its visibility to the text on each new state.
    m_notice->hide();
    layout->addWidget(m_notice);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("stepScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    // The card has the only stretch factor, so it grows first, up to kContentMaxWidth. What is
    // left after that goes to the two empty ends in equal parts: in a row 1240 wide the card takes
    // 1040 and each side 100.
    auto *centred = new QHBoxLayout(page);
    centred->setContentsMargins(0, 0, 0, 0);
    auto *card = new CardPanel(page);
    card->setMaximumWidth(kContentMaxWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_step = new QVBoxLayout(card);
    m_step->setContentsMargins(24, 24, 24, 24);
    m_step->setSpacing(12);
    centred->addStretch(0);
    centred->addWidget(card, 1, Qt::AlignTop);
    centred->addStretch(0);
    scroll->setWidget(page);
    m_busy = new LoadingOverlay(scroll);
    // The scroll area fills the page it is given; this one lets the shop's colours show through.
    page->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    m_summary = new KioskSummaryPanel(this);
    m_summary->hide();
    layout->addWidget(m_summary);

    // The start page is not a step of the bloc, so LastStep cannot lead there. From the group
    // choice the way back therefore goes through backToStart, which also discards the order begun
    // so far.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_bloc->state().status == KioskStatus::selectGroup)
            backToStart();
        else
            m_bloc->add(LastStep{});
    });
    // The arrow stays pressable even when it is drawn grey, so the rule is asked again here.
    // Details and contact data explain in a notice what is missing; in the other steps a press
    // without a choice does nothing.
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (canContinue(m_bloc->state())) {
            m_bloc->add(NextStep{});
        } else if (m_bloc->state().status == KioskStatus::enterDetails) {
            m_notice->setText(QString::fromUtf16(kKioskCodeMissing));
            m_notice->show();
        } else if (m_bloc->state().status == KioskStatus::enterCustomerData) {
            m_notice->setText(QStringLiteral("Bitte füllen Sie alle Pflichtfelder aus."));
            m_notice->show();
        }
    });
    // Each state the bloc reports ends in render. No other path from the bloc to the widgets is
    // set up here, so what the customer sees has to be derivable from the state, m_started and the
    // settings.
    connectBuilder(this, m_bloc, [this](const KioskState &state) { render(state); });
}

// Creates the widgets of the head empty or with fixed texts. Everything that depends on the step,
// such as titles, arrow colours and visibility, is filled in by renderHead, so this runs once and
// must come before it.
QWidget *KioskScreen::buildHead()
{
    auto *head = new QWidget(this);
    auto *column = new QVBoxLayout(head);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    // Without a shop name the line is left empty, as the greeting would otherwise break off after
    // "bei".
    QLabel *shop = kioskText(m_settings.shopName.isEmpty() ? QString()
                                                           : QStringLiteral("Willkommen bei ") + m_settings.shopName,
                             1.1, true, head);
    shop->setObjectName(QStringLiteral("shop"));
    m_exit = new QPushButton(QStringLiteral("Beenden"), head);
    m_exit->setObjectName(QStringLiteral("exit"));
    connect(m_exit, &QPushButton::clicked, this, &KioskScreen::askToLeave);
    top->addWidget(shop, 1);
    top->addWidget(m_exit);
    column->addLayout(top);
    m_progress = new KioskProgress(head);
    column->addWidget(m_progress);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    m_back = arrowButton(QStringLiteral("back"), QStringLiteral("vorheriger Schritt"), QStringLiteral("Zurück"), head);
    m_next = arrowButton(QStringLiteral("next"), QStringLiteral("nächster Schritt"), QStringLiteral("Weiter"), head);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = kioskText(QString(), 1.9, true, head);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignCenter);
    m_subtitle = greyLabel(QString(), head);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setFont(scaledFont(m_subtitle->font(), 1.15));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
    column->addLayout(row);
    return head;
}

void KioskScreen::paintEvent(QPaintEvent *)
{
    // The page in the shop's two colours, soft enough that the cards on it stay easy to read in either theme.
    const ColorScheme &scheme = currentScheme();
    QPainter painter(this);
    painter.fillRect(rect(), scheme.background);
    // The longer side sets the reach, so the glow covers most of the page in portrait and
    // landscape alike. A page of 1000 x 800 gets a radius of 900.
    const qreal radius = std::max(width(), height()) * 0.9;
    // The colour is a copy, so its alpha can be changed freely. The gradient ends in the same
    // colour with alpha 0 instead of plain transparent, which keeps the fade from turning dark.
    // Beyond the radius the last stop goes on, so filling the whole page leaves the far area
    // unchanged.
    const auto blob = [&](QPointF centre, QColor colour) {
        colour.setAlpha(scheme.dark ? 70 : 55);
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(0, colour);
        colour.setAlpha(0);
        gradient.setColorAt(1, colour);
        painter.fillRect(rect(), gradient);
    };
    // One glow sits at the top left and the other at the bottom right. On 1000 x 800 the centres
    // are (100, 0) and (900, 800), and the two overlap in the middle.
    blob(QPointF(width() * 0.1, 0), scheme.primary);
    blob(QPointF(width() * 0.9, height()), scheme.secondary);
}

void KioskScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The step's colours are the theme's: a switch between light and dark draws the step anew. The summary keeps
    // its drawn signature and takes the new colours at its next showing.
    if (event->type() == QEvent::PaletteChange && m_title) {
        const KioskState &state = m_bloc->state();
        // Called on its own because the summary skips the redraw below, yet its title and arrows
        // need the new colours too.
        renderHead(state);
        if (state.status != KioskStatus::summary) {
            m_rendered = KioskStatus::error;
            render(state);
        }
    }
}

// The one rule for whether a step is answered: the next arrow's handler acts on it and renderHead
// colours the arrow by it. A status without a case here, such as the tag choice, gives false, so
// its arrow stays grey and a press has no effect.
bool KioskScreen::canContinue(const KioskState &state) const
{
    // Read before the switch, so the state must carry its texts in every status, not only in the
    // contact step.
    const KioskTexts &typed = *state.texts;
    switch (state.status) {
    case KioskStatus::selectGroup:
        return state.group.has_value();
    case KioskStatus::selectManufacturer:
        return state.manufacturer.has_value();
    case KioskStatus::selectModell:
        return state.device.has_value();
    case KioskStatus::selectErrors:
        return !state.selectedErrors.isEmpty();
    case KioskStatus::enterDetails:
        // The code counts once the state holds it as password. Text that merely stands in the code
        // field, without "Code übernehmen" pressed, does not satisfy a shop that insists on a
        // code.
        return !m_settings.forcePin || !state.password.isEmpty();
    case KioskStatus::enterCustomerData: {
        // These five must match the labels ending in " *" in renderContact: a star without an
        // entry here would not hold the customer back, and an entry without a star would do so
        // unexplained. Blanks alone count as empty.
        const QStringList required = {typed.firstName, typed.lastName, typed.street, typed.plz, typed.city};
        return std::none_of(required.begin(), required.end(),
                            [](const QString &text) { return text.trimmed().isEmpty(); });
    }
    default:
        return false;
    }
}

void KioskScreen::clearStep() { kioskClearLayout(m_step); }

// For choices whose label is also their identity, such as groups, tags and manufacturers: the list
// serves as labels and keys at once.
void KioskScreen::addChoices(const QStringList &choices, const QString &chosen, int itemWidth,
                             const std::function<void(const QString &)> &choose)
{
    addKeyedChoices(choices, choices, chosen, itemWidth, choose);
}

// Labels are what the customer reads, keys are what `choose` receives and what marks the chosen
// tile. Two models with the same name thus stay apart by their ids. Both lists must have the same
// length and order, since they are read by the same index.
void KioskScreen::addKeyedChoices(const QStringList &labels, const QStringList &keys, const QString &chosenKey,
                                  int itemWidth, const std::function<void(const QString &)> &choose)
{
    auto *grid = new KioskTileGrid(itemWidth, this);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // Only the shown text and the object name change for the entry without a tag. The key
        // keeps the original value, so the bloc still recognises its own tag.
        const QString shown = labels.at(i) == kNoTag ? QStringLiteral("Sonstige") : labels.at(i);
        const QString key = keys.at(i);
        // The tile is tapped long after this call has returned, so it holds its own copies of the
        // function and the key instead of references to the parameters.
        TappableCard *tile = kioskChoiceTile(
            shown, key == chosenKey, [choose, key] { choose(key); }, grid);
        tile->setObjectName(QStringLiteral("choice:") + shown);
        grid->addTile(tile);
    }
    m_step->addWidget(grid);
}

// Draws all tiles first and adds the logos afterwards, so the names can be read and tapped while
// images are still loading. Without a loader in the settings the tiles stay text only.
void KioskScreen::addManufacturers(const KioskState &state)
{
    QStringList names;
    for (const Manufacturer &manufacturer : state.validManufacturers)
        names << manufacturer.manufacturer;
    addChoices(names, state.manufacturer.value_or(QString()), kManufacturerWidth,
               [this](const QString &name) { m_bloc->add(ChangeManufacturer{name}); });
    if (!m_settings.loadLogo)
        return;
    for (const Manufacturer &manufacturer : state.validManufacturers) {
        // Finds the tile by the object name that addKeyedChoices gave it. A change to that
        // "choice:" prefix has to be made here as well, or the logos silently stay away.
        auto *tile = findChild<TappableCard *>(QStringLiteral("choice:") + manufacturer.manufacturer);
        if (tile && manufacturer.imageUrl && !manufacturer.imageUrl->trimmed().isEmpty())
            showLogo(tile, *manufacturer.imageUrl);
    }
}

// Reserves the logo's place at once with an empty label of fixed size in front of the name, so the
// text does not jump when the image arrives.
void KioskScreen::showLogo(QWidget *tile, const QString &address)
{
    auto *logo = new QLabel(tile);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setFixedSize(kLogoSize, kLogoSize);
    logo->setAlignment(Qt::AlignCenter);
    if (auto *row = qobject_cast<QHBoxLayout *>(tile->layout()))
        row->insertWidget(0, logo);
    // The returned task is dropped on purpose: a QCoro task starts immediately and runs to its end
    // without being awaited, so the page does not wait for the download. The QPointer covers a
    // tile that is gone by then.
    fillLogo(QPointer<QLabel>(logo), m_settings.loadLogo, address);
}

// Leaves the start page. Since m_started is not part of the bloc's state, changing it triggers no
// redraw by itself, hence the direct call of render. The panel starts folded for each new
// customer.
void KioskScreen::startSteps()
{
    m_started = true;
    m_summary->setExpanded(false);
    render(m_bloc->state());
}

// Ends the current order, reached from the "Fertig" button and from the back arrow of the group
// choice. Clearing m_doneMarkPlayed lets the check be animated again for the next customer.
void KioskScreen::backToStart()
{
    m_started = false;
    m_doneMarkPlayed = false;
    // The reset is sent first, then the page is drawn directly. With m_started false, render shows
    // the start page whatever status the bloc is in at that moment.
    m_bloc->add(ResetKiosk{});
    render(m_bloc->state());
}

// The welcome and the three ways in: a new device, a returning customer who names themselves and the device,
// and a business customer with the e-mail address and the code the shop gave.
// The shop's logo, when the application holds it, on a white card above the welcome.
void KioskScreen::addShopLogo()
{
    const std::optional<QByteArray> bytes = cache().get<QByteArray>(cache_keys::logoBytes);
    // The old image is dropped first, so a logo that has since left the cache, or bytes that
    // cannot be decoded, end in a null pixmap and no card.
    m_shopLogoImage = QPixmap();
    if (bytes)
        m_shopLogoImage.loadFromData(*bytes);
    if (m_shopLogoImage.isNull())
        return;
    auto *card = new RoundedPanel(kCardRadius, this);
    card->setFillColor(QColor(Qt::white));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    m_shopLogo = new QLabel(card);
    m_shopLogo->setObjectName(QStringLiteral("shopLogo"));
    m_shopLogo->setAccessibleName(QStringLiteral("Logo"));
    m_shopLogo->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_shopLogo);
    m_step->addWidget(card, 0, Qt::AlignHCenter);
    fitShopLogo();
}

// Scales from the full image kept in m_shopLogoImage, not from the pixmap on display, so repeated
// resizing does not wear down the quality. With bounds of 400 x 300 a logo of 800 x 200 is shown
// at 400 x 100, while one of 100 x 50 stays as it is.
void KioskScreen::fitShopLogo()
{
    // Resizes also arrive during the steps and in shops without a logo, when there is no label to
    // fill.
    if (!m_shopLogo)
        return;
    // At most the bounds; a smaller logo keeps its own size.
    const QSize own = m_shopLogoImage.size();
    const QSize fitted = own.scaled(own.boundedTo(kioskLogoBounds(size())), Qt::KeepAspectRatio);
    m_shopLogo->setPixmap(m_shopLogoImage.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void KioskScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitShopLogo();
}

// Takes the state only to match renderStep; nothing on this page depends on it. The tiles decide
// what the bloc is told before the steps begin.
void KioskScreen::renderStart(const KioskState &)
{
    addShopLogo();
    QLabel *welcome = kioskText(QStringLiteral("Willkommen bei"), 1.4, false, this);
    QLabel *name = kioskText(m_settings.shopName, 2.4, true, this);
    name->setObjectName(QStringLiteral("welcome"));
    for (QLabel *label : {welcome, name})
        label->setAlignment(Qt::AlignCenter);
    m_step->addSpacing(24);
    m_step->addWidget(welcome);
    m_step->addWidget(name);
    m_step->addSpacing(24);
    auto *grid = new KioskTileGrid(kStartCardWidth, this);
    grid->addTile(wayIn(
        QStringLiteral("start:new"), IconKind::Receipt, QStringLiteral("Preisauskunft / Gerät zur Reparatur abgeben"),
        QStringLiteral("Wenn Sie mit dem betroffenen Gerät noch nicht bei uns waren"),
        [this] {
            // ResetB2B goes out before the first step is drawn, just as on the returning
            // customer's way in; only the business way does without it.
            m_bloc->add(ResetB2B{});
            startSteps();
        },
        grid));
    grid->addTile(wayIn(
        QStringLiteral("regular"), IconKind::Person, QStringLiteral("Stammkunde"),
        QStringLiteral("Wenn Sie mit dem betroffenen Gerät schon einmal bei uns waren"), [this] { askSignIn(false); },
        grid));
    m_step->addWidget(grid);
    m_step->addWidget(wayIn(
        QStringLiteral("business"), IconKind::Dataset, QStringLiteral("Ich bin Geschäftskunde"), {},
        [this] { askSignIn(true); }, this));
}

// Runs on while the dialog is open, so the screen may be destroyed before it resumes. The members
// may be touched only after `self` has been tested. Closing the dialog leaves the start page as it
// was and sends nothing to the bloc.
QCoro::Task<> KioskScreen::askSignIn(bool business)
{
    QPointer<KioskScreen> self(this);
    // The form is chosen outside the co_await: GCC 12 destroys the temporary of a conditional inside one twice.
    QCoro::Task<std::optional<QStringList>> asking = signInDialog(this, business ? kBusinessForm : kRegularForm);
    const std::optional<QStringList> typed = co_await std::move(asking);
    if (!self || !typed)
        co_return;
    if (business) {
        m_bloc->add(MatchB2BCustomer{typed->at(0), typed->at(1), false});
    } else {
        // The order of the two events counts: the reset has to precede the match, or it would act
        // on a state that already holds the match's outcome.
        m_bloc->add(ResetB2B{});
        m_bloc->add(MatchRegularCustomer{typed->at(0), typed->at(1)});
    }
    // The steps open without waiting for the outcome of the match here. Whatever the bloc finds
    // reaches the page through the next state, as the greeting in the group step or as an error
    // notice.
    startSteps();
}

// Brings all widgets in line with the state, and is also called directly when only m_started has
// changed. The lasting parts come first, because the return for an unchanged summary skips
// everything after it. Apart from that case the step is deleted and built again each time, so no
// pointer to a step's widget may be relied on across a call.
void KioskScreen::render(const KioskState &state)
{
    // An error with a message replaces any notice. Otherwise a notice is cleared only when the
    // status differs from the last drawn one, so a request such as the one for missing mandatory
    // fields survives a redraw of the same step.
    if (state.error && state.message)
        m_notice->setText(QStringLiteral("Es ist ein Fehler aufgetreten ") + *state.message);
    else if (state.status != m_rendered)
        m_notice->clear();
    m_notice->setVisible(!m_notice->text().isEmpty());
    renderHead(state);
    // The panel accompanies the steps only. The summary step shows the same cards in full, and
    // after submission there is nothing left to jump back to.
    const bool panel = m_started && state.status != KioskStatus::summary && state.status != KioskStatus::submitted;
    m_summary->setVisible(panel);
    if (panel)
        m_summary->setCards(kioskSummaryCards(state), [this](KioskStatus target) { m_bloc->add(JumpStep{target}); });
    // While the job is on its way it cannot be sent a second time.
    m_busy->setLoading(state.loading && state.status == KioskStatus::summary);
    // Must stay ahead of the return below: while a job is being sent the status remains at the
    // summary, so code after that return would not see the change of loading.
    if (m_send)
        m_send->setEnabled(!state.loading);
    // Has to be worked out before m_rendered is overwritten. The start page counts as a different
    // step because m_started is false there.
    const bool sameStep = m_started && state.status == m_rendered;
    const bool sameSummary = sameStep && state.status == KioskStatus::summary;
    // The start page is no step: whatever step comes after it is drawn anew.
    m_rendered = m_started ? state.status : KioskStatus::route;
    // A failed submission leaves the drawn signature where it was.
    if (sameSummary)
        return;
    // A tick on a long list of faults keeps the list where the customer was.
    auto *scroll = findChild<QScrollArea *>(QStringLiteral("stepScroll"));
    // The position is read before clearStep, since emptying the card shrinks the scroll range. A
    // new step starts at the top with 0.
    const int kept = sameStep ? scroll->verticalScrollBar()->value() : 0;
    clearStep();
    if (m_started)
        renderStep(state);
    else
        renderStart(state);
    // Takes up the spare height so that short steps stay at the top of the card. It belongs to the
    // step's layout and is added anew on each draw.
    m_step->addStretch(1);
    // The bar's range is adjusted only when the new widgets have been laid out, which happens once
    // control is back in the event loop. Set right here, a value of 600 could be cut down to the
    // old, smaller range. With `scroll` as context the call is dropped if the scroll area is gone.
    QTimer::singleShot(0, scroll, [scroll, kept] { scroll->verticalScrollBar()->setValue(kept); });
}

// Fills the head for a step, or empties it for the start page, where there is no step text and the
// progress stands at 0. Colours are read from the current scheme on each call, which is what lets
// changeEvent use it for a theme switch.
void KioskScreen::renderHead(const KioskState &state)
{
    const std::optional<KioskStepText> text = m_started ? kioskStepText(state.status, false)
                                                        : std::optional<KioskStepText>();
    // Only the start page is left through the shop's PIN; the steps lead back to it.
    m_exit->setVisible(!m_started);
    findChild<QLabel *>(QStringLiteral("shop"))->setVisible(m_started);
    m_exit->setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; color: %1; font-weight: normal; "
                                         "padding: 6px 12px; }")
                              .arg(cssColour(currentScheme().onSurface)));
    m_title->setText(text ? text->heading() : QString());
    setTitleColour(m_title, currentScheme().primary);
    m_subtitle->setText(text ? text->subtitle : QString());
    m_progress->setStep(text ? text->step : 0);
    m_back->setVisible(m_started && state.status != KioskStatus::submitted);
    // Compares enum values, so the place of a status within KioskStatus decides whether it has a
    // next arrow: everything declared before summary has one.
    m_next->setVisible(m_started && state.status < KioskStatus::summary);
    // Blocks further steps while the bloc is loading. An unanswered step does not disable the
    // arrow, because its press is what brings up the notice.
    m_next->setEnabled(!state.loading);
    // The contact step tells what is missing only when next is tapped; its arrow never looks blocked.
    styleArrow(m_back, false, true);
    styleArrow(m_next, true, state.status == KioskStatus::enterCustomerData || canContinue(state));
}

// Adds the widgets of one step to the emptied layout. There is no default case, so a compiler that
// checks switches over enums can point out a status that was added later and has no page.
void KioskScreen::renderStep(const KioskState &state)
{
    switch (state.status) {
    case KioskStatus::selectGroup:
        // Shown only when a sign-in found a customer, and only on the first step, as confirmation
        // that the match worked.
        if (state.customer) {
            QLabel *greeting = kioskText(QStringLiteral("Angemeldet: ") + state.customer->firstName + u' ' +
                                             state.customer->lastName,
                                         1.15, true, this);
            greeting->setObjectName(QStringLiteral("greeting"));
            m_step->addWidget(greeting);
        }
        addChoices(state.groups, state.group.value_or(QString()), kOneColumn,
                   [this](const QString &group) { m_bloc->add(ChangeGroup{group}); });
        break;
    case KioskStatus::selectManufacturer:
        addManufacturers(state);
        break;
    case KioskStatus::selectTag:
        // Several tags can be chosen one after the other; the latest is the one to mark among
        // those offered now.
        addChoices(state.validTags, state.tags.isEmpty() ? QString() : state.tags.last(), kOneColumn,
                   [this](const QString &tag) { m_bloc->add(ChangeTag{tag}); });
        break;
    case KioskStatus::selectModell: {
        QStringList models;
        QStringList ids;
        for (const Device &device : state.validDevices) {
            models << device.modell;
            ids << device.id;
        }
        // Models are keyed by id because names may repeat. The device is looked up at the moment
        // of the tap in the bloc's current list; if it is no longer there, no event is sent.
        addKeyedChoices(models, ids, state.device ? state.device->id : QString(), kOneColumn,
                        [this](const QString &id) {
                            if (const std::optional<Device> device = deviceWithId(m_bloc->state().validDevices, id))
                                m_bloc->add(ChangeDevice{*device});
                        });
        break;
    }
    case KioskStatus::selectErrors:
        renderFaults(state);
        break;
    case KioskStatus::enterDetails:
        renderDetails(state);
        break;
    case KioskStatus::enterCustomerData:
        renderContact();
        break;
    case KioskStatus::summary:
        renderSummary(state);
        break;
    case KioskStatus::submitted:
        renderSubmitted(state);
        break;
    case KioskStatus::error:
        renderError(state);
        break;
    case KioskStatus::route:
        break;
    }
}

// Offers a fresh load of the devices as the way on. The message may be absent, in which case only
// the button tells the customer what to do.
void KioskScreen::renderError(const KioskState &state)
{
    m_step->addWidget(kioskText(state.message.value_or(QString()), 1.2, false, this));
    QPushButton *retry = bigButton(QStringLiteral("retry"), QStringLiteral("Erneut laden"), IconKind::Refresh, this);
    connect(retry, &QPushButton::clicked, this, [this] { m_bloc->add(LoadDevices{}); });
    m_step->addWidget(retry);
}

// Each tile holds its own copy of the fault, as the loop variable refers into a state that may be
// replaced before the tap. Prices are looked up only when the shop shows them.
void KioskScreen::renderFaults(const KioskState &state)
{
    for (const Error &fault : state.validErrors) {
        const std::optional<KioskFaultPrice> price = m_settings.showPrices ? faultPrice(state, fault) : std::nullopt;
        TappableCard *tile = kioskFaultTile(
            fault.name, state.selectedErrors.contains(fault), price, [this, fault] { m_bloc->add(SelectError{fault}); },
            this);
        tile->setObjectName(QStringLiteral("fault:") + fault.name);
        m_step->addWidget(tile);
    }
}

// Builds a captioned single-line field bound to one member of the bloc's texts. The pointer to
// member lets one function read and write whichever text the caller names. The value lives in the
// bloc, so it is still there when the step is drawn again or revisited.
QWidget *KioskScreen::field(const QString &name, const QString &label, QString KioskTexts::*text)
{
    // The " *" at the end of a label marks a required field: "Vorname *" gives the caption
    // "Vorname" with a red star. The bare text also serves as accessible name, so a screen reader
    // does not read out the star.
    const bool required = label.endsWith(QStringLiteral(" *"));
    const QString shown = required ? label.chopped(2) : label;
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel *title = caption(shown, required, box);
    auto *edit = new QLineEdit(m_bloc->texts().*text, box);
    edit->setObjectName(QStringLiteral("field:") + name);
    edit->setAccessibleName(shown);
    edit->setMinimumHeight(kFieldHeight);
    edit->setFont(scaledFont(edit->font(), 1.15));
    title->setBuddy(edit);
    // Writes straight to the texts without an event. An event could bring a new state and with it
    // a redraw, which would replace the field under the customer's cursor.
    connect(edit, &QLineEdit::textEdited, this, [this, text](const QString &typed) { m_bloc->texts().*text = typed; });
    layout->addWidget(title);
    layout->addWidget(edit);
    return box;
}

// A text of several lines with a count of its characters against `limit`; the count turns red above it but
// the input goes on, so nothing the customer wrote is cut.
QWidget *KioskScreen::notesField(const QString &name, const QString &label, QString KioskTexts::*text, int limit)
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *head = new QHBoxLayout;
    QLabel *title = caption(label, false, box);
    auto *counter = new QLabel(box);
    counter->setObjectName(QStringLiteral("counter:") + name);
    head->addWidget(title, 1);
    head->addWidget(counter);
    auto *edit = new QPlainTextEdit(m_bloc->texts().*text, box);
    edit->setObjectName(QStringLiteral("field:") + name);
    edit->setAccessibleName(label);
    // Tab moves on to the next field as in the single-line ones, instead of putting a tab into the
    // text.
    edit->setTabChangesFocus(true);
    edit->setMinimumHeight(100);
    edit->setMaximumHeight(140);
    edit->setFont(scaledFont(edit->font(), 1.15));
    title->setBuddy(edit);
    // Runs once for the stored text and then after each change. With a limit of 500 a text of 501
    // shows "501 / 500" in the error colour. size() counts UTF-16 units, so many emoji count as
    // two.
    const auto count = [counter, limit](const QString &typed) {
        counter->setText(QStringLiteral("%1 / %2").arg(typed.size()).arg(limit));
        setTitleColour(counter,
                       typed.size() > limit ? currentScheme().error
                                            : counter->palette().color(QPalette::PlaceholderText));
    };
    count(edit->toPlainText());
    // QPlainTextEdit has no signal for typing alone, so textChanged is used. It is connected after
    // the stored text has been set, so building the field writes nothing back.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, text, count] {
        m_bloc->texts().*text = edit->toPlainText();
        count(edit->toPlainText());
    });
    layout->addLayout(head);
    layout->addWidget(edit);
    return box;
}

// The fields of a row share its width equally, as each gets the same stretch.
void KioskScreen::addFieldRow(const QList<QWidget *> &fields)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    for (QWidget *box : fields)
        row->addWidget(box, 1);
    m_step->addLayout(row);
}

// Offers two ways to give the device code, typing and drawing, which both end in the same
// EnteredCode event. Above them stands the code the state holds now, so the customer can see what
// was accepted. The code field itself starts empty on each draw.
QWidget *KioskScreen::codeChooser()
{
    auto *panel = new QWidget(this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(caption(QStringLiteral("Passwort"), m_settings.forcePin, panel));
    layout->addWidget(greyLabel(
        m_settings.forcePin
            ? QStringLiteral("Bitte geben Sie Ihr Passwort / Pin an, damit wir Ihr Gerät in einer Ein- / "
                             "Ausgangsprüfung untersuchen können")
            : QStringLiteral("Ohne die Angabe des Codes / Musters kann keine Ein- / Ausgangsprüfung stattfinden.\nEs "
                             "kann daher auch keine Garantie für weitere Fehler übernommen werden."),
        panel));
    const QString password = m_bloc->state().password;
    QLabel *accepted = kioskText(password.isEmpty() ? QStringLiteral("Kein Gerätecode angegeben")
                                                    : QStringLiteral("Gerätecode: ") + password,
                                 1.1, true, panel);
    accepted->setObjectName(QStringLiteral("acceptedCode"));
    if (!password.isEmpty())
        setTitleColour(accepted, currentScheme().primary);
    auto *choices = new QHBoxLayout;
    auto *typed = new QLineEdit(panel);
    typed->setObjectName(QStringLiteral("field:code"));
    typed->setPlaceholderText(QStringLiteral("Pin oder Passwort"));
    typed->setAccessibleName(QStringLiteral("Pin oder Passwort"));
    typed->setMinimumHeight(kFieldHeight);
    typed->setFont(scaledFont(typed->font(), 1.15));
    auto *take = new QPushButton(QStringLiteral("Code übernehmen"), panel);
    take->setObjectName(QStringLiteral("takeCode"));
    take->setMinimumHeight(kFieldHeight);
    // The typed code is handed over only on this press, not while typing. The notice is removed
    // first, since it may be the one that asked for the code; it would otherwise stay for as long
    // as the step does.
    connect(take, &QPushButton::clicked, this, [this, typed] {
        m_notice->clear();
        m_notice->hide();
        m_bloc->texts().code = typed->text();
        m_bloc->add(EnteredCode{typed->text()});
    });
    auto *pattern = new PatternInput(100, panel);
    pattern->setObjectName(QStringLiteral("pattern"));
    pattern->setAccessibleName(QStringLiteral("Muster"));
    pattern->setActiveColour(currentScheme().primary);
    pattern->setFixedSize(300, 300);
    // A finished pattern needs no confirming press and is taken at once. It replaces a typed code,
    // since both are stored in the same text and sent as the same event.
    connect(pattern, &PatternInput::patternCompleted, this, [this](const QString &code) {
        m_notice->clear();
        m_notice->hide();
        m_bloc->texts().code = code;
        m_bloc->add(EnteredCode{code});
    });
    choices->addWidget(typed, 1);
    choices->addWidget(take);
    layout->addWidget(accepted);
    layout->addLayout(choices);
    layout->addWidget(greyLabel(QStringLiteral("… oder das Muster zeichnen:"), panel));
    layout->addWidget(pattern, 0, Qt::AlignHCenter);
    return panel;
}

// Collects everything about the device beyond the choices made by tile. Only the code can hold the
// customer back here, and only when the shop insists on it; the other fields may stay empty.
void KioskScreen::renderDetails(const KioskState &state)
{
    QStringList names;
    for (const Error &fault : state.selectedErrors)
        names << fault.name;
    m_step->addWidget(kioskText(QStringLiteral("Ausgewählte Fehler:"), 1.1, true, this));
    m_step->addWidget(greyLabel(QStringLiteral("Sollten Sie einen Fehler ausgewählt haben, der nicht dem Fehlerbild "
                                               "Ihres Gerätes entspricht, können Sie diesen im vorherigen Schritt "
                                               "wieder abwählen."),
                                this));
    m_step->addWidget(kioskText(names.join(QStringLiteral(", ")), 1.1, false, this));
    m_step->addWidget(
        notesField(QStringLiteral("errorNotes"), QStringLiteral("Fehlerergänzung"), &KioskTexts::errorNotes, 500));
    QWidget *cost = field(QStringLiteral("repairCost"), QStringLiteral("Freigabe bis (in €)"), &KioskTexts::repairCost);
    // The box holds a single line edit, so searching by type is enough. The pattern limits the
    // characters, not the form of the amount: "1.250,00" can be typed, a euro sign or a letter
    // cannot. The validator belongs to the box and is deleted with it.
    cost->findChild<QLineEdit *>()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), cost));
    if (state.isBusiness())
        cost->layout()->addWidget(
            greyLabel(QStringLiteral("Es wird von der Angabe eines Nettopreises ausgegangen."), cost));
    // kioskSerialLabel expects a Store, so one is filled with the two settings the kiosk has for
    // the label; its other members keep their defaults.
    Store shop;
    shop.showIMEI = m_settings.showIMEI;
    shop.customNames = m_settings.customNames;
    addFieldRow({field(QStringLiteral("imei"), kioskSerialLabel(shop), &KioskTexts::imei), cost});
    m_step->addWidget(codeChooser());
    addFieldRow({field(QStringLiteral("additions"), QStringLiteral("Zubehör"), &KioskTexts::additions),
                 field(QStringLiteral("reference"), QStringLiteral("Referenz"), &KioskTexts::reference)});
    m_step->addWidget(
        notesField(QStringLiteral("notes"), QStringLiteral("Sonstige Bemerkungen"), &KioskTexts::notes, 1000));
}

// Needs no state, since each field reads its text from the bloc. The labels with " *" only mark
// the field; the check itself is the list in canContinue, so the two must be changed together.
void KioskScreen::renderContact()
{
    addFieldRow({field(QStringLiteral("anrede"), QStringLiteral("Anrede"), &KioskTexts::anrede),
                 field(QStringLiteral("firstName"), QStringLiteral("Vorname *"), &KioskTexts::firstName),
                 field(QStringLiteral("lastName"), QStringLiteral("Nachname *"), &KioskTexts::lastName)});
    m_step->addWidget(field(QStringLiteral("street"), QStringLiteral("Straße und Hausnummer *"), &KioskTexts::street));
    addFieldRow({field(QStringLiteral("plz"), QStringLiteral("Plz *"), &KioskTexts::plz),
                 field(QStringLiteral("city"), QStringLiteral("Ort *"), &KioskTexts::city)});
    addFieldRow({field(QStringLiteral("telephone"), QStringLiteral("Telefon"), &KioskTexts::telephone),
                 field(QStringLiteral("email"), QStringLiteral("E-Mail"), &KioskTexts::email)});
}

// Shows the order once more, then the declaration and the field to sign it. The drawn signature
// exists only in this widget until it is sent, which is why render does not rebuild this step
// while the status stays the same.
void KioskScreen::renderSummary(const KioskState &state)
{
    auto *cards = new KioskTileGrid(kSummaryCardWidth, this);
    for (const KioskSummaryCard &card : kioskSummaryCards(state)) {
        // A card without a target gets an empty function and so carries no way back; the others
        // jump to the step their data came from.
        std::function<void()> back;
        if (card.target)
            back = [this, target = *card.target] { m_bloc->add(JumpStep{target}); };
        cards->addTile(kioskSummaryTile(card, back, cards));
    }
    m_step->addWidget(cards);
    QLabel *text = kioskText(declarationText(kioskDeclaration(state, m_settings.notices)), 1.05, false, this);
    text->setObjectName(QStringLiteral("declaration"));
    m_step->addSpacing(8);
    m_step->addWidget(kioskText(QStringLiteral("Unterschrift"), 1.2, true, this));
    m_step->addWidget(text);
    m_signature = new SignatureField(this);
    m_signature->setObjectName(QStringLiteral("signature"));
    m_signature->setAccessibleName(QStringLiteral("Unterschrift"));
    m_signature->setMinimumHeight(220);
    // The request to sign goes once the customer signs, not only at the next press.
    connect(m_signature.data(), &SignatureField::changed, this, [this] {
        // The text is compared so that only the request to sign disappears. A notice about a
        // failed submission stays until the state changes. Clearing the field also fires this
        // signal, hence the test for a signature.
        if (!m_signature->isEmpty() && m_notice->text() == kSignatureMissing) {
            m_notice->clear();
            m_notice->hide();
        }
    });
    auto *clear = new QPushButton(QStringLiteral("Feld leeren"), this);
    clear->setObjectName(QStringLiteral("clearSignature"));
    clear->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: black; }").arg(cssColour(QColor(kMaterialAmber))));
    connect(clear, &QPushButton::clicked, m_signature.data(), &SignatureField::clear);
    QPushButton *send = bigButton(QStringLiteral("send"), QStringLiteral("Auftrag abschicken"), IconKind::Upload, this);
    // Remembered so that render can disable the button while the job is being sent.
    m_send = send;
    connect(send, &QPushButton::clicked, this, &KioskScreen::submit);
    m_step->addWidget(m_signature);
    m_step->addWidget(clear, 0, Qt::AlignRight);
    m_step->addWidget(send);
}

// Refuses an unsigned order here, before any event is sent. After the event the page stays as it
// is; the states that follow lock the button and then either lead to the submitted page or bring
// an error notice, with the signature still in place for another try.
void KioskScreen::submit()
{
    if (!m_signature || m_signature->isEmpty()) {
        m_notice->setText(kSignatureMissing);
        m_notice->show();
        return;
    }
    m_bloc->add(CreateKioskJob{m_settings.branchId, m_signature->toPng()});
}

void KioskScreen::renderSubmitted(const KioskState &state)
{
    auto *check = new KioskDoneMark(kDoneMarkSize, this);
    // A theme switch draws the step anew; the check was played already and stays drawn.
    if (m_doneMarkPlayed)
        check->finish();
    // Set after the test above, so the first drawing plays the check and later ones show it
    // finished, until backToStart clears the mark.
    m_doneMarkPlayed = true;
    QLabel *done = kioskText(QStringLiteral("Ihr Auftrag wurde erfolgreich angelegt"), 2.0, true, this);
    QLabel *hand = kioskText(QStringLiteral("Geben Sie Ihr Gerät jetzt bei einem Mitarbeiter ab"), 1.5, false, this);
    // If the state carries no job, the number stays empty and the rest of the page is shown all
    // the same.
    const QString number = state.job ? state.job->number : QString();
    QLabel *thanks = kioskText(QStringLiteral("Ihre Auftragsnummer: %1").arg(number), 1.3, true, this);
    thanks->setObjectName(QStringLiteral("thanks"));
    setTitleColour(thanks, currentScheme().primary);
    for (QLabel *label : {done, hand, thanks})
        label->setAlignment(Qt::AlignCenter);
    QPushButton *again = bigButton(QStringLiteral("again"), QStringLiteral("Fertig"), IconKind::Check, this);
    again->setMaximumWidth(300);
    // Returns to the start page for the next customer. The back arrow is hidden at this point, so
    // this button is the way on.
    connect(again, &QPushButton::clicked, this, &KioskScreen::backToStart);
    m_step->addWidget(check, 0, Qt::AlignHCenter);
    m_step->addWidget(done);
    m_step->addWidget(hand);
    m_step->addWidget(thanks);
    m_step->addSpacing(16);
    m_step->addWidget(again, 0, Qt::AlignHCenter);
}

// Reports by its result whether the PIN was accepted and emits left() only then. The test for an
// empty setting comes first: with no PIN configured, an empty entry would otherwise count as a
// match.
bool KioskScreen::leaveWith(const QString &pin)
{
    if (m_settings.exitPin.isEmpty() || pin != m_settings.exitPin)
        return false;
    Q_EMIT left();
    return true;
}

// Hands over a function that reads the PIN from the settings, not a copy of it, and one that emits
// left(). Hiding or closing the screen is not done here; that is up to whoever listens to the
// signal.
void KioskScreen::askToLeave()
{
    askExitPin(
        this, [this] { return m_settings.exitPin; }, [this] { Q_EMIT left(); });
}

} // namespace corvalind
