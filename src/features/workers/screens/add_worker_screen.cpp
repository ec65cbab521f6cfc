/*
 * Shows the form for creating or editing one worker and links it to its bloc. Names, address and
 * password live in the text fields until save(), while the picture, branch, administrator box and
 * blocked statuses go to the bloc at once and come back through render(). save() merges both
 * sources into one worker and sends an add or an edit event; listen() then handles the outcome.
 * unsavedChanges() compares the same two sources with the stored worker and m_storedBranchId.
 */
#include "features/workers/screens/add_worker_screen.h"

#include "bloc/bloc_connections.h"
#include "components/avatar.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/editor_page.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/theme.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

QLabel *greyText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    setMutedText(label);
    return label;
}

// Both parameters are taken by value, so the repository and the text stay alive while the request
// is pending, even if the form is gone by then.
QCoro::Task<SuggestionResult> branchSuggestions(std::shared_ptr<AppwriteBranchRepository> branches, QString text)
{
    SuggestionResult result;
    try {
        QList<Branch> found;
        // Blank input lists branches without a filter, so the field can offer choices before
        // anything is typed.
        if (text.trimmed().isEmpty())
            found = (co_await branches->listBranchs()).second;
        else
            found = (co_await branches->queryBranchs(text)).second;
        for (const Branch &branch : found)
            result.items << QVariant::fromValue(branch);
    } catch (...) {
        // A failed search is logged and gives an empty result, so the text field gets no
        // exception.
        logger().error(u"Fehler bei der Filialsuche"_s);
    }
    result.total = int(result.items.size());
    co_return result;
}

QString branchText(const QVariant &item) { return item.value<Branch>().toString(); }

// The location mark of a chosen branch: a pin in the primary colour.
QLabel *makeBranchMark()
{
    const QColor primary = currentScheme().primary;
    const QIcon pin = strokedIcon(primary, [primary](QPainter &painter) {
        QPainterPath path;
        path.moveTo(24, 44);
        path.cubicTo(10, 28, 8, 22, 8, 18);
        // Starts at (8, 18), where the first curve ended, and sweeps clockwise over the top to
        // (40, 18), so the outline goes on without a jump to the second curve, which returns to
        // the tip at (24, 44).
        path.arcTo(QRectF(8, 2, 32, 32), 180, -180);
        path.cubicTo(40, 22, 38, 28, 24, 44);
        painter.setBrush(primary);
        painter.drawPath(path);
        painter.setBrush(Qt::white);
        // Centred on the middle of the arc's square, which puts the white hole in the round head
        // of the pin.
        painter.drawEllipse(QPointF(24, 18), 5, 5);
    });
    auto *mark = new QLabel;
    mark->setObjectName(u"branchMark"_s);
    mark->setPixmap(pin.pixmap(20, 20));
    mark->setToolTip(u"Es ist eine\nFiliale ausgewählt"_s);
    mark->setContentsMargins(0, 0, 10, 0);
    return mark;
}

} // namespace

AddWorkerScreen::AddWorkerScreen(std::shared_ptr<AddWorkerBloc> bloc, AddWorkerScreenInputs inputs, QWidget *parent)
    : EditorPage(inputs.close, parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
{
    // The frame comes first because it provides the column that buildForm() fills.
    buildFrame({.title = u"Mitarbeiter anlegen"_s, .deleteTooltip = u"Mitarbeiter löschen"_s, .onDelete = [this] {
                    deleteWorker();
                }});
    buildForm(m_frame.column);

    // The fields are filled before the bloc is connected, because render() reads the names for the
    // avatar.
    const AddWorkerState &initial = m_bloc->state();
    if (initial.worker) {
        m_firstName->setText(initial.worker->firstName);
        m_lastName->setText(initial.worker->lastName);
        m_email->setText(initial.worker->email);
    }
    if (initial.branch) {
        m_branch->setText(initial.branch->toString());
        m_branch->setSelected(QVariant::fromValue(*initial.branch));
    }
    // The branch the form started with, as an id, or empty for none; unsavedChanges() measures the
    // current choice against it.
    m_storedBranchId = initial.branch ? initial.branch->id : QString();
    connectBuilder(this, m_bloc, [this](const AddWorkerState &state) { render(state); });
    connectListener(this, m_bloc, [this](const AddWorkerState &state) { listen(state); });
    installEditorKeys(
        this,
        {.leave = [this] { closePage(); }, .unsaved = [this] { return unsavedChanges(); }, .save = [this] { save(); }});
}

bool AddWorkerScreen::unsavedChanges() const
{
    const AddWorkerState &state = m_bloc->state();
    // A new worker is compared with an empty one, so any typed name or address already counts as a
    // change.
    const Worker stored = state.worker.value_or(Worker{});
    return m_firstName->text() != stored.firstName || m_lastName->text() != stored.lastName ||
        m_email->text() != stored.email || !m_password->text().isEmpty() || state.admin != stored.admin ||
        state.blockedStatuses != stored.blockedStatuses || state.changedImage || state.removedImage ||
        (state.branch ? state.branch->id : QString()) != m_storedBranchId;
}

// The bloc ends with its screen, so another holder of the shared pointer cannot go on using it
// afterwards.
AddWorkerScreen::~AddWorkerScreen() { m_bloc->close(); }

QWidget *AddWorkerScreen::buildPictureRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_avatar = new QToolButton;
    m_avatar->setObjectName(u"avatar"_s);
    m_avatar->setAutoRaise(true);
    m_avatar->setFixedSize(80, 80);
    m_avatar->setIconSize(QSize(80, 80));
    m_avatar->setToolTip(u"Profilbild hochladen"_s);
    m_avatar->setAccessibleName(u"Profilbild hochladen"_s);
    connect(m_avatar, &QToolButton::clicked, this, [this] { choosePicture(); });
    auto *remove = new QToolButton;
    remove->setObjectName(u"removePicture"_s);
    remove->setIcon(makeIcon(IconKind::Delete, Qt::white));
    remove->setToolTip(u"Profilbild löschen"_s);
    remove->setAccessibleName(u"Profilbild löschen"_s);
    remove->setFixedSize(28, 28);
    // A radius of half the 28-pixel side makes the button round.
    remove->setStyleSheet(u"QToolButton { background: #d32f2f; border-radius: 14px; }"_s);
    connect(remove, &QToolButton::clicked, this, [this] { m_bloc->add(add_worker::RemoveProfilePicture{}); });
    layout->addWidget(m_avatar);
    layout->addWidget(remove, 0, Qt::AlignBottom);
    layout->addStretch();
    return row;
}

void AddWorkerScreen::buildForm(QVBoxLayout *column)
{
    // Decides once whether a password is mandatory: a new account needs one, while an existing
    // worker keeps the old one if the field stays empty. After a successful save listen() lifts
    // the requirement.
    const bool existing = m_bloc->state().worker.has_value();
    column->addWidget(buildPictureRow());
    m_firstName = new CustomTextField({.label = u"Vorname"_s, .required = true});
    m_lastName = new CustomTextField({.label = u"Nachname"_s, .required = true});
    m_email = new CustomTextField(
        {.label = u"E-Mail-Adresse"_s, .keyboardType = CustomKeyboardType::email, .required = true});
    m_password = new CustomTextField(
        {.label = u"Passwort"_s,
         .keyboardType = CustomKeyboardType::password,
         .required = !existing,
         .obscureText = true,
         .description = existing
             ? u"Geben Sie ein Passwort für einen bestehenden Mitarbeiter an, wird dieses geändert"_s
             : QString()});
    // The field callbacks below hold this guarded pointer and check it, as they may run after the
    // screen has been destroyed.
    QPointer<AddWorkerScreen> self(this);
    m_branchMark = makeBranchMark();
    m_branch = new CustomTextField(
        {.label = u"Filiale"_s,
         .labelGenus = Genus::feminine,
         .required = true,
         .onChanged =
             [self] {
                 // Typing drops the chosen branch until a suggestion is taken.
                 if (!self)
                     return;
                 self->m_branch->setSelected(std::nullopt);
                 // An event without a branch clears the choice in the bloc; the administrator flag
                 // is left out and so stays as it is.
                 self->m_bloc->add(add_worker::DataChanged{});
             },
         .onFocusLost =
             [self](std::optional<SuggestionResult> typed, int) {
                 if (self && typed) {
                     // Typing has already dropped the earlier choice, so text left without taking
                     // a suggestion is cleared here. With a branch in the state, its full name is
                     // written back.
                     const std::optional<Branch> chosen = self->m_bloc->state().branch;
                     self->m_branch->setText(chosen ? chosen->toString() : QString());
                 }
             },
         .suffix = m_branchMark,
         .suggestions = [branches = m_bloc->branchRepository()](
                            QString text) { return branchSuggestions(branches, std::move(text)); },
         .onSelected =
             [self](std::optional<QVariant> item) {
                 if (!self || !item)
                     return;
                 const Branch branch = item->value<Branch>();
                 self->m_branch->setSelected(*item);
                 self->m_branch->setText(branch.toString());
                 self->m_bloc->add(add_worker::DataChanged{.branch = branch});
                 self->focusNextChild();
             },
         .itemText = branchText});
    m_branch->setObjectName(u"branchField"_s);
    for (CustomTextField *field : {m_firstName, m_lastName, m_email, m_password, m_branch})
        column->addWidget(field);

    m_admin = new QCheckBox(u"Administrator"_s);
    m_admin->setObjectName(u"adminBox"_s);
    // Qt emits clicked for user actions but not for setChecked(), so render() can set the box
    // without sending an event back to the bloc.
    connect(m_admin, &QCheckBox::clicked, this, [this](bool checked) {
        // The current branch goes along because an event without one would drop it.
        m_bloc->add(add_worker::DataChanged{.branch = m_bloc->state().branch, .admin = checked});
    });
    column->addWidget(m_admin);
    column->addWidget(greyText(u"Da Administratoren neue Mitarbeiter anlegen und bestehende bearbeiten können,\n"
                               u"wird empfohlen, nur einen Administrator anzulegen."_s));

    m_statusSection = new QWidget;
    auto *section = new QVBoxLayout(m_statusSection);
    section->setContentsMargins(0, 10, 0, 0);
    auto *heading = new QLabel(u"Blockierte Status:"_s);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    section->addWidget(heading);
    section->addWidget(greyText(u"Der Mitarbeiter kann Aufträge nicht auf die ausgewählten Status setzen."_s));
    m_statusRows = new QVBoxLayout;
    section->addLayout(m_statusRows);
    column->addWidget(m_statusSection);

    column->addWidget(editorSaveButton(this, u"Mitarbeiter"_s, [this] { save(); }));
    column->addStretch();
}

void AddWorkerScreen::renderStatuses(const AddWorkerState &state)
{
    m_statusSection->setVisible(state.showsBlockedStatuses());
    // The boxes are rebuilt only for a different status list. A toggle changes just the blocked
    // statuses, so the box being clicked is not deleted by the render it causes.
    if (state.statuses != m_shownStatuses) {
        qDeleteAll(m_statusBoxes);
        // qDeleteAll() frees the boxes but leaves their pointers in the list, which must be
        // emptied before the loop below uses it.
        m_statusBoxes.clear();
        m_shownStatuses = state.statuses;
        for (const Status &status : state.statuses) {
            auto *box = new QCheckBox(status.name);
            box->setObjectName(u"blockedStatus"_s);
            connect(box, &QCheckBox::clicked, this,
                    [this, status] { m_bloc->add(add_worker::ToggleBlockedStatus{status}); });
            m_statusRows->addWidget(box);
            m_statusBoxes << box;
        }
    }
    // Box i belongs to status i, as both lists are filled in the same order. The ticks are set on
    // each render because the bloc's state decides them, not the box.
    for (qsizetype i = 0; i < m_statusBoxes.size(); ++i)
        m_statusBoxes[i]->setChecked(state.blockedStatuses.contains(m_shownStatuses[i].index));
}

void AddWorkerScreen::render(const AddWorkerState &state)
{
    m_frame.appBar->setTitle(u"Mitarbeiter "_s + (state.worker ? u"bearbeiten"_s : u"anlegen"_s));
    // Hidden for a new worker, who has nothing to delete, and for the signed-in user's own
    // account.
    m_frame.deleteAction->setVisible(state.worker && !state.editsSelf());
    const QString first = m_firstName->text();
    const QString last = m_lastName->text();
    if (state.image) {
        // A picture fills the whole 80-pixel button, while the camera symbol is drawn at 36 pixels
        // on a coloured disc whose radius of 40 is half the side.
        m_avatar->setIconSize(QSize(80, 80));
        m_avatar->setIcon(QIcon(avatarPixmap(state.image, first, last, 80)));
        m_avatar->setStyleSheet(QString());
    } else {
        m_avatar->setIconSize(QSize(36, 36));
        m_avatar->setIcon(makeIcon(IconKind::Camera, Qt::white));
        m_avatar->setStyleSheet(
            u"QToolButton { background: %1; border-radius: 40px; }"_s.arg(currentScheme().primary.name()));
    }
    m_admin->setChecked(state.admin);
    m_branchMark->setVisible(state.branch.has_value());
    renderStatuses(state);
    m_frame.overlay->setLoading(state.status == AddWorkerStatus::loading);
}

void AddWorkerScreen::listen(const AddWorkerState &state)
{
    // Either outcome ends the write and allows the next save; loading and loaded states leave the
    // lock alone.
    if (state.status == AddWorkerStatus::saved || state.status == AddWorkerStatus::error)
        m_saving = false;
    if (state.status == AddWorkerStatus::error) {
        showSaveFailure(this, u"Mitarbeiters"_s, state.message, state.messageOverride);
    } else if (state.status == AddWorkerStatus::saved) {
        // The saved branch becomes the new baseline, so the form no longer counts as changed on
        // its account.
        m_storedBranchId = state.branch ? state.branch->id : QString();
        // A password left in the field would count as an unsaved change and be sent again with the
        // next save.
        m_password->setText(QString());
        m_password->setRequired(false);
        if (m_inputs.saved)
            m_inputs.saved();
        showNotice(this, u"Gespeichert"_s, add_worker_texts::kSaved);
    }
}

// Returns true once the event has been handed to the bloc, not once the worker is stored; that
// result reaches listen() later. False means a write is already running or a field is invalid.
bool AddWorkerScreen::save()
{
    if (m_saving)
        return false; // one write at a time: a second press before the first answer would write twice
    if (!CustomTextField::validateAll({m_firstName, m_lastName, m_email, m_password, m_branch}))
        return false;
    const AddWorkerState state = m_bloc->stateSnapshot();
    const Store store = m_inputs.store ? m_inputs.store() : Store{};
    // Starts from the stored worker, so values the form does not show, such as the id, are carried
    // over.
    Worker worker = state.worker.value_or(Worker{});
    worker.firstName = m_firstName->text();
    worker.lastName = m_lastName->text();
    worker.email = m_email->text();
    worker.storeID = store.id;
    worker.admin = state.admin;
    worker.blockedStatuses = state.blockedStatuses;
    worker.updatedAt = Clock::now();
    // The bloc's state decides between the two, so a save after a failed create whose account was
    // found goes out as an edit.
    if (state.worker)
        m_bloc->add(add_worker::EditWorker{worker, store, m_password->text()});
    else
        m_bloc->add(add_worker::AddWorker{worker, store, m_password->text()});
    m_saving = true;
    return true;
}

void AddWorkerScreen::choosePicture()
{
    // A chooser passed in through the inputs replaces the file dialog. Without a path, as after
    // cancelling, no event is sent.
    const std::optional<QString> path = m_inputs.choosePicture
        ? m_inputs.choosePicture(this)
        : chooseFileToOpen(this, u"Profilbild hochladen"_s, u"Bilder (*.png *.jpg *.jpeg *.webp)"_s);
    if (path)
        m_bloc->add(add_worker::UploadProfilePicture{*path});
}

QCoro::Task<> AddWorkerScreen::deleteWorker()
{
    // A copy, because the state may change while the confirmation is open, and the worker the user
    // was asked about is the one to delete.
    const std::optional<Worker> worker = m_bloc->state().worker;
    if (!worker)
        co_return;
    const bool confirmed = co_await confirmDeletion(this, u"Mitarbeiter"_s, u"der"_s);
    if (!confirmed)
        co_return;
    // Sent before the page closes, since the destructor of the screen closes the bloc.
    m_bloc->add(add_worker::DeleteWorker{*worker});
    closePage();
}

} // namespace corvalind
