/*
 * Draws the backups page from the bloc's state and turns clicks into events for the bloc. Without
 * a chosen action the page shows two cards; afterwards it shows the form for creating or restoring
 * a backup, with a checkbox per category and one action button. The body is built anew for each
 * state handed to build(), so the widgets hold nothing that must survive: choices go to the bloc
 * as events and come back in the next state. Notices and the restore question hang on a change of
 * status instead, so that a rebuild alone does not repeat them.
 */
#include "features/backups/screens/backup_screen.h"

#include "bloc/bloc_connections.h"
#include "components/custom_dialog.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/styles.h"
#include "components/tappable_card.h"
#include "components/theme.h"
#include "widgets/accessible_name.h"
#include "widgets/icons.h"
#include "widgets/scroll_body.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Page width in pixels above which the two cards stand side by side. The comparison is strict: 950
// still stacks them, 951 does not.
constexpr int kWideLayout = 950;

// A QLabel draws its text in the WindowText colour, so only that role is changed, on a copy of the
// palette. The label has no parent yet; it gets one through the layout the caller adds it to.
QLabel *greyText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    label->setPalette(palette);
    return label;
}

QLabel *boldText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The card carries title and text as its accessible name and description, because what the user
// sees is drawn by separate labels inside it.
TappableCard *choiceCard(IconKind icon, const QString &title, const QString &text, std::function<void()> onTap)
{
    auto *card = new TappableCard(std::move(onTap));
    card->setAccessibleName(title);
    card->setAccessibleDescription(text);
    card->setMinimumHeight(180);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    auto *symbol = new QLabel;
    symbol->setPixmap(makeIcon(icon, currentScheme().primary).pixmap(64, 64));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    QLabel *heading = boldText(title);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel *explanation = greyText(text);
    explanation->setAlignment(Qt::AlignCenter);
    column->addWidget(explanation);
    // Mouse events pass through the labels to the card beneath; otherwise a click on the icon or
    // the text would reach the label first.
    for (QLabel *label : {symbol, heading, explanation})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

// The reminder about the SMTP password can only follow a restore: the create branch returns before
// the flag is looked at.
QString successText(const BackupState &state)
{
    if (state.backupType == BackupType::createBackup)
        return u"Das Backup wurde erfolgreich erstellt und im Downloadverzeichnis gespeichert"_s;
    QString text = u"Das Backup wurde erfolgreich hochgeladen"_s;
    if (state.smtpPasswordMissing)
        text += u"\n"_s + backup_texts::kSmtpPasswordMissing;
    return text;
}

} // namespace

// Title, scroll area and overlay are made before the bloc is connected, since build() uses all
// three without a null check.
BackupScreen::BackupScreen(std::shared_ptr<BackupBloc> bloc, BackupScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
{
    setObjectName(u"backupScreen"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    auto *titleRow = new QHBoxLayout;
    m_backButton = new QPushButton;
    m_backButton->setIcon(makeIcon(IconKind::ArrowBack));
    m_backButton->setFlat(true);
    m_backButton->setToolTip(u"Zurück"_s);
    nameAfterTooltip(m_backButton);
    connect(m_backButton, &QPushButton::clicked, this, &BackupScreen::goBack);
    titleRow->addWidget(m_backButton);
    m_title = new QLabel;
    m_title->setFont(headingFont(m_title->font()));
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    // Made after the other children are in place, so Qt stacks it above them.
    m_overlay = new LoadingOverlay(this);

    connectBuilder(this, m_bloc, [this](const BackupState &state) { build(state); });
    // Only a change of status is announced. Going from part 1 to part 2 of a running backup stays
    // at loading and rebuilds the page without a notice; loading to success brings one.
    connectListener(
        this, m_bloc, [this](const BackupState &state) { notify(state); },
        [](const BackupState &previous, const BackupState &next) { return previous.status != next.status; });
}

// The page ends the bloc it was given, although the pointer is shared: other holders are left with
// a closed bloc.
BackupScreen::~BackupScreen() { m_bloc->close(); }

QString BackupScreen::title() const { return m_title->text(); }

// Compares names in list order. The box belongs to the current body, so fetch it again after each
// build().
QCheckBox *BackupScreen::categoryBox(const QString &category) const
{
    for (const auto &[name, box] : m_boxes) {
        if (name == category)
            return box;
    }
    return nullptr;
}

// Goes back one level at a time: from a form to the two cards by resetting the bloc, and from the
// cards out of the page through `leave`, if that is set.
void BackupScreen::goBack()
{
    if (m_bloc->state().backupType) {
        m_bloc->add(backup::ResetBackup{});
        return;
    }
    if (m_inputs.leave)
        m_inputs.leave();
}

void BackupScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() > kWideLayout;
    // Rebuilds only when the limit is crossed. Shrinking from 1000 to 900 rebuilds once, going on
    // to 800 does not. m_wide must be set first, as buildChoice() reads it.
    if (wide != m_wide) {
        m_wide = wide;
        build(m_bloc->state());
    }
}

void BackupScreen::build(const BackupState &state)
{
    // These pointers belong to the former body. Clearing them first also makes the accessors
    // return null for controls the new body does not have, such as the file button while creating.
    m_boxes.clear();
    m_createCard = m_loadCard = nullptr;
    m_fileButton = m_actionButton = nullptr;
    m_bodyLayout = freshScrollBody(m_scroll);
    m_bodyLayout->setContentsMargins(0, 12, 0, 0);
    const bool loading = state.status == BackupStatus::loading;
    m_overlay->setMessage(state.message);
    m_overlay->setLoading(loading);
    if (!state.backupType) {
        m_title->setText(u"Backups"_s);
        buildChoice();
        return;
    }
    const bool creating = *state.backupType == BackupType::createBackup;
    m_title->setText(creating ? u"Backup erstellen"_s : u"Backup hochladen"_s);
    if (creating) {
        m_bodyLayout->addWidget(boldText(u"Daten auswählen, die gesichert werden sollen:"_s));
        m_bodyLayout->addWidget(
            greyText(u"Das Backup enthält nur ausgewählte Daten.\nWenn Sie zum Beispiel Ihre Geräteliste mit einem "
                     "Kollegen in einer anderen Werkstatt teilen möchten,\nkönnen Sie ein Backup erstellen, das nur "
                     "Ihre Geräte enthält"_s));
    } else {
        m_bodyLayout->addWidget(boldText(u"Daten auswählen, die aus dem Backup hochgeladen werden sollen:"_s));
        m_bodyLayout->addWidget(greyText(backup_texts::kRestoreExplained));
        auto *fileRow = new QHBoxLayout;
        m_fileButton = new QPushButton;
        m_fileButton->setIcon(makeIcon(IconKind::Folder));
        m_fileButton->setToolTip(u"Backup Datei wählen"_s);
        nameAfterTooltip(m_fileButton);
        m_fileButton->setEnabled(!loading);
        connect(m_fileButton, &QPushButton::clicked, this, &BackupScreen::chooseFile);
        fileRow->addWidget(m_fileButton);
        auto *fileText = new QVBoxLayout;
        fileText->addWidget(boldText(u"Backup Datei wählen"_s));
        if (state.file)
            fileText->addWidget(greyText(*state.file));
        fileRow->addLayout(fileText, 1);
        m_bodyLayout->addLayout(fileRow);
    }
    // While restoring, the list and the action button appear only once a file has been read, so a
    // restore cannot be started from here without contents.
    if (creating || state.contents)
        buildCategories(state);
    m_bodyLayout->addStretch(1);
}

void BackupScreen::buildChoice()
{
    // The same two cards in both layouts; only the direction depends on the width last seen by
    // resizeEvent().
    auto *cards = new QBoxLayout(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    cards->setSpacing(20);
    m_createCard = choiceCard(IconKind::Save, u"Backup erstellen"_s,
                              u"Wählen Sie die Daten aus, die gesichert werden sollen und erstellen Sie ein Backup"_s,
                              [this] { m_bloc->add(backup::SelectBackupType{BackupType::createBackup}); });
    m_loadCard = choiceCard(IconKind::Upload, u"Backup hochladen"_s,
                            u"Wählen Sie die Daten aus, die aus einem Backup hochgeladen werden sollen"_s,
                            [this] { m_bloc->add(backup::SelectBackupType{BackupType::loadBackup}); });
    cards->addWidget(m_createCard);
    cards->addWidget(m_loadCard);
    m_bodyLayout->addLayout(cards);
    m_bodyLayout->addStretch(1);
}

void BackupScreen::buildCategories(const BackupState &state)
{
    const bool loading = state.status == BackupStatus::loading;
    for (const auto &[name, chosen] : state.selectedCategorys) {
        auto *box = new QCheckBox(name);
        // Set before the signal is connected: otherwise drawing a ticked box would itself send a
        // ChangeSelection.
        box->setChecked(chosen);
        const bool available = state.inFile(name);
        // A category the file lacks cannot be ticked, and while the bloc is busy no box can be
        // changed.
        box->setEnabled(available && !loading);
        // `name` refers into the state passed in, while the lambda lives as long as the box, so it
        // needs a copy of its own.
        const QString category = name;
        connect(box, &QCheckBox::toggled, this, [this, category](bool on) {
            m_bloc->add(backup::ChangeSelection{category, on});
        });
        m_bodyLayout->addWidget(box);
        if (!available) {
            QLabel *note = greyText(u"Daten nicht in der Backupdatei"_s);
            note->setContentsMargins(24, 0, 0, 0);
            m_bodyLayout->addWidget(note);
        }
        m_boxes.append({name, box});
    }
    const bool creating = state.backupType == BackupType::createBackup;
    m_actionButton = new QPushButton(creating ? u"Backup erstellen"_s : u"Backup hochladen"_s);
    m_actionButton->setEnabled(!loading);
    connect(m_actionButton, &QPushButton::clicked, this, &BackupScreen::act);
    m_bodyLayout->addSpacing(12);
    m_bodyLayout->addWidget(m_actionButton, 0, Qt::AlignLeft);
}

void BackupScreen::notify(const BackupState &state)
{
    if (state.status == BackupStatus::confirmRestore) {
        askBeforeRestore(state.message);
    } else if (state.status == BackupStatus::error) {
        // An empty message is passed as none, not as an empty text.
        showErrorNotice(this, state.message.isEmpty() ? std::nullopt : std::optional(state.message));
    } else if (state.status == BackupStatus::success) {
        const bool created = state.backupType == BackupType::createBackup;
        showNotice(this, created ? u"Erstellt"_s : u"Hochgeladen"_s, successText(state));
    }
}

// The question is the message of the confirmRestore state. The answer goes back as an event:
// `confirmed` marks the second LoadBackup, as opposed to the first one from act(), and
// CancelRestore withdraws the question.
void BackupScreen::askBeforeRestore(const QString &question)
{
    const components::QuestionTexts texts{u"Backup einspielen?"_s, question, u"Einspielen"_s, u"Abbrechen"_s,
                                          u"confirmRestore"_s};
    askThenSend(this, texts, m_bloc, backup::LoadBackup{.confirmed = true}, backup::CancelRestore{});
}

void BackupScreen::chooseFile()
{
    // The file dialog runs its own event loop, in which this page may be destroyed. `self` then
    // turns null and is tested before any member is touched again.
    QPointer<BackupScreen> self(this);
    std::optional<QString> path;
    if (m_inputs.pickFile) {
        path = m_inputs.pickFile(this);
    } else {
        const QString chosen = QFileDialog::getOpenFileName(this, u"Backup Datei wählen"_s, {}, u"Backup (*.cvd)"_s);
        // The dialog returns an empty string when cancelled; `path` then stays unset, no event is
        // sent and the earlier file remains.
        if (!chosen.isEmpty())
            path = chosen;
    }
    if (self && path)
        m_bloc->add(backup::SelectedFile{*path});
}

// For a restore this is only the first press, which leads to the question. For a new backup the
// shop is fetched at the moment of the press, not kept from when the page was built.
void BackupScreen::act()
{
    if (m_bloc->state().backupType == BackupType::loadBackup) {
        m_bloc->add(backup::LoadBackup{});
        return;
    }
    // An unset `currentStore` counts as a shop that is not loaded: the user gets the error notice
    // and the bloc no event.
    const std::optional<Store> store = m_inputs.currentStore ? m_inputs.currentStore() : std::nullopt;
    if (!store) {
        showErrorNotice(this, u"Die Daten des Geschäfts sind noch nicht geladen"_s);
        return;
    }
    m_bloc->add(backup::CreateBackup{*store});
}

} // namespace corvalind
