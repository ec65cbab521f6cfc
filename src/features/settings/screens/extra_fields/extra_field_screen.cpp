/*
 * Lists the shop's extra job fields as cards and turns clicks on them into changes of the list the
 * bloc holds. States from the bloc go through render, which makes the cards anew only when the
 * list differs from the one last shown. A card knows its field by position alone, so the order of
 * the list is what editing and removing rely on. Both actions are coroutines that wait for a
 * dialog, then add the change and right after it the save, in that order.
 */
#include "features/settings/screens/extra_fields/extra_field_screen.h"

#include "components/container_icon_button.h"
#include "components/custom_data_cell.h"
#include "components/custom_dialog.h"
#include "features/settings/dialogs/extra_fields/edit_extra_field_dialog.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

QString extraFieldCategoryName(ExtraFieldCategory category)
{
    switch (category) {
    case ExtraFieldCategory::text:
        return u"text"_s;
    case ExtraFieldCategory::multiline:
        return u"multiline"_s;
    case ExtraFieldCategory::select:
        return u"select"_s;
    case ExtraFieldCategory::toggle:
        return u"toggle"_s;
    }
    // Reached only for a value outside the four categories; the card then reads "Typ: " with
    // nothing after it.
    return {};
}

GeneralSettingsExtraFieldScreen::GeneralSettingsExtraFieldScreen(std::shared_ptr<ExtraFieldBloc> bloc, QWidget *parent)
    : SettingsPageFrame({.title = extra_field_texts::kTitle,
                         .saveLabel = extra_field_texts::kTitle,
                         .failureName = u"eigenen Felder"_s,
                         .failureArticle = u"der"_s,
                         .savedText = extra_field_texts::kSaved},
                        parent)
    , m_bloc(std::move(bloc))
{
    setObjectName(u"extraFieldScreen"_s);
    // The frame brings a save button of its own. It is hidden because each edit here adds its own
    // save event.
    saveButton()->hide();
    form()->addWidget(settingsHeading(u"Eigene Felder:"_s));
    form()->addWidget(settingsHint(u"Legen Sie hier eigene Felder an, die für jeden Auftrag ausgefüllt werden können "
                                   u"(nicht im Quick mode)."_s));
    m_list = new QVBoxLayout;
    m_list->setSpacing(8);
    form()->addLayout(m_list);
    auto *add = new QToolButton;
    add->setIcon(makeIcon(IconKind::Add));
    add->setToolTip(u"Neues Feld hinzufügen"_s);
    add->setAccessibleName(u"Neues Feld hinzufügen"_s);
    // No position means a new field. The returned task is dropped on purpose: a QCoro task starts
    // at once and runs on without its handle.
    connect(add, &QToolButton::clicked, this, [this] { editField(std::nullopt); });
    m_add = add;
    form()->addWidget(add, 0, Qt::AlignLeft);
    // render puts cards into m_list, so that layout has to exist before the first state can
    // arrive.
    connectBuilder(this, m_bloc, [this](const ExtraFieldState &state) { render(state); });
    followSettingsBloc(this, m_bloc);
}

QWidget *GeneralSettingsExtraFieldScreen::card(const ExtraField &field, int position)
{
    auto *content = new QWidget;
    // The card's whole width, so its icons stand at its end.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(content);
    auto *texts = new QVBoxLayout;
    texts->addWidget(settingsHeading(field.fieldName));
    texts->addWidget(settingsHint(field.description.value_or(u"Keine Beschreibung"_s)));
    texts->addWidget(new QLabel(u"Typ: "_s + extraFieldCategoryName(field.category)));
    texts->addWidget(new QLabel(field.required ? u"Pflichtfeld"_s : u"Optional"_s));
    row->addLayout(texts, 1);
    auto *edit = new QToolButton;
    edit->setAutoRaise(true);
    edit->setIcon(makeIcon(IconKind::Edit));
    edit->setToolTip(u"Feld bearbeiten"_s);
    edit->setAccessibleName(u"Feld bearbeiten"_s);
    // The position is fixed when the card is made. It stays right because a changed list leads
    // render to replace all the cards.
    connect(edit, &QToolButton::clicked, this, [this, position] { editField(position); });
    row->addWidget(edit);
    auto *remove = new QToolButton;
    remove->setAutoRaise(true);
    remove->setIcon(makeIcon(IconKind::Delete, Qt::red));
    remove->setToolTip(u"Feld löschen"_s);
    remove->setAccessibleName(u"Feld löschen"_s);
    remove->setObjectName(u"removeExtraField"_s);
    connect(remove, &QToolButton::clicked, this, [this, position] { removeField(position); });
    row->addWidget(remove);
    auto *cell = new CustomDataCell(content, {.onTap = [this, position] { editField(position); }});
    cell->setAccessibleName(field.fieldName);
    return cell;
}

void GeneralSettingsExtraFieldScreen::render(const ExtraFieldState &state)
{
    // m_shown has no value at first and so equals no list: the first state passes this check even
    // when it holds no fields. Later states with an equal list leave the cards alone.
    if (m_shown == state.fields.fields)
        return;
    // Deletion waits for the event loop, since a click inside one of these cards may still be
    // running.
    for (QWidget *old : std::as_const(m_cards))
        old->deleteLater();
    m_cards.clear();
    for (int position = 0; position < state.fields.fields.size(); ++position) {
        QWidget *shown = card(state.fields.fields[position], position);
        m_list->addWidget(shown);
        m_cards << shown;
    }
    m_shown = state.fields.fields;
}

QCoro::Task<> GeneralSettingsExtraFieldScreen::editField(std::optional<int> position)
{
    // The page can be closed while the dialog is open. The guarded pointer tells after the wait
    // whether this still exists, and m_bloc may be touched only then.
    QPointer<GeneralSettingsExtraFieldScreen> self(this);
    const QList<ExtraField> fields = m_bloc->state().fields.fields;
    std::optional<ExtraField> definition;
    // A position past the end leaves the definition empty instead of reading outside the list.
    if (position && *position < fields.size())
        definition = fields[*position];
    const std::optional<ExtraField> saved = co_await showEditExtraFieldDialog(this, definition, fields, position);
    if (!self || !saved)
        co_return;
    // The position goes back as it came: with a value it names the field to change, without one
    // the definition is new. The save has to follow the put, or it would be asked for before the
    // change.
    m_bloc->add(extra_fields::put(position, *saved));
    m_bloc->add(extra_fields::save());
}

QCoro::Task<> GeneralSettingsExtraFieldScreen::removeField(int position)
{
    QPointer<GeneralSettingsExtraFieldScreen> self(this);
    const bool confirmed = co_await showDeleteDialog(this, u"Feld"_s, u"das"_s);
    // A page that is gone and a declined question end the same way, with nothing added to the
    // bloc.
    if (!self || !confirmed)
        co_return;
    m_bloc->add(extra_fields::remove(position));
    m_bloc->add(extra_fields::save());
}

} // namespace corvalind
