#pragma once

#include "bloc/form_changes.h"
#include "features/shell/blocs/record_list/catalogue_entry_bloc.h"
#include "features/shell/blocs/record_list/catalogue_list_bloc.h"
#include "repositories/condition_repository/appwrite_condition_repository.h"

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

using ConditionState = RecordListState<Condition>;
using ConditionStatus = RecordListStatus;

namespace condition_list {
using ConditionSubscribe = catalogue_list::Subscribe;
using LoadCondition = catalogue_list::Load;
using ExportCsvCondition = catalogue_list::ExportCsv;
} // namespace condition_list

// The list of the device conditions ("Zustände") a job can be given, ordered by their index.
class ConditionBloc : public CatalogueListBloc<Condition, AppwriteConditionRepository>
{
public:
    explicit ConditionBloc(std::shared_ptr<AppwriteConditionRepository> conditions);
};

enum class AddConditionStatus { initial, loading, saved, deleted, error, deleteFailed };

struct AddConditionState
{
    AddConditionStatus status = AddConditionStatus::initial;
    std::optional<Condition> condition{};
    std::optional<QString> message{};

    bool operator==(const AddConditionState &) const = default;
};

namespace add_condition {
struct AddCondition
{
    Condition condition;
};
struct EditCondition
{
    Condition condition;
};
struct DeleteCondition
{
    Condition condition;
};
} // namespace add_condition

using AddConditionEvent =
    std::variant<add_condition::AddCondition, add_condition::EditCondition, add_condition::DeleteCondition>;

// Creates, changes and deletes one condition. A failure keeps the condition of the state, so the page keeps
// what was typed. A deletion is reported (deleted or error) before the page closes, so a refused deletion
// is never hidden behind a closed page.
class AddConditionBloc
    : public CatalogueEntryBloc<AddConditionEvent, AddConditionState, Condition, &AddConditionState::condition>
    , public FormChanges<IndexNameForm>
{
public:
    AddConditionBloc(std::optional<Condition> condition, std::shared_ptr<AppwriteConditionRepository> conditions);

    // The condition to save from the form's texts, which passed their checks.
    static Condition fromForm(const IndexNameForm &form, const std::optional<Condition> &stored, const QDateTime &now);

private:
    QCoro::Task<> onAdd(add_condition::AddCondition event);
    QCoro::Task<> onEdit(add_condition::EditCondition event);
    QCoro::Task<> onDelete(add_condition::DeleteCondition event);

    std::shared_ptr<AppwriteConditionRepository> m_conditions;
};

namespace add_condition_texts {
inline const QString kSaved = QStringLiteral("der Zustand wurde erfolgreich gespeichert");
} // namespace add_condition_texts

} // namespace corvalind
