/*
 * Fits the generic settings bloc to the checklist by supplying its starting values, its repository
 * call, its list edits and its save. The edit functions change nothing when called: each returns a
 * closure that is applied later to the ChecklistFields passed to it. The save closure builds the
 * store to write from the opened store and those fields.
 */
#include "features/settings/blocs/checklist/checklist_bloc.h"

namespace corvalind {

std::shared_ptr<ChecklistBloc> makeChecklistBloc(std::shared_ptr<StoreRepository> stores, Store store)
{
    // Read before the call below, because that call moves `store` away and the order in which
    // arguments are evaluated is not fixed.
    const ChecklistFields fields{store.checklist.value_or(QList<ChecklistItem>())};
    return std::make_shared<ChecklistBloc>(
        std::move(stores), std::move(store), fields,
        [](std::shared_ptr<StoreRepository> repository, Store toWrite) -> QCoro::Task<void> {
            co_await repository->updateChecklist(std::move(toWrite));
        },
        QStringLiteral("checklist template"));
}

namespace checklist {

store_settings::ChangeFields<ChecklistFields> addCriterion()
{
    return {[](ChecklistFields &fields) { fields.items << ChecklistItem::newCriterion(); }};
}

store_settings::ChangeFields<ChecklistFields> renameCriterion(int index, QString name)
{
    return {[index, name = std::move(name)](ChecklistFields &fields) {
        if (index >= 0 && index < fields.items.size())
            fields.items[index] = fields.items[index].copyWith({.name = name});
    }};
}

store_settings::ChangeFields<ChecklistFields> removeCriterion(int index)
{
    return {[index](ChecklistFields &fields) {
        // A removal moves the later criteria down by one, so of three criteria, removing index 1
        // leaves the former index 2 at index 1.
        if (index >= 0 && index < fields.items.size())
            fields.items.removeAt(index);
    }};
}

store_settings::SaveStore<ChecklistFields> saveWithNames(QStringList names)
{
    return {[names = std::move(names)](const Store &opened, const ChecklistFields &fields) {
        QList<ChecklistItem> items = fields.items;
        // The shorter list sets the end: with three criteria and two names, the third keeps the
        // name it has in the fields, and surplus names are ignored.
        for (int index = 0; index < items.size() && index < names.size(); ++index)
            items[index] = items[index].copyWith({.name = names[index]});
        return opened.copyWith({.checklist = items});
    }};
}

} // namespace checklist

} // namespace corvalind
