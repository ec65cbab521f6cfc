#pragma once

#include "bloc/bloc.h"
#include "core/utils/file_output.h"
#include "features/shell/blocs/record_list/list_paging.h"
#include "repositories/branch_repository/models/branch.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/invoice_repository/models/invoice_position.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/status_repository/models/status.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

class AppwriteBranchRepository;
class AppwriteStatusRepository;
class CustomerRepository;
class JobInvoiceFigures;
class JobRepository;
class KvaRepository;

// What the job list signals. `openJob`, `openInvoice`, `openCustomerDialog`, `csvSuccess` and `error` are
// one-shot: the screen answers each emission once.
enum class JobStatus { loading, loaded, error, openJob, openInvoice, openCustomerDialog, csvSuccess };

// The job list: one page of 25 jobs with the filters that produced it, the selection for a combined invoice
// and the one-shot payloads the screen answers.
struct JobState
{
    JobStatus status = JobStatus::loading;
    std::optional<QList<Job>> data{};
    std::optional<int> totalDocumentCount{};
    std::optional<int> offset{};
    ListPaging paging{};
    std::optional<QString> query{};
    bool showArchived = false;
    bool showAllBranches = false;
    std::optional<QString> branchId{}; // the branch listed while not showing all branches
    bool showOnlyMyJobs = false;
    std::optional<QString> worker{}; // the signed-in user, for "only my jobs"
    std::optional<QList<Branch>> branches{};
    std::optional<Customer> customerDialogData{};
    std::optional<QString> jobId{};
    QList<Job> selectedJobs{}; // in the order of selection, all of one customer
    std::optional<Customer> invoiceCustomer{};
    std::optional<QList<InvoicePosition>> positions{};
    std::optional<CsvRows> csvData{};
    std::optional<QList<Status>> availableStatus{};
    QStringList selectedStatus{}; // status ids; empty lists every status
    bool sortDate = false; // newest change first instead of highest number first
    std::optional<QString> message{};
    bool messageOverride = false;

    // A field not given keeps its value; `customerDialogData` given as none clears it.
    struct Changes
    {
        std::optional<JobStatus> status{};
        std::optional<QList<Job>> data{};
        std::optional<int> totalDocumentCount{};
        std::optional<int> offset{};
        std::optional<ListPaging> paging{};
        std::optional<QString> query{};
        std::optional<bool> showArchived{};
        std::optional<bool> showAllBranches{};
        std::optional<QString> branchId{};
        std::optional<bool> showOnlyMyJobs{};
        std::optional<QString> worker{};
        std::optional<QList<Branch>> branches{};
        std::optional<std::optional<Customer>> customerDialogData{};
        std::optional<QString> jobId{};
        std::optional<QList<Job>> selectedJobs{};
        std::optional<Customer> invoiceCustomer{};
        std::optional<QList<InvoicePosition>> positions{};
        std::optional<CsvRows> csvData{};
        std::optional<QList<Status>> availableStatus{};
        std::optional<QStringList> selectedStatus{};
        std::optional<bool> sortDate{};
        std::optional<QString> message{};
        std::optional<bool> messageOverride{};
    };
    JobState copyWith(const Changes &changes) const;

    bool operator==(const JobState &) const = default;
};

namespace job_texts {
inline const QString kBranchesNotLoaded = QStringLiteral("Filialen konnten nicht geladen werden");
inline const QString kJobsNotLoaded = QStringLiteral("Die Aufträge konnten nicht geladen werden.");
inline const QString kCustomerNotLoaded = QStringLiteral("Der Kunde konnte nicht geladen werden.");
inline const QString kPositionsNotMade = QStringLiteral("Fehler beim Generieren der Rechnungspositionen");
inline const QString kNoInvoiceCustomer = QStringLiteral("Der erste ausgewählte Auftrag hat keinen Kunden.");
inline const QString kOtherCustomer = QStringLiteral(
    "Eine Sammelrechnung enthält nur Aufträge eines Kunden. Der Auftrag gehört zu einem anderen Kunden.");
inline const QString kCsvNotMade = QStringLiteral("CSV Datei konnte nicht erstellt werden");
inline const QString kStatusNotLoaded = QStringLiteral("Fehler beim Laden der verfügbaren Status");
} // namespace job_texts

// The events of the job list; their own namespace, because the job editor uses some of the same names.
namespace jobs {

// Follow the jobs collection: every change reloads the current page with its search text.
struct JobSubscribe
{ };
// The store's branches, then the first page limited to the user's branch (none: every branch).
struct LoadBranchesJob
{
    std::optional<QString> branchId{};
};
// A page. A field not given keeps the state's value, except the page: a turn from the page shown, else the
// offset (none: the first page). `reset` also clears the selection, the status whitelist and the date order,
// persisted ones included.
struct LoadJob
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
    std::optional<QString> query{};
    std::optional<bool> showArchived{};
    std::optional<bool> showAllBranches{};
    std::optional<QString> branchId{};
    std::optional<bool> showOnlyMyJobs{};
    std::optional<QString> worker{};
    bool reset = false;

    bool operator==(const LoadJob &) const = default;
};
struct LoadCustomerDialog
{
    QString customerId;
};
struct OpenJob
{
    QString jobId;
};
// The screen opened the job it was asked to.
struct ReceivedStatus
{ };
// The positions of one invoice for the selected jobs: from their faults, or from their newest estimates.
struct RouteToInvoice
{
    bool fromJobs = true;
    bool showIMEI = false;
    std::optional<QString> serialLabel{}; // the shop's own name for "Seriennummer"
};
// Toggles the job's selection (matched by id); none changes nothing.
struct SelectJob
{
    std::optional<Job> job{};
};
struct ExportCsvJob
{ };
struct LoadAvailableStatus
{ };
struct ToggleStatusSelection
{
    QString statusId;
};
struct ToggleSortDate
{ };

} // namespace jobs

using JobEvent =
    std::variant<jobs::JobSubscribe, jobs::LoadBranchesJob, jobs::LoadJob, jobs::LoadCustomerDialog, jobs::OpenJob,
                 jobs::ReceivedStatus, jobs::RouteToInvoice, jobs::SelectJob, jobs::ExportCsvJob,
                 jobs::LoadAvailableStatus, jobs::ToggleStatusSelection, jobs::ToggleSortDate>;

// What the job list reads and follows. New repositories for each job list page.
struct JobListRepositories
{
    std::shared_ptr<JobRepository> jobs;
    std::shared_ptr<KvaRepository> kvas;
    std::shared_ptr<CustomerRepository> customers;
    std::shared_ptr<JobInvoiceFigures> invoiceFigures;
    std::shared_ptr<AppwriteBranchRepository> branches;
    std::shared_ptr<AppwriteStatusRepository> statuses;
};

// The state holder of the job list page. The status whitelist and the date order start from the persisted
// cache entries "selectedStatus" and "sortDate" and are written back whenever they change.
class JobBloc : public Bloc<JobEvent, JobState>
{
public:
    explicit JobBloc(JobListRepositories repositories);

private:
    void onSubscribe(const jobs::JobSubscribe &event);
    QCoro::Task<> onLoadBranches(jobs::LoadBranchesJob event);
    QCoro::Task<> onLoadJob(jobs::LoadJob event);
    QCoro::Task<> onLoadCustomerDialog(jobs::LoadCustomerDialog event);
    void onOpenJob(const jobs::OpenJob &event);
    void onReceivedStatus(const jobs::ReceivedStatus &event);
    QCoro::Task<> onRouteToInvoice(jobs::RouteToInvoice event);
    void onSelectJob(const jobs::SelectJob &event);
    QCoro::Task<> onExportCsv(jobs::ExportCsvJob event);
    QCoro::Task<> onLoadAvailableStatus(jobs::LoadAvailableStatus event);
    void onToggleStatusSelection(const jobs::ToggleStatusSelection &event);
    void onToggleSortDate(const jobs::ToggleSortDate &event);

    QCoro::Task<QList<InvoicePosition>> positionsFromEstimates(QList<Job> jobs, bool showIMEI,
                                                               std::optional<QString> serialLabel);
    void emitError(const QString &message, bool messageOverride = false);

    JobListRepositories m_repositories;
};

} // namespace corvalind
