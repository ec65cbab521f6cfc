#pragma once

#include "bloc/form_changes.h"
#include "features/shell/blocs/record_list/record_list_bloc.h"
#include "repositories/process_repository/appwrite_process_repository.h"

#include <memory>
#include <variant>

namespace corvalind {

using ProcessState = RecordListState<Process>;
using ProcessStatus = RecordListStatus;

namespace process_list {
struct ProcessSubscribe
{ };
// A page: a turn from the page shown, else the offset (absent: the first page), absent query keeps the page's search.
struct LoadProcess
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
    std::optional<QString> query{};
};
struct ExportCsvProcess
{ };
} // namespace process_list

using ProcessEvent =
    std::variant<process_list::ProcessSubscribe, process_list::LoadProcess, process_list::ExportCsvProcess>;

// The list of the shop's ways of handling a job ("Auftragsabwicklungen").
class ProcessBloc : public RecordListBloc<ProcessEvent, Process>
{
public:
    explicit ProcessBloc(std::shared_ptr<AppwriteProcessRepository> processes);

    const std::shared_ptr<AppwriteProcessRepository> &repository() const { return m_processes; }

private:
    void onSubscribe(const process_list::ProcessSubscribe &event);
    QCoro::Task<> onLoad(process_list::LoadProcess event);
    QCoro::Task<> onExport(process_list::ExportCsvProcess event);

    std::shared_ptr<AppwriteProcessRepository> m_processes;
};

enum class AddProcessStatus { initial, loading, saved, deleted, error, deleteFailed };

// The process editor: the stored process (none while a new one is made), the default switch and the text
// of the last failure.
struct AddProcessState
{
    AddProcessStatus status = AddProcessStatus::initial;
    std::optional<Process> process{};
    bool main = false;
    std::optional<QString> message{};

    bool operator==(const AddProcessState &) const = default;
};

namespace add_process {
struct AddProcess
{
    Process process;
};
struct EditProcess
{
    Process process;
};
struct DeleteProcess
{
    Process process;
};
struct ChangeMain
{
    bool main = false;
};
} // namespace add_process

using AddProcessEvent = std::variant<add_process::AddProcess, add_process::EditProcess, add_process::DeleteProcess,
                                     add_process::ChangeMain>;

// What the process editor's form holds: index and name as typed, and the default switch.
struct ProcessForm
{
    IndexNameForm texts;
    bool main = false;

    bool operator==(const ProcessForm &) const = default;
};

// "Changed since loaded" compares the form with what it showed for the stored process (or the empty new one).
class AddProcessBloc
    : public Bloc<AddProcessEvent, AddProcessState>
    , public FormChanges<ProcessForm>
{
public:
    AddProcessBloc(std::shared_ptr<AppwriteProcessRepository> processes, std::optional<Process> process);

private:
    QCoro::Task<> onAdd(add_process::AddProcess event);
    QCoro::Task<> onEdit(add_process::EditProcess event);
    QCoro::Task<> onDelete(add_process::DeleteProcess event);
    void onChangeMain(const add_process::ChangeMain &event);
    QCoro::Task<> save(Process process, bool create);

    std::shared_ptr<AppwriteProcessRepository> m_processes;
};

} // namespace corvalind
