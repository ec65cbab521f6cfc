/*
 * Builds the editor page and translates between its widgets and the bloc. Index and name live in
 * the form's text fields until `save` reads them, while branch and groups go to the bloc as events
 * at once and come back through its state. `render` draws a state and `listen` answers its status
 * with a notice or by closing the page. Deleting and releasing first ask in a dialog, and the page
 * may be destroyed while that is open, so both check a QPointer before going on.
 */
#include "features/storage_places/screens/add_storage_place_screen.h"

#include "bloc/bloc_connections.h"
#include "components/choice_mark.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/scroll_lock.h"
#include "components/theme.h"
#include "core/logger.h"
#include "widgets/icons.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kFreeTooltip = u"Lagerfach leeren\n(Nutzen Sie diese Funktion wenn das Lagerfach\n"
                             u"fälschlicherweise einem Auftrag zugeordnet ist)"_s;

// The branch field's items hold either a Branch or the plain text "Keine Filiale"; the stored type
// is what tells them apart.
bool isBranch(const QVariant &item) { return item.metaType() == QMetaType::fromType<Branch>(); }

QString branchLabel(const QVariant &item)
{
    return isBranch(item) ? item.value<Branch>().toString() : add_storage_place_texts::kNoBranch;
}

// What the branch field shows for the state's choice.
QString chosenBranchLabel(const AddStoragePlaceState &state)
{
    if (state.branch)
        return state.branch->toString();
    // An id without its Branch means the stored branch was not among the loaded ones. The field
    // says so instead of "Keine Filiale", which would hide that a save keeps the branch.
    return state.branchId.isEmpty() ? add_storage_place_texts::kNoBranch : u"Filiale (nicht geladen)"_s;
}

// "Keine Filiale" first, then the matching branches; a failed search offers only "Keine Filiale".
QCoro::Task<SuggestionResult> branchSuggestions(std::function<QCoro::Task<QList<Branch>>(QString)> branches,
                                                QString text)
{
    SuggestionResult result;
    result.items << QVariant(add_storage_place_texts::kNoBranch);
    if (!branches)
        co_return result;
    try {
        const QList<Branch> found = co_await branches(std::move(text));
        for (const Branch &branch : found)
            result.items << QVariant::fromValue(branch);
    } catch (...) {
        // The search error ends here. The entry added before the `try` survives it, so the user
        // can still choose to have no branch.
        logger().error(u"Fehler bei der Filialsuche"_s);
    }
    // The total includes the "Keine Filiale" entry: three branches found give 4.
    result.total = int(result.items.size());
    co_return result;
}

} // namespace

AddStoragePlaceScreen::AddStoragePlaceScreen(std::shared_ptr<AddStoragePlaceBloc> bloc,
                                             AddStoragePlaceScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
{
    setAutoFillBackground(true);
    // Becomes null when the page is destroyed, so a submit arriving after that does nothing.
    QPointer<AddStoragePlaceScreen> self(this);
    m_free = new QToolButton(this);
    m_free->setObjectName(u"freeAction"_s);
    m_free->setAutoRaise(true);
    m_free->setIcon(makeIcon(IconKind::CheckBox, currentScheme().onPrimary));
    m_free->setToolTip(kFreeTooltip);
    m_free->setAccessibleName(u"Lagerfach leeren"_s);
    connect(m_free, &QToolButton::clicked, this, [this] { forceFree(); });
    m_delete = appBarDeleteAction(u"Lagerfach löschen"_s, IconKind::Delete, this, [this] { deleteStoragePlace(); });
    m_appBar = editorAppBar(this, u"Lagerfach anlegen"_s, {m_free, m_delete}, [this] { closePage(); });
    // `buildExtraRows` runs while the arguments are put together, so the branch field and the
    // group grid exist once this call returns. The lines below rely on that.
    m_form = buildCatalogueEntryForm(this, m_appBar,
                                     {.saveLabel = u"Lagerfach"_s,
                                      .submit =
                                          [self] {
                                              if (self)
                                                  self->save();
                                          },
                                      .leave = [this] { closePage(); },
                                      .extraRows = buildExtraRows()});
    // Index and name are filled in only here. `render` leaves both fields alone, so text typed by
    // the user survives later states such as a group toggle.
    const AddStoragePlaceState &initial = m_bloc->state();
    if (initial.storagePlace)
        m_form.fill(initial.storagePlace->index, initial.storagePlace->name);
    m_branch->setText(chosenBranchLabel(initial));
    // Connected after all widgets are built, because `render` reaches into the app bar, both
    // actions, the form, the branch mark and the tile grid.
    connectBuilder(this, m_bloc, [this](const AddStoragePlaceState &state) { render(state); });
    connectListener(this, m_bloc, [this](const AddStoragePlaceState &state) { listen(state); });
    setUnsavedCheck(this, [this] { return unsavedChanges(); });
}

bool AddStoragePlaceScreen::unsavedChanges() const
{
    const AddStoragePlaceState &state = m_bloc->state();
    const StoragePlace stored = state.storagePlace.value_or(StoragePlace());
    // Without a stored place the index compares with an empty text, not with the "0" of a number,
    // so an untouched new form does not count as changed. The comparison is on text: "07" differs
    // from a stored 7.
    const QString storedIndex = state.storagePlace ? QString::number(stored.index) : QString();
    return m_form.index->text() != storedIndex || m_form.name->text() != stored.name ||
        state.selectedGroups != stored.allowedGroups || state.branchId != stored.branchID.value_or(QString());
}

// Closes the bloc even if others still hold the shared pointer, so a page needs a bloc of its own.
AddStoragePlaceScreen::~AddStoragePlaceScreen() { m_bloc->close(); }

QWidget *AddStoragePlaceScreen::overlay() const { return m_form.overlay; }

// Returns the rows without a parent. Their widgets get one when the form installs the layout, so
// the caller has to pass it on.
QLayout *AddStoragePlaceScreen::buildExtraRows()
{
    auto *rows = new QVBoxLayout;
    rows->setSpacing(10);
    m_branchMark = choiceMark(nullptr, IconKind::Pin, u"Es ist eine\nFiliale ausgewählt"_s);
    m_branchMark->setObjectName(u"branchChosen"_s);
    // The suggestion callback passes its captured function by value into a free coroutine, which
    // then holds its own copy and does not depend on the callback's captures while it waits.
    m_branch = new CustomTextField(
        {.label = u"Filiale"_s,
         // Typing only searches: the choice changes by picking a suggestion, so a half-typed name never moves
         // the place to another branch or to none.
         .onFocusLost =
             [this](std::optional<SuggestionResult> typed, int) {
                 if (typed)
                     m_branch->setText(chosenBranchLabel(m_bloc->state()));
             },
         .description = u"Ohne Filiale steht das Lagerfach in jeder Filiale zur Verfügung"_s,
         .suffix = m_branchMark,
         .suggestions = [branches = m_inputs.branches](QString text) { return branchSuggestions(branches, text); },
         .onSelected =
             [this](std::optional<QVariant> item) {
                 // Stays empty for both a missing item and the "Keine Filiale" text; the bloc then
                 // sets the branch id to "".
                 std::optional<Branch> branch;
                 if (item && isBranch(*item))
                     branch = item->value<Branch>();
                 m_bloc->add(add_storage_place::BranchChanged{.branch = branch});
                 // Set from the picked item rather than from the state, so the text is right
                 // whether or not the bloc has handled the event yet.
                 m_branch->setText(item ? branchLabel(*item) : add_storage_place_texts::kNoBranch);
                 focusNextChild();
             },
         .onSuggestionHover = (new ScrollLock(this))->follower(),
         .itemText = branchLabel});
    m_branch->setObjectName(u"branchField"_s);
    rows->addWidget(m_branch);
    auto *heading = new QLabel(u"Gerätegruppen:"_s);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    rows->addWidget(heading);
    auto *hint = new QLabel(u"Wenn das Lagerfach nur für bestimmte Gerätegruppen ist, kann dies hier eingestellt "
                            u"werden\n(ist keine Gruppe ausgewählt, kann jedes Gerät in diesem Lagerfach abgelegt "
                            u"werden)"_s);
    hint->setWordWrap(true);
    setMutedText(hint);
    rows->addWidget(hint);
    m_groupsLoading = new QLabel(u"Gerätegruppen werden geladen …"_s);
    m_groupsLoading->setObjectName(u"groupsLoading"_s);
    rows->addWidget(m_groupsLoading);
    m_grid = new QGridLayout;
    m_grid->setSpacing(10);
    rows->addLayout(m_grid);
    return rows;
}

void AddStoragePlaceScreen::renderTiles(const AddStoragePlaceState &state)
{
    m_groupsLoading->setVisible(!state.groups);
    // Before the load `tiles()` would already return the reserved groups. They are held back so
    // that the page does not show a partial list next to the loading label.
    const QStringList groups = state.groups ? state.tiles() : QStringList();
    // Buttons are rebuilt only when the names or their order change. With catalogue A, B and C
    // reserved as well, toggling A keeps all three buttons, while deselecting C shortens the list
    // to A, B.
    if (groups != m_tileGroups) {
        qDeleteAll(m_tiles);
        // `qDeleteAll` frees the buttons but leaves their pointers in the list, so it must be
        // emptied before the loop at the end runs over it.
        m_tiles.clear();
        m_tileGroups = groups;
        // One column for each full 300 pixels, but at least one and no more than there are groups:
        // a width of 1000 gives 3, or 2 with two groups, and 200 gives 1. The inner maximum keeps
        // the upper bound at 1 for an empty list, since `std::clamp` needs bounds in order. The
        // width counts only at a rebuild.
        const int columns = std::clamp(width() / 300, 1, int(std::max<qsizetype>(groups.size(), 1)));
        for (int i = 0; i < groups.size(); ++i) {
            auto *tile = new QToolButton;
            tile->setObjectName(u"groupTile"_s);
            tile->setText(groups[i]);
            tile->setAccessibleName(groups[i]);
            tile->setCheckable(true);
            tile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tile->setAutoRaise(true);
            tile->setStyleSheet(
                u"QToolButton { color: %1; text-align: left; padding: 4px; }"_s.arg(currentScheme().onSurface.name()));
            if (state.groups && !state.groups->contains(groups[i]))
                tile->setToolTip(u"Diese Gruppe hat kein Gerät des Katalogs mehr"_s);
            connect(tile, &QToolButton::clicked, this,
                    [this, group = groups[i]] { m_bloc->add(add_storage_place::GroupsChanged{.group = group}); });
            // Fills row by row: with 3 columns the fifth tile (i = 4) lands in row 1, column 1.
            m_grid->addWidget(tile, i / columns, i % columns);
            m_tiles << tile;
        }
    }
    // Runs for each state, also without a rebuild. A click flips a checkable button by itself, and
    // this sets it back to what the state says. The tile's text serves as the key, so it has to
    // stay the exact group name.
    for (QToolButton *tile : std::as_const(m_tiles)) {
        const bool selected = state.selectedGroups.contains(tile->text());
        tile->setChecked(selected);
        tile->setIcon(makeIcon(IconKind::CheckBox, selected ? QColor(0x2e, 0x7d, 0x32) : QColor(Qt::gray)));
    }
}

void AddStoragePlaceScreen::render(const AddStoragePlaceState &state)
{
    m_appBar->setTitle(u"Lagerfach "_s + (state.storagePlace ? u"bearbeiten"_s : u"anlegen"_s));
    m_delete->setVisible(state.storagePlace.has_value());
    // An absent and an empty job id both mean that no job is linked, so the release is offered
    // only for a filled one.
    m_free->setVisible(state.storagePlace && state.storagePlace->jobID && !state.storagePlace->jobID->isEmpty());
    m_form.overlay->setLoading(state.status == AddStoragePlaceStatus::loading);
    // The same condition the bloc's `save` checks; the tooltip below tells the user why the button
    // is off.
    m_form.save->setEnabled(state.groups.has_value());
    // Follows the id, not the Branch, so the mark also shows for a stored branch that was not
    // loaded.
    m_branchMark->setVisible(!state.branchId.isEmpty());
    m_form.save->setToolTip(state.groups ? QString() : add_storage_place_texts::kGroupsNotLoaded);
    renderTiles(state);
}

void AddStoragePlaceScreen::listen(const AddStoragePlaceState &state)
{
    switch (state.status) {
    case AddStoragePlaceStatus::error:
        showSaveFailure(this, u"Lagerfachs"_s, state.message, state.messageOverride);
        break;
    case AddStoragePlaceStatus::saved:
        // The page stays open after a save. A successful forced release ends in the same status
        // and shows this notice too.
        showNotice(this, u"Gespeichert"_s, add_storage_place_texts::kSaved);
        break;
    case AddStoragePlaceStatus::deleted:
        closePage();
        break;
    default:
        break;
    }
}

bool AddStoragePlaceScreen::save()
{
    if (!m_bloc->isIdle())
        return false; // one write at a time: a second press before the first answer would create it twice
    if (!m_form.validate())
        return false;
    const AddStoragePlaceState state = m_bloc->stateSnapshot();
    // Starts from the stored place so that what the form does not show, such as the id and the job
    // link, goes along unchanged.
    StoragePlace place = state.storagePlace.value_or(StoragePlace());
    bool ok = false;
    place.index = m_form.index->text().toLongLong(&ok);
    // A failed conversion yields 0, so without this check a number beyond the 64-bit range, for
    // instance one of 20 digits, would be saved as index 0.
    if (!ok) {
        showErrorNotice(this, u"Der Index ist zu groß"_s);
        return false;
    }
    place.name = m_form.name->text();
    place.allowedGroups = state.selectedGroups;
    // No branch is sent as "", not as an absent value. `unsavedChanges` treats the two alike, so
    // the difference does not count as an edit.
    place.branchID = state.branchId;
    place.updatedAt = QDateTime::currentDateTimeUtc();
    if (state.storagePlace) {
        m_bloc->add(add_storage_place::EditStoragePlace{.place = place});
    } else {
        place.createdAt = place.updatedAt;
        m_bloc->add(add_storage_place::AddStoragePlace{.place = place});
    }
    // Only says that the event was sent. Whether the save worked arrives later as a state in
    // `listen`.
    return true;
}

QCoro::Task<> AddStoragePlaceScreen::deleteStoragePlace()
{
    QPointer<AddStoragePlaceScreen> self(this);
    // Copied before the question, so the place that gets deleted is the one the user was asked
    // about, even if the state changes while the dialog is open.
    const std::optional<StoragePlace> place = m_bloc->state().storagePlace;
    if (!place)
        co_return;
    const bool confirmed = co_await showDeleteDialog(this, u"Lagerfach"_s, u"das"_s);
    if (self && confirmed)
        self->m_bloc->add(add_storage_place::DeleteStoragePlace{.place = *place});
}

QCoro::Task<> AddStoragePlaceScreen::forceFree()
{
    QPointer<AddStoragePlaceScreen> self(this);
    components::QuestionTexts texts{
        .heading = u"Lagerfach wirklich leeren?"_s,
        .message = u"Diese Funktion sollte nur genutzt werden, wenn das Lagerfach in der Auftragsübersicht "
                   u"augenscheinlich keinem Auftrag zugeordnet ist, aber in der Lagerfachsübersicht schon.\n"
                   u"Wenn Sie ein Lagerfach leeren, welches noch einem Auftrag zugeordnet ist, kann es vorkommen, "
                   u"dass dem Lagerfach mehrere Aufträge zugeordnet werden."_s,
        .confirm = u"Leeren"_s,
        .cancel = u"Abbrechen"_s,
        .confirmName = u"freeConfirm"_s};
    const bool confirmed = co_await showQuestionDialog(this, std::move(texts));
    // The event carries no place: the bloc takes the one in its state when it handles the event,
    // and does nothing if there is none.
    if (self && confirmed)
        self->m_bloc->add(add_storage_place::ForceFreeStoragePlace{});
}

void AddStoragePlaceScreen::closePage() { m_closer.close(this, m_inputs.close); }

} // namespace corvalind
