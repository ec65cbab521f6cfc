#pragma once

#include "features/settings/blocs/page_pattern/store_settings_bloc.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace corvalind {

// The checklist template as the page edits it: the criteria in their order.
struct ChecklistFields
{
    QList<ChecklistItem> items;

    bool operator==(const ChecklistFields &) const = default;
};

using ChecklistBloc = StoreSettingsBloc<ChecklistFields>;
using ChecklistState = ChecklistBloc::State;

// Writes the store's checklist template as a whole (an emptied template as an empty list, never as none).
std::shared_ptr<ChecklistBloc> makeChecklistBloc(std::shared_ptr<StoreRepository> stores, Store store);

namespace checklist {
// The changes of the page, as changes of its values.
store_settings::ChangeFields<ChecklistFields> addCriterion();
store_settings::ChangeFields<ChecklistFields> renameCriterion(int index, QString name);
store_settings::ChangeFields<ChecklistFields> removeCriterion(int index);
// The save, with the names as the page's fields hold them; a rename keeps the criterion's other values.
store_settings::SaveStore<ChecklistFields> saveWithNames(QStringList names);
} // namespace checklist

namespace checklist_texts {
inline const QString kTitle = QStringLiteral("Checklisten-Template");
inline const QString kSaved = QStringLiteral("das Checklisten-Template wurden erfolgreich gespeichert");
} // namespace checklist_texts

} // namespace corvalind
