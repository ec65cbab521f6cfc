/*
 * Runs the dialog that records the pieces used in a repair, and the question asked when a piece
 * does not suit the job's device. showPartDialog creates a bloc, hands it the job's stored ids to
 * load and waits until the window closes. PartDialog sends user input to that bloc as events and
 * follows the states that come back: render brings the widgets in line with a state, while react
 * answers a change of status with a notice or the question. Coroutines that go on after a further
 * window has closed first check that the dialog still exists.
 */
#include "features/job_editor/dialogs/parts/part_dialog.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/statistics_card.h"
#include "components/styles.h"
#include "components/theme.h"
#include "features/job_editor/dialogs/parts/dialog_heading.h"
#include "features/job_editor/dialogs/parts/part_search_dialog.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

constexpr int kPartDialogWidth = 700;
constexpr int kPartDialogHeight = 560;
constexpr int kQuestionWidth = 520;
const QColor kBlue(0x21, 0x96, 0xF3);

// The object name is what PartListCard::lines() searches for; a label without it is missing from
// that list.
QLabel *lineLabel(QWidget *owner, const QString &text)
{
    auto *label = new QLabel(text, owner);
    label->setObjectName(u"line"_s);
    label->setWordWrap(true);
    return label;
}

// The content of the device question: title, text, "Ja" (red) and "Nein" (blue, the default).
class UsePieceQuestion : public QWidget
{
public:
    // Called with true for "Ja", false for "Nein" and the close icon.
    std::function<void(bool)> answer;

    // The handlers read answer at the moment of the click, so it can be assigned after
    // construction. It has to be set before the question is shown, because calling an empty
    // std::function throws.
    UsePieceQuestion()
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(10);
        column->addLayout(dialog_parts::headingRow(this, u"Dieses Teil verwenden?"_s, [this] { answer(false); }));
        column->addWidget(dialog_parts::greyText(
            this, u"Das ausgewählte Teil ist nicht für das im Auftrag festgelegte Gerät geeignet"_s, u"message"_s));
        column->addSpacing(20);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(20);
        auto *yes = new ContainerIconButton({.label = u"Ja"_s,
                                             .color = QColor::fromRgba(kMaterialRed),
                                             .textColor = QColor(Qt::white),
                                             .expand = false},
                                            this);
        yes->setObjectName(u"yesButton"_s);
        auto *no = new ContainerIconButton(
            {.label = u"Nein"_s, .color = kBlue, .textColor = QColor(Qt::white), .expand = false}, this);
        no->setObjectName(u"noButton"_s);
        connect(yes, &ContainerIconButton::activated, this, [this] { answer(true); });
        connect(no, &ContainerIconButton::activated, this, [this] { answer(false); });
        buttons->addWidget(yes);
        buttons->addWidget(no);
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
};

} // namespace

TwoLineLabel::TwoLineLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
    , m_text(text)
{
    setMutedText(this);
    setToolTip(text);
    // Ignoring the width hint keeps a long description from widening the card. The label takes the
    // width it is given, and resizeEvent fits the text to that.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumHeight(fontMetrics().lineSpacing());
}

// Shortens the full text anew on each resize instead of the text shown, so a label that grows
// wider gets words back that were cut before.
void TwoLineLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    const QString shown = elideToLines(m_text, font(), std::max(1, width()), 2);
    // Setting text or minimum height asks for a new layout, so both are left alone when the result
    // is unchanged. The height follows the line breaks in the result: one break gives two line
    // spacings.
    if (shown != text()) {
        setText(shown);
        setMinimumHeight(fontMetrics().lineSpacing() * (shown.count(u'\n') + 1));
    }
}

PieceCard::PieceCard(const PieceOfPart &entry, QWidget *parent)
    : PartListCard(parent)
    , m_piece(entry.piece)
{
    setObjectName(u"pieceCard"_s);
    setCursor(Qt::PointingHandCursor);
    setToolTip(hasDeliveryNote(entry.piece) ? u"Lieferschein des Teils öffnen"_s
                                            : QString::fromUtf16(kWithoutDeliveryNote));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The code is placed inside markup, so it is escaped first: a "<" in it would otherwise start
    // a tag. lines() returns this entry with its <b> tags.
    auto *code = lineLabel(this, u"ID: <b>"_s + entry.piece.shortCode.toHtmlEscaped() + u"</b>"_s);
    code->setTextFormat(Qt::RichText);
    texts->addWidget(code);
    texts->addWidget(lineLabel(this, u"Produktnummer: "_s + entry.part.partNumber));
    texts->addWidget(lineLabel(this, u"Produktbezeichnung: "_s + entry.part.name));
    // A piece without a description gets no label for it, so lines() then has three entries
    // instead of four.
    if (!entry.part.description.isEmpty()) {
        auto *description = new TwoLineLabel(entry.part.description, this);
        description->setObjectName(u"description"_s);
        texts->addWidget(description);
    }
    row->addLayout(texts, 1);
    auto *remove = new QToolButton(this);
    remove->setObjectName(u"removeButton"_s);
    remove->setIcon(makeIcon(IconKind::Delete, QColor::fromRgba(kMaterialRed)));
    remove->setIconSize(QSize(24, 24));
    remove->setAutoRaise(true);
    remove->setToolTip(u"Teil entfernen"_s);
    connect(remove, &QToolButton::clicked, this, [this] { Q_EMIT removeRequested(m_piece); });
    row->addWidget(remove, 0, Qt::AlignVCenter);
}

// Labels come in the order they were created, with the description last. Its full text is
// returned, even where the label shows a shortened one.
QStringList PartListCard::lines() const
{
    QStringList shown;
    for (const QLabel *label : findChildren<QLabel *>(u"line"_s))
        shown << label->text();
    if (const auto *description = findChild<TwoLineLabel *>(u"description"_s))
        shown << description->fullText();
    return shown;
}

void PartListCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()).adjusted(1, 1, -1, -2), cardColor(containerColor()));
}

// A press that is dragged off the card and released outside does nothing. Clicks on the delete
// button are handled by the button itself and do not open the delivery note.
void PieceCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT openRequested(m_piece);
    QWidget::mouseReleaseEvent(event);
}

PartDialog::PartDialog(std::shared_ptr<AddPartJobBloc> bloc, OpenDeliveryNote openDeliveryNote, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_openDeliveryNote(std::move(openDeliveryNote))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addLayout(dialog_parts::headingRow(this, u"Verwendete Teile"_s, [this] { Q_EMIT closeRequested(); }));
    column->addWidget(dialog_parts::greyText(this,
                                             u"Vermerken Sie hier alle Teile, die Sie während der Reparatur verwendet\n"
                                             "haben um diese im Garantiefall verfolgen zu können."_s));

    auto *idRow = new QHBoxLayout;
    m_idField = new CustomTextField({.label = u"Teile ID"_s, .onSubmitted = [this] { submitId(); }}, this);
    idRow->addWidget(m_idField, 1);
    auto *search = new QToolButton(this);
    search->setObjectName(u"searchButton"_s);
    search->setIcon(makeIcon(IconKind::Search, currentScheme().primary));
    search->setIconSize(QSize(26, 26));
    search->setAutoRaise(true);
    search->setToolTip(u"Lagerplatz finden oder\nDienstleistungen hinzufügen"_s);
    connect(search, &QToolButton::clicked, this, [this] { openSearch(); });
    idRow->addWidget(search, 0, Qt::AlignBottom);
    m_searchButton = search;
    column->addLayout(idRow);

    m_countHeading = new QLabel(this);
    m_countHeading->setObjectName(u"countHeading"_s);
    m_countHeading->setFont(scaledFont(font(), 1.1, true));
    column->addWidget(m_countHeading);
    auto *cards = new QWidget(this);
    m_cardColumn = new QVBoxLayout(cards);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(8);
    column->addWidget(cards);
    column->addSpacing(10);
    column->addWidget(makeLoadFailure());

    m_confirm = new ContainerIconButton(
        {.label = u"Bestätigen"_s, .tooltip = u"Die verwendeten Teile werden\nim Auftrag gespeichert"_s}, this);
    m_confirm->setObjectName(u"confirmButton"_s);
    m_confirm->setFocusPolicy(Qt::StrongFocus);
    // The state is checked again here, besides the inactive look set in render. The ids replace
    // the job's used parts, so confirming before the stored pieces were read would drop those from
    // the job.
    connect(m_confirm, &ContainerIconButton::activated, this, [this] {
        if (m_bloc->state().storedRead == StoredPiecesRead::done)
            Q_EMIT confirmed(m_bloc->state().pieceIds());
    });
    column->addWidget(m_confirm);
    column->addStretch(1);
    setTabOrder(m_idField->input(), search);
    setTabOrder(search, m_confirm);

    m_overlay = new LoadingOverlay(this);
    m_overlay->hide();

    // Connected last, because render and react use the fields, the failure row and the overlay
    // created above.
    connectBuilder<AddPartJobBloc>(this, m_bloc, [this](const AddPartJobState &state) { render(state); });
    // react runs when the status differs from the previous one. Two error states in a row
    // therefore show one notice, while error, loading, error shows two.
    connectListener<AddPartJobBloc>(
        this, m_bloc, [this](const AddPartJobState &state) { react(state); },
        [](const AddPartJobState &previous, const AddPartJobState &next) { return previous.status != next.status; });
}

// Builds the row that explains why confirming has to wait. It starts hidden; render decides from
// then on when it is seen.
QWidget *PartDialog::makeLoadFailure()
{
    m_loadFailure = new QWidget(this);
    m_loadFailure->setObjectName(u"loadFailure"_s);
    auto *row = new QHBoxLayout(m_loadFailure);
    row->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(u"Die im Auftrag gespeicherten Teile konnten nicht geladen werden. Bestätigen ist erst "
                            "möglich, wenn sie geladen sind, sonst gingen sie dem Auftrag verloren."_s,
                            m_loadFailure);
    text->setObjectName(u"loadFailureText"_s);
    text->setWordWrap(true);
    text->setStyleSheet(u"color: %1;"_s.arg(QColor::fromRgba(kMaterialRed).name()));
    row->addWidget(text, 1);
    auto *retry = new ContainerIconButton({.label = u"Erneut laden"_s, .lightText = true, .expand = false},
                                          m_loadFailure);
    retry->setObjectName(u"reloadButton"_s);
    connect(retry, &ContainerIconButton::activated, this, [this] { m_bloc->add(add_part_job::ReloadStoredParts{}); });
    row->addWidget(retry, 0, Qt::AlignVCenter);
    m_loadFailure->hide();
    return m_loadFailure;
}

// Can run for states that leave the pieces unchanged, such as a switch to loading, so the cards
// are compared with the state before they are rebuilt.
void PartDialog::render(const AddPartJobState &state)
{
    m_overlay->setVisible(state.status == AddPartJobStatus::loading);
    m_overlay->raise();
    m_confirm->setActive(state.storedRead == StoredPiecesRead::done);
    // Hidden again while a new attempt is loading, so the failure text and the progress overlay do
    // not show together.
    m_loadFailure->setVisible(state.storedRead == StoredPiecesRead::failed &&
                              state.status != AddPartJobStatus::loading);
    m_countHeading->setText(u"Verwendete Teile ("_s + QString::number(state.individualPartsMap.size()) + u"):"_s);
    const QList<PieceCard *> shown = cards();
    // The sizes are compared first because std::equal takes its length from the cards alone and
    // would read past the end of a shorter list in the state.
    const bool same = shown.size() == state.individualPartsMap.size() &&
        std::equal(shown.cbegin(), shown.cend(), state.individualPartsMap.cbegin(),
                   [](const PieceCard *card, const PieceOfPart &entry) { return card->piece() == entry.piece; });
    if (same)
        return;
    // Deleting at once also takes the cards out of the layout and the parent, so cards() finds
    // just the new ones afterwards. Removing one of three pieces deletes three cards and creates
    // two.
    qDeleteAll(shown);
    for (const PieceOfPart &entry : state.individualPartsMap) {
        auto *card = new PieceCard(entry, m_cardColumn->parentWidget());
        connect(card, &PieceCard::removeRequested, this,
                [this](const IndividualPart &piece) { m_bloc->add(add_part_job::RemovePartFromList{piece}); });
        connect(card, &PieceCard::openRequested, this,
                [this](const IndividualPart &piece) { openDeliveryNote(piece); });
        m_cardColumn->addWidget(card);
    }
}

void PartDialog::react(const AddPartJobState &state)
{
    // While the search is open, it reports the failures itself.
    if (state.status == AddPartJobStatus::error && !m_searchOpen) {
        showErrorNotice(this, state.message);
    } else if (state.status == AddPartJobStatus::deviceError) {
        // Asked here even while the search is open, since the search dialog reports plain errors
        // and leaves this status alone. The coroutine goes on by itself; nothing waits for its
        // result.
        askAboutLastPiece();
    }
}

// The text goes to the bloc as typed, without trimming or a check for an empty field. It is read
// before the field is cleared.
void PartDialog::submitId()
{
    const QString text = m_idField->text();
    // Emptied in any case, ready for the next scan.
    m_idField->setText(QString());
    m_bloc->add(add_part_job::AddPartByEnteredId{text});
}

// The search works on the same bloc, so a product taken there appears in this list without being
// handed over. m_searchOpen silences this dialog's error notices until the search has closed.
QCoro::Task<> PartDialog::openSearch()
{
    QPointer<PartDialog> self(this);
    m_searchOpen = true;
    co_await showPartSearchDialog(this, m_bloc);
    // The dialog may have been destroyed while the search was open; its members must not be
    // touched then, not even to reset the flag.
    if (!self)
        co_return;
    self->m_searchOpen = false;
    self->m_idField->input()->setFocus();
}

// The piece is already in the list when the question appears. "Ja" therefore changes nothing, and
// "Nein" takes the last piece out again.
QCoro::Task<> PartDialog::askAboutLastPiece()
{
    QPointer<PartDialog> self(this);
    const bool keep = co_await askUsePieceForOtherDevice(this);
    if (self && !keep)
        self->m_bloc->add(add_part_job::RemoveLastPartFromList{});
}

// The piece is taken by value, so the coroutine keeps its own copy when render deletes the card
// that sent the signal.
QCoro::Task<> PartDialog::openDeliveryNote(IndividualPart piece)
{
    if (!m_openDeliveryNote) {
        showNotice(this, u"Hinweis"_s, u"Lieferscheine der Teile lassen sich hier noch nicht öffnen."_s);
        co_return;
    }
    // A piece booked without a delivery note has no delivery to show: every other such piece would share it.
    if (!hasDeliveryNote(piece)) {
        showNotice(this, u"Kein Lieferschein"_s, QString::fromUtf16(kWithoutDeliveryNote));
        co_return;
    }
    // The copy lives in the coroutine frame and keeps the callable and its captures alive while
    // the page is open, even if this dialog is destroyed meanwhile.
    OpenDeliveryNote open = m_openDeliveryNote;
    co_await open(this, piece.id);
}

// Reads the cards from the widget tree instead of a separate list. Children are kept in creation
// order, which is the order of the pieces, and render's comparison depends on that.
QList<PieceCard *> PartDialog::cards() const
{
    return m_cardColumn->parentWidget()->findChildren<PieceCard *>(QString(), Qt::FindDirectChildrenOnly);
}

// isVisible() also depends on the parents, so this is false as long as the dialog itself is not
// shown.
bool PartDialog::showsProgress() const { return m_overlay->isVisible(); }

// A content height of 300 becomes 560, while 800 stays 800.
QSize PartDialog::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return {hint.width(), std::max(hint.height(), kPartDialogHeight)};
}

// Wrapping labels make the layout's height depend on its width, so the minimum has to be applied
// here as well as in sizeHint.
int PartDialog::heightForWidth(int width) const { return std::max(QWidget::heightForWidth(width), kPartDialogHeight); }

QCoro::Task<bool> askUsePieceForOtherDevice(QWidget *context)
{
    auto *question = new UsePieceQuestion;
    auto *window = new DialogWindow(context, new CustomDialog(question), kQuestionWidth);
    window->setObjectName(u"usePieceQuestion"_s);
    // "Nein" is the safe answer: Escape and a tap beside the question give it too.
    question->answer = [window](bool yes) { yes ? window->accept() : window->reject(); };
    // Just "Ja" accepts the window, so every other way of closing it gives false.
    co_return co_await runDialog(window) == QDialog::Accepted;
}

// Confirming an empty list answers an empty QStringList, meaning a job without parts. std::nullopt
// means that the job's parts stay as they were.
QCoro::Task<std::optional<QStringList>> showPartDialog(QWidget *parent, PartDialogInputs inputs)
{
    auto bloc = std::make_shared<AddPartJobBloc>(inputs.deviceId, inputs.parts);
    bloc->add(add_part_job::LoadInitialParts{inputs.usedParts});
    auto *content = new PartDialog(bloc, inputs.openDeliveryNote);
    auto *window = new DialogWindow(parent, new CustomDialog(content), kPartDialogWidth);
    window->setObjectName(u"partDialog"_s);
    // Shared with the connection, which may outlive this frame until the window is deleted.
    auto confirmed = std::make_shared<std::optional<QStringList>>();
    QObject::connect(content, &PartDialog::confirmed, window, [window, confirmed](const QStringList &ids) {
        *confirmed = ids;
        // The ids are stored before accept(), because closing the window lets the waiting
        // coroutine go on and read them.
        window->accept();
    });
    QObject::connect(content, &PartDialog::closeRequested, window, &QDialog::reject);
    content->idField()->input()->setFocus();
    const int answer = co_await runDialog(window);
    // Closed after either answer; this bloc was made for this one dialog and is not used again.
    bloc->close();
    if (answer != QDialog::Accepted)
        co_return std::nullopt;
    co_return *confirmed;
}

} // namespace corvalind
