/*
 * Fits the generic settings bloc to the shop's own job fields and holds the rules for entering
 * one. Dialog input is checked by nameProblem and turned into a definition by definitionFromInput,
 * which put can then place in the list. Those two work on plain values and touch no bloc. The list
 * edits and the save are closures that run later on the fields passed to them.
 */
#include "features/settings/blocs/extra_fields/extra_field_bloc.h"

using namespace Qt::StringLiterals;

namespace corvalind {

QString extra_field_texts::duplicateName(const QString &name)
{
    return u"Es gibt bereits ein Feld mit der Bezeichnung \""_s + name.trimmed() + u'"';
}

std::shared_ptr<ExtraFieldBloc> makeExtraFieldBloc(std::shared_ptr<StoreRepository> stores, Store store)
{
    // Copied out first, since `store` is moved into the bloc in the next statement.
    const ExtraFieldFields fields{store.extraField};
    return std::make_shared<ExtraFieldBloc>(
        std::move(stores), std::move(store), fields,
        [](std::shared_ptr<StoreRepository> repository, Store toWrite) -> QCoro::Task<void> {
            co_await repository->updateExtraFields(toWrite.extraField);
        },
        QStringLiteral("extra fields"));
}

namespace extra_fields {

store_settings::ChangeFields<ExtraFieldFields> put(std::optional<int> position, ExtraField field)
{
    return {[position, field = std::move(field)](ExtraFieldFields &fields) {
        // Without a position the definition is appended. A position outside the list changes
        // nothing, so an edit of an entry that no longer exists is dropped rather than appended.
        if (!position)
            fields.fields << field;
        else if (*position >= 0 && *position < fields.fields.size())
            fields.fields[*position] = field;
    }};
}

store_settings::ChangeFields<ExtraFieldFields> remove(int position)
{
    return {[position](ExtraFieldFields &fields) {
        if (position >= 0 && position < fields.fields.size())
            fields.fields.removeAt(position);
    }};
}

store_settings::SaveStore<ExtraFieldFields> save()
{
    return {[](const Store &opened, const ExtraFieldFields &fields) {
        Store store = opened;
        store.extraField = fields.fields;
        return store;
    }};
}

// The empty check runs first, and a name made of blanks counts as empty. Otherwise the first
// definition with an equal name decides.
std::optional<QString> nameProblem(const QString &name, const QList<ExtraField> &fields, std::optional<int> position)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return extra_field_texts::kEmptyName;
    for (int index = 0; index < fields.size(); ++index) {
        // An empty `position` is unequal to every index, so a new definition is compared with the
        // whole list, while an edited one skips itself and may keep its name. Case and outer
        // blanks do not count: " farbe" collides with "Farbe".
        if (index != position && fields[index].fieldName.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return extra_field_texts::duplicateName(name);
    }
    return std::nullopt;
}

ExtraField definitionFromInput(const QString &name, const QString &description, ExtraFieldCategory category,
                               bool required, const QString &options)
{
    ExtraField field{.domain = u"job"_s,
                     .fieldName = name,
                     .description = description.isEmpty() ? std::nullopt : std::optional<QString>(description),
                     .category = category,
                     .required = required,
                     .options = std::nullopt};
    // Other categories drop the options text, and a choice with an empty text gets no list at all
    // instead of a list with one empty option.
    if (category == ExtraFieldCategory::select && !options.isEmpty()) {
        // Empty parts are kept, so "rot, blau," gives "rot", "blau" and an empty third option.
        QStringList parts = options.split(u',');
        for (QString &part : parts)
            part = part.trimmed();
        field.options = parts;
    }
    return field;
}

} // namespace extra_fields

} // namespace corvalind
