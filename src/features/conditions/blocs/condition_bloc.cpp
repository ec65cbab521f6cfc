#include "features/conditions/blocs/condition_bloc.h"

#include "features/shell/blocs/caught_failure.h"

using namespace Qt::StringLiterals;

namespace corvalind {

ConditionBloc::ConditionBloc(std::shared_ptr<AppwriteConditionRepository> conditions)
    : CatalogueListBloc(
          u"Zustände"_s, std::move(conditions), [](AppwriteConditionRepository &all) { return all.condition(); },
          [](AppwriteConditionRepository &all, int offset, QString query) {
              if (query.isEmpty())
                  return all.listConditions(offset);
              return all.queryConditions(std::move(query), offset);
          })
{ }

AddConditionBloc::AddConditionBloc(std::optional<Condition> condition,
                                   std::shared_ptr<AppwriteConditionRepository> conditions)
    : Bloc(AddConditionState{.condition = std::move(condition)})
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
    condition.index = form.index.toLongLong();
    condition.name = form.name;
    condition.id = stored ? stored->id : QString();
    condition.updatedAt = now;
    condition.createdAt = now;
    return condition;
}

void AddConditionBloc::emitStatus(AddConditionStatus status, std::optional<QString> message)
{
    AddConditionState next = state();
    next.status = status;
    next.message = std::move(message);
    emitState(std::move(next));
}

QCoro::Task<> AddConditionBloc::save(Condition condition, bool create)
{
    emitStatus(AddConditionStatus::loading);
    try {
        Condition stored;
        if (create)
            stored = co_await m_conditions->createCondition(std::move(condition));
        else
            stored = co_await m_conditions->updateCondition(std::move(condition));
        AddConditionState saved = state();
        saved.status = AddConditionStatus::saved;
        saved.condition = std::move(stored);
        saved.message = std::nullopt;
        emitState(std::move(saved));
    } catch (...) {
        emitStatus(AddConditionStatus::error,
                   caughtUserMessage(create ? u"Fehler beim Erstellen eines Zustands "_s
                                            : u"Fehler beim Bearbeiten eines Zustands "_s));
    }
}

QCoro::Task<> AddConditionBloc::onAdd(add_condition::AddCondition event)
{
    co_await save(std::move(event.condition), true);
}

QCoro::Task<> AddConditionBloc::onEdit(add_condition::EditCondition event)
{
    co_await save(std::move(event.condition), false);
}

QCoro::Task<> AddConditionBloc::onDelete(add_condition::DeleteCondition event)
{
    emitStatus(AddConditionStatus::loading);
    try {
        co_await m_conditions->deleteCondition(std::move(event.condition));
        emitStatus(AddConditionStatus::deleted);
    } catch (...) {
        emitStatus(AddConditionStatus::error, caughtUserMessage(u"Fehler beim Löschen eines Zustands "_s));
    }
}

} // namespace corvalind
