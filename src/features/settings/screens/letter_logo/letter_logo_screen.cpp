/*
 * Turns taps on two file cards into bloc events and draws the bloc's states back as previews.
 * Picking, deleting and saving change no widget directly: each adds an event, and render() redraws
 * a frame once a state shows different bytes. listen() runs beside it on status changes and passes
 * errors and successful saves to announce() of the page frame. Files are not inputs the frame can
 * read, so the picked paths and removal marks are tracked separately as the page's changes.
 */
#include "features/settings/screens/letter_logo/letter_logo_screen.h"
#include "components/theme.h"

#include "components/tappable_card.h"
#include "pdf_api/letter_paper.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kLogoHint = u"Laden Sie hier Ihr Logo im JPG / PNG Format hoch,\num es auf dem Dashboard und im "
                          u"Onlinekioskmode anzeigen zu lassen.\n(Unter Umständen kann es sein, dass Sie Corvalind neu "
                          u"starten müssen um Ihr Logo zu sehen)"_s;
const QString kLetterHint = u"Laden Sie hier Ihr Briefpapier im PDF Format hoch,\num es auf Aufträgen, "
                            u"Kostenvoranschlägen und Rechnungen nutzen zu können."_s;

// The size is fixed here because showInFrame() scales to frame->size(), which has to be right
// before any layout has run.
QLabel *fileFrame(const QString &name, int width, int height)
{
    auto *frame = new QLabel;
    frame->setObjectName(name);
    frame->setFixedSize(width, height);
    frame->setAlignment(Qt::AlignCenter);
    return frame;
}

// The frame shows the image, or a camera on grey when there is none.
void showInFrame(QLabel *frame, const std::optional<QImage> &image, bool stored)
{
    // White is used as soon as a stored file exists or an image was passed, even a null one; grey
    // needs both to be missing.
    frame->setStyleSheet(stored || image ? u"background: white; border-radius: 8px;"_s
                                         : u"background: rgba(128, 128, 128, 128); border-radius: 8px;"_s);
    // Three cases are told apart: a drawable image, a null image for a file that could not be
    // drawn, and no value for no file. Scaling keeps the proportions, so a 420 x 420 logo in the
    // 210 x 80 frame becomes 80 x 80.
    if (image && !image->isNull()) {
        frame->setPixmap(
            QPixmap::fromImage(image->scaled(frame->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        frame->setAccessibleDescription(u"Datei"_s);
    } else if (image) {
        // Without clearing, the preview of the previous file would stay visible beside a
        // description that says there is none.
        frame->clear();
        frame->setAccessibleDescription(u"Vorschau nicht möglich"_s);
    } else {
        frame->setPixmap(makeIcon(IconKind::Camera, Qt::white).pixmap(40, 40));
        frame->setAccessibleDescription(u"Keine Datei"_s);
    }
}

std::optional<QImage> letterPreview(const std::optional<QByteArray> &pdf)
{
    if (!pdf)
        return std::nullopt;
    try {
        return pdf::renderFirstPage(*pdf, 1.0);
    } catch (...) {
        // An unreadable PDF must not throw out of render(). The null image stands for "file
        // present, no preview", which differs from the nullopt returned above for no file.
        return QImage();
    }
}

std::optional<QImage> logoPreview(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    // QImage::fromData() reports undecodable bytes with a null image instead of an exception, so
    // no try block is needed to reach the same "no preview" case.
    return QImage::fromData(*bytes);
}

} // namespace

LetterLogoScreen::LetterLogoScreen(std::shared_ptr<LetterLogoBloc> bloc, FilePick pickFile, QWidget *parent)
    : SettingsPageFrame({.title = u"Briefpapier / Logo"_s,
                         .saveLabel = u"Briefpapier / Logo"_s,
                         .failureName = u"Logos / Briefpapiers"_s,
                         .savedText = u"das Logo / Briefpapier wurde erfolgreich gespeichert"_s},
                        parent)
    , m_bloc(std::move(bloc))
    , m_pickFile(std::move(pickFile))
{
    setObjectName(u"letterLogoScreen"_s);
    m_logoFrame = fileFrame(u"logoFrame"_s, 210, 80);
    m_letterFrame = fileFrame(u"letterFrame"_s, 210, 297);
    // Shared by both cards and copied into their callbacks, since this local is gone when a tap
    // comes. An empty m_pickFile makes the tap do nothing; a cancelled choice still reaches the
    // bloc, as an event without a path.
    const auto pick = [this](QString filter, bool letter) {
        if (!m_pickFile)
            return;
        const std::optional<QString> path = m_pickFile(this, filter);
        if (letter)
            m_bloc->add(letter_logo::ChangedPdf{path});
        else
            m_bloc->add(letter_logo::ChangedLogo{path});
    };
    form()->addWidget(fileBlock(
        u"Logo:"_s, kLogoHint, m_logoFrame, u"Logo löschen"_s,
        [pick] { pick(u"Bilder (*.jpeg *.png *.jpg)"_s, false); }, [this] { m_bloc->add(letter_logo::DeleteLogo{}); }));
    form()->addWidget(fileBlock(
        u"Briefpapier:"_s, kLetterHint, m_letterFrame, u"Briefpapier löschen"_s,
        [pick] { pick(u"PDF (*.pdf)"_s, true); }, [this] { m_bloc->add(letter_logo::DeletePdf{}); }));
    setOnSave([this] { m_bloc->add(letter_logo::SaveChanges{}); });
    connectBuilder(this, m_bloc, [this](const LetterLogoState &state) { render(state); });
    // A picked file or a stored one marked for deletion is a change; the stored files arriving are not.
    trackStateChanges(this, m_bloc, [](const LetterLogoState &state) {
        return std::tuple(state.letter.path, state.letter.removeStored, state.logo.path, state.logo.removeStored);
    });
    // The second function limits listen() to status changes, so a state that differs just in its
    // files does not repeat the last notice.
    connectListener(
        this, m_bloc, [this](const LetterLogoState &state) { listen(state); },
        [](const LetterLogoState &previous, const LetterLogoState &next) { return previous.status != next.status; });
    closeWithPage(this, m_bloc);
}

// The card itself is the tap target for picking, while the delete button inside it handles its own
// click. Adding the frame to the row hands it to the card, yet the screen keeps its pointer for
// render().
QWidget *LetterLogoScreen::fileBlock(const QString &label, const QString &hint, QLabel *frame,
                                     const QString &deleteName, std::function<void()> pick,
                                     std::function<void()> remove)
{
    auto *block = new TappableCard(std::move(pick));
    block->setObjectName(label);
    block->setAccessibleName(label);
    auto *column = new QVBoxLayout(block);
    auto *title = new QLabel(label);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto *text = new QLabel(hint);
    text->setWordWrap(true);
    setMutedText(text);
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addWidget(frame);
    auto *erase = new QToolButton;
    erase->setObjectName(deleteName);
    erase->setIcon(makeIcon(IconKind::Delete, Qt::white));
    erase->setStyleSheet(u"background: #d32f2f; border-radius: 6px; padding: 4px;"_s);
    erase->setToolTip(deleteName);
    erase->setAccessibleName(deleteName);
    connect(erase, &QToolButton::clicked, this, std::move(remove));
    row->addWidget(erase, 0, Qt::AlignTop);
    row->addStretch(1);
    column->addLayout(row);
    return block;
}

void LetterLogoScreen::render(const LetterLogoState &state)
{
    setBusy(state.status == LetterLogoStatus::loading);
    // Drawing page 1 of a letter paper costs time: only when what is shown changed.
    if (!m_shownLetter || *m_shownLetter != state.letter.shown()) {
        // The outer optional is empty before the first drawing, so the first state draws even when
        // there is no file. After that the bytes are compared: picking a new logo leaves the
        // letter bytes equal, and the PDF is not drawn again.
        m_shownLetter = state.letter.shown();
        showInFrame(m_letterFrame, letterPreview(state.letter.shown()), state.letter.current.has_value());
    }
    if (!m_shownLogo || *m_shownLogo != state.logo.shown()) {
        m_shownLogo = state.logo.shown();
        showInFrame(m_logoFrame, logoPreview(state.logo.shown()), state.logo.current.has_value());
    }
}

// Announcing the saved status also makes the frame take the present values as the new baseline, so
// this has to reach announce() and not just show a notice.
void LetterLogoScreen::listen(const LetterLogoState &state)
{
    if (state.status == LetterLogoStatus::error)
        announce(SettingsPageStatus::error, state.message, state.messageOverride);
    else if (state.status == LetterLogoStatus::saved)
        announce(SettingsPageStatus::saved, std::nullopt, false);
}

} // namespace corvalind
