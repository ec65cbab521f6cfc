// Pictures of the job list for review, by hand: `job_list_shots <folder>` writes the page in the light and the
// dark theme at 1600 and 700 pixels wide, over a small shop on the local server.
#include "appwrite/databases.h"
#include "components/theme.h"
#include "corvalind/backend_ids.h"
#include "features/jobs/screens/jobs_screen.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/invoice_repository/appwrite_job_invoice_figures.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "support/await_task.h"
#include "support/shot_stage.h"
#include "support/test_server.h"
#include "support/wait_until.h"

#include <QApplication>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Works on its own copy, so the list entry changes only when the caller assigns the server's
// answer back.
Status withColor(Status status, std::optional<QColor> color, StatusType type)
{
    status.color = color;
    status.type = type;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin when it is constructed.
    preferOffscreen();
    QApplication app(argc, argv);
    const std::optional<QString> shots = shotFolder(argc, argv, "job_list_shots");
    if (!shots)
        return 2;
    const QString folder = *shots;
    ShotShop stage;
    // References into the stage, which therefore has to live until the last picture is written.
    const TestShop &shop = stage.shop;
    const std::shared_ptr<StoreScope> &scope = stage.scope;
    AppwriteStatusRepository statusRepository(scope);
    // Indexes 0 to 3 are rewritten below and the jobs use 0 to 4, so the shop must come with at
    // least five statuses.
    QList<Status> statuses = await(statusRepository.listAllStatus());
    // The shop's statuses in the colours a shop gives them, and the estimate types without a colour of their own.
    statuses[0] = await(statusRepository.updateStatus(withColor(statuses[0], std::nullopt, StatusType::defaultStatus)));
    // A fully transparent colour is a set value, unlike the nullopt of the first status, so both
    // ways of having no visible colour are on the page.
    statuses[1] = await(
        statusRepository.updateStatus(withColor(statuses[1], QColor(0, 0, 0, 0), StatusType::kvaAccepted)));
    statuses[2] = await(
        statusRepository.updateStatus(withColor(statuses[2], QColor(0, 0, 0, 0), StatusType::kvaDeclinedReturn)));
    statuses[3] = await(
        statusRepository.updateStatus(withColor(statuses[3], QColor(0xFFB3E5FC), StatusType::inRepair)));
    AppwriteBranchRepository branches(scope);
    Branch mitte;
    mitte.number = 1;
    mitte.name = u"Mitte"_s;
    // Replaced by the server's answer, because the jobs and the screen inputs need the id given
    // there.
    mitte = await(branches.createBranch(mitte));
    Branch nord;
    nord.number = 2;
    nord.name = u"Nord"_s;
    nord = await(branches.createBranch(nord));

    const QStringList customers{u"Kim Müller"_s,      u"Jonas Schmidt"_s, u"Aylin Yılmaz"_s,
                                u"Marta Schneider"_s, u"Paul Fischer"_s,  u"Sofia Weber"_s};
    const QStringList models{u"iPhone 13"_s, u"Galaxy S21"_s, u"Pixel 7"_s, u"iPad Air (5. Generation)"_s,
                             u"Redmi Note 11"_s};
    appwrite::Databases databases(scope->client());
    // The fields repeat at different intervals, so 32 jobs mix statuses, branches, workers and
    // gaps without a table of cases. Numbers run from 24001 to 24032.
    for (int i = 0; i < 32; ++i) {
        Job job;
        job.number = QString::number(24001 + i);
        job.customer = customers[i % customers.size()];
        // Uses the same index as the name above, so equal names share an id: jobs 0, 6 and 12 all
        // belong to kunde-0. The picture with a selected job needs several jobs of one customer.
        job.customerId = u"kunde-%1"_s.arg(i % customers.size());
        job.modell = models[i % models.size()];
        // Every fourth job has no storage place. The others follow i % 12 + 1, so i = 1 and i = 13
        // both lie in Fach 2.
        job.storage = i % 4 == 0 ? QString() : u"Fach %1"_s.arg(i % 12 + 1);
        // Jobs 6, 13, 20 and 27 point to a status id that is not among the shop's, to show how the
        // list draws one it cannot find.
        job.statusId = i % 7 == 6 ? u"status-unbekannt"_s : statuses[i % 5].id;
        job.branchID = i % 3 == 0 ? nord.id : mitte.id;
        job.worker = i % 2 == 0 ? u"w-anna"_s : u"w-ben"_s;
        if (i % 9 == 2)
            job.externalKvaId = u"extern-%1"_s.arg(i);
        JobHistorie entry;
        // Jobs 5, 16 and 27 were last touched ten days ago, the others yesterday.
        entry.datum = QDateTime::currentDateTimeUtc().addDays(i % 11 == 5 ? -10 : -1);
        entry.message = u"Auftrag angelegt"_s;
        job.historie = QList<JobHistorie>{entry};
        // Written straight as a document, so the chosen number and the back-dated history entry go
        // in as set above.
        await(databases.createDocument(shop.databaseId, QString::fromLatin1(backend_ids::collection::kJobs),
                                       u"unique()"_s, JobEntity::toJson(job, shop.storeId)));
    }

    Worker anna;
    anna.id = u"w-anna"_s;
    anna.firstName = u"Anna"_s;
    anna.lastName = u"Berg"_s;
    Worker ben;
    ben.id = u"w-ben"_s;
    ben.firstName = u"Ben"_s;
    ben.lastName = u"Kaya"_s;
    // The worker ids match those put on the jobs, so the list can find a name for them.
    const JobsScreenInputs inputs{
        .workers = {anna, ben}, .projectedSales = 4280.5, .userId = u"w-anna"_s, .userBranchId = mitte.id};

    // The theme is applied before the screens of its round are built.
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        for (const int width : {1600, 700}) {
            // Each width gets its own state holder and screen, so the job selected at the end of
            // the light 1600 round is not carried into the next picture.
            auto bloc = std::make_shared<JobBloc>(
                JobListRepositories{.jobs = std::make_shared<AppwriteJobRepository>(scope),
                                    .kvas = std::make_shared<AppwriteKvaRepository>(scope),
                                    .customers = std::make_shared<AppwriteCustomerRepository>(scope),
                                    .invoiceFigures = std::make_shared<AppwriteJobInvoiceFigures>(scope),
                                    .branches = std::make_shared<AppwriteBranchRepository>(scope),
                                    .statuses = std::make_shared<AppwriteStatusRepository>(scope)});
            JobsScreen screen(
                bloc, {},
                DataTableEnvironment{.isAdmin = [] { return true; }, .hasStatisticDocument = [] { return true; }}, {});
            screen.setInputs(inputs);
            screen.resize(width, 900);
            screen.show();
            bloc->add(jobs::LoadBranchesJob{.branchId = mitte.id});
            // Waits for the first page, so the picture does not catch the loading state. The
            // selection below also takes its job from this data.
            waitUntil([&] { return bloc->isIdle() && bloc->state().status == JobStatus::loaded; });
            const QString theme = dark ? u"dark"_s : u"light"_s;
            // The dark theme at 700 pixels gives job-list-dark-700.png.
            saveShot(screen, u"%1/job-list-%2-%3.png"_s.arg(folder, theme).arg(width));
            // Only the light 1600 round goes on to the selected picture, which makes five files in
            // all.
            if (dark || width != 1600)
                continue;
            // A job chosen for a combined invoice: the list keeps to its customer and offers the two invoices.
            bloc->add(jobs::SelectJob{.job = bloc->state().data->at(0)});
            // The status can still read loaded from the first page, so idle is asked for as well
            // before the picture is taken.
            waitUntil([&] { return bloc->isIdle() && bloc->state().status == JobStatus::loaded; });
            saveShot(screen, u"%1/job-list-light-1600-selected.png"_s.arg(folder));
        }
    }
    return 0;
}
