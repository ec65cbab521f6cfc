/*
 * Maps the text field's typing, leaving and picking onto the page's hooks, replacing whatever
 * `options` held for those events.
 */
#include "components/choice_field.h"

#include <QPointer>

#include <memory>

namespace corvalind {

CustomTextField *makeChoiceField(CustomTextFieldOptions options, ChoiceFieldHooks hooks, QWidget *parent)
{
    // The callbacks need the field, which exists only once the options are given to it.
    auto field = std::make_shared<QPointer<CustomTextField>>();
    // `chosen` and `choose` are called unchecked below, so both must be set.
    auto shared = std::make_shared<const ChoiceFieldHooks>(std::move(hooks));
    options.onChanged = [shared] {
        if (shared->typed)
            shared->typed();
    };
    options.onFocusLost = [field, shared](std::optional<SuggestionResult> result, int row) {
        // The pointer is null until the field is built and again once it is destroyed.
        if (!*field || !result || (shared->editable && !shared->editable()))
            return;
        // With three suggestions only rows 0 to 2 name a record; -1 or 3 falls through.
        if (row >= 0 && row < result->items.size()) {
            shared->choose(result->items.at(row));
            return;
        }
        if (shared->chosen() || !(*field)->text().isEmpty()) {
            (*field)->setText(QString());
            shared->choose(std::nullopt);
        }
    };
    options.onSelected = [shared](std::optional<QVariant> item) {
        // Noted before `item` is moved away.
        const bool picked = item.has_value();
        shared->choose(std::move(item));
        if ((picked || shared->nextAfterNobody) && shared->next)
            shared->next();
    };
    auto *made = new CustomTextField(std::move(options), parent);
    *field = made;
    return made;
}

} // namespace corvalind
