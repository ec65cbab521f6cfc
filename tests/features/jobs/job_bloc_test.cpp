// The job list's state holder against a shop on the local server.
#include "job_list_fixture.h"

#include "core/cache.h"
#include "core/preferences.h"
#include "core/utils/file_output.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/kva_repository/appwrite_kva_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// ---- paging -------------------------------------------------------------------------------------------------

struct PageCase
{
    int jobs;
    std::optional<int> asked;
    int offset; // where the page shown starts
    int rows;
};

TEST_F(JobListTest, PagesOfTwentyFiveAndAnOffsetPastTheEndShowsTheLastPage)
{
    seedJobs(40);
    auto bloc = makeBloc();
    const PageCase cases[] = {
        {40, std::nullopt, 0, 25}, // no offset: the first page
        {40, 25, 25, 15},          {40, 20, 20, 20}, {40, 50, 25, 15}, // past the end: the last page
        {40, 40, 25, 15}, // exactly the end: nothing there, so the last page
        {40, 500, 25, 15}, // far past the end: still the last page, not one page back
        {40, -25, 0, 25},
    };
    for (const PageCase &c : cases) {
        bloc->add(jobs::LoadJob{.offset = c.asked});
        ASSERT_TRUE(settle(bloc)) << c.asked.value_or(-1);
        EXPECT_EQ(bloc->state().offset, c.offset) << c.asked.value_or(-1);
        EXPECT_EQ(bloc->state().totalDocumentCount, c.jobs);
        EXPECT_EQ(bloc->state().data->size(), c.rows) << c.asked.value_or(-1);
    }
    // Highest number first, across the pages.
    bloc->add(jobs::LoadJob{.offset = 25});
    ASSERT_TRUE(settle(bloc));
    EXPECT_EQ(bloc->state().data->first().number, u"1015"_s);
    EXPECT_EQ(bloc->state().data->last().number, u"1001"_s);

    // A filter that finds nothing leaves the first (empty) page.
    bloc->add(jobs::LoadJob{.offset = 25, .query = u"kein-solcher-auftrag"_s});
    ASSERT_TRUE(settle(bloc));
    EXPECT_EQ(bloc->state().offset, 0);
    EXPECT_EQ(bloc->state().totalDocumentCount, 0);
    EXPECT_TRUE(bloc->state().data->isEmpty());
}

TEST(LastPageOffset, OfTotals)
{
    const std::pair<qint64, int> cases[] = {{0, 0}, {1, 0}, {25, 0}, {26, 25}, {40, 25}, {50, 25}, {51, 50}};
    for (const auto &[total, offset] : cases)
        EXPECT_EQ(lastPageOffset(total), offset) << total;
}

// ---- search while typing ------------------------------------------------------------------------------------

TEST_F(JobListTest, ASlowAnswerOfAnEarlierKeystrokeNeverReplacesTheNewerPage)
{
    seedJobs(6, 1001, [](Job &job, int i) { job.customer = i < 4 ? u"Kim Müller"_s : u"Kim Möller"_s; });
    auto bloc = makeBloc();
    // "M" answers slowly, "Mö" quickly: the page of "Mö" arrives first and must stay.
    jobs().hold(u"M"_s);
    bloc->add(jobs::LoadJob{.query = u"M"_s});
    bloc->add(jobs::LoadJob{.query = u"Mö"_s});
    ASSERT_TRUE(waitUntil([&] { return jobs().answered().contains(u"Mö"_s); }));
    ASSERT_TRUE(waitUntil([&] { return bloc->state().status == JobStatus::loaded; }));
    EXPECT_EQ(bloc->state().totalDocumentCount, 2);
    jobs().release(u"M"_s);
    ASSERT_TRUE(settle(bloc));
    ASSERT_EQ(jobs().answered(), (QStringList{u"Mö"_s, u"M"_s})) << "the slow answer came after the fast one";
    EXPECT_EQ(bloc->state().query, u"Mö"_s);
    EXPECT_EQ(bloc->state().totalDocumentCount, 2);
    EXPECT_EQ(numbersOf(*bloc->state().data), (QStringList{u"1006"_s, u"1005"_s}));
}

// ---- status whitelist and date order --------------------------------------------------------------------------

TEST_F(JobListTest, TheStatusWhitelistIsKeptAcrossRestartsAndTheResetClearsItForGood)
{
    // A new shop comes with its own statuses; three of them are enough here.
    const QList<Status> shops = await(AppwriteStatusRepository(scope()).listAllStatus());
    ASSERT_GE(shops.size(), 3);
    const Status &open = shops[0];
    const Status &repair = shops[1];
    const Status &done = shops[2];
    seedJobs(6, 1001, [&](Job &job, int i) {
        const Status &status = i % 3 == 0 ? open : (i % 3 == 1 ? repair : done);
        job.statusId = status.id;
    });
    auto bloc = makeBloc();
    bloc->add(jobs::LoadAvailableStatus{});
    ASSERT_TRUE(settle(bloc));
    ASSERT_TRUE(bloc->state().availableStatus);
    EXPECT_EQ(*bloc->state().availableStatus, shops);

    bloc->add(jobs::ToggleStatusSelection{.statusId = repair.id});
    bloc->add(jobs::ToggleStatusSelection{.statusId = done.id});
    bloc->add(jobs::ToggleStatusSelection{.statusId = open.id});
    bloc->add(jobs::ToggleStatusSelection{.statusId = open.id});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
    EXPECT_EQ(bloc->state().selectedStatus, (QStringList{repair.id, done.id}));
    EXPECT_EQ(Preferences::stringListValue(u"selectedStatus"_s), (QStringList{repair.id, done.id}));
    bloc->add(jobs::ToggleSortDate{});
    ASSERT_TRUE(settle(bloc));
    EXPECT_TRUE(Preferences::boolValue(u"sortDate"_s, false));
    // Toggling does not reload; the date order does, with the whitelist applied.
    EXPECT_EQ(bloc->state().totalDocumentCount, 4);
    for (const Job &job : *bloc->state().data)
        EXPECT_NE(job.statusId, open.id);

    // A restart: the preferences come back into the cache, and a new list starts from them.
    cache().clearForTests();
    loadCache();
    bloc = makeBloc();
    EXPECT_EQ(bloc->state().selectedStatus, (QStringList{repair.id, done.id}));
    EXPECT_TRUE(bloc->state().sortDate);

    // The table's reset clears both, in the state and in the preferences.
    bloc->add(jobs::LoadJob{.query = QString(), .showArchived = false, .reset = true});
    ASSERT_TRUE(settle(bloc));
    EXPECT_TRUE(bloc->state().selectedStatus.isEmpty());
    EXPECT_FALSE(bloc->state().sortDate);
    EXPECT_EQ(bloc->state().totalDocumentCount, 6);
    EXPECT_TRUE(Preferences::stringListValue(u"selectedStatus"_s, {u"x"_s}).isEmpty());
    EXPECT_FALSE(Preferences::boolValue(u"sortDate"_s, true));
    cache().clearForTests();
    loadCache();
    EXPECT_TRUE(makeBloc()->state().selectedStatus.isEmpty());
}

TEST_F(JobListTest, AStatusDeletedSinceItWasChosenLeavesTheWhitelist)
{
    const Status kept = createStatus(u"Angenommen"_s, 0);
    const Status gone = createStatus(u"Alt"_s, 1);
    const qsizetype before = await(AppwriteStatusRepository(scope()).listAllStatus()).size();
    cache().put(cache_keys::selectedStatus, QStringList{gone.id, kept.id});
    saveCache();
    await(AppwriteStatusRepository(scope()).deleteStatus(gone));

    auto bloc = makeBloc();
    EXPECT_EQ(bloc->state().selectedStatus, (QStringList{gone.id, kept.id}));
    bloc->add(jobs::LoadAvailableStatus{});
    ASSERT_TRUE(settle(bloc));
    EXPECT_EQ(bloc->state().selectedStatus, QStringList{kept.id});
    EXPECT_EQ(Preferences::stringListValue(u"selectedStatus"_s), QStringList{kept.id});

    // Loaded once per list: a status added later is not fetched again.
    createStatus(u"Neu"_s, 2);
    bloc->add(jobs::LoadAvailableStatus{});
    ASSERT_TRUE(settle(bloc));
    EXPECT_EQ(bloc->state().availableStatus->size(), before - 1);
}

// ---- realtime -------------------------------------------------------------------------------------------------

TEST_F(JobListTest, AJobCreatedOnAnotherDeviceAppearsWhileThePageStays)
{
    seedJobs(30);
    auto bloc = makeBloc();
    bloc->add(jobs::JobSubscribe{});
    bloc->add(jobs::LoadJob{.offset = 25, .query = u"Kim"_s});
    ASSERT_TRUE(settle(bloc));
    ASSERT_EQ(bloc->state().data->size(), 5);
    const int loads = jobs().pageLoads();

    // The counter of another device saves a new job.
    const auto other = server().ownerScope(shop());
    Job job;
    job.modell = u"Pixel 7"_s;
    Customer customer;
    customer.firstName = u"Kim"_s;
    customer.lastName = u"Neu"_s;
    customer.id = u"kunde-neu"_s;
    await(AppwriteJobRepository(other).createJob(job, customer, std::nullopt, u"Lena"_s, Store()));

    ASSERT_TRUE(waitUntil([&] { return bloc->state().totalDocumentCount == 31 && bloc->isIdle(); }));
    EXPECT_GT(jobs().pageLoads(), loads);
    EXPECT_EQ(bloc->state().offset, 25);
    EXPECT_EQ(bloc->state().query, u"Kim"_s);
    EXPECT_EQ(bloc->state().data->size(), 6);

    // Closing the list ends the following: a further job reloads nothing.
    bloc->close();
    const int closedAt = jobs().pageLoads();
    await(AppwriteJobRepository(other).createJob(job, customer, std::nullopt, u"Lena"_s, Store()));
    // A closed list hears nothing more, so nothing comes after the job to wait for: only a time lets a wrongly
    // kept subscription show itself.
    constexpr int kClosedListMs = 300;
    QTest::qWait(kClosedListMs);
    EXPECT_EQ(jobs().pageLoads(), closedAt);
}

// ---- selection and the combined invoice ---------------------------------------------------------------------

class JobSelectionTest : public JobListTest
{
protected:
    void SetUp() override
    {
        JobListTest::SetUp();
        m_anna = createCustomer(u"Anders"_s);
        m_bert = createCustomer(u"Berger"_s);
        Device device;
        device.group = u"Smartphone"_s;
        device.manufacturer = u"Fernwerk"_s;
        device.modell = u"F12"_s;
        device.errorPrices = {{u"f-display"_s, 129.0, 108.4, true}};
        device = await(AppwriteDeviceRepository(scope()).createDevice(device));
        Error display;
        display.id = u"f-display"_s;
        display.name = u"Display"_s;
        m_annas = seedJobs(3, 2001, [&](Job &job, int) {
            job.customerId = m_anna.id;
            job.deviceID = device.id;
            job.error = {display};
        });
        m_berts = seedJobs(2, 3001, [&](Job &job, int) { job.customerId = m_bert.id; });
        m_bloc = makeBloc();
        m_bloc->add(jobs::LoadJob{});
        ASSERT_TRUE(settle(m_bloc));
    }

    void select(const Job &job)
    {
        m_bloc->add(jobs::SelectJob{.job = job});
        ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle(); }));
    }

    Customer m_anna, m_bert;
    QList<Job> m_annas, m_berts;
    std::shared_ptr<JobBloc> m_bloc;
};

TEST_F(JobSelectionTest, OneCustomerPerInvoiceAndTheListFollowsTheFirstSelection)
{
    EXPECT_EQ(m_bloc->state().totalDocumentCount, 5);

    // The first job limits the list to its customer.
    select(m_annas[0]);
    EXPECT_EQ(m_bloc->state().totalDocumentCount, 3);
    for (const Job &job : *m_bloc->state().data)
        EXPECT_EQ(job.customerId, m_anna.id);
    // A second job of that customer does not reload.
    int loads = jobs().pageLoads();
    select(m_annas[1]);
    EXPECT_EQ(jobs().pageLoads(), loads);
    EXPECT_EQ(numbersOf(m_bloc->state().selectedJobs), (QStringList{u"2001"_s, u"2002"_s}));

    // A job of another customer (a tap before the limited page arrived) is refused.
    select(m_berts[0]);
    EXPECT_EQ(m_bloc->state().status, JobStatus::error);
    EXPECT_EQ(m_bloc->state().message, job_texts::kOtherCustomer);
    EXPECT_EQ(m_bloc->state().selectedJobs.size(), 2);

    // A selected job is matched by its id, also in a newer copy.
    Job changed = m_annas[0];
    changed.modell = u"anders"_s;
    select(changed);
    EXPECT_EQ(numbersOf(m_bloc->state().selectedJobs), QStringList{u"2002"_s});
    EXPECT_EQ(jobs().pageLoads(), loads);
    // The last one going lifts the limit.
    select(m_annas[1]);
    EXPECT_TRUE(m_bloc->state().selectedJobs.isEmpty());
    EXPECT_EQ(m_bloc->state().totalDocumentCount, 5);
}

TEST_F(JobSelectionTest, TheCombinedInvoiceFromFaultsOrFromEstimates)
{
    select(m_annas[0]);
    select(m_annas[1]);

    m_bloc->add(jobs::RouteToInvoice{.fromJobs = true, .showIMEI = false, .serialLabel = u"Gerätenummer"_s});
    ASSERT_TRUE(settle(m_bloc, JobStatus::openInvoice));
    EXPECT_EQ(m_bloc->state().invoiceCustomer->id, m_anna.id);
    ASSERT_EQ(m_bloc->state().positions->size(), 2);
    EXPECT_DOUBLE_EQ(m_bloc->state().positions->at(0).b2c, 129.0);
    EXPECT_EQ(m_bloc->state().selectedJobs.size(), 2) << "opening the invoice keeps the selection";

    // No selected job has an estimate: the editor opens without positions.
    m_bloc->add(jobs::RouteToInvoice{.fromJobs = false});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().positions->isEmpty(); }));
    EXPECT_EQ(m_bloc->state().status, JobStatus::openInvoice);

    // Only the jobs with an estimate bring a position, at the estimate's price.
    Kva kva;
    kva.jobId = m_annas[1].id;
    kva.customerId = m_anna.id;
    kva.jobNumber = m_annas[1].number;
    kva.kvaPrice = 89.0;
    kva.kvaDescription = u"Display tauschen"_s;
    kva.date = QDateTime::currentDateTimeUtc();
    await(AppwriteKvaRepository(scope()).createKva(kva));
    m_bloc->add(jobs::RouteToInvoice{.fromJobs = false});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().positions->size() == 1; }));
    EXPECT_DOUBLE_EQ(m_bloc->state().positions->first().b2c, 89.0);
}

TEST_F(JobSelectionTest, AFailedInvoiceKeepsTheSelectionAndSaysWhy)
{
    // A job without a device cannot be priced from its faults.
    select(m_berts[0]);
    m_bloc->add(jobs::RouteToInvoice{.fromJobs = true});
    ASSERT_TRUE(settle(m_bloc, JobStatus::error));
    ASSERT_TRUE(m_bloc->state().message);
    EXPECT_TRUE(m_bloc->state().message->startsWith(job_texts::kPositionsNotMade))
        << m_bloc->state().message->toStdString();
    EXPECT_TRUE(m_bloc->state().messageOverride);
    EXPECT_EQ(m_bloc->state().selectedJobs.size(), 1);
}

// ---- CSV ------------------------------------------------------------------------------------------------------

TEST(SpreadsheetCells, FormulaLookingTextIsLedByAnApostrophe)
{
    const std::pair<QVariant, QVariant> cases[] = {
        {u"=HYPERLINK(\"http://x\")"_s, u"'=HYPERLINK(\"http://x\")"_s},
        {u"+49 171 000"_s, u"'+49 171 000"_s},
        {u"-2+3"_s, u"'-2+3"_s},
        {u"@SUMME(A1)"_s, u"'@SUMME(A1)"_s},
        {u"a=b"_s, u"a=b"_s},
        {u" =1"_s, u" =1"_s},
        {QString(), QString()},
        {QVariant(-5), QVariant(-5)},
        {QVariant(-2.5), QVariant(-2.5)},
        {QVariant(), QVariant()},
    };
    for (const auto &[in, out] : cases) {
        const CsvRows rows = withoutFormulas({{in}});
        EXPECT_EQ(rows.front().front(), out) << in.toString().toStdString();
    }
}

TEST_F(JobListTest, TheExportHoldsEveryJobOfTheShopWithFormulasDefused)
{
    seedJobs(3, 1001, [](Job &job, int i) {
        if (i == 0)
            job.notes = u"=HYPERLINK(\"http://example.com\";\"Klick\")"_s;
        if (i == 1)
            job.archived = true;
    });
    auto bloc = makeBloc();
    bloc->add(jobs::LoadJob{.query = u"1003"_s});
    ASSERT_TRUE(settle(bloc));
    ASSERT_EQ(bloc->state().totalDocumentCount, 1);

    bloc->add(jobs::ExportCsvJob{});
    ASSERT_TRUE(settle(bloc, JobStatus::csvSuccess));
    const CsvRows rows = *bloc->state().csvData;
    ASSERT_EQ(rows.size(), 4) << "the header and every job, archived or filtered away";
    EXPECT_EQ(rows.front().front(), u"auftrag-Nummer"_s);
    const int notes = int(rows.front().indexOf(QVariant(u"auftrag-Notizen"_s)));
    ASSERT_GE(notes, 0);
    QStringList noted;
    for (qsizetype i = 1; i < rows.size(); ++i)
        noted << rows[i][notes].toString();
    EXPECT_TRUE(noted.contains(u"'=HYPERLINK(\"http://example.com\";\"Klick\")"_s)) << noted.join(u'|').toStdString();
}

// ---- failures -------------------------------------------------------------------------------------------------

TEST_F(JobListTest, WithoutBranchesNoPageIsLoadedUntilAnotherEventAsks)
{
    auto bloc = makeBloc();
    seedJobs(2);
    scope()->setStore(u"missing-database"_s, shop().storeId);
    bloc->add(jobs::LoadBranchesJob{.branchId = u"filiale-1"_s});
    ASSERT_TRUE(settle(bloc, JobStatus::error));
    EXPECT_EQ(bloc->state().message, job_texts::kBranchesNotLoaded);
    EXPECT_FALSE(bloc->state().data);
    EXPECT_EQ(jobs().pageLoads(), 0);

    // A failed page keeps the filters and says so in German, without the backend's own words.
    bloc->add(jobs::LoadJob{.query = u"Kim"_s, .showArchived = true});
    ASSERT_TRUE(settle(bloc, JobStatus::error));
    EXPECT_EQ(bloc->state().message, job_texts::kJobsNotLoaded);
    EXPECT_TRUE(bloc->state().showArchived);
    EXPECT_EQ(bloc->state().query, u"Kim"_s);

    scope()->setStore(shop().databaseId, shop().storeId);
    bloc->add(jobs::LoadBranchesJob{});
    ASSERT_TRUE(settle(bloc));
    EXPECT_EQ(bloc->state().totalDocumentCount, 2);
    EXPECT_TRUE(bloc->state().branches->isEmpty());
}

} // namespace
