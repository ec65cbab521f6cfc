/*
 * Supplies what is particular to conditions for the shared list and editor blocs: the repository
 * calls and the German error texts. Each editor handler wraps one repository call in a lambda and
 * passes it to save() or erase() of the base class, which run it.
 */
#include "features/conditions/blocs/condition_bloc.h"

#include "features/shell/blocs/caught_failure.h"

using namespace Qt::StringLiterals;

namespace corvalind {

ConditionBloc::ConditionBloc(std::shared_ptr<AppwriteConditionRepository> conditions)
    : CatalogueListBloc(
          u"Zustände"_s, std::move(conditions), [](AppwriteConditionRepository &all) { return all.condition(); },
          [](AppwriteConditionRepository &all, PageStart start, QString query) {
              // Only a query of length zero lists all conditions; spaces aren't trimmed here.
              if (query.isEmpty())
                  return all.listConditions(std::move(start));
              return all.queryConditions(std::move(query), std::move(start));
          })
{ }

AddConditionBloc::AddConditionBloc(std::optional<Condition> condition,
                                   std::shared_ptr<AppwriteConditionRepository> conditions)
    : CatalogueEntryBloc(AddConditionState{.condition = std::move(condition)})
    , m_conditions(std::move(conditions))
{
    on(&AddConditionBloc::onAdd);
    on(&AddConditionBloc::onEdit);
    on(&AddConditionBloc::onDelete);
}

Condition AddConditionBloc::fromForm(const IndexNameForm &form, const std::optional<Condition> &stored,
                                     const QDateTime &now)
{
    Condition condition;
    // Text that is no number silently becomes 0, so the form must have passed its checks: "12"
    // gives 12, "abc" gives 0.
    condition.index = form.index.toLongLong();
    condition.name = form.name;
    // Only the id is taken from the stored condition; index and name come from the form.
    condition.id = stored ? stored->id : QString();
    condition.updatedAt = now;
    condition.createdAt = now;
    return condition;
}

QCoro::Task<> AddConditionBloc::onAdd(add_condition::AddCondition event)
{
    // The lambda owns the condition and shares the repository, so it depends on neither the event
    // nor this object.
    Write write = [conditions = m_conditions, condition = std::move(event.condition)] {
        return conditions->createCondition(condition);
    };
    co_await save(std::move(write), u"Fehler beim Erstellen eines Zustands "_s);
}

QCoro::Task<> AddConditionBloc::onEdit(add_condition::EditCondition event)
{
    Write write = [conditions = m_conditions, condition = std::move(event.condition)] {
        return conditions->updateCondition(condition);
    };
    co_await save(std::move(write), u"Fehler beim Bearbeiten eines Zustands "_s);
}

QCoro::Task<> AddConditionBloc::onDelete(add_condition::DeleteCondition event)
{
    Erase remove = [conditions = m_conditions, condition = std::move(event.condition)] {
        return conditions->deleteCondition(condition);
    };
    co_await erase(std::move(remove), u"Fehler beim Löschen eines Zustands "_s);
}

} // namespace corvalind
