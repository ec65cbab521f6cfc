#pragma once

// The job editor's state holder against the local server: a shop with the statuses, customer, device, process and
// storage places a job needs, the editor built over the shop's real repositories, and stand-ins only where no
// local peer exists (mail, documents, outside estimates).

#include "../../repositories/store_fixture.h"

#include "bloc/testing/bloc_recorder.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace corvalind::testing {

// Records the mails it was asked for and answers as told.
class RecordingNotifier : public JobNotifier
{
public:
    bool sends = true; // whether a mail "left"
    bool fails = false;
    QStringList sent; // "job", "kva", "status <name>"
    std::vector<std::pair<std::optional<QString>, std::optional<QString>>> tracking; // per status mail

    QCoro::Task<bool> sendJobEmail(Job, Customer, std::optional<Device>, Store) override;
    QCoro::Task<bool> sendKVAEmail(std::optional<Kva>, Job, Customer, Store) override;
    QCoro::Task<bool> sendStatusNotificationEmail(Job, Customer, Status status, Store, std::optional<QString> carrier,
                                                  std::optional<QString> trackingNumber) override;

private:
    bool answer(const QString &kind);
};

// Records what was printed; answers a file path for every document but the labels.
class RecordingDocuments : public JobDocuments
{
public:
    bool fails = false;
    bool writesNothing = false; // answers no file, as a builder that wrote none
    std::vector<JobSheet> jobSheets;
    std::vector<HistorySheet> historySheets;
    std::vector<Labels> labelRuns;
    std::vector<EstimateSheet> estimateSheets;
    std::vector<DeliveryNoteSheet> deliveryNotes;
    QStringList opened;

    QCoro::Task<std::optional<QString>> jobSheet(JobSheet sheet) override;
    QCoro::Task<std::optional<QString>> historySheet(HistorySheet sheet) override;
    QCoro::Task<void> labels(Labels labels) override;
    QCoro::Task<std::optional<QString>> estimateSheet(EstimateSheet sheet) override;
    QCoro::Task<std::optional<QString>> deliveryNoteSheet(DeliveryNoteSheet sheet) override;
    void open(const QString &path) override { opened << path; }

private:
    std::optional<QString> written(const QString &name);
};

// The outside repairers' estimates have no collection on the local server yet.
class StandInOutsideEstimates : public OutsideEstimates
{
public:
    std::optional<ExternalKVA> undecided;
    bool lookupFails = false;
    std::vector<std::pair<QString, bool>> answers; // estimate id, accepted

    QCoro::Task<std::optional<ExternalKVA>> mostRecentUndecided(QString jobId) override;
    QCoro::Task<Job> respond(Job job, ExternalKVA estimate, bool accepted, Store store) override;
};

class AddJobTest : public StoreTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    AddJobRepositories repositories() const;
    // An editor over the shop's repositories; closed at the end of the test.
    std::shared_ptr<AddJobBloc> openEditor(AddJobBloc::Opening opening);
    AddJobBloc::Opening newJobOpening() const;
    AddJobBloc::Opening openingById(const QString &jobId) const;
    // Opens the editor on a stored job by id and waits for the first complete state.
    std::shared_ptr<AddJobBloc> openStored(const Job &job);

    // A job created through the repository, as a counter save leaves it.
    Job storeJob(Job job);
    // A job for the shop's customer and device in the first status.
    Job draftJob() const;
    Job readJob(const QString &id);
    // Writes keys of a stored job's document as they are, past the repository.
    void patchJob(const QString &id, const Json &data);

    // Waits until the editor has no running handler and reached `status` (or any when none is given).
    static bool reaches(const std::shared_ptr<AddJobBloc> &bloc, AddJobStatus status, int timeoutMs = 8000);
    static bool settles(const std::shared_ptr<AddJobBloc> &bloc, int timeoutMs = 8000);

public:
    // The shop's records the tests work with, and the stand-ins the editors are given.
    MyUser user;
    Worker worker;
    Store store;
    Status first, kvaAsked, inRepair, shipped, accepted, last;
    Process mainProcess;
    Customer customer;
    Device device;
    StoragePlace placeA, placeB;
    Condition scratched;
    Loaner loaner;
    std::shared_ptr<RecordingNotifier> notifier;
    std::shared_ptr<JobNotifier> editorNotifier; // the editors' mailer in place of `notifier` when set
    std::shared_ptr<RecordingDocuments> documents;
    std::shared_ptr<StandInOutsideEstimates> outside;
    std::shared_ptr<JobRepository> jobs;

private:
    std::vector<std::shared_ptr<AddJobBloc>> m_editors;
};

} // namespace corvalind::testing
