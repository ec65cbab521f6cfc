#pragma once

#include "repositories/condition_repository/models/condition.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/error_repository/models/error.h"
#include "repositories/invoice_repository/models/invoice.h"
#include "repositories/invoice_repository/models/invoice_position.h"
#include "repositories/job_repository/models/delivery_note.h"
#include "repositories/job_repository/models/external_kva.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/job_repository/models/job_historie.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/loaner_repository/models/loaner.h"
#include "repositories/maintenance_repository/models/maintenance.h"
#include "repositories/process_repository/models/process.h"
#include "repositories/signature_repository/models/job_to_sign.h"
#include "repositories/status_repository/models/status.h"
#include "repositories/storage_place_repository/models/storage_place.h"
#include "repositories/store_repository/models/checklist_item.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/user_repository/models/my_user.h"
#include "repositories/worker_repository/models/worker.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvalind {

enum class AddJobStatus {
    initial, // the job is loaded for the first time: the screen fills its fields
    loading,
    loaded,
    error, // `message` holds the failure
    saved,
    // Saved, but the customer's mail did not leave; `message` says so.
    savedWithWarning,
    created,
    // Created, but the customer's mail did not leave; `message` says so.
    createdWithWarning,
    copy, // the editor holds an unsaved copy of a job
    requestSave, // the screen is to run its save
    emailSuccess,
    gotCode,
    awaitingCard,
    awaitingSignature,
    awaitingTrackingDetails,
    gotTrackingDetails,
    loadedHistorieImages,
    downloadedImages,
    showKvaDialog,
    showInvoiceDialog,
    kvaSelectOptions,
    loanerNotReturned,
    // The job is deleted: the page closes.
    deleted,
};

// The longest remark a checklist criterion takes.
inline constexpr qsizetype kChecklistRemarkLimit = 700;

// What a new job needs from the shop, and what the editor says when it is missing or cannot be read.
namespace add_job {
inline const QString kNoStatus = QStringLiteral(
    "Es ist noch kein Status angelegt. Ohne Status kann kein Auftrag gespeichert werden: Bitte legen Sie zuerst die "
    "Status Ihrer Aufträge an.");
inline const QString kStatusesNotLoaded = QStringLiteral("Die Status konnten nicht geladen werden.");
inline const QString kNoProcess = QStringLiteral(
    "Es ist noch keine Auftragsabwicklung angelegt. Ohne sie kann ein Auftrag nur im Quick Mode gespeichert "
    "werden: Bitte legen Sie zuerst eine Auftragsabwicklung an.");
inline const QString kProcessesNotLoaded = QStringLiteral("Die Auftragsabwicklungen konnten nicht geladen werden.");
} // namespace add_job

// A text field of the editor that the screen edits in place (the serial number, the return card). Every copy
// of the state shares the one object, so what the user typed is read by handlers at the moment they need it.
class EditorText
{
public:
    explicit EditorText(QString text = {})
        : m_text(std::move(text))
    { }
    const QString &text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }

private:
    QString m_text;
};

// One change of a field that may be cleared: not given (`std::nullopt`), cleared (`Clear`), or a value.
template <class T>
using Clearable = std::optional<std::optional<T>>;

template <class T>
Clearable<T> cleared()
{
    return Clearable<T>(std::in_place, std::nullopt);
}

// The job editor's state: the job as last loaded or saved, and everything the user chose around it.
struct AddJobState
{
    AddJobStatus status = AddJobStatus::initial;
    std::optional<Job> job{};
    std::optional<Job> referencedJob{}; // the job a copy was made from
    std::optional<QString> jobId{}; // opened by id; never changes
    QList<JobHistorie> jobHistorie{}; // the working list, newest first
    QList<ChecklistItem> checklistItems{};
    QStringList individualParts{};
    bool messageOverride = false; // `message` is shown as it stands
    std::optional<QString> message{};
    std::optional<Customer> customer{};
    std::optional<Status> statusElement{};
    std::optional<StoragePlace> storagePlace{};
    std::optional<Device> device{};
    std::optional<Condition> condition{};
    QList<Error> errors{};
    std::optional<Loaner> loaner{};
    std::optional<Process> process{};
    std::optional<Worker> worker{};
    std::optional<Kva> kvaData{}; // an estimate entered in the editor, stored with the next save
    std::optional<DeliveryNote> deliveryNote{};
    std::optional<qint64> pin{};
    std::optional<double> jobSum{}; // none: the price follows from the faults
    std::optional<Status> kvaStatus{};
    std::optional<Status> firstStatus{};
    bool quickMode = false;
    bool showHistory = true;
    std::optional<QStringList> imageTrash{};
    std::optional<JobHistorie> jobHistorieToShow{};
    std::optional<QMap<QString, QByteArray>> jobHistorieImages{};
    std::optional<JobToSign> jobToSign{};
    std::optional<QString> code{}; // only in the copy that sets it
    MyUser myUser{};
    std::optional<QString> trackingNumber{};
    std::optional<QString> deliveryService{};
    bool save = false; // the tracking data were asked for by a save, which their entry continues
    std::optional<QList<Invoice>> invoices{};
    std::optional<QList<InvoicePosition>> positions{};
    std::optional<Maintenance> maintenance{};
    std::optional<ExternalKVA> externalKva{};
    bool askForExternalKva = true;
    std::shared_ptr<EditorText> imeiController{};
    std::optional<QList<KvaGroup>> selectedRequiredPositions{};
    std::optional<QList<KvaGroup>> selectedOptionalPositions{};
    std::shared_ptr<EditorText> returnCardController{};
    // A job opened by id could not be read: the editor shows the failure, offers a reload and saves nothing.
    bool jobMissing = false;
    // The history entry whose text field takes the focus; only in the copy that sets it.
    std::optional<int> focusHistorie{};
    // Counts the times the editor put a record into the form: a job loaded or saved, a new job's defaults, a copy.
    // Right after each the form shows the record unchanged (see AddJobBloc::settleForm).
    int recordsShown = 0;
    // The form field (by key) that a refused save names; only in the copy that reports the refusal.
    std::optional<QString> fieldInError{};

    // The first state of an editor. A job's checklist wins over the store's template when it has items.
    static AddJobState initialState(const MyUser &user, const std::optional<Customer> &customer,
                                    const std::optional<Job> &job, const std::optional<QString> &jobId, bool quickMode,
                                    const Store &store);

    // A field left out keeps its value, except `messageOverride` (false) and `code`, `focusHistorie` and
    // `fieldInError` (none).
    // `Clearable` fields are cleared by `cleared<T>()`; for the others nothing is the same as left out, and an
    // empty `code` keeps the current code.
    struct Changes
    {
        std::optional<AddJobStatus> status{};
        Clearable<Job> job{};
        Clearable<Job> referencedJob{};
        std::optional<QList<JobHistorie>> jobHistorie{};
        std::optional<QList<ChecklistItem>> checklistItems{};
        std::optional<QStringList> individualParts{};
        std::optional<bool> messageOverride{};
        std::optional<QString> message{};
        Clearable<Customer> customer{};
        Clearable<Status> statusElement{};
        Clearable<StoragePlace> storagePlace{};
        Clearable<Device> device{};
        Clearable<Condition> condition{};
        std::optional<QList<Error>> errors{};
        Clearable<Loaner> loaner{};
        Clearable<Process> process{};
        Clearable<Worker> worker{};
        Clearable<Kva> kvaData{};
        Clearable<DeliveryNote> deliveryNote{};
        Clearable<qint64> pin{};
        Clearable<double> jobSum{};
        std::optional<Status> kvaStatus{};
        std::optional<Status> firstStatus{};
        std::optional<bool> quickMode{};
        std::optional<bool> showHistory{};
        std::optional<QStringList> imageTrash{};
        std::optional<JobHistorie> jobHistorieToShow{};
        std::optional<QMap<QString, QByteArray>> jobHistorieImages{};
        Clearable<JobToSign> jobToSign{};
        std::optional<QString> code{};
        std::optional<QString> trackingNumber{};
        std::optional<QString> deliveryService{};
        std::optional<bool> save{};
        std::optional<QList<Invoice>> invoices{};
        std::optional<QList<InvoicePosition>> positions{};
        std::optional<Maintenance> maintenance{};
        Clearable<ExternalKVA> externalKva{};
        std::optional<bool> askForExternalKva{};
        Clearable<QList<KvaGroup>> selectedRequiredPositions{};
        Clearable<QList<KvaGroup>> selectedOptionalPositions{};
        std::optional<bool> jobMissing{};
        std::optional<int> focusHistorie{};
        std::optional<QString> fieldInError{};
    };
    AddJobState copyWith(const Changes &changes) const;
    AddJobState withStatus(AddJobStatus next) const { return copyWith({.status = next}); }
    // A failure: the status `error` and its German text.
    AddJobState failed(const QString &text, bool showAsItStands) const
    {
        return copyWith({.status = AddJobStatus::error, .messageOverride = showAsItStands, .message = text});
    }

    // A save refused for what the field `field` (by key) lacks: `text` names it and is shown as it stands.
    AddJobState refused(const QString &text, const QString &field) const
    {
        AddJobState next = failed(text, true);
        next.fieldInError = field;
        return next;
    }
    // The same state with one more record put into the form.
    AddJobState withRecordShown() const
    {
        AddJobState next = *this;
        ++next.recordsShown;
        return next;
    }

    bool operator==(const AddJobState &) const = default;
};

} // namespace corvalind
