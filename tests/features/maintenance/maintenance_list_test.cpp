// The maintenance list against the local server, offscreen: the order by due date, the red and amber rows by
// the clock the test sets, the search over customer and device, and the export of all maintenances.
#include "components/custom_data_table.h"
#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "features/maintenance/blocs/maintenance_bloc.h"
#include "features/maintenance/screens/maintenances_screen.h"
#include "repositories/maintenance_repository/appwrite_maintenance_repository.h"
#include "repositories/store_fixture.h"
#include "support/screen_probes.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Stored due dates and the pinned clock both start from this moment, which keeps the expected
// dates and colours independent of the day the tests run.
const QDateTime kNow(QDate(2026, 5, 10), QTime(12, 0), QTimeZone::utc());

// The limits are lengths of time and not calendar dates. Seen from 10 May at 12:00, a due time 6
// days and 23 hours ahead falls on 17 May at 11:00: seven dates on, yet less than seven full days,
// so it is due now. At exactly 7 days the answer turns to due soon, at exactly 14 days to later,
// and anything overdue is due now however long ago.
TEST(MaintenanceUrgencyTest, WholeDaysOf24HoursDecideTheColour)
{
    constexpr qint64 kHour = 60 * 60;
    constexpr qint64 kDay = 24 * kHour;
    struct Case
    {
        const char *what;
        qint64 secondsAhead;
        MaintenanceUrgency urgency;
    };
    const QList<Case> cases = {
        {"6 days and 23 hours", 6 * kDay + 23 * kHour, MaintenanceUrgency::dueNow},
        {"exactly 7 days", 7 * kDay, MaintenanceUrgency::dueSoon},
        {"13 days and 23 hours", 13 * kDay + 23 * kHour, MaintenanceUrgency::dueSoon},
        {"exactly 14 days", 14 * kDay, MaintenanceUrgency::later},
        {"earlier today", -2 * kHour, MaintenanceUrgency::dueNow},
        {"a day and a half overdue", -(kDay + 12 * kHour), MaintenanceUrgency::dueNow},
        {"a month overdue", -30 * kDay, MaintenanceUrgency::dueNow},
    };
    for (const Case &c : cases)
        EXPECT_EQ(maintenanceUrgency(kNow.addSecs(c.secondsAhead), kNow), c.urgency) << c.what;
}

class MaintenanceListTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_maintenances = std::make_shared<AppwriteMaintenanceRepository>(scope());
    }
    void TearDown() override
    {
        // The screen goes before the base class takes down its part, so no widget is left showing
        // data from a shop that is being dismantled.
        m_screen.reset();
        StoreTest::TearDown();
    }

    void stored(const QString &customer, const QString &device, qint64 daysAhead, int repeatTime = 30)
    {
        Maintenance maintenance;
        maintenance.customerID = u"kunde"_s;
        maintenance.deviceID = u"geraet"_s;
        maintenance.customerSummary = customer;
        maintenance.deviceSummary = device;
        maintenance.imei = u"SN1"_s;
        maintenance.nextMaintenance = kNow.addDays(daysAhead);
        // The other dates are worked back from the due date. With 20 days ahead and a cycle of 90,
        // the due date is 30 May 2026 and the last maintenance 1 March.
        maintenance.lastMaintenance = maintenance.nextMaintenance.addDays(-repeatTime);
        maintenance.start = maintenance.lastMaintenance;
        maintenance.repeatTime = repeatTime;
        await(m_maintenances->createMaintenance(maintenance));
    }

    // Builds the screen without loading anything: the test sends the load event itself, after
    // storing its records. The search delay is zero and the user counts as an admin.
    MaintenancesScreen &open()
    {
        m_bloc = std::make_shared<MaintenanceBloc>(m_maintenances);
        m_screen = std::make_unique<MaintenancesScreen>(
            m_bloc, MaintenancesScreenInputs{.environment = {.searchDelayMs = 0, .isAdmin = [] { return true; }}});
        m_screen->resize(1300, 900);
        m_screen->show();
        return *m_screen;
    }
    QStringList column(int index) const
    {
        // Reads the displayed texts from the table's model, top row first, so a comparison covers
        // the order as well as the content.
        QStringList texts;
        const DataTableModel *model = m_screen->table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, index).data().toString();
        return texts;
    }

    std::shared_ptr<AppwriteMaintenanceRepository> m_maintenances;
    std::shared_ptr<MaintenanceBloc> m_bloc;
    std::unique_ptr<MaintenancesScreen> m_screen;
};

TEST_F(MaintenanceListTest, OrderedByDueDateWithRedAndAmberRowsByTheClock)
{
    const ScopedClock clock(kNow);
    // The records are stored out of due order, at 20, 3, 10 and -5 days, so the sorted result
    // cannot come from the order of storing.
    stored(u"Später GmbH"_s, u"Kaffeemaschine"_s, 20, 90);
    stored(u"Bald AG"_s, u"Drucker"_s, 3);
    stored(u"Gelb KG"_s, u"Tablet"_s, 10);
    stored(u"Überfällig e.V."_s, u"Laptop"_s, -5);

    open();
    m_bloc->add(maintenance_list::LoadMaintenance{});
    // Being idle does not prove that the table has taken the rows, so the wait asks for both.
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_screen->table()->model()->rowCount() == 4; }));
    EXPECT_EQ(column(0), (QStringList{u"Überfällig e.V."_s, u"Bald AG"_s, u"Gelb KG"_s, u"Später GmbH"_s}));
    EXPECT_EQ(column(2), (QStringList{u"05.05.2026"_s, u"13.05.2026"_s, u"20.05.2026"_s, u"30.05.2026"_s}));
    EXPECT_EQ(column(3), (QStringList{u"30"_s, u"30"_s, u"30"_s, u"90"_s}));

    const DataTableModel *model = m_screen->table()->model();
    const std::optional<QColor> red = model->rowBackground(0);
    const std::optional<QColor> amber = model->rowBackground(2);
    // Both colours are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(red && amber);
    EXPECT_EQ(model->rowBackground(1), red);
    EXPECT_NE(red, amber);
    // The channels are checked against rough limits, which leaves the theme room to change the
    // exact shade.
    EXPECT_GT(red->red(), 200);
    EXPECT_LT(red->green(), 100);
    EXPECT_GT(amber->green(), 150);
    EXPECT_FALSE(model->rowBackground(3).has_value());

    // A week later by the clock the amber row is red and the last one amber.
    Clock::setFixedNow(kNow.addDays(7));
    // Colours follow the clock at loading, so the list is loaded again. On 17 May the row due on
    // 20 May has 3 days left and turns red; the one due on 30 May has 13 and turns amber.
    m_bloc->add(maintenance_list::LoadMaintenance{});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && model->rowBackground(2) == red; }));
    EXPECT_EQ(model->rowBackground(3), amber);
}

TEST_F(MaintenanceListTest, SearchFindsCustomerAndDeviceWordsAndTheExportHasEveryMaintenance)
{
    const ScopedClock clock(kNow);
    stored(u"Müller Bäckerei"_s, u"Kaffeemaschine Siebträger"_s, 4);
    stored(u"Schulz"_s, u"Kaffeemaschine Vollautomat"_s, 12);
    stored(u"Meier"_s, u"Spülmaschine"_s, 40);
    MaintenancesScreen &screen = open();
    m_bloc->add(maintenance_list::LoadMaintenance{.query = u"kaffee schulz"_s});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().status == MaintenanceStatus::loaded; }));
    // Every search word has to match, but each may do so in a different column and in any case:
    // "kaffee" fits two devices, and "schulz" leaves one of them through its customer.
    EXPECT_EQ(column(0), QStringList{u"Schulz"_s});

    ASSERT_FALSE(screen.table()->exportButton()->isHidden());
    QTest::mouseClick(screen.table()->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().status == MaintenanceStatus::csvSuccess; }));
    const QStringList files = QDir(AppPaths::downloads()).entryList({u"Wartungen_*.csv"_s}, QDir::Files);
    // A single match also means that no earlier export lies in the downloads folder.
    ASSERT_EQ(files.size(), 1);
    QFile file(QDir(AppPaths::downloads()).filePath(files.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    // Three maintenances and the header make four lines. Skipping empty parts drops the piece
    // after the last line break.
    ASSERT_EQ(lines.size(), 4) << "the header and every maintenance, not the search result";
    // Comparing the end of the header leaves open what stands in front of the first column name.
    EXPECT_TRUE(lines[0].endsWith(u"wartung-kundenId;wartung-geräteId;wartung-seriennummer;wartung-letzteWartung;"
                                  u"wartung-nächsteWartung;wartung-wartungszyklus;wartung-automatische_erinnerung;"
                                  u"wartung-id"_s))
        << lines[0].toStdString();
    // All three records share the customer id, device id and serial number, so the check holds
    // whichever of them comes first.
    EXPECT_TRUE(lines[1].startsWith(u"kunde;geraet;SN1;"_s)) << lines[1].toStdString();
}

} // namespace
