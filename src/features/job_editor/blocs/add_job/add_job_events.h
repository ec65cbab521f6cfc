#pragma once

#include "features/job_editor/blocs/add_job/add_job_state.h"
#include "features/job_editor/blocs/job_dialogs/loaner_choice.h"
#include "repositories/branch_repository/models/branch.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The events of the job editor's state holder. Their own namespace: the job list has events of the same names.
namespace corvalind::add_job {

struct LoadData
{
    QList<Worker> workers{};
    std::optional<Maintenance> maintenance{};
    bool reload = false;
    bool afterSave = false;
    // Set when the job was stored but the customer's mail failed: the load ends in `savedWithWarning`.
    std::optional<QString> warning{};
};
struct LoadedJob
{ };
struct AddErrorToList
{
    Error error;
};
struct ReloadCustomer
{
    QString customerId;
};
// What the screen's fields and dialogs change; a field left out keeps the state's value, one given as
// nothing (`cleared<T>()`) clears it.
struct ChangeData
{
    Clearable<Customer> customer{};
    Clearable<Status> statusElement{};
    Clearable<StoragePlace> storagePlace{};
    Clearable<Device> device{};
    Clearable<Condition> condition{};
    Clearable<Loaner> loaner{};
    Clearable<Process> process{};
    Clearable<Worker> worker{};
    Clearable<Kva> kvaData{};
    Clearable<DeliveryNote> deliveryNote{};
    Clearable<qint64> pin{};
    Clearable<double> jobSum{};
    std::optional<QStringList> individualParts{};
};
struct NotifyCustomer
{
    Store store;
    QString workerName;
};
struct GotTrackingData
{
    QString trackingNumber;
    QString deliveryService;
    bool save = false;
};
struct ToggleHistorie
{ };
struct AddHistorie
{
    JobHistorie entry;
};
struct EditHistorie
{
    JobHistorie entry;
    int index = 0;
};
struct RemoveHistorie
{
    int index = 0;
};
struct ShowHistorieImages
{
    JobHistorie entry;
};
struct AddImagesToTrash
{
    int index = 0;
    QStringList imageIds{};
    QStringList unsavedKeys{};
};
struct DownloadImages
{
    JobHistorie entry;
};
struct EditChecklist
{
    QList<ChecklistItem> checklistItems;
};
struct CopyJob
{ };
struct RequestReturnCard
{ };
struct EditJob
{
    Job job;
    Store store;
    Worker worker;
    bool signatureDone = false;
    job_dialogs::LoanerAnswer loaner = job_dialogs::LoanerAnswer::unasked;
};
struct ChangeToKVAStatus
{ };
struct RequestSave
{ };
struct RequestCode
{ };
struct RequestSignature
{
    Job job;
    std::optional<Customer> customer{};
    SignatureType type = SignatureType::jobCreated;
    Store store;
    Worker worker;
    job_dialogs::LoanerAnswer loaner = job_dialogs::LoanerAnswer::unasked;
};
struct ProcessSignature
{
    JobToSign jobToSign;
    SignatureType type = SignatureType::jobCreated;
    std::optional<Customer> customer{};
    Store store;
    Worker worker;
    job_dialogs::LoanerAnswer loaner = job_dialogs::LoanerAnswer::unasked;
};
struct SkipRequestSignature
{
    std::optional<Customer> customer{};
    std::optional<QString> returnCard{};
    Store store;
    Worker worker;
};
struct CodeGiven
{
    QString code;
};
struct CancelSignature
{ };
struct CancelCode
{ };
struct LoadKvaInfos
{
    bool showDialog = false;
};
struct LoadInvoices
{
    bool showImei = false;
    std::optional<QString> serialNumberLabel{};
};
struct GenerateJobPdf
{
    bool withLetterPaper = false;
};
struct GenerateHistoriePdf
{
    bool withLetterPaper = false;
};
struct GenerateJobLables
{
    bool fullSet = false;
    std::optional<Branch> branch{};
};
struct GenerateKvaPdf
{
    Kva kva;
    bool withLetterPaper = false;
};
struct GenerateDeliveryNotePdf
{
    MyUser user;
};
struct RespondToThirdPartyKva
{
    bool accepted = false;
};
// The job's document changed on the server: `estimateId` is its link to the outside estimate waiting for an
// answer (empty: none waits), none when the change could not be read or may have been missed.
struct OutsideEstimateLinkChanged
{
    QString jobId;
    std::optional<QString> estimateId{};
};
struct ToggleKvaOptionSelection
{
    int groupIndex = 0;
    int positionIndex = 0;
    bool required = true;
};
struct ResetKvaOptionSelection
{ };
struct AddJob
{
    Job job;
    std::optional<Customer> customer{};
    Store store;
    Worker worker;
};
struct DeleteJob
{
    Job job;
};

} // namespace corvalind::add_job

namespace corvalind {

using AddJobEvent = std::variant<
    add_job::LoadData, add_job::LoadedJob, add_job::AddErrorToList, add_job::ReloadCustomer, add_job::ChangeData,
    add_job::NotifyCustomer, add_job::GotTrackingData, add_job::ToggleHistorie, add_job::AddHistorie,
    add_job::EditHistorie, add_job::RemoveHistorie, add_job::ShowHistorieImages, add_job::AddImagesToTrash,
    add_job::DownloadImages, add_job::EditChecklist, add_job::CopyJob, add_job::RequestReturnCard, add_job::EditJob,
    add_job::ChangeToKVAStatus, add_job::RequestSave, add_job::RequestCode, add_job::RequestSignature,
    add_job::ProcessSignature, add_job::SkipRequestSignature, add_job::CodeGiven, add_job::CancelSignature,
    add_job::CancelCode, add_job::LoadKvaInfos, add_job::LoadInvoices, add_job::GenerateJobPdf,
    add_job::GenerateHistoriePdf, add_job::GenerateJobLables, add_job::GenerateKvaPdf, add_job::GenerateDeliveryNotePdf,
    add_job::RespondToThirdPartyKva, add_job::OutsideEstimateLinkChanged, add_job::ToggleKvaOptionSelection,
    add_job::ResetKvaOptionSelection, add_job::AddJob, add_job::DeleteJob>;

} // namespace corvalind
