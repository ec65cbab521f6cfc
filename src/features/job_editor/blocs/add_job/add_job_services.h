#pragma once

#include "repositories/branch_repository/models/branch.h"
#include "repositories/condition_repository/appwrite_condition_repository.h"
#include "repositories/customer_repository/customer_repo.h"
#include "repositories/device_repository/device_repo.h"
#include "repositories/error_repository/error_repo.h"
#include "repositories/invoice_repository/invoice_repo.h"
#include "repositories/invoice_repository/job_invoice_figures.h"
#include "repositories/job_repository/job_notifier.h"
#include "repositories/job_repository/job_repo.h"
#include "repositories/job_repository/models/external_kva.h"
#include "repositories/kva_repository/kva_repo.h"
#include "repositories/loaner_repository/loaner_repo.h"
#include "repositories/part_repository/part_repo.h"
#include "repositories/process_repository/appwrite_process_repository.h"
#include "repositories/signature_repository/signature_repo.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/storage_place_repository/storage_place_repo.h"
#include "repositories/store_repository/store_repo.h"
#include "repositories/user_repository/models/my_user.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvalind {

// The printed documents of a job. The application implements it with the document builder (which needs Qt
// Widgets for printing, so the state holder cannot link it); each call answers the file written, when there
// is one, and `open` shows a file in its default program.
class JobDocuments
{
public:
    struct JobSheet
    {
        Job job;
        Customer customer;
        Device device;
        bool withLetterPaper = false;
        std::optional<QByteArray> letterPaper{};
        Store store;
        std::optional<Loaner> loaner{};
        std::optional<QByteArray> createdSignature{};
        std::optional<QByteArray> finishedSignature{};
    };
    struct HistorySheet
    {
        Job job;
        Customer customer;
        bool withLetterPaper = false;
        std::optional<QByteArray> letterPaper{};
        Store store;
        QHash<QString, QByteArray> images{}; // by image id
    };
    struct Labels
    {
        Job job;
        Customer customer;
        std::optional<Branch> branch{};
        Store store;
        bool fullSet = false; // three labels and the pick-up receipt instead of one label
    };
    struct EstimateSheet
    {
        Kva kva;
        Job job;
        Customer customer;
        Store store;
        bool withLetterPaper = false;
        std::optional<QByteArray> letterPaper{};
    };
    struct DeliveryNoteSheet
    {
        DeliveryNote deliveryNote;
        Job job;
        QString pin;
        QString freeText;
        Store store;
        MyUser user;
    };

    virtual ~JobDocuments() = default;
    virtual QCoro::Task<std::optional<QString>> jobSheet(JobSheet sheet) = 0;
    virtual QCoro::Task<std::optional<QString>> historySheet(HistorySheet sheet) = 0;
    // Sent to the printer; no file comes back.
    virtual QCoro::Task<void> labels(Labels labels) = 0;
    virtual QCoro::Task<std::optional<QString>> estimateSheet(EstimateSheet sheet) = 0;
    virtual QCoro::Task<std::optional<QString>> deliveryNoteSheet(DeliveryNoteSheet sheet) = 0;
    virtual void open(const QString &path) = 0;
};

// Thrown by OutsideEstimates::respond when the decision is stored but the repairer could not be told.
struct OutsideDecisionUntold
{
    Job answered; // the job as the stored decision left it
    QString reason; // German, may be empty
};

// The estimates outside repairers submit for a job, and the shop's answer to them.
class OutsideEstimates
{
public:
    virtual ~OutsideEstimates() = default;
    // The job's newest outside estimate when nobody has decided on it yet, else none.
    virtual QCoro::Task<std::optional<ExternalKVA>> mostRecentUndecided(QString jobId) = 0;
    // Stores the decision, unlinks the estimate from the job and tells the repairer; answers the job without
    // the link. Throws OutsideDecisionUntold when only the telling failed.
    virtual QCoro::Task<Job> respond(Job job, ExternalKVA estimate, bool accepted, Store store) = 0;
    // Every change of the job's document with its link to the estimate waiting for an answer (empty: none);
    // none when estimates cannot be followed while the editor is open.
    virtual std::unique_ptr<RecordStream<QString>> followEstimateLink(QString jobId)
    {
        Q_UNUSED(jobId);
        return nullptr;
    }
};

// The records the job editor reads and writes.
struct AddJobRepositories
{
    std::shared_ptr<JobRepository> jobs;
    std::shared_ptr<CustomerRepository> customers;
    std::shared_ptr<AppwriteStatusRepository> statuses;
    std::shared_ptr<StoragePlaceRepository> storagePlaces;
    std::shared_ptr<DeviceRepository> devices;
    std::shared_ptr<AppwriteConditionRepository> conditions;
    std::shared_ptr<ErrorRepository> errors;
    std::shared_ptr<LoanerRepository> loaners;
    std::shared_ptr<AppwriteProcessRepository> processes;
    std::shared_ptr<SignatureRepository> signatures;
    std::shared_ptr<PartRepository> parts;
    std::shared_ptr<KvaRepository> kvas;
    std::shared_ptr<InvoiceRepository> invoices;
    std::shared_ptr<JobInvoiceFigures> invoiceFigures;
    std::shared_ptr<StoreRepository> stores;
};

// What the editor hands to services outside the records. A missing one makes its actions fail with a German
// message (documents, mail) or leaves the outside estimates out.
struct AddJobServices
{
    std::shared_ptr<JobNotifier> notifier;
    std::shared_ptr<JobDocuments> documents;
    std::shared_ptr<OutsideEstimates> outsideEstimates;
};

} // namespace corvalind
