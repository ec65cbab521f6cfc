/*
 * Shows the offer editor: a live preview card beside or above a form, with a bar for leaving and
 * deleting. Input in the three lines, the colours, the checkbox and the picture goes to the bloc
 * as events, and each state comes back to build, which redraws the preview and the controls, and
 * to react, which shows notices. The texts are read from the fields themselves, while colours,
 * availability and picture come from the state. offerFromForm joins the two for both the preview
 * and saving.
 */
#include "features/offers/screens/add_offer_screen.h"

#include "bloc/bloc_connections.h"
#include "components/color_picker_dialog.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/offer_card.h"
#include "components/theme.h"
#include "core/utils/text_utils.h"
#include "widgets/icons.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {

using namespace Qt::StringLiterals;
using namespace add_offer;

namespace {

constexpr int kWideWindow = 1200;

QLabel *greyText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    setMutedText(label);
    return label;
}

// Keeps the preview in the side ratio of a card.
class PreviewFrame : public QWidget
{
public:
    explicit PreviewFrame(OfferCard *card)
        : m_card(card)
    {
        // The frame becomes the card's parent and so its owner; m_card is only a pointer to it.
        card->setParent(this);
    }
    bool hasHeightForWidth() const override { return true; }
    // Asks the layout for a 16:9 shape, so a width of 320 wants a height of 180.
    int heightForWidth(int width) const override { return width * 9 / 16; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The layout may give another shape than asked for, so the card takes the largest 16:9
        // area that fits, from the top left corner. In 640 by 300 the height limits it, giving 533
        // by 300; in 400 by 300 the width does, giving 400 by 225.
        const int height = std::min(this->height(), width() * 9 / 16);
        m_card->setGeometry(0, 0, height * 16 / 9, height);
    }

private:
    OfferCard *m_card;
};

} // namespace

ImagePathPicker desktopImagePicker()
{
    return [](QWidget *context) -> QCoro::Task<QString> {
        // This static Qt call returns only when the file dialog has closed, and gives an empty
        // string if the user cancels.
        co_return QFileDialog::getOpenFileName(context, u"Bild auswählen"_s, QString(),
                                               u"Bilder (*.png *.jpg *.jpeg *.webp *.bmp)"_s);
    };
}

// An empty pickImage is replaced by the desktop file dialog, and leave may be empty because it is
// tested before each call. The bloc must not be null, as the title is read from it while the bar
// is being built.
AddOfferScreen::AddOfferScreen(std::shared_ptr<AddOfferBloc> bloc, ImagePathPicker pickImage,
                               std::function<void()> leave, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_pickImage(pickImage ? std::move(pickImage) : desktopImagePicker())
    , m_leave(std::move(leave))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_deleteAction = appBarDeleteAction(u"Angebot löschen"_s, IconKind::Delete, this, [this] { deleteOffer(); });
    m_bar = editorAppBar(this, title(), {m_deleteAction}, [this] {
        if (m_leave)
            m_leave();
    });
    layout->addWidget(m_bar);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    m_body = new QHBoxLayout(content);
    m_body->setContentsMargins(20, 20, 20, 20);
    m_body->setSpacing(20);
    m_preview = new OfferCard({}, 1);
    m_preview->setObjectName(u"offerPreview"_s);
    auto *preview = new PreviewFrame(m_preview);
    preview->setMinimumHeight(200);
    m_body->addWidget(preview, 2);
    m_body->addWidget(buildForm(), 3);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    m_loading = new LoadingOverlay(this);

    // Both connections come after the widgets are made, because build uses the bar, the preview,
    // the form's controls and the loading overlay.
    connectBuilder(this, m_bloc, [this](const AddOfferState &state) { build(state); });
    connectListener(this, m_bloc, [this](const AddOfferState &state) { react(state); });
    // A stored offer's texts fill the form once.
    if (const std::optional<Offer> &offer = m_bloc->state().offer) {
        m_name->setText(offer->offerName);
        for (int line = 0; line < 3; ++line)
            m_lines[line]->setText(std::array{offer->line1, offer->line2, offer->line3}[line]);
        // Follows the setText calls because the preview takes its texts from the fields, not from
        // the lines in the state.
        m_bloc->add(InitializedOffers{});
    }
}

// Depends on the state and not on how the screen was opened, so a new offer's title changes after
// its first save.
QString AddOfferScreen::title() const { return m_bloc->state().offer ? u"Angebot bearbeiten"_s : u"Angebot anlegen"_s; }

// The index which is 0 for the left colour, 1 for the right and 2 for the text. It picks the slot
// in m_dots that build paints and the colour that pickColour changes, so the three places must
// agree.
QWidget *AddOfferScreen::colourRow(const QString &tip, const QString &pickerTitle, int which)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *dot = new QWidget(row);
    dot->setFixedSize(24, 24);
    dot->setAttribute(Qt::WA_StyledBackground);
    m_dots[which] = dot;
    auto *button = new QToolButton(row);
    button->setIcon(makeIcon(IconKind::Edit));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setObjectName(tip);
    connect(button, &QToolButton::clicked, this, [this, pickerTitle, which] { pickColour(pickerTitle, which); });
    layout->addWidget(dot);
    layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

// Creates the name, line, dot, checkbox and removal controls that build and offerFromForm rely on,
// so it has to run before either of them.
QWidget *AddOfferScreen::buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The name has no change callback and edits to it do not reach the state; the field alone
    // holds them until offerFromForm reads it.
    m_name = new CustomTextField(
        {.label = u"Angebotsname"_s,
         .required = true,
         .description = u"Dieser Name ist nur als Übersicht für Sie gedacht und wird nicht angezeigt."_s},
        form);
    column->addWidget(m_name);
    for (int line = 0; line < 3; ++line) {
        const auto changed = [this, line] {
            ChangeData change;
            (line == 0 ? change.line1 : line == 1 ? change.line2 : change.line3) = m_lines[line]->text();
            m_bloc->add(change);
        };
        auto *field = new CustomTextField({.label = u"Zeile %1"_s.arg(line + 1), .onChanged = changed}, form);
        field->setObjectName(u"line%1"_s.arg(line + 1));
        m_lines[line] = field;
        column->addWidget(field);
    }
    column->addWidget(new QLabel(u"Hintergrund:"_s, form));
    column->addWidget(colourRow(u"Linke Farbe auswählen"_s, u"Linke Farbe:"_s, 0));
    column->addWidget(colourRow(u"Rechte Farbe auswählen"_s, u"Rechte Farbe:"_s, 1));
    column->addWidget(new QLabel(u"Text:"_s, form));
    column->addWidget(colourRow(u"Textfarbe auswählen"_s, u"Textfarbe:"_s, 2));
    m_available = new QCheckBox(u"aktiviert"_s, form);
    // build calls setChecked with the state's value, which can emit toggled again. The comparison
    // keeps such an echo from becoming a new event.
    connect(m_available, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_bloc->state().available)
            m_bloc->add(ChangeData{.available = on});
    });
    column->addWidget(m_available);
    column->addWidget(greyText(
        u"Ist ein Angebot aktiviert wird es auf dem Unterschriftenpad und dem Fernseher-Modus angezeigt."_s, form));
    auto *pictures = new QHBoxLayout;
    auto *upload = new ContainerIconButton({.onPressed = [this] { pickImage(); },
                                            .label = u"Bild hochladen"_s,
                                            .icon = makeIcon(IconKind::Upload),
                                            .expand = false});
    upload->setObjectName(u"uploadImage"_s);
    m_removeImage = new ContainerIconButton({.onPressed =
                                                 [this] {
                                                     // A press without a picture is ignored, so
                                                     // imageRemoved is not set when there is nothing to
                                                     // remove.
                                                     if (m_bloc->state().image)
                                                         m_bloc->add(RemoveImage{});
                                                 },
                                             .label = u"Bild löschen"_s,
                                             .expand = false});
    m_removeImage->setObjectName(u"removeImage"_s);
    pictures->addWidget(upload);
    pictures->addWidget(m_removeImage);
    pictures->addStretch(1);
    column->addLayout(pictures);
    auto *saveButton = new ContainerIconButton(
        {.onPressed = [this] { save(); }, .label = u"Angebot"_s, .saveSuffix = true, .showSaveIcon = true});
    saveButton->setObjectName(u"saveOffer"_s);
    column->addWidget(saveButton);
    column->addStretch(1);
    return form;
}

// The id and the picture id come from the stored offer, because the form does not edit them. A new
// offer gets an empty id and kNoPicture.
Offer AddOfferScreen::offerFromForm() const
{
    const AddOfferState &state = m_bloc->state();
    return Offer{.offerName = m_name->text(),
                 .offerImageID = state.offer ? state.offer->offerImageID : Offer::kNoPicture,
                 .line1 = m_lines[0]->text(),
                 .line2 = m_lines[1]->text(),
                 .line3 = m_lines[2]->text(),
                 .color1 = state.firstColor,
                 .color2 = state.secondColor,
                 .textColor = state.textColor,
                 .available = state.available,
                 .id = state.offer ? state.offer->id : QString()};
}

// Returns true once the save has been handed to the bloc, not once it is stored; the outcome
// arrives later in react. Only the name is validated, so the three lines may stay empty.
bool AddOfferScreen::save()
{
    if (!CustomTextField::validateAll({m_name}))
        return false;
    const Offer offer = offerFromForm();
    // Read at the moment of saving: the bloc puts the stored offer into the state after the first
    // save, so a second press edits that offer.
    if (m_bloc->state().offer)
        m_bloc->add(EditOffer{.offer = offer});
    else
        m_bloc->add(AddOffer{.offer = offer});
    return true;
}

// Runs for each state it is handed and must not assume which field changed, so it sets the title,
// preview, dots and buttons afresh each time.
void AddOfferScreen::build(const AddOfferState &state)
{
    m_bar->setTitle(title());
    m_deleteAction->setVisible(state.offer.has_value());
    Offer shown = offerFromForm();
    // The card looks its picture up by id, so shown and the pictures table must use the same one.
    // A new offer has no id for its picture yet, and "local" stands in for it.
    shown.offerImageID = !state.image ? Offer::kNoPicture : state.offer ? state.offer->offerImageID : u"local"_s;
    QHash<QString, QByteArray> pictures;
    if (state.image)
        pictures.insert(shown.offerImageID, *state.image);
    m_preview->setContent(shown.cardContent(pictures));
    const std::array colours{state.firstColor, state.secondColor, state.textColor};
    for (int i = 0; i < 3; ++i)
        m_dots[i]->setStyleSheet(
            u"background: %1; border-radius: 12px; border: 1px solid grey;"_s.arg(colours[i].name()));
    m_available->setChecked(state.available);
    m_removeImage->setActive(state.image.has_value());
    m_loading->setLoading(state.status == AddOfferStatus::loading);
}

void AddOfferScreen::react(const AddOfferState &state)
{
    // Only error and saved lead to a notice. messageOverride tells showSaveFailure whether the
    // message is already complete or belongs inside its own sentence.
    if (state.status == AddOfferStatus::error)
        showSaveFailure(this, u"Angebots"_s, state.message, state.messageOverride);
    else if (state.status == AddOfferStatus::saved)
        showNotice(this, u"Gespeichert"_s, u"das Angebot wurde erfolgreich gespeichert"_s);
}

// The title is taken by value because the caller's string may be gone while the picker is still
// open.
QCoro::Task<> AddOfferScreen::pickColour(QString pickerTitle, int which)
{
    // The screen can be destroyed during the await, and touching m_bloc would then be invalid; the
    // QPointer turns null in that case and the coroutine ends.
    QPointer<AddOfferScreen> self(this);
    const AddOfferState &state = m_bloc->state();
    const QColor current = which == 0 ? state.firstColor : which == 1 ? state.secondColor : state.textColor;
    const std::optional<QColor> picked = co_await showColorPickerDialog(this, pickerTitle, current);
    if (!self)
        co_return;
    // Without a pick the earlier colour is sent again, which leaves the colours as they were.
    const QColor colour = picked.value_or(current);
    ChangeData change;
    (which == 0 ? change.firstColor : which == 1 ? change.secondColor : change.textColor) = colour;
    m_bloc->add(change);
}

QCoro::Task<> AddOfferScreen::pickImage()
{
    QPointer<AddOfferScreen> self(this);
    const QString path = co_await m_pickImage(this);
    // An empty path is passed on too; readPicture turns it into the message that no picture was
    // chosen.
    if (self)
        m_bloc->add(UploadImage{.path = path});
}

QCoro::Task<> AddOfferScreen::deleteOffer()
{
    QPointer<AddOfferScreen> self(this);
    const bool confirmed = co_await showDeleteDialog(this, u"Angebot"_s, u"das"_s);
    // self is tested first, because the last condition already reads a member of the screen.
    if (!self || !confirmed || !m_bloc->state().offer)
        co_return;
    // Deletes the offer as last stored, not the form's unsaved edits. The event is added before
    // m_leave runs, since the screen may not outlive that call.
    m_bloc->add(DeleteOffer{.offer = *m_bloc->state().offer});
    if (m_leave)
        m_leave();
}

void AddOfferScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The comparison is strict: at a width of 1200 the preview still sits above the form, and from
    // 1201 they stand side by side.
    m_body->setDirection(width() > kWideWindow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

} // namespace corvalind
