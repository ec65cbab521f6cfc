/*
 * Builds the support form and links it to its bloc: category clicks and the send button add
 * events, and states come back to mark the category, show the loading overlay and raise notices.
 * The three text fields are not part of that circle; they hold their own text, which is read only
 * at sending. The bloc supplies just the initial address, which must be taken before the first
 * event is added.
 */
#include "features/support/screens/support_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_list_tile.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/theme.h"
#include "widgets/icons.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// The order here is the order of the tiles. Row numbers are turned into categories and back
// through this array alone, so entries can be reordered without touching other code.
constexpr std::array kCategories = {SupportCategory::generalRequest, SupportCategory::errorRequest,
                                    SupportCategory::featureRequest, SupportCategory::other};

QLabel *centredGrey(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    setMutedText(label);
    return label;
}

} // namespace

SupportScreen::SupportScreen(std::shared_ptr<SupportBloc> bloc, std::function<void()> back, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto *backButton = new QToolButton;
    backButton->setObjectName(u"backButton"_s);
    backButton->setAutoRaise(true);
    backButton->setIcon(makeIcon(IconKind::ArrowBack));
    backButton->setToolTip(u"Zurück"_s);
    backButton->setAccessibleName(u"Zurück"_s);
    // The callback is copied into the connection and may be empty, in which case the button does
    // nothing.
    connect(backButton, &QToolButton::clicked, this, [back] {
        if (back)
            back();
    });
    page->addWidget(backButton, 0, Qt::AlignLeft);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    // The form stops growing at 900 pixels. In a wider window the layout of the outer widget
    // centres it: at 1300 pixels roughly 200 stay free on each side.
    body->setMaximumWidth(900);
    auto *column = new QVBoxLayout(body);
    column->setSpacing(12);
    auto *image = new QLabel;
    image->setPixmap(makeIcon(IconKind::Error, currentScheme().primary).pixmap(120, 120));
    image->setAlignment(Qt::AlignCenter);
    column->addWidget(image);
    auto *heading = new QLabel(u"Benötigen Sie Support?"_s);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(u"font-size: 20pt; font-weight: bold;"_s);
    column->addWidget(heading);
    column->addWidget(centredGrey(u"Wir stehen Ihnen gerne zur Seite."_s));
    column->addWidget(centredGrey(u"Wählen Sie zunächst den Typ Ihrer Anfrage aus, damit wir uns schneller um Ihr "
                                  u"Anliegen kümmern können,\nund geben Sie dann unten die geforderten Daten ein."_s));
    // Starts with row 0 marked; if the state holds another category, render swaps the list.
    m_categories = categoryList(0);
    column->addWidget(m_categories);
    m_title = new CustomTextField(
        {.label = u"Titel"_s,
         .required = true,
         .description = u"Beschreiben Sie Ihr Problem / Wunsch kurz in einer Zeile, damit wir Ihnen schneller helfen "
                        u"können."_s});
    m_email = new CustomTextField(
        {.label = u"E-Mail-Adresse"_s,
         .keyboardType = CustomKeyboardType::email,
         .required = true,
         .description = u"Geben Sie eine E-Mail-Adresse an, unter der wir Sie erreichen können, wenn wir Rückfragen "
                        u"haben oder uns mit Ihrem Problem / Wunsch auseinandergesetzt haben."_s});
    m_description = new CustomTextField(
        {.label = u"Beschreibung"_s,
         .keyboardType = CustomKeyboardType::multiline,
         .required = true,
         .minHeight = 120,
         .description = u"Beschreiben Sie Ihr Problem / Wunsch möglichst genau und beschreiben Sie, sollte es sich um "
                        u"ein Problem handeln, möglichst genau, wie es zu diesem Problem kam, und was Sie im "
                        u"unmittelbar vorausgegangenen Zeitraum getan haben."_s});
    for (CustomTextField *field : {m_title, m_email, m_description})
        column->addWidget(field);
    // The button keeps this callback for itself, so it checks that the screen still exists before
    // sending. The result of send() is not needed here.
    QPointer<SupportScreen> self(this);
    m_send = new ContainerIconButton({.onPressed =
                                          [self] {
                                              if (self)
                                                  self->send();
                                          },
                                      .label = u"Anfrage absenden"_s,
                                      .icon = makeIcon(IconKind::ArrowForward, Qt::white)});
    m_send->setObjectName(u"sendButton"_s);
    column->addWidget(m_send);
    column->addStretch();
    auto *centre = new QWidget;
    auto *centred = new QHBoxLayout(centre);
    centred->addWidget(body);
    scroll->setWidget(centre);
    page->addWidget(scroll, 1);
    // Created after the other children so that it is stacked above them, and kept out of the
    // layout because it covers the page instead of taking a place in it.
    m_overlay = new LoadingOverlay(this);

    // The signed-in user's address goes into the field once; the user may change it.
    if (m_bloc->state().status == SupportStatus::initial) {
        // The address must be read before SupportInitialized is added, as the handling of that
        // event clears it in the state. A bloc that is already past initial leaves the field
        // empty.
        m_email->setText(m_bloc->state().email);
        m_bloc->add(support::SupportInitialized{});
    }
    // Connected last, because render uses the category list and the overlay without checking for
    // null.
    connectBuilder(this, m_bloc, [this](const SupportState &state) { render(state); });
    connectListener(this, m_bloc, [this](const SupportState &state) { listen(state); });
}

SupportScreen::~SupportScreen() { m_bloc->close(); }

// A click only adds an event; the row index picks the category, so index 1 sends errorRequest. The
// mark on the page moves later, when render sees the new category.
CustomListTileList *SupportScreen::categoryList(int selected)
{
    QStringList texts;
    for (SupportCategory category : kCategories)
        texts << mail::supportCategoryText(category);
    auto *list = new CustomListTileList({.options = texts, .selectedIndex = selected, .onSelect = [this](int index) {
                                             m_bloc->add(support::ChangeCategory{kCategories.at(index)});
                                         }});
    list->setObjectName(u"categories"_s);
    return list;
}

// Finds the row of the state's category and rebuilds the tile list only if another row is marked.
// With row 0 marked and the category other, the index is 3 and the list is replaced; a mere status
// change leaves it alone.
void SupportScreen::render(const SupportState &state)
{
    const auto position = std::find(kCategories.begin(), kCategories.end(), state.category);
    const int index = int(position - kCategories.begin());
    if (m_categories->markedRow() != index) {
        // The tile list draws its mark once: a new choice gets a new list in the same place.
        CustomListTileList *replacement = categoryList(index);
        // replaceWidget hands back the layout item of the old list, which the caller must delete.
        // The old widget itself is not deleted by this and still belongs to the same parent.
        delete m_categories->parentWidget()->layout()->replaceWidget(m_categories, replacement);
        // Deletion waits for the event loop, so the old list is hidden now to keep it from showing
        // beside the new one. Deleting it directly could destroy it while its own onSelect
        // callback is still running.
        m_categories->hide();
        m_categories->deleteLater();
        m_categories = replacement;
    }
    m_overlay->setLoading(state.status == SupportStatus::loading);
}

// Reports only the two outcomes of a send. A failure with the message "Unbekannter Fehler" ends in
// "... aufgetreten (Unbekannter Fehler)"; without a message the brackets are left out.
void SupportScreen::listen(const SupportState &state)
{
    if (state.status == SupportStatus::error) {
        QString text = u"beim Senden der Anfrage ist ein Fehler aufgetreten "_s;
        if (state.message)
            text += u'(' + *state.message + u')';
        showNotice(this, u"Fehler"_s, text);
    } else if (state.status == SupportStatus::send) {
        showNotice(this, u"Versendet"_s, u"Wir melden uns schnellstmöglich bei Ihnen"_s);
    }
}

// All three fields must pass validation before an event is added. The fields are not cleared, and
// the outcome of the mail arrives later through listen, so true means only that the request was
// handed over.
bool SupportScreen::send()
{
    if (!CustomTextField::validateAll({m_title, m_email, m_description}))
        return false;
    m_bloc->add(support::SendSupportRequest{m_title->text(), m_email->text(), m_description->text()});
    return true;
}

} // namespace corvalind
