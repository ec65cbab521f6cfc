#pragma once

#include "bloc/form_changes.h"
#include "features/shell/blocs/record_list/catalogue_entry_bloc.h"
#include "features/shell/blocs/record_list/catalogue_list_bloc.h"
#include "repositories/status_repository/appwrite_status_repository.h"

#include <QColor>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

using StatusState = RecordListState<Status>;
using StatusStatus = RecordListStatus;

namespace status_list {
using StatusSubscribe = catalogue_list::Subscribe;
using LoadStatus = catalogue_list::Load;
using ExportCsvStatus = catalogue_list::ExportCsv;
} // namespace status_list

// The list of the job statuses the shop defines, ordered by their index.
class StatusBloc : public CatalogueListBloc<Status, AppwriteStatusRepository>
{
public:
    explicit StatusBloc(std::shared_ptr<AppwriteStatusRepository> statuses);
};

// The 8 status types in the order of their numbers, each with what it does in the job workflow.
QString statusTypeDescription(StatusType type);

// The list's type column: the type in words, and for the status that closes a job (the shop's last) that it
// does so.
QString statusTypeCell(const Status &status, bool closesJobs);
// The shown status that closes a job: the last of the whole list, known when the page shows the list's end
// unsearched; none else.
std::optional<QString> closingStatusShown(const StatusState &state);

enum class AddStatusStatus { initial, loading, saved, deleted, error, deleteFailed };

// What the editor's controls hold besides the four texts.
struct StatusChoices
{
    StatusType type = StatusType::defaultStatus;
    bool automaticNotification = false;
    bool internal = true;
    bool external = true;
    bool clearStorage = false;
    std::optional<QColor> color{};

    bool operator==(const StatusChoices &) const = default;
};

struct AddStatusState
{
    AddStatusStatus status = AddStatusStatus::initial;
    std::optional<Status> statusElement{};
    std::optional<QString> message{};
    StatusChoices choices{};

    bool operator==(const AddStatusState &) const = default;
};

// The editor's whole form as typed and chosen, for "changed since loaded".
struct StatusForm
{
    QString index;
    QString name;
    QString emailText;
    QString repeatTime;
    StatusChoices choices;

    bool operator==(const StatusForm &) const = default;
};

namespace add_status {
struct AddStatus
{
    Status status;
};
struct EditStatus
{
    Status status;
};
struct DeleteStatus
{
    Status status;
};
// Each value given replaces the state's; an absent one keeps it.
struct ChangeValue
{
    std::optional<bool> automaticNotification{};
    std::optional<StatusType> type{};
    std::optional<QColor> color{};
    std::optional<bool> internal{};
    std::optional<bool> external{};
    std::optional<bool> clearStorage{};
};
} // namespace add_status

using AddStatusEvent =
    std::variant<add_status::AddStatus, add_status::EditStatus, add_status::DeleteStatus, add_status::ChangeValue>;

// Creates, changes and deletes one status. A failure keeps what was typed and chosen; a deletion is reported
// before the page closes.
class AddStatusBloc
    : public CatalogueEntryBloc<AddStatusEvent, AddStatusState, Status, &AddStatusState::statusElement>
    , public FormChanges<StatusForm>
{
public:
    AddStatusBloc(std::shared_ptr<AppwriteStatusRepository> statuses, std::optional<Status> status);

    // The choices a stored status starts the editor with (a new one: type 0, internal and external on).
    static StatusChoices choicesOf(const std::optional<Status> &status);
    // The status to save from the form, whose texts passed their checks; a resubmission time that is no
    // whole number becomes 3 days.
    static Status fromForm(const StatusForm &form, const std::optional<Status> &stored, const QDateTime &now);

private:
    void onChange(add_status::ChangeValue event);
    QCoro::Task<> onAdd(add_status::AddStatus event);
    QCoro::Task<> onEdit(add_status::EditStatus event);
    QCoro::Task<> onDelete(add_status::DeleteStatus event);

    std::shared_ptr<AppwriteStatusRepository> m_statuses;
};

namespace add_status_texts {
inline const QString kSaved = QStringLiteral("der Status wurde erfolgreich gespeichert");
} // namespace add_status_texts

} // namespace corvalind
