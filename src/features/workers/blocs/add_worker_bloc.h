#pragma once

#include "bloc/bloc.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/user_repository/models/my_user.h"
#include "repositories/worker_repository/worker_repo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class AddWorkerStatus { initial, loading, loaded, saved, error };

// The worker editor: the stored worker (none for a new one; after a save, the saved one), the administrator
// box, the shop's statuses for the blocked-status boxes, the chosen branch and the picture with its pending
// change. With `messageOverride` the message is the whole notice, else the detail of the save failure's notice.
struct AddWorkerState
{
    AddWorkerStatus status = AddWorkerStatus::initial;
    MyUser user{}; // the signed-in user, not compared
    std::optional<Worker> worker{};
    bool admin = false;
    QList<Status> statuses{};
    QList<qint64> blockedStatuses{};
    std::optional<Branch> branch{};
    std::optional<QByteArray> image{};
    bool changedImage = false;
    bool removedImage = false;
    std::optional<QString> message{};
    bool messageOverride = false;

    bool editsSelf() const { return worker && worker->id == user.id; }
    // The blocked-status boxes are offered to administrators once the statuses are there.
    bool showsBlockedStatuses() const { return !statuses.isEmpty() && user.admin; }

    bool operator==(const AddWorkerState &other) const
    {
        return status == other.status && worker == other.worker && admin == other.admin && statuses == other.statuses &&
            blockedStatuses == other.blockedStatuses && branch == other.branch && image == other.image &&
            changedImage == other.changedImage && removedImage == other.removedImage && message == other.message &&
            messageOverride == other.messageOverride;
    }
};

namespace add_worker {
struct LoadStatusForWorker
{ };
struct UploadProfilePicture
{
    QString path;
};
struct RemoveProfilePicture
{ };
// The branch field's choice (none drops it) and, when given, the administrator box.
struct DataChanged
{
    std::optional<Branch> branch{};
    std::optional<bool> admin{};
};
struct ToggleBlockedStatus
{
    Status status;
};
struct AddWorker
{
    Worker worker;
    Store store;
    QString password;
};
struct EditWorker
{
    Worker worker;
    Store store;
    QString password;
};
struct DeleteWorker
{
    Worker worker;
};
} // namespace add_worker

using AddWorkerEvent =
    std::variant<add_worker::LoadStatusForWorker, add_worker::UploadProfilePicture, add_worker::RemoveProfilePicture,
                 add_worker::DataChanged, add_worker::ToggleBlockedStatus, add_worker::AddWorker,
                 add_worker::EditWorker, add_worker::DeleteWorker>;

struct AddWorkerInputs
{
    std::optional<Branch> branch{};
    MyUser user{};
    std::shared_ptr<AppwriteBranchRepository> branches{};
    std::shared_ptr<AppwriteStatusRepository> statuses{};
    std::shared_ptr<WorkerRepository> workers{};
    std::optional<Worker> worker{};
};

// Creates, changes and deletes one staff account through the user-management function, which alone decides
// (only administrators of the shop may). The editor itself refuses the last administrator giving up the right.
class AddWorkerBloc : public Bloc<AddWorkerEvent, AddWorkerState>
{
public:
    explicit AddWorkerBloc(AddWorkerInputs inputs);

    const std::shared_ptr<AppwriteBranchRepository> &branchRepository() const { return m_branches; }

private:
    QCoro::Task<> onLoadStatuses(add_worker::LoadStatusForWorker event);
    void onUpload(const add_worker::UploadProfilePicture &event);
    void onRemove(const add_worker::RemoveProfilePicture &event);
    void onDataChanged(const add_worker::DataChanged &event);
    void onToggle(const add_worker::ToggleBlockedStatus &event);
    QCoro::Task<> onAdd(add_worker::AddWorker event);
    QCoro::Task<> onEdit(add_worker::EditWorker event);
    QCoro::Task<> onDelete(add_worker::DeleteWorker event);
    // After a failed create: the account the attempt made, if it got that far, so the next save finishes it.
    QCoro::Task<std::optional<Worker>> createdEarlier(Store store, QString email);
    // Whether the signed-in administrator would leave the shop without one.
    QCoro::Task<bool> dropsLastAdmin(Worker worker, Store store);
    void emitSaved(Worker worker);
    void emitFailure(std::optional<QString> message, bool messageOverride = false);

    std::shared_ptr<AppwriteBranchRepository> m_branches;
    std::shared_ptr<AppwriteStatusRepository> m_statuses;
    std::shared_ptr<WorkerRepository> m_workers;
};

namespace add_worker_texts {
inline const QString kStatusesNotLoaded = QStringLiteral("Fehler beim Laden der Status");
inline const QString kSaved = QStringLiteral("der Mitarbeiter wurde erfolgreich gespeichert");
inline const QString kNoBranch = QStringLiteral("Es muss eine Filiale ausgewählt werden");
inline const QString kLastAdmin = QStringLiteral(
    "Sie sind der letzte Administrator und können Ihre Administratorrechte nicht abgeben.");
QString imageUnusable(const QString &detail);
} // namespace add_worker_texts

} // namespace corvalind
