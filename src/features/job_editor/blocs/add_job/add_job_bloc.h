#pragma once

#include "bloc/bloc.h"
#include "bloc/form_changes.h"
#include "features/job_editor/blocs/add_job/add_job_events.h"
#include "features/job_editor/blocs/add_job/add_job_services.h"
#include "features/job_editor/blocs/add_job/add_job_state.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <optional>

namespace corvalind {

// What the job editor's form holds: the job it would save and, in quick mode, the customer it would create.
struct JobEditorForm
{
    Job job;
    std::optional<Customer> quickCustomer{};

    bool operator==(const JobEditorForm &) const = default;
};

// The state holder of one open job editor: it loads the job and what surrounds it, saves it through the pad's
// signature and every check of a change, and runs the editor's documents, mails, history and estimates.
// "Changed since loaded" compares the job the form would save with the one it made right after the editor last
// put a record into it (`AddJobState::recordsShown`).
class AddJobBloc
    : public Bloc<AddJobEvent, AddJobState>
    , public FormChanges<JobEditorForm>
{
public:
    struct Opening
    {
        MyUser myUser;
        std::optional<Customer> customer{}; // opened from a customer
        std::optional<Job> job{}; // the job the caller has at hand
        std::optional<QString> jobId{}; // a job to read from the backend
        Store store;
        bool quickMode = false;
    };

    AddJobBloc(Opening opening, AddJobRepositories repositories, AddJobServices services = {});

    // Ends the editor: withdraws an open pad request (a failure is logged and the closing goes on), stops
    // following the pad, then closes the state holder.
    static QCoro::Task<> closeEditor(std::shared_ptr<AddJobBloc> bloc);

    const AddJobRepositories &repositories() const { return m_repositories; }
    const Store &store() const { return m_store; }

protected:
    // Times, and the estimates the editor reads beside the job, are no part of what the user typed.
    JobEditorForm comparableForm(JobEditorForm form) const override;

private:
    // loading
    QCoro::Task<> onLoadData(add_job::LoadData load);
    QCoro::Task<> loadNewJob(add_job::LoadData event, std::optional<Customer> candidate);
    QCoro::Task<> loadExistingJob(add_job::LoadData event, Job job, std::optional<Customer> candidate, bool firstLoad);

    // saving and small edits
    QCoro::Task<> onEditJob(add_job::EditJob edit);
    QCoro::Task<> writeChangedJob(add_job::EditJob event, Status last);
    QCoro::Task<> onAddJob(add_job::AddJob creation);
    QCoro::Task<> onChangeData(add_job::ChangeData change);
    void onAddErrorToList(const add_job::AddErrorToList &event);
    QCoro::Task<> onReloadCustomer(add_job::ReloadCustomer event);
    QCoro::Task<> onChangeToKvaStatus(add_job::ChangeToKVAStatus);
    void onLoadedJob(const add_job::LoadedJob &event);
    QCoro::Task<> onRequestSave(add_job::RequestSave);

    // signature pad
    QCoro::Task<> onRequestSignature(add_job::RequestSignature request);
    QCoro::Task<> onProcessSignature(add_job::ProcessSignature answer);
    QCoro::Task<> onSkipRequestSignature(add_job::SkipRequestSignature skip);
    QCoro::Task<> onCancelSignature(add_job::CancelSignature);
    QCoro::Task<> onRequestCode(add_job::RequestCode);
    void onCodeGiven(const add_job::CodeGiven &event);
    QCoro::Task<> onCancelCode(add_job::CancelCode);
    void onRequestReturnCard(const add_job::RequestReturnCard &event);
    QCoro::Task<> withdrawCancelledRequest(QString failureLog, QString message);
    void stopFollowingPad();
    // What the editor does with the first answer to the request it follows (a deletion's id or the request).
    using PadAnswerHandler = std::function<void(AddJobBloc &, const SignatureMessage &)>;
    void followRequest(qint64 pad, const QString &requestId, PadAnswerHandler onAnswer);
    static QCoro::Task<> readPadAnswer(std::shared_ptr<AddJobBloc> bloc, QString requestId, PadAnswerHandler onAnswer);
    void takePadAnswer(const QString &requestId, const SignatureMessage &answer, const PadAnswerHandler &onAnswer);
    void followPad(qint64 pad, const QString &requestId, add_job::RequestSignature request);
    void followCode(qint64 pad, const QString &requestId);

    // history and checklist
    void onToggleHistorie(const add_job::ToggleHistorie &event);
    void onAddHistorie(const add_job::AddHistorie &event);
    void onEditHistorie(const add_job::EditHistorie &event);
    void onRemoveHistorie(const add_job::RemoveHistorie &event);
    QCoro::Task<> onShowHistorieImages(add_job::ShowHistorieImages event);
    void onAddImagesToTrash(const add_job::AddImagesToTrash &event);
    QCoro::Task<> onDownloadImages(add_job::DownloadImages event);
    void onEditChecklist(const add_job::EditChecklist &event);

    // documents, notification, invoices
    QCoro::Task<> onGenerateJobPdf(add_job::GenerateJobPdf event);
    QCoro::Task<> onGenerateHistoriePdf(add_job::GenerateHistoriePdf event);
    QCoro::Task<> onGenerateJobLables(add_job::GenerateJobLables request);
    QCoro::Task<> onGenerateKvaPdf(add_job::GenerateKvaPdf request);
    QCoro::Task<> onGenerateDeliveryNotePdf(add_job::GenerateDeliveryNotePdf event);
    QCoro::Task<> onNotifyCustomer(add_job::NotifyCustomer notify);
    QCoro::Task<> onLoadInvoices(add_job::LoadInvoices request);
    QCoro::Task<std::optional<QByteArray>> letterPaper(bool wanted);
    void documentFailed(const QString &logText);
    void openDocument(const std::optional<QString> &path);

    // estimates, tracking, copy, delete
    QCoro::Task<> onLoadKvaInfos(add_job::LoadKvaInfos event);
    void onToggleKvaOptionSelection(const add_job::ToggleKvaOptionSelection &event);
    void onResetKvaOptionSelection(const add_job::ResetKvaOptionSelection &event);
    QCoro::Task<> onRespondToThirdPartyKva(add_job::RespondToThirdPartyKva event);
    // While the editor holds a stored job, an estimate an outside repairer sends (or another counter answers)
    // reaches it at once.
    void followOutsideEstimates(const QString &jobId);
    QCoro::Task<> onOutsideEstimateLinkChanged(add_job::OutsideEstimateLinkChanged event);
    void onGotTrackingData(const add_job::GotTrackingData &event);
    QCoro::Task<> onCopyJob(add_job::CopyJob);
    QCoro::Task<> onDeleteJob(add_job::DeleteJob event);

    // A free storage place for the device group, or none; failures are logged with `failureLog`.
    QCoro::Task<std::optional<StoragePlace>> firstFreePlace(std::optional<QString> group,
                                                            std::optional<QString> currentJobId, QString failureLog);
    // Whether saving is refused now (a job that could not be read, a save already running); says why.
    bool refusesSave();

    AddJobRepositories m_repositories;
    AddJobServices m_services;
    Store m_store;
    // The job the screen built for saving while the pad signs it: its history pictures and other unsaved
    // parts exist only here, so the pad's answer adds only signature, status and return card to it.
    std::optional<Job> m_jobAwaitingPad;
    // The clerk's answer about the loaner given before that save asked for the signature.
    job_dialogs::LoanerAnswer m_loanerAnswerAwaitingPad = job_dialogs::LoanerAnswer::unasked;
    QMetaObject::Connection m_padConnection;
    QMetaObject::Connection m_padLiveConnection;
    // The request whose first answer is still to come; empty once it was taken or the request was given up.
    QString m_padAwaitedId;
    bool m_followingPad = false;
    bool m_saving = false;
    QString m_estimatesFollowedFor;
};

} // namespace corvalind
