#pragma once

#include "bloc/form_changes.h"
#include "features/shell/blocs/record_list/record_list_bloc.h"
#include "repositories/condition_repository/appwrite_condition_repository.h"

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

using ConditionState = RecordListState<Condition>;
using ConditionStatus = RecordListStatus;

namespace condition_list {
struct ConditionSubscribe
{ };
// A page: absent offset is the first page, absent query keeps the page's search.
struct LoadCondition
{
    std::optional<int> offset{};
    std::optional<QString> query{};
};
struct ExportCsvCondition
{ };
} // namespace condition_list

using ConditionEvent =
    std::variant<condition_list::ConditionSubscribe, condition_list::LoadCondition, condition_list::ExportCsvCondition>;

// The list of the device conditions ("Zustände") a job can be given, ordered by their index.
class ConditionBloc : public RecordListBloc<ConditionEvent, Condition>
{
public:
    explicit ConditionBloc(std::shared_ptr<AppwriteConditionRepository> conditions);

    const std::shared_ptr<AppwriteConditionRepository> &repository() const { return m_conditions; }

private:
    void onSubscribe(const condition_list::ConditionSubscribe &event);
    QCoro::Task<> onLoad(condition_list::LoadCondition event);
    QCoro::Task<> onExport(condition_list::ExportCsvCondition event);

    std::shared_ptr<AppwriteConditionRepository> m_conditions;
};

enum class AddConditionStatus { initial, loading, saved, deleted, error };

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
    : public Bloc<AddConditionEvent, AddConditionState>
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
    QCoro::Task<> save(Condition condition, bool create);
    void emitStatus(AddConditionStatus status, std::optional<QString> message = std::nullopt);

    std::shared_ptr<AppwriteConditionRepository> m_conditions;
};

namespace add_condition_texts {
inline const QString kSaved = QStringLiteral("der Zustand wurde erfolgreich gespeichert");
} // namespace add_condition_texts

} // namespace corvalind
