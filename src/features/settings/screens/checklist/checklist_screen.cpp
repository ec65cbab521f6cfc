/*
 * Edits the list of check criteria, with one text field per criterion. User actions become events
 * for the bloc, and the state coming back decides how many rows there are. Between two changes of
 * that number the fields, not the state, hold the newest names, so typed text is handed over
 * before a criterion is added or removed and is read from the fields again on saving.
 */
#include "features/settings/screens/checklist/checklist_screen.h"

#include "components/custom_text_field.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "features/settings/screens/settings_list_parts.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

GeneralSettingsChecklistScreen::GeneralSettingsChecklistScreen(std::shared_ptr<ChecklistBloc> bloc, QWidget *parent)
    : SettingsPageFrame({.title = checklist_texts::kTitle,
                         .saveLabel = checklist_texts::kTitle,
                         .failureName = u"Checklisten-Templates"_s,
                         .savedText = checklist_texts::kSaved},
                        parent)
    , m_bloc(std::move(bloc))
{
    setObjectName(u"checklistScreen"_s);
    form()->addWidget(settingsHint(
        u"Hier können Sie die Kriterien festlegen, die bei der Eingangs- / Ausgangsprüfung überprüft werden Sollen.\n"
        u"Im Auftrag können Sie dann für jedes Kriterium zwischen \"Funktionsfähig\", \"Nicht Funktionsfähig\" und "
        u"\"Nicht überprüft\" wählen."_s));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    form()->addLayout(m_rows);
    m_add = dottedAddButton(u"Kriterium hinzufügen"_s, [this] {
        commitNames();
        m_bloc->add(checklist::addCriterion());
    });
    form()->addWidget(m_add);
    // The names as typed, also one whose field still has the focus.
    setOnSave([this] { m_bloc->add(checklist::saveWithNames(typedNames())); });
    connectBuilder(this, m_bloc, [this](const ChecklistState &state) { render(state); });
    followSettingsBloc(this, m_bloc);
}

void GeneralSettingsChecklistScreen::commitNames()
{
    // Rows are made anew when criteria come or go: names typed and not yet handed over would be lost.
    const QStringList names = typedNames();
    // The names were all read before the first event goes out, so the loop does not depend on the
    // fields still being there. Three rows give renames for the indexes 0, 1 and 2.
    for (int index = 0; index < names.size(); ++index)
        m_bloc->add(checklist::renameCriterion(index, names[index]));
}

QStringList GeneralSettingsChecklistScreen::typedNames() const
{
    QStringList names;
    for (const CustomTextField *field : m_fields)
        names << field->text();
    return names;
}

void GeneralSettingsChecklistScreen::render(const ChecklistState &state)
{
    const QList<ChecklistItem> &items = state.fields.items;
    // Rows keep what is typed; they are made anew only when criteria come or go.
    if (items.size() == m_fields.size())
        return;
    // Deletion waits for the event loop, so a field whose own callback led to this rebuild is not
    // destroyed while that callback runs.
    for (CustomTextField *field : std::as_const(m_fields))
        field->deleteLater();
    m_fields.clear();
    for (int index = 0; index < items.size(); ++index) {
        CustomTextField *field = removableRowField(
            u"Kriterium %1"_s.arg(index + 1), items[index].name, CustomKeyboardType::text,
            [this, index] {
                // The index is the row's position when it was made. A late call from a replaced
                // row, say index 3 when three fields are left, is dropped here.
                if (index < m_fields.size())
                    m_bloc->add(checklist::renameCriterion(index, m_fields[index]->text()));
            },
            [this, index] {
                // Renames go first because they address rows by position. With A, B and C and the
                // second row removed first, the rename for index 1 would put B on the criterion
                // that was C.
                commitNames();
                m_bloc->add(checklist::removeCriterion(index));
            });
        m_rows->addWidget(field);
        m_fields << field;
    }
}

} // namespace corvalind
