#pragma once

#include "features/settings/blocs/page_pattern/store_settings_bloc.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace corvalind {

// The shop's own job fields as the page edits them, in their order.
struct ExtraFieldFields
{
    QList<ExtraField> fields;

    bool operator==(const ExtraFieldFields &) const = default;
};

using ExtraFieldBloc = StoreSettingsBloc<ExtraFieldFields>;
using ExtraFieldState = ExtraFieldBloc::State;

// Writes the store's list of extra job fields as a whole.
std::shared_ptr<ExtraFieldBloc> makeExtraFieldBloc(std::shared_ptr<StoreRepository> stores, Store store);

namespace extra_fields {
// A definition put at `position` (the one edited), or appended when there is none. A definition is named by its
// position, not by its name, so two changes never land on another definition of the same name.
store_settings::ChangeFields<ExtraFieldFields> put(std::optional<int> position, ExtraField field);
store_settings::ChangeFields<ExtraFieldFields> remove(int position);
// Writes the page's list as it is once the changes sent before have been handled.
store_settings::SaveStore<ExtraFieldFields> save();

// Why a name cannot be given to the definition at `position` (none: a new one) among `fields`: empty, or already
// the name of another definition (jobs keep their values by name, so two fields of one name would share them).
std::optional<QString> nameProblem(const QString &name, const QList<ExtraField> &fields, std::optional<int> position);

// The definition the dialog makes: "job" as its record kind, the name as typed, no description for an empty one,
// and for a choice the options text split at every comma with blanks around each option removed.
ExtraField definitionFromInput(const QString &name, const QString &description, ExtraFieldCategory category,
                               bool required, const QString &options);
} // namespace extra_fields

namespace extra_field_texts {
inline const QString kTitle = QStringLiteral("Eigene Felder");
inline const QString kSaved = QStringLiteral("die eigenen Felder wurden erfolgreich gespeichert");
inline const QString kEmptyName = QStringLiteral("Die Bezeichnung darf nicht leer sein");
QString duplicateName(const QString &name);
} // namespace extra_field_texts

} // namespace corvalind
