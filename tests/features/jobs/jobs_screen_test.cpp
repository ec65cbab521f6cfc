// The job list screen offscreen over a shop on the local server: columns, cells and row colours, the
// selection's invoice buttons, the export file, the status filter button and the jobs asked for from elsewhere.
#include "job_list_fixture.h"

#include "appwrite/client.h"
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/statistics_card.h"
#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "features/jobs/dialogs/filter_status_dialog.h"
#include "features/jobs/screens/jobs_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "support/event_counter.h"
#include "widgets/notification_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// ---- row colours ------------------------------------------------------------------------------------------------

Status statusOf(StatusType type, std::optional<QColor> color, qint64 repeatTime = 3)
{
    // The fixed name "S" plays no part in the colour rules. The default repeat time of 3 counts in
    // days, as the cases below pair it with ages of 3 * day.
    Status status;
    status.name = u"S"_s;
    status.type = type;
    status.color = color;
    status.repeatTime = repeatTime;
    return status;
}

// Fixes the order in which a row's colour is chosen: the repeat colour when the newest entry is
// old enough, then the status's own colour, then one derived from the type. A fully transparent
// own colour counts as unset for the three estimate types, yet comes back unchanged for inRepair,
// which has no type colour to fall back on.
TEST(JobRowColor, RepeatTimeThenStatusColourThenType)
{
    // jobRowColor() takes the current time as an argument, so a fixed moment makes the ages exact
    // to the second and the boundary cases repeatable.
    const QDateTime now(QDate(2026, 3, 14), QTime(12, 0), QTimeZone::utc());
    const QColor repeat = QColor::fromRgba(0xFF2196F3);
    const QColor transparent = QColor::fromRgba(0x00000000);
    const QColor own = QColor::fromRgba(0xFF9C27B0);
    struct Case
    {
        const char *name;
        std::optional<Status> status;
        std::optional<qint64> ageInSeconds; // of the newest history entry
        bool showRepeatTime;
        std::optional<QColor> color;
    };
    const qint64 day = 24 * 60 * 60;
    // The boundary is inclusive: with a repeat time of 3, an age of 259200 seconds (3 * day) gives
    // the repeat colour, while 259199 still gives the status's own. The 30 day case has the
    // largest overrun and keeps its colour because showRepeatTime is false.
    const Case cases[] = {
        {"no status", std::nullopt, 10 * day, true, std::nullopt},
        {"own colour", statusOf(StatusType::defaultStatus, own), std::nullopt, true, own},
        {"accepted, transparent", statusOf(StatusType::kvaAccepted, transparent), std::nullopt, true,
         QColor::fromRgba(0xFF4CAF50)},
        {"declined with return", statusOf(StatusType::kvaDeclinedReturn, std::nullopt), std::nullopt, true,
         QColor::fromRgba(0xFFFFC107)},
        {"declined with disposal", statusOf(StatusType::kvaDeclinedTrash, transparent), std::nullopt, true,
         QColor::fromRgba(0xFFF44336)},
        {"accepted with its own colour", statusOf(StatusType::kvaAccepted, own), std::nullopt, true, own},
        {"plain, transparent", statusOf(StatusType::inRepair, transparent), std::nullopt, true, transparent},
        {"plain, none", statusOf(StatusType::inRepair, std::nullopt), std::nullopt, true, std::nullopt},
        {"exactly the repeat time", statusOf(StatusType::kvaAccepted, own, 3), 3 * day, true, repeat},
        {"a second short of it", statusOf(StatusType::kvaAccepted, own, 3), 3 * day - 1, true, own},
        {"one day less", statusOf(StatusType::kvaAccepted, own, 3), 2 * day, true, own},
        {"repeat time switched off", statusOf(StatusType::kvaAccepted, own, 3), 30 * day, false, own},
    };
    for (const Case &c : cases) {
        Job job;
        job.status = c.status;
        // Cases without an age leave the history unset, so the repeat rule has nothing to measure
        // and the status alone decides, even though showRepeatTime is true.
        if (c.ageInSeconds) {
            JobHistorie newest;
            newest.datum = now.addSecs(-*c.ageInSeconds);
            // The second entry is 100 days old, far beyond the repeat time of 3. If the age were
            // taken from it instead of from the first entry, the cases "a second short of it" and
            // "one day less" would turn to the repeat colour.
            JobHistorie older;
            older.datum = now.addSecs(-100 * day);
            job.historie = QList<JobHistorie>{newest, older};
        }
        const std::optional<QColor> color = jobRowColor(job, c.showRepeatTime, repeat, now);
        // Presence is compared first, and fatally, because the next check dereferences both
        // optionals. A mismatch ends the test at that case, so the later cases of the table do not
        // run.
        ASSERT_EQ(color.has_value(), c.color.has_value()) << c.name;
        if (color) {
            EXPECT_EQ(color->rgba(), c.color->rgba()) << c.name;
        }
    }
}

// The expected ink cannot be read off the hue by eye: the red 0xFFF44336 takes black, while the
// purple 0xFF9C27B0 takes white. Each pair is a row colour followed by its ink.
TEST(JobRowInk, BlackOrWhiteWhicheverReadsOnTheRow)
{
    const std::pair<QRgb, QRgb> cases[] = {{0xFFFFC107, 0xFF000000}, {0xFFB3E5FC, 0xFF000000}, {0xFF4CAF50, 0xFF000000},
                                           {0xFF2196F3, 0xFF000000}, {0xFF1A237E, 0xFFFFFFFF}, {0xFFF44336, 0xFF000000},
                                           {0xFF000000, 0xFFFFFFFF}, {0xFF9C27B0, 0xFFFFFFFF}};
    for (const auto &[background, ink] : cases)
        EXPECT_EQ(inkOn(QColor::fromRgba(background)).rgba(), ink) << QColor::fromRgba(background).name().toStdString();
}

// Pins the column order that the cell indices in the screen tests rely on. With both optional
// columns Status is cell 6; without them "#" and "Lager" drop out and Status moves to cell 4. The
// empty labels belong to the worker picture and the edit pencil, which have no heading.
TEST(JobColumns, BranchAndStorageColumnsOnlyWhenUsed)
{
    const auto labels = [](const QList<DataColumn> &columns) {
        QStringList names;
        for (const DataColumn &column : columns)
            names << column.label;
        return names;
    };
    EXPECT_EQ(
        labels(jobColumns(true, true)),
        (QStringList{u"#"_s, QString(), u"Nummer"_s, u"Modell"_s, u"Lager"_s, u"Kunde"_s, u"Status"_s, QString()}));
    EXPECT_EQ(labels(jobColumns(false, false)),
              (QStringList{QString(), u"Nummer"_s, u"Modell"_s, u"Kunde"_s, u"Status"_s, QString()}));
    EXPECT_EQ(jobColumns(false, false).last().fixedWidth, 50);
}

// ---- the screen ---------------------------------------------------------------------------------------------------

class JobsScreenTest : public JobListTest
{
protected:
    // The window is destroyed before the base fixture tears down, so no widget is left to react to
    // whatever the base does afterwards.
    void TearDown() override
    {
        m_screen.reset();
        JobListTest::TearDown();
    }

    // Shows a screen over the given bloc, or over a fresh one from makeBloc() when none is passed.
    // m_bloc and m_home are replaced before m_screen, so a test that opens a second screen resets
    // m_screen first; otherwise the old window would still be up while the members already belong
    // to the new one.
    JobsScreen &open(JobsScreenHooks hooks = {}, JobsScreenInputs inputs = {}, std::shared_ptr<JobBloc> bloc = {})
    {
        m_bloc = bloc ? std::move(bloc) : makeBloc();
        m_home = std::make_shared<HomeBloc>(JobCodeLookup{});
        // A search delay of 0 lets typed letters go out without a pause, which the typing tests
        // count on. The two callbacks answer yes, so what depends on an admin or on a statistics
        // document is not held back.
        m_screen = std::make_unique<JobsScreen>(m_bloc, m_home,
                                                DataTableEnvironment{.searchDelayMs = 0,
                                                                     .isAdmin = [] { return true; },
                                                                     .hasStatisticDocument = [] { return true; }},
                                                std::move(hooks));
        m_screen->resize(1400, 900);
        m_screen->setInputs(inputs);
        m_screen->show();
        // This is a non-fatal check because the fatal ASSERT macros return without a value, which
        // does not compile in a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_screen.get()));
        return *m_screen;
    }

    // Joins title and message as "title: message", the form the tests compare against, for
    // instance "Exportiert: " followed by the saved text. The search covers nested children too,
    // and a bar is listed until it is really deleted.
    QStringList noticeTexts() const
    {
        QStringList texts;
        for (NotificationBar *bar : m_screen->findChildren<NotificationBar *>())
            texts << bar->title() + u": "_s + bar->message();
        return texts;
    }

    // Declared before the screen so that, by the reverse order of member destruction, both state
    // holders outlive it even if TearDown() did not reset it.
    std::shared_ptr<JobBloc> m_bloc;
    std::shared_ptr<HomeBloc> m_home;
    std::unique_ptr<JobsScreen> m_screen;
};

Worker worker(const QString &id, const QString &first, const QString &last)
{
    Worker w;
    w.id = id;
    w.firstName = first;
    w.lastName = last;
    return w;
}

TEST_F(JobsScreenTest, CellsOfEachRowWithBranchWorkerStatusAndTheOutsideEstimateMark)
{
    AppwriteBranchRepository branches(scope());
    Branch mine;
    mine.number = 1;
    mine.name = u"Mitte"_s;
    // The returned branch replaces the local one because its stored id is needed below, by the
    // seeded jobs and by userBranchId.
    mine = await(branches.createBranch(mine));
    Branch other;
    other.number = 2;
    other.name = u"Nord"_s;
    other = await(branches.createBranch(other));
    const Status repair = createStatus(u"In Reparatur"_s, 1, StatusType::inRepair);
    // Job i gets the number 1001 + i. The customer ids "kunde-0" to "kunde-2" name no stored
    // customer, so the dialog step further down needs a job with a real one.
    seedJobs(3, 1001, [&](Job &job, int i) {
        job.storage = u"Fach %1"_s.arg(i);
        job.customerId = u"kunde-%1"_s.arg(i);
        if (i == 0) { // 1001: my branch, a known worker, a status, an outside estimate
            job.branchID = mine.id;
            job.worker = u"w-anna"_s;
            job.statusId = repair.id;
            job.externalKvaId = u"ext-1"_s;
        } else if (i == 1) { // 1002: the other branch, a worker who left
            job.branchID = other.id;
            job.worker = u"w-gone"_s;
            job.statusId = repair.id;
        } else { // 1003: a branch that no longer exists, a status that cannot be read
            job.branchID = u"filiale-weg"_s;
            job.statusId = u"status-weg"_s;
        }
    });

    JobsScreenInputs inputs{.workers = {worker(u"w-anna"_s, u"Anna"_s, u"Berg"_s)}, .userBranchId = mine.id};
    JobsScreen &page = open({}, inputs);
    // The test adds no LoadJob of its own: once the bloc has settled after this event, its state
    // holds the branches as well as the three jobs.
    m_bloc->add(jobs::LoadBranchesJob{});
    ASSERT_TRUE(settle(m_bloc));
    ASSERT_EQ(m_bloc->state().data->size(), 3);
    DataTableModel *model = page.table()->model();
    // Model columns are one ahead of the cell lists because the selection column comes first.
    // Header 1 is "#" and matches cell 0; header 5 is "Lager" and matches cell 4.
    ASSERT_EQ(model->columnCount(), 1 + 8) << "the selection column, then all eight";
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), u"#"_s);
    EXPECT_EQ(model->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), u"Lager"_s);

    // A copy of the list, so that it can still be used after the reload at the end of the test.
    // The highest number comes first, so rows[0] is 1003, seeded with i == 2, and rows[2] is 1001.
    const QList<Job> rows = *m_bloc->state().data;
    ASSERT_EQ(numbersOf(rows), (QStringList{u"1003"_s, u"1002"_s, u"1001"_s}));
    const QList<DataCell> gone = page.cellsFor(rows[0]);
    const QList<DataCell> north = page.cellsFor(rows[1]);
    const QList<DataCell> own = page.cellsFor(rows[2]);
    ASSERT_EQ(own.size(), 8);
    EXPECT_EQ(own[0].tooltip, u"Auftrag in der\nFiliale: Mitte"_s);
    EXPECT_EQ(north[0].tooltip, u"Auftrag in der\nFiliale: Nord"_s);
    EXPECT_EQ(gone[0].tooltip, u"Auftrag in keiner\nFiliale"_s);
    // The chip shows the branch's number rather than its name, and "-" when the job's branch id
    // matches none of the loaded branches. A branch counts as own when it is the user's, here
    // number 1.
    EXPECT_EQ(branchChipFor(rows[2], *m_bloc->state().branches, mine.id).text, u"1"_s);
    EXPECT_TRUE(branchChipFor(rows[2], *m_bloc->state().branches, mine.id).ownBranch);
    EXPECT_FALSE(branchChipFor(rows[1], *m_bloc->state().branches, mine.id).ownBranch);
    EXPECT_EQ(branchChipFor(rows[0], *m_bloc->state().branches, mine.id).text, u"-"_s);
    EXPECT_EQ(own[1].tooltip, u"Anna Berg"_s);
    EXPECT_FALSE(own[1].icon.isNull());
    EXPECT_TRUE(north[1].icon.isNull()) << "a worker no longer in the shop shows nothing";
    EXPECT_EQ(own[2].text, u"1001"_s);
    EXPECT_EQ(own[4].text, u"Fach 0"_s);
    EXPECT_EQ(own[6].text, u"In Reparatur"_s);
    EXPECT_EQ(own[7].tooltip, u"Kostenvoranschlag\nFremdwerkstatt"_s);
    EXPECT_TRUE(north[7].tooltip.isEmpty());
    EXPECT_EQ(gone[6].text, u"Unbekannt"_s);
    EXPECT_EQ(gone[6].tooltip, u"Versuchen Sie Ihre\nDaten zu migrieren"_s);
    // A cell may carry no tap handler, so its presence is checked before the call.
    ASSERT_TRUE(gone[6].onTap);
    gone[6].onTap();
    EXPECT_TRUE(noticeTexts().contains(u"Nicht verfügbar: "_s + jobs_texts::kMigrationMissing));

    // A customer cell opens the customer dialog through the list.
    const Customer customer = createCustomer(u"Zeller"_s);
    // Only this copy gets the id of a stored customer; the job on the server stays as it was.
    // cellsFor() builds the cells from the job it is handed, so cell 5 (Kunde) taps through to
    // that customer.
    Job withCustomer = rows[2];
    withCustomer.customerId = customer.id;
    page.cellsFor(withCustomer)[5].onTap();
    // The dialog does not have to be up when onTap() returns, so the test polls for a modal window
    // before casting it.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() != nullptr; }));
    auto *dialog = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(m_bloc->state().customerDialogData->lastName, u"Zeller"_s);
    // Closes the modal window so that the remaining steps run against the list alone.
    dialog->reject();

    // Without branches and storage places, neither column.
    JobsScreenInputs plain = inputs;
    plain.useStoragePlaces = false;
    page.setInputs(plain);
    // The "#" column follows the loaded branches, so both are deleted and then loaded again.
    // Together with the storage setting this takes the model from 9 columns to 7, and cellsFor()
    // shrinks from 8 cells to 6 even for a job fetched earlier.
    await(branches.deleteBranch(mine));
    await(branches.deleteBranch(other));
    m_bloc->add(jobs::LoadBranchesJob{});
    ASSERT_TRUE(settle(m_bloc));
    EXPECT_EQ(model->columnCount(), 1 + 6);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
    EXPECT_EQ(page.cellsFor(rows[2]).size(), 6);
}

// With the server down, the list says that it could not read the jobs and offers to try again, also after the
// red notice has gone: never "Keine Aufträge", which would tell the clerk the shop has no open jobs.
TEST_F(JobsScreenTest, AListThatCouldNotBeReadSaysSoAndOffersToTryAgain)
{
    quint16 deadPort = 0;
    {
        // Listening without a port number makes the system choose a free one. The probe closes at
        // the end of this block, which leaves a port nobody listens on, so connections are refused
        // instead of hanging.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        deadPort = probe.serverPort();
    }
    appwrite::ClientSettings settings = server().clientSettings();
    settings.endpoint = u"http://127.0.0.1:%1/v1"_s.arg(deadPort);
    appwrite::Client unreachable(settings);
    // The wrapper around the repository counts the page loads, which lets the test tell a real new
    // request from a message that merely stays on screen.
    const auto downJobs = std::make_shared<HeldJobs>(std::make_shared<AppwriteJobRepository>(scopeOf(unreachable)));
    JobsScreen &page = open({}, {}, makeBlocOver(scopeOf(unreachable), downJobs));
    m_bloc->add(jobs::LoadJob{});
    ASSERT_TRUE(settle(m_bloc, JobStatus::error));
    CustomDataTable *table = page.table();
    // The message counts as shown when the box, the retry button and the title agree. It is kept
    // as a function because it has to hold three times: after the failure, after the notice has
    // gone, and after a failed retry.
    const auto saysNotRead = [table] {
        return table->emptyBox()->isVisible() && table->retryButton()->isVisible() &&
            table->emptyTitle()->text() == u"Aufträge konnten nicht geladen werden"_s;
    };
    EXPECT_TRUE(waitUntil(saysNotRead)) << table->emptyTitle()->text().toStdString();
    EXPECT_FALSE(table->emptyTitle()->text().startsWith(u"Keine"_s));
    // The notice goes as it does when its time is up; the list still says what happened. (A deleteLater() from
    // the test's own body would wait for an event loop that never runs here.)
    for (NotificationBar *bar : m_screen->findChildren<NotificationBar *>())
        bar->dismiss();
    EXPECT_TRUE(waitUntil([this] { return m_screen->findChildren<NotificationBar *>().isEmpty(); }));
    EXPECT_TRUE(saysNotRead());

    // The count is taken before the click, so exactly one further load is expected, whatever
    // number it took to get here. The server is still unreachable, so the retry ends in the error
    // state again.
    const int loads = downJobs->pageLoads();
    QTest::mouseClick(table->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return downJobs->pageLoads() == loads + 1; })) << "the list is asked for again";
    ASSERT_TRUE(settle(m_bloc, JobStatus::error));
    EXPECT_TRUE(waitUntil(saysNotRead));

    // A list that was read and is empty says so.
    m_screen.reset();
    JobsScreen &reachable = open();
    m_bloc->add(jobs::LoadJob{});
    ASSERT_TRUE(settle(m_bloc));
    EXPECT_TRUE(waitUntil([&] { return reachable.table()->emptyBox()->isVisible(); }));
    EXPECT_EQ(reachable.table()->emptyTitle()->text(), u"Keine Aufträge"_s);
    EXPECT_FALSE(reachable.table()->retryButton()->isVisible());
}

TEST_F(JobsScreenTest, RowColoursComeFromTheStatusesOfThePage)
{
    const Status accepted = createStatus(u"KVA angenommen"_s, 1, StatusType::kvaAccepted);
    seedJobs(2, 1001, [&](Job &job, int i) {
        if (i == 0)
            job.statusId = accepted.id;
    });
    // With the repeat time off, the age of a job has no say, and the colours checked below come
    // from the status alone.
    JobsScreen &page = open({}, {.showRepeatTime = false});
    m_bloc->add(jobs::LoadJob{});
    ASSERT_TRUE(settle(m_bloc));
    DataTableModel *model = page.table()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->rowBackground(0), std::nullopt) << "1002 has no status";
    // Row 1 is job 1001, the one seeded with a status, because the list runs from the highest
    // number down. The optional must hold a value before the next line dereferences it.
    ASSERT_TRUE(model->rowBackground(1));
    EXPECT_EQ(model->rowBackground(1)->rgba(), 0xFF4CAF50u);
    // The text of a coloured row reads on its colour; a plain row keeps the theme's.
    EXPECT_EQ(page.cellsFor(m_bloc->state().data->at(1))[2].color, QColor(Qt::black));
    EXPECT_EQ(page.cellsFor(m_bloc->state().data->at(0))[2].color, std::nullopt);
}

// The rows of one page share the pictures they have in common and keep their own: each row shows its worker and its
// pencil (with the mark of a waiting outside estimate, in the ink of its row's colour) as a row on its own would.
TEST_F(JobsScreenTest, EachRowOfAPageKeepsItsOwnPictures)
{
    const Status accepted = createStatus(u"KVA angenommen"_s, 1, StatusType::kvaAccepted);
    // The jobs differ in two independent ways: workers alternate, so four rows share two avatars,
    // while 1002 has the outside estimate and 1003 the coloured row. In the list they appear
    // reversed, with 1004 as row 0.
    seedJobs(4, 1001, [&](Job &job, int i) {
        job.worker = i % 2 == 0 ? u"w-anna"_s : u"w-ben"_s;
        if (i == 1)
            job.externalKvaId = u"ext-1"_s;
        if (i == 2)
            job.statusId = accepted.id;
    });
    JobsScreen &page = open(
        {},
        {.showRepeatTime = false,
         .workers = {worker(u"w-anna"_s, u"Anna"_s, u"Berg"_s), worker(u"w-ben"_s, u"Ben"_s, u"Lind"_s)}});
    m_bloc->add(jobs::LoadJob{});
    ASSERT_TRUE(settle(m_bloc));
    const QList<Job> jobs = *m_bloc->state().data;
    DataTableModel *model = page.table()->model();
    ASSERT_EQ(model->rowCount(), 4);
    QSet<qint64> avatars;
    QSet<qint64> pencils;
    for (int row = 0; row < 4; ++row) {
        const QList<DataCell> shown = model->row(row).cells;
        // Cells built for one job alone serve as the reference for the page's cells. Equal cache
        // keys mean that two icons refer to the same contents, so this fails if a row got a
        // neighbour's picture and also if the same picture were drawn anew for each call.
        const QList<DataCell> alone = page.cellsFor(jobs[row]);
        ASSERT_EQ(shown.size(), alone.size());
        EXPECT_EQ(shown[0].icon.cacheKey(), alone[0].icon.cacheKey()) << jobs[row].number.toStdString();
        EXPECT_EQ(shown.last().icon.cacheKey(), alone.last().icon.cacheKey()) << jobs[row].number.toStdString();
        EXPECT_EQ(shown.last().tooltip, alone.last().tooltip);
        avatars << shown[0].icon.cacheKey();
        pencils << shown.last().icon.cacheKey();
    }
    EXPECT_EQ(avatars.size(), 2) << "two workers";
    // A lower bound, since the pencil on the coloured row may or may not differ from the plain
    // one, depending on its ink.
    EXPECT_GE(pencils.size(), 2) << "plain and marked";
}

// With the repeat time on, a job whose newest history entry is older than its status's repeat time takes the
// shop's repeat colour; a fresher one keeps its status's colour.
TEST_F(JobsScreenTest, AJobOverItsStatusRepeatTimeTakesTheRepeatColour)
{
    const Status accepted = createStatus(u"KVA angenommen"_s, 1, StatusType::kvaAccepted);
    seedJobs(2, 1001, [&](Job &job, int i) {
        job.statusId = accepted.id;
        JobHistorie entry;
        // One day past whatever repeat time the stored status carries, so the test does not depend
        // on that number: a repeat time of 3 would date the entry 4 days back. The spare day also
        // absorbs the time between seeding and drawing.
        entry.datum = Clock::now().addDays(i == 0 ? -(accepted.repeatTime + 1) : 0);
        entry.message = u"Angenommen"_s;
        job.historie = QList<JobHistorie>{entry};
    });
    const QColor repeat = QColor::fromRgba(0xFF2196F3);
    JobsScreen &page = open({}, {.showRepeatTime = true, .repeatColor = repeat});
    m_bloc->add(jobs::LoadJob{});
    ASSERT_TRUE(settle(m_bloc));
    DataTableModel *model = page.table()->model();
    ASSERT_EQ(model->rowCount(), 2);
    ASSERT_TRUE(model->rowBackground(0) && model->rowBackground(1));
    EXPECT_EQ(model->rowBackground(0)->rgba(), 0xFF4CAF50u) << "1002 was changed today";
    EXPECT_EQ(model->rowBackground(1)->rgba(), repeat.rgba()) << "1001 waits longer than its repeat time";
    EXPECT_EQ(page.colorFor(m_bloc->state().data->at(1)), repeat);
}

// A stored job the application cannot read (a required key left empty) is one marked row that opens nothing;
// the rest of the page lists.
TEST_F(JobsScreenTest, AnUnreadableJobIsOneMarkedRowThatOpensNothing)
{
    seedJobs(2, 1001);
    appwrite::Databases databases(client());
    // Writes the null straight into the stored document, past the Job type that the seeding goes
    // through. Job 1003 is seeded in the same statement because its document id is needed here.
    await(databases.updateDocument(shop().databaseId, QString::fromLatin1(backend_ids::collection::kJobs),
                                   seedJobs(1, 1003).first().id, Json{{"customer", nullptr}}));
    JobsScreen &page = open({}, {.useStoragePlaces = false});
    m_bloc->add(jobs::LoadJob{});
    ASSERT_TRUE(settle(m_bloc));
    const QList<Job> rows = *m_bloc->state().data;
    ASSERT_EQ(numbersOf(rows), (QStringList{u"1003"_s, u"1002"_s, u"1001"_s}));
    ASSERT_TRUE(rows[0].unreadable.has_value());
    EXPECT_FALSE(rows[1].unreadable.has_value());

    const QList<DataCell> marked = page.cellsFor(rows[0]);
    ASSERT_EQ(marked.size(), page.cellsFor(rows[1]).size()) << "one cell per column";
    EXPECT_EQ(marked[1].text, u"1003"_s);
    // With neither branches nor storage places there are six cells, and index 3 is Kunde. The
    // marked row puts its message there and the reason for the failure in the tooltip, while the
    // number in cell 1 stays readable.
    EXPECT_EQ(marked[3].text, jobs_texts::kJobUnreadable);
    EXPECT_EQ(marked[3].tooltip, *rows[0].unreadable);
    EXPECT_FALSE(marked.last().onTap) << "no editor for a job that could not be read";
    page.table()->activateRow(0);
    const QStringList notices = noticeTexts();
    EXPECT_TRUE(std::any_of(notices.cbegin(), notices.cend(), [](const QString &text) {
        return text.endsWith(jobs_texts::kJobUnreadable);
    })) << notices.join(u" | ").toStdString();
    // No hook for opening jobs was given, so an ordinary row would answer a tap with this notice.
    // Its absence shows that the tap stopped before any attempt to open the editor.
    EXPECT_FALSE(notices.contains(u"Nicht verfügbar: "_s + jobs_texts::kEditorMissing));
}

TEST_F(JobsScreenTest, SelectedJobsBringTheTwoInvoiceButtonsWithTheirCount)
{
    const Customer anna = createCustomer(u"Anders"_s);
    seedJobs(2, 1001, [&](Job &job, int) { job.customerId = anna.id; });
    QList<InvoiceRouteArguments> invoices;
    // Stands in for the invoice editor by recording its arguments. They are taken by value, and
    // the coroutine finishes without suspending, so the reference to the local list stays valid
    // while it runs.
    JobsScreenHooks hooks{.routeToInvoice = [&](QWidget *, InvoiceRouteArguments arguments) -> QCoro::Task<> {
        invoices << arguments;
        co_return;
    }};
    JobsScreen &page = open(hooks);
    m_bloc->add(jobs::LoadJob{});
    ASSERT_TRUE(settle(m_bloc));
    const QString fromJobs = u"Rechnung aus 1\nAufträgen erstellen"_s;
    const QString fromEstimates = u"Rechnung aus 1\nKostenvoranschlägen erstellen"_s;
    // filterButton() also accepts the beginning of a label, as the lookups without "erstellen"
    // below show. This one call therefore covers both invoice buttons at whatever count.
    EXPECT_EQ(page.filterButton(u"Rechnung aus"_s), nullptr);
    EXPECT_FALSE(page.table()->page().loading);

    // Without a selection a tap opens the job (no editor here: a notice says so).
    page.table()->activateRow(0);
    EXPECT_TRUE(noticeTexts().contains(u"Nicht verfügbar: "_s + jobs_texts::kEditorMissing));

    // The first job is selected through the bloc rather than by a tap, because with nothing
    // selected a tap would try to open it.
    m_bloc->add(jobs::SelectJob{.job = m_bloc->state().data->first()});
    ASSERT_TRUE(settle(m_bloc));
    ASSERT_NE(page.filterButton(fromJobs), nullptr);
    ASSERT_NE(page.filterButton(fromEstimates), nullptr);
    EXPECT_EQ(page.table()->model()->row(0).selected, true);
    // While selecting, a tap toggles the row instead of opening it.
    page.table()->activateRow(1);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().selectedJobs.size() == 2; }));
    ASSERT_NE(page.filterButton(u"Rechnung aus 2\nKostenvoranschlägen"_s), nullptr);

    // No estimate for either: the invoice editor opens with the jobs, their customer and no positions.
    page.filterButton(u"Rechnung aus 2\nKostenvoranschlägen"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return invoices.size() == 1; }));
    EXPECT_EQ(invoices.front().jobs.size(), 2);
    EXPECT_EQ(invoices.front().customer->id, anna.id);
    // The positions must be present but empty, which is a different answer from no list at all;
    // the fatal check keeps the next line from dereferencing an unset value.
    ASSERT_TRUE(invoices.front().invoicePositions);
    EXPECT_TRUE(invoices.front().invoicePositions->isEmpty());
}

TEST_F(JobsScreenTest, TheExportWritesSemicolonsAndCrLfWithFormulasDefused)
{
    seedJobs(2, 1001, [](Job &job, int i) {
        // A spreadsheet evaluates a cell that starts with "=", so a customer's name could act as a
        // formula once the file is opened. The export has to change the start of such a value.
        if (i == 0)
            job.customer = u"=cmd|' /C calc'!A0"_s;
    });
    JobsScreen &page = open();
    m_bloc->add(jobs::LoadJob{});
    ASSERT_TRUE(settle(m_bloc));
    ASSERT_NE(page.table()->exportButton(), nullptr);
    page.table()->exportButton()->click();
    ASSERT_TRUE(waitUntil([&] { return noticeTexts().contains(u"Exportiert: "_s + jobs_texts::kCsvSaved); }));

    const QStringList files = QDir(AppPaths::downloads()).entryList({u"Aufträge_*.csv"_s});
    // Expects exactly one match, so the folder must hold no earlier export when the test starts.
    ASSERT_EQ(files.size(), 1);
    QFile file(QDir(AppPaths::downloads()).filePath(files.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList lines = text.split(u"\r\n"_s);
    // Each of the three written lines ends in CR LF, so splitting at it yields three texts and an
    // empty fourth. A missing final line end would give 3.
    ASSERT_EQ(lines.size(), 4) << "header, two jobs, and the end of the last line";
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_TRUE(lines[0].startsWith(u"auftrag-Nummer;auftrag-KundenId;auftrag-StatusId;"_s)) << lines[0].toStdString();
    // Equal counts mean that each line feed belongs to a CR LF pair; a single bare one would make
    // the first number larger.
    EXPECT_EQ(text.count(u'\n'), text.count(u"\r\n"_s)) << "no bare line feeds";
    // Two checks, because a value can stand directly after the separator or inside quotes. The
    // customer is not the first column, so an unquoted value has a semicolon before it.
    EXPECT_FALSE(text.contains(u";=cmd"_s));
    EXPECT_FALSE(text.contains(u"\"=cmd"_s));
}

TEST_F(JobsScreenTest, TheStatusFilterButtonReloadsWithTheChoiceOnceTheDialogCloses)
{
    const Status repair = createStatus(u"In Reparatur"_s, 1);
    seedJobs(4, 1001, [&](Job &job, int i) {
        if (i < 2)
            job.statusId = repair.id;
    });
    JobsScreen &page = open();
    m_bloc->add(jobs::LoadJob{});
    ASSERT_TRUE(settle(m_bloc));
    QToolButton *filter = page.filterButton(u"Nach Status"_s);
    ASSERT_NE(filter, nullptr);
    EXPECT_FALSE(filter->isChecked());
    filter->click();
    // The dialog and its statuses arrive separately, so the wait covers both before the optional
    // list of statuses is read.
    ASSERT_TRUE(
        waitUntil([&] { return QApplication::activeModalWidget() != nullptr && m_bloc->state().availableStatus; }));
    auto *dialog = QApplication::activeModalWidget()->findChild<FilterStatusDialog *>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->checkBoxes().size() == m_bloc->state().availableStatus->size(); }));
    // The check boxes stand in the order of availableStatus, so the position of the status is also
    // that of its box. indexOf() gives -1 for a missing one, which the next line stops from being
    // used as an index.
    const qsizetype at = m_bloc->state().availableStatus->indexOf(repair);
    ASSERT_GE(at, 0);
    dialog->checkBoxes()[at]->click();
    ASSERT_TRUE(waitUntil([&] { return !m_bloc->state().selectedStatus.isEmpty(); }));
    // The choice is already in the state, yet the total is still the unfiltered 4. Only closing
    // the dialog brings the reload, which leaves the two jobs seeded with this status.
    EXPECT_EQ(m_bloc->state().totalDocumentCount, 4) << "ticking alone does not reload";
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().totalDocumentCount == 2; }));
    EXPECT_TRUE(page.filterButton(u"Nach Status"_s)->isChecked()) << "an active filter is marked";
}

TEST_F(JobsScreenTest, AJobAskedForFromElsewhereOpensOnceAndTheRequestIsTakenBack)
{
    QList<JobRouteArguments> opened;
    JobsScreenHooks hooks{.routeToJob = [&](QWidget *, JobRouteArguments arguments) -> QCoro::Task<> {
        opened << arguments;
        co_return;
    }};
    open(hooks);
    // The request comes through the shell's bloc, not the list's. The screen must pick it up, open
    // the job through the hook and clear jobId again, and the wait covers both blocs so that the
    // checks below see the finished exchange.
    m_home->add(home::HomeChangeMenu{.status = HomeStatus::jobs, .jobId = u"job-42"_s});
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty() && m_bloc->isIdle() && m_home->isIdle(); }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().jobId, u"job-42"_s);
    EXPECT_EQ(m_home->state().jobId, std::nullopt);
    EXPECT_EQ(m_bloc->state().status, JobStatus::loaded);
    // Both state holders are idle and no answer is outstanding: a second opening would have no event of its own to
    // wait for, so only a time gives it the chance to show.
    constexpr int kNoSecondOpeningMs = 200;
    QTest::qWait(kNoSecondOpeningMs);
    EXPECT_EQ(opened.size(), 1);

    // Back from an editor opened from a row: the first page, with the search text kept.
    seedJobs(30);
    // Thirty seeded jobs leave rows on a page that starts at offset 25, and activateRow(0) needs
    // one. The non-zero offset also makes the return to the first page visible.
    m_bloc->add(jobs::LoadJob{.offset = 25, .query = u"Kim"_s});
    ASSERT_TRUE(settle(m_bloc));
    m_screen->table()->activateRow(0);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2 && m_bloc->isIdle() && m_bloc->state().offset == 0; }));
    EXPECT_EQ(m_bloc->state().query, u"Kim"_s);
    // A job opened from a row is handed over as the job itself, whereas the request from elsewhere
    // passed just its id.
    EXPECT_TRUE(opened.last().job.has_value());
}

TEST_F(JobsScreenTest, TheControlsStayThroughSearchesAndFollowTheState)
{
    seedJobs(3, 1001, [](Job &job, int i) {
        if (i == 2)
            job.customer = u"Ada Lind"_s;
    });
    JobsScreenInputs inputs;
    inputs.projectedSales = 120.0;
    JobsScreen &page = open({}, inputs);
    m_bloc->add(jobs::LoadJob{});
    ASSERT_TRUE(settle(m_bloc));
    // Looks the card up anew at each call, because the screen may replace it. Comparing the result
    // with the remembered pointer tells a kept card from a new one.
    const auto revenueCard = [&] { return page.table()->statisticsRow()->findChild<StatisticsCard *>(); };
    // A QPointer turns null when its widget is deleted. A control rebuilt with the same label
    // would therefore fail the comparisons below instead of passing unnoticed.
    const QPointer<QToolButton> archived = page.filterButton(u"Abgeschlossene"_s);
    const QPointer<QWidget> quickMode = page.extraButton(u"Schnellerfassung"_s);
    const QPointer<StatisticsCard> revenue = revenueCard();
    ASSERT_TRUE(archived && quickMode && revenue);
    EXPECT_EQ(revenue->numberText(), u"120,00 €"_s);

    // Typing: each letter loads a page; the controls are the same ones throughout.
    QTest::keyClicks(page.table()->searchField()->lineEdit(), u"Ada"_s);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().query == u"Ada"_s; }));
    ASSERT_TRUE(settle(m_bloc));
    EXPECT_EQ(m_bloc->state().totalDocumentCount, 1);
    EXPECT_EQ(page.filterButton(u"Abgeschlossene"_s), archived.data());
    EXPECT_EQ(page.extraButton(u"Schnellerfassung"_s), quickMode.data());
    EXPECT_EQ(revenueCard(), revenue.data());

    // A press asks with the state as it is when pressed; the button shows what the state then says.
    for (const bool shown : {true, false}) {
        // The two rounds switch the archive on and off again, ending where they began. The search
        // for "Ada" stays in force, so the label reads "Alle Aufträge (1)" and then "Offene
        // Aufträge (1)".
        archived->click();
        ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().showArchived == shown; }));
        ASSERT_TRUE(settle(m_bloc));
        EXPECT_EQ(archived->isChecked(), shown);
        EXPECT_EQ(page.table()->countLabel()->text(), (shown ? u"Alle"_s : u"Offene"_s) + u" Aufträge (1)"_s);
    }
    EXPECT_EQ(page.filterButton(u"Abgeschlossene"_s), archived.data());

    // Other inputs leave the card alone; a new figure shows on a card of its own.
    inputs.showIMEI = !inputs.showIMEI;
    page.setInputs(inputs);
    EXPECT_EQ(revenueCard(), revenue.data());
    inputs.projectedSales = 80.5;
    page.setInputs(inputs);
    // Deferred deletions wait for an event loop, which the test's own body does not return to
    // here. Sending them by hand destroys the replaced card at once, and the QPointer turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(revenue) << "the card with the old figure is gone";
    ASSERT_NE(revenueCard(), nullptr);
    EXPECT_EQ(revenueCard()->numberText(), u"80,50 €"_s);
    inputs.projectedSales.reset();
    page.setInputs(inputs);
    EXPECT_FALSE(page.table()->statisticsRow()->isVisible());
}

TEST_F(JobsScreenTest, TheBusyBarWaitsForASlowAnswerAndAQuickOneReplacesTheRowsWithoutIt)
{
    // Three jobs belong to Kim and only the last, 1004, to Ada, so the row count tells which
    // answer is on screen: 3 or 1.
    seedJobs(4, 1001, [](Job &job, int i) { job.customer = i == 3 ? u"Ada Lind"_s : u"Kim Berg"_s; });
    JobsScreen &page = open();
    m_bloc->add(jobs::LoadJob{});
    ASSERT_TRUE(settle(m_bloc));
    QWidget *busy = page.table()->loadingIndicator();
    ASSERT_FALSE(busy->isVisible());
    // Counts the show events themselves, since a bar that came and went between two checks would
    // be missed by asking isVisible() afterwards.
    const EventCounter counter(busy, QEvent::Show);
    QLineEdit *field = page.table()->searchField()->lineEdit();

    // Quick answers: each letter replaces the rows, and the busy bar never comes up.
    QTest::keyClicks(field, u"Kim"_s);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().query == u"Kim"_s; }));
    ASSERT_TRUE(settle(m_bloc));
    EXPECT_EQ(page.table()->model()->rowCount(), 3);
    EXPECT_EQ(counter.count(), 0) << "the busy bar flashed over a quick answer";

    // A slow answer: while it is out the rows of the last page stay, without the bar at first ...
    jobs().hold(u"Ada"_s);
    // Starts as true and is only ever lowered, when a loading state for "Ada" arrives with the bar
    // hidden. If no such state came at all it would stay true and the check below would fail.
    bool busyAtOnce = true;
    BlocConnection watch = m_bloc->subscribe(nullptr, [&](const JobState &, const JobState &next) {
        if (next.status == JobStatus::loading && next.query == u"Ada"_s)
            busyAtOnce = busyAtOnce && busy->isVisible();
    });
    QElapsedTimer clock;
    // The clock starts before the typing and thus before the load, so the time measured when the
    // bar appears cannot be shorter than the real delay. The 5 ms taken off below allow for a
    // timer that fires slightly early.
    clock.start();
    // Selecting the old text makes the first letter replace "Kim" instead of adding to it.
    field->selectAll();
    QTest::keyClicks(field, u"Ada"_s);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().query == u"Ada"_s; }));
    EXPECT_FALSE(busyAtOnce) << "the busy bar came with the load instead of after its delay";
    EXPECT_EQ(page.table()->model()->rowCount(), 3);
    // ... and once the delay is over the page says it is busy, over the same rows.
    ASSERT_TRUE(waitUntil([&] { return busy->isVisible(); }));
    EXPECT_GE(clock.elapsed(), kJobsBusyDelayMs - 5);
    EXPECT_TRUE(page.table()->page().loading);
    EXPECT_EQ(page.table()->model()->rowCount(), 3);
    EXPECT_EQ(counter.count(), 1);
    // The callback holds references to local variables, so it is disconnected as soon as its
    // result has been checked.
    watch.disconnect();

    jobs().release(u"Ada"_s);
    ASSERT_TRUE(settle(m_bloc));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_FALSE(page.table()->page().loading);
    ASSERT_EQ(page.table()->model()->rowCount(), 1);
    // Without a branch column, cell 1 is the job number. value() yields an empty cell when the
    // index is out of range, so a missing cell fails the comparison instead of stopping the
    // program.
    EXPECT_EQ(page.table()->model()->row(0).cells.value(1).text, u"1004"_s);
}

} // namespace
