// The maintenance editor's state holder against the local server and the test SMTP server: opening new,
// prefilled and by id, the date and cycle rules, saving (also after a failed write), deleting, the reminder
// mail, the label through a stand-in and the paged job history.
#include "core/utils/clock.h"
#include "features/maintenance/blocs/maintenance_schedule.h"
#include "features/maintenance/maintenance_fixture.h"
#include "mail/smtp_test_server.h"
#include "repositories/common/failures.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

namespace am = add_maintenance;

// Drives AddMaintenanceBloc with events and checks the state it reaches, the records it stores and
// the mail it sends. A test usually takes an editor, adds events and calls settle before reading
// the state, since the events are worked off asynchronously. Typed texts, chosen records and the
// stored maintenance are separate parts of that state: a save joins them, while the reminder and
// the label go by what is stored. Where a result depends on the current time or the shop's zone, a
// ScopedClock fixes both before the editor is made.
const QTimeZone kBerlin("Europe/Berlin");

// Dates are built in the shop's zone, so a case can name a wall-clock time on either side of a
// clock change. Midnight is the default, as for a day picked without a time.
QDateTime berlin(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), kBerlin);
}

// Adds a ready-made new form to the shared fixture. Tests that need a stored maintenance call
// editor with the record or its id instead.
class AddMaintenanceTest : public MaintenanceTest
{
protected:
    // An editor of a new maintenance with the customer and the device chosen and a serial number typed.
    std::shared_ptr<AddMaintenanceBloc> filledEditor()
    {
        auto bloc = editor();
        bloc->add(am::LoadMaintenanceInfo{.customer = m_customer, .device = m_device, .imei = u"4711"_s});
        // The load has to be finished before the editor is handed out: its result is what
        // hasUnsavedChanges compares later edits with.
        settle(bloc);
        return bloc;
    }
};

// ---- opening ---------------------------------------------------------------------------------------

TEST_F(AddMaintenanceTest, ANewMaintenanceStartsNowWithAYearAhead)
{
    // The clock must be set before editor() runs, because a new editor takes its last date from
    // the current time as soon as it is made, before any load event.
    ScopedClock clock(berlin(2026, 3, 10, 14), kBerlin);
    auto bloc = editor();
    const AddMaintenanceState &state = bloc->state();
    EXPECT_EQ(state.status, AddMaintenanceStatus::initial);
    EXPECT_EQ(state.lastMaintenance, berlin(2026, 3, 10, 14));
    // The distance is 365 days of 24 hours, counted in milliseconds. The LL suffix is needed: the
    // product is 31,536,000,000, which does not fit a 32-bit int.
    EXPECT_EQ(state.lastMaintenance.msecsTo(state.nextMaintenance), 365LL * 24 * 3600 * 1000);
    EXPECT_EQ(state.repeatTimeText, u"365"_s);
    EXPECT_FALSE(state.notifyCustomer);
    EXPECT_FALSE(state.maintenance.has_value());

    // A load with no field set still passes through loading and ends in loaded, with nothing
    // chosen. The first status recorded is therefore loading, although the editor began in
    // initial.
    bloc->add(am::LoadMaintenanceInfo{});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, AddMaintenanceStatus::loaded);
    EXPECT_FALSE(bloc->state().customer.has_value());
    EXPECT_TRUE(bloc->state().customerText.isEmpty());
    EXPECT_EQ(m_statuses.first(), AddMaintenanceStatus::loading);
}

TEST_F(AddMaintenanceTest, PrefilledFromAJobFillsTheThreeFields)
{
    struct Case
    {
        const char *name;
        bool withDevice;
        std::optional<QString> imei;
    };
    const Case cases[] = {{"customer, device and serial", true, u"4711"_s}, {"customer only", false, std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bloc = editor();
        // The revision is read before the load so that the later check can see it rise. The texts
        // alone would not show whether the page is told to replace what its fields hold.
        const int revision = bloc->state().textsRevision;
        am::LoadMaintenanceInfo load{.customer = m_customer, .imei = c.imei};
        // The device is set only where the case wants one; otherwise the field stays unset in the
        // event, and the form must end with neither a device nor a device text.
        if (c.withDevice)
            load.device = m_device;
        bloc->add(load);
        settle(bloc);
        const AddMaintenanceState state = bloc->stateSnapshot();
        EXPECT_EQ(state.status, AddMaintenanceStatus::loaded);
        EXPECT_EQ(state.customer, m_customer);
        EXPECT_EQ(state.customerText, m_customer.toString());
        EXPECT_EQ(state.device.has_value(), c.withDevice);
        EXPECT_EQ(state.deviceText, c.withDevice ? m_device.toString() : QString());
        EXPECT_EQ(state.imeiText, c.imei.value_or(QString()));
        EXPECT_EQ(state.repeatTimeText, u"365"_s);
        EXPECT_GT(state.textsRevision, revision) << "the page must take the texts over";
        EXPECT_FALSE(state.maintenance.has_value());
    }
}

TEST_F(AddMaintenanceTest, ById_ReadsTheMaintenanceItsCustomerAndDevice)
{
    const Maintenance stored = storedMaintenance(90);
    // The editor gets only the id, so the empty load event has to read the maintenance first and
    // then the customer and the device that it names.
    auto bloc = editor(std::nullopt, stored.id);
    bloc->add(am::LoadMaintenanceInfo{});
    settle(bloc);
    const AddMaintenanceState state = bloc->stateSnapshot();
    ASSERT_EQ(state.status, AddMaintenanceStatus::loaded) << state.message.value_or(QString()).toStdString();
    // The lines below dereference the optional, so the test has to stop here if nothing was
    // loaded.
    ASSERT_TRUE(state.maintenance.has_value());
    EXPECT_EQ(state.maintenance->id, stored.id);
    EXPECT_EQ(state.customer->id, m_customer.id);
    EXPECT_EQ(state.device->id, m_device.id);
    EXPECT_EQ(state.customerText, m_customer.toString());
    EXPECT_EQ(state.deviceText, m_device.toString());
    EXPECT_EQ(state.imeiText, stored.imei);
    EXPECT_EQ(state.repeatTimeText, u"90"_s);
    EXPECT_TRUE(state.notifyCustomer);
    // Whole seconds since the epoch compare the instant alone, whatever zone or fraction of a
    // second either date carries.
    EXPECT_EQ(state.lastMaintenance.toSecsSinceEpoch(), stored.lastMaintenance.toSecsSinceEpoch());
    EXPECT_EQ(state.nextMaintenance.toSecsSinceEpoch(), stored.nextMaintenance.toSecsSinceEpoch());
    EXPECT_FALSE(state.showHistory);
}

TEST_F(AddMaintenanceTest, AMissingRecordEndsInAGermanError)
{
    // Storing and then deleting a record gives an id that once was valid, like the one on an old
    // label. The second record is stored again after its device id was changed to one that matches
    // no device.
    const Maintenance stored = storedMaintenance();
    await(m_maintenances->deleteMaintenance(stored));
    Maintenance orphan = storedMaintenance();
    orphan.deviceID = u"kein-geraet"_s;
    orphan = await(m_maintenances->updateMaintenance(orphan));
    struct Case
    {
        const char *name;
        std::optional<Maintenance> maintenance;
        std::optional<QString> id;
    };
    const Case cases[] = {{"a scanned code of a deleted maintenance", std::nullopt, stored.id},
                          {"a maintenance whose device is gone", orphan, std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bloc = editor(c.maintenance, c.id);
        // The state is copied before the load, because a failed load must leave the fields as they
        // were. In the second case the maintenance itself is at hand and only its device cannot be
        // read.
        const AddMaintenanceState before = bloc->stateSnapshot();
        bloc->add(am::LoadMaintenanceInfo{});
        settle(bloc);
        const AddMaintenanceState state = bloc->stateSnapshot();
        EXPECT_EQ(state.status, AddMaintenanceStatus::error);
        EXPECT_TRUE(state.messageOverride);
        EXPECT_EQ(state.message, u"Die Wartung, ihr Kunde oder ihr Gerät wurde nicht gefunden."_s);
        EXPECT_EQ(state.repeatTimeText, before.repeatTimeText) << "the fields stay as they were";
    }
}

TEST_F(AddMaintenanceTest, ReloadCustomerTakesTheStoredCustomerAndKeepsTheText)
{
    auto bloc = filledEditor();
    // The change is written through the repository, behind the editor's back, so the new notice
    // can reach the state only through the reload event. The customer text is expected to stay as
    // it was filled in.
    Customer changed = m_customer;
    changed.notice = u"Zahlt nur bar"_s;
    await(m_customers->updateCustomer(changed));
    bloc->add(am::ReloadCustomer{.customerId = m_customer.id});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, AddMaintenanceStatus::loaded);
    EXPECT_EQ(bloc->state().customer->notice, u"Zahlt nur bar"_s);
    EXPECT_EQ(bloc->state().customerText, m_customer.toString());

    // An id that matches no customer makes the reload fail. The state then reports the error but
    // still holds the customer read just before, so the form stays usable.
    bloc->add(am::ReloadCustomer{.customerId = u"weg"_s});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, AddMaintenanceStatus::error);
    EXPECT_TRUE(bloc->state().messageOverride);
    EXPECT_TRUE(bloc->state().message->startsWith(u"Fehler beim Neuladen des Kunden ("_s));
    EXPECT_EQ(bloc->state().customer->id, m_customer.id) << "a failed reload keeps the choice";
}

// ---- the date and cycle rules ----------------------------------------------------------------------

// Stored dates come back in UTC; the cycle counts the shop's days, not those of the zone a date is held in.
TEST_F(AddMaintenanceTest, TheCycleCountsTheShopsDaysNotTheStoredZones)
{
    ScopedClock clock(berlin(2026, 3, 10, 14), kBerlin);
    const auto utc = [](int year, int month, int day, int hour, int minute) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
    };
    struct Case
    {
        const char *name;
        QDateTime last;
        QDateTime next;
        qint64 days;
    };
    // 23:30 UTC on 9 March is 00:30 on 10 March in Berlin, so the first pair lies on one shop day
    // although the UTC dates differ. On 29 March, 00:00 to 22:00 UTC is 01:00 to the next
    // midnight: 22 hours, yet one day further. On 25 October, 22:00 UTC the evening before to
    // 22:59 UTC runs from 00:00 to 23:59 in the shop, almost 25 hours and still 0 days.
    const Case cases[] = {
        {"both on the shop's day that began just before", utc(2026, 3, 9, 23, 30), utc(2026, 3, 10, 12, 0), 0},
        {"a year from just after the shop's midnight", utc(2026, 3, 9, 23, 30), utc(2027, 3, 9, 23, 30), 365},
        {"the spring clock change: 01:00 to the next midnight", utc(2026, 3, 29, 0, 0), utc(2026, 3, 29, 22, 0), 1},
        {"the autumn clock change: one shop day of 25 hours", utc(2026, 10, 24, 22, 0), utc(2026, 10, 25, 22, 59), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(maintenanceCycleBetween(c.last, c.next), c.days) << c.name;
}

TEST_F(AddMaintenanceTest, DatesAndCycleFollowEachOther)
{
    // Without time zone data the zone would be invalid and so would the dates built with it, which
    // makes the comparisons below meaningless.
    ASSERT_TRUE(kBerlin.isValid());
    struct Case
    {
        const char *name;
        QDateTime last; // the last date before the event
        QString cycle; // the cycle field before the event
        am::ChangeData event;
        std::optional<QDateTime> next; // none: the next date does not move
        QString cycleAfter;
    };
    const QDateTime now = berlin(2026, 3, 10, 14);
    // A new last date or cycle moves the next date, and a new next date rewrites the cycle.
    // Forwards, days are 24 hours each: 100 days from 10 March 14:00 end on 18 June at 15:00,
    // because the clocks went forward in between. Backwards, shop days are counted: 10 March 14:00
    // to midnight a year later is 365, although ten hours more than 364 days have passed. The huge
    // cycle does not fit 64 bits in milliseconds, so the next date stays put.
    const Case cases[] = {
        {"a picked last date moves the next date by the cycle",
         now,
         u"30"_s,
         {.lastMaintenance = berlin(2026, 5, 4)},
         berlin(2026, 6, 3),
         u"30"_s},
        {"an empty cycle puts the next date on the last",
         now,
         QString(),
         {.lastMaintenance = berlin(2026, 5, 4)},
         berlin(2026, 5, 4),
         QString()},
        {"a cycle of 0 puts the next date on the last", now, u"0"_s, {.repeatTime = 0}, now, u"0"_s},
        {"a typed cycle counts days of 24 hours from the last date",
         now,
         u"100"_s,
         {.repeatTime = 100},
         berlin(2026, 6, 18, 15),
         u"100"_s},
        {"next a calendar year after a last date with a time of day",
         now,
         u"365"_s,
         {.nextMaintenance = berlin(2027, 3, 10)},
         berlin(2027, 3, 10),
         u"365"_s},
        {"next a calendar year after a last date at midnight",
         berlin(2026, 3, 10),
         u"365"_s,
         {.nextMaintenance = berlin(2027, 3, 10)},
         berlin(2027, 3, 10),
         u"365"_s},
        {"a year with 29 February",
         berlin(2027, 3, 10),
         u"365"_s,
         {.nextMaintenance = berlin(2028, 3, 10)},
         berlin(2028, 3, 10),
         u"366"_s},
        {"a next date before the last",
         now,
         u"365"_s,
         {.nextMaintenance = berlin(2026, 3, 9, 4)},
         berlin(2026, 3, 9, 4),
         u"-1"_s},
        {"30 days across the autumn clock change",
         berlin(2026, 10, 1),
         u"30"_s,
         {.repeatTime = 30},
         berlin(2026, 10, 30, 23),
         u"30"_s},
        {"30 days across the spring clock change",
         berlin(2026, 3, 10),
         u"30"_s,
         {.repeatTime = 30},
         berlin(2026, 4, 9, 1),
         u"30"_s},
        {"a cycle beyond every date leaves the next date",
         now,
         u"999999999999999"_s,
         {.lastMaintenance = berlin(2026, 5, 4)},
         std::nullopt,
         u"999999999999999"_s},
        {"the switch changes no date", now, u"30"_s, {.notifyCustomer = true}, std::nullopt, u"30"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedClock clock(now, kBerlin);
        auto bloc = editor();
        // Both setup events come before the one under test, because the outcome depends on the
        // last date and the cycle text already in the state.
        bloc->add(am::ChangeData{.lastMaintenance = c.last});
        bloc->add(am::ChangeTexts{.repeatTimeText = c.cycle});
        settle(bloc);
        // This must be read after the setup, since setting the last date already moves the next
        // one. It is the expected value for the cases that must not move it.
        const QDateTime nextBefore = bloc->state().nextMaintenance;
        bloc->add(c.event);
        settle(bloc);
        const AddMaintenanceState state = bloc->stateSnapshot();
        EXPECT_EQ(state.status, AddMaintenanceStatus::loaded);
        // An event without a last date must keep the one from the setup, and the switch below
        // likewise stays off unless the event turns it on.
        EXPECT_EQ(state.lastMaintenance, c.event.lastMaintenance.value_or(c.last));
        EXPECT_EQ(state.nextMaintenance, c.next.value_or(nextBefore))
            << state.nextMaintenance.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(state.repeatTimeText, c.cycleAfter);
        EXPECT_EQ(state.notifyCustomer, c.event.notifyCustomer.value_or(false));
    }
}

TEST_F(AddMaintenanceTest, CycleTextsThatAreNoWholeNumber)
{
    // Blanks around the number are ignored, while a sign, a letter or a digit outside ASCII makes
    // the text unreadable. The largest 64-bit value is still read, and twenty nines are too many.
    // Empty text gives no value rather than 0.
    const struct
    {
        const char *text;
        std::optional<qint64> days;
    } cases[] = {{"30", 30},
                 {" 7 ", 7},
                 {"", std::nullopt},
                 {"-3", std::nullopt},
                 {"3a", std::nullopt},
                 {"٣", std::nullopt},
                 {"99999999999999999999", std::nullopt},
                 {"9223372036854775807", 9223372036854775807LL}};
    for (const auto &c : cases)
        EXPECT_EQ(readMaintenanceCycle(QString::fromUtf8(c.text)), c.days) << c.text;
}

TEST_F(AddMaintenanceTest, ChoosingAndDroppingCustomerAndDevice)
{
    auto bloc = filledEditor();
    // The field is set, but to an empty customer, which drops the choice. A field left out of the
    // event, like the device here, means no change, so the two kinds of absence must be kept
    // apart.
    bloc->add(am::ChangeData{.customer = std::optional<Customer>()});
    settle(bloc);
    EXPECT_FALSE(bloc->state().customer.has_value());
    EXPECT_EQ(bloc->state().device, m_device) << "a device not given stays";
    // One event can do both at once: it chooses a customer and drops the device, and neither field
    // affects the other.
    bloc->add(am::ChangeData{.customer = m_customer, .device = std::optional<Device>()});
    settle(bloc);
    EXPECT_EQ(bloc->state().customer, m_customer);
    EXPECT_FALSE(bloc->state().device.has_value());
}

TEST_F(AddMaintenanceTest, TheFormCountsAsChangedFromTheLoadUntilTheNextSave)
{
    struct Case
    {
        const char *name;
        std::function<void(const std::shared_ptr<AddMaintenanceBloc> &)> edit;
        bool changed;
    };
    // The form is compared by value with what was loaded, not marked at the first edit: typing
    // 4711x and then 4711 again leaves it unchanged. Texts, switch and chosen records all count.
    const Case cases[] = {
        {"nothing", [](const auto &) {}, false},
        {"the serial number typed", [](const auto &bloc) { bloc->add(am::ChangeTexts{.imeiText = u"4711x"_s}); }, true},
        {"typed and typed back",
         [](const auto &bloc) {
             bloc->add(am::ChangeTexts{.imeiText = u"4711x"_s});
             bloc->add(am::ChangeTexts{.imeiText = u"4711"_s});
         },
         false},
        {"the reminder switched", [](const auto &bloc) { bloc->add(am::ChangeData{.notifyCustomer = true}); }, true},
        {"the device dropped", [](const auto &bloc) { bloc->add(am::ChangeData{.device = std::optional<Device>()}); },
         true},
        {"the cycle typed", [](const auto &bloc) { bloc->add(am::ChangeTexts{.repeatTimeText = u"30"_s}); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bloc = filledEditor();
        EXPECT_FALSE(bloc->hasUnsavedChanges()) << "as loaded";
        c.edit(bloc);
        settle(bloc);
        EXPECT_EQ(bloc->hasUnsavedChanges(), c.changed);
    }

    // A save makes the form unchanged again.
    auto bloc = filledEditor();
    // The serial number differs from the loaded 4711, so the form is changed until the save. After
    // that the saved values are the ones compared with, not those from the first load.
    bloc->add(am::ChangeTexts{.imeiText = u"4712"_s});
    settle(bloc);
    EXPECT_TRUE(bloc->hasUnsavedChanges());
    bloc->add(am::AddMaintenance{});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, AddMaintenanceStatus::saved);
    EXPECT_FALSE(bloc->hasUnsavedChanges());
}

// ---- saving ----------------------------------------------------------------------------------------

TEST_F(AddMaintenanceTest, SavingTwiceCreatesOnceThenChanges)
{
    auto bloc = filledEditor();
    bloc->add(am::ChangeTexts{.repeatTimeText = u"180"_s});
    bloc->add(am::ChangeData{.notifyCustomer = true});
    // Reading this before settle is fine, because neither event added above touches the last date.
    // It is kept for checking the start, which a new maintenance takes from its last date.
    const QDateTime last = bloc->state().lastMaintenance;
    bloc->add(am::AddMaintenance{});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, AddMaintenanceStatus::saved) << bloc->state().message->toStdString();
    // A copy is needed, because the second save replaces the maintenance in the state and the test
    // still compares with the first one.
    const Maintenance created = *bloc->state().maintenance;
    EXPECT_FALSE(created.id.isEmpty());
    EXPECT_EQ(created.customerID, m_customer.id);
    EXPECT_EQ(created.deviceID, m_device.id);
    EXPECT_EQ(created.customerSummary, m_customer.toShortString());
    EXPECT_EQ(created.deviceSummary, m_device.toString());
    EXPECT_EQ(created.imei, u"4711"_s);
    EXPECT_EQ(created.repeatTime, 180);
    EXPECT_TRUE(created.notifyCustomer);
    EXPECT_EQ(created.start.toSecsSinceEpoch(), last.toSecsSinceEpoch());

    bloc->add(am::ChangeTexts{.imeiText = u"4712"_s});
    bloc->add(am::ChangeData{.lastMaintenance = last.addDays(10)});
    // After the first save the state holds the stored maintenance, so this event changes that
    // record and the count stays at 1. The last date moves by 10 days, but the start keeps the
    // date of the creation.
    bloc->add(am::EditMaintenance{});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, AddMaintenanceStatus::saved);
    const QList<Maintenance> all = storedMaintenances();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].id, created.id);
    EXPECT_EQ(all[0].imei, u"4712"_s);
    EXPECT_EQ(all[0].start.toSecsSinceEpoch(), created.start.toSecsSinceEpoch()) << "the start stays";
    EXPECT_EQ(all[0].lastMaintenance.toSecsSinceEpoch(), last.addDays(10).toSecsSinceEpoch());
}

TEST_F(AddMaintenanceTest, AFailedWriteKeepsWhatWasTyped)
{
    auto bloc = filledEditor();
    bloc->add(am::ChangeTexts{.imeiText = u"getippt-123"_s, .repeatTimeText = u"42"_s});
    settle(bloc);
    // Only the next write to this collection fails. That lets the test send the same save event
    // again below and see it succeed with the texts still in the state.
    failNextWrite(MaintenanceRecords::collectionId);
    bloc->add(am::AddMaintenance{});
    settle(bloc);
    AddMaintenanceState state = bloc->stateSnapshot();
    EXPECT_EQ(state.status, AddMaintenanceStatus::error);
    EXPECT_FALSE(state.messageOverride) << "the page shows it inside its save sentence";
    EXPECT_FALSE(state.message.value_or(QString()).isEmpty());
    // No maintenance may appear in the state after a failed creation; otherwise the form would
    // pass for a stored one and a change would be tried on a record that does not exist.
    EXPECT_FALSE(state.maintenance.has_value());
    EXPECT_EQ(state.imeiText, u"getippt-123"_s);
    EXPECT_EQ(state.repeatTimeText, u"42"_s);
    EXPECT_EQ(state.customer, m_customer);
    EXPECT_EQ(state.device, m_device);
    EXPECT_TRUE(storedMaintenances().isEmpty());

    bloc->add(am::AddMaintenance{});
    settle(bloc);
    state = bloc->stateSnapshot();
    ASSERT_EQ(state.status, AddMaintenanceStatus::saved);
    EXPECT_EQ(state.maintenance->imei, u"getippt-123"_s);
    EXPECT_EQ(state.maintenance->repeatTime, 42);

    // A failed change keeps the stored maintenance as it was and the typed text in the state.
    bloc->add(am::ChangeTexts{.imeiText = u"neu"_s});
    // This time the failure hits a change of an existing record. The state keeps the new text for
    // another try, while the store still holds the serial number of the last good save.
    failNextWrite(MaintenanceRecords::collectionId);
    bloc->add(am::EditMaintenance{});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, AddMaintenanceStatus::error);
    EXPECT_EQ(bloc->state().imeiText, u"neu"_s);
    EXPECT_EQ(storedMaintenances().at(0).imei, u"getippt-123"_s);
}

TEST_F(AddMaintenanceTest, SavesThatAreRefused)
{
    struct Case
    {
        const char *name;
        am::ChangeData change;
        QString cycle;
        QString message;
    };
    // The cases pass through the checks in turn: a customer, a device, a readable number, then its
    // size. 24 digits overflow 64 bits and count as unreadable, like letters, while 9999999999 is
    // read and then refused as too large. The last row takes its text from
    // maintenanceIntervalProblem, so the editor must give the same wording as that rule.
    const Case cases[] = {
        {"no customer", {.customer = std::optional<Customer>()}, u"30"_s, u"Es muss ein Kunde ausgewählt werden"_s},
        {"no device", {.device = std::optional<Device>()}, u"30"_s, u"Es muss ein Gerät ausgewählt werden"_s},
        {"letters in the cycle", {}, u"3x"_s, u"Der Wartungszyklus muss eine ganze Zahl von Tagen sein"_s},
        {"more digits than a 64-bit number",
         {},
         u"123456789012345678901234"_s,
         u"Der Wartungszyklus muss eine ganze Zahl von Tagen sein"_s},
        {"a cycle too large to store", {}, u"9999999999"_s, u"Der Wartungszyklus ist zu groß"_s},
        {"a cycle below one day", {}, u"0"_s, maintenanceIntervalProblem(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bloc = filledEditor();
        // The edits and the save are queued together and settled once. Events take effect in the
        // order they were added, so the save sees both edits.
        bloc->add(c.change);
        bloc->add(am::ChangeTexts{.repeatTimeText = c.cycle});
        bloc->add(am::AddMaintenance{});
        settle(bloc);
        EXPECT_EQ(bloc->state().status, AddMaintenanceStatus::error);
        EXPECT_EQ(bloc->state().message, c.message);
        EXPECT_FALSE(bloc->state().messageOverride);
    }
    // One check after the loop covers all the refusals: none of them may have written a record.
    EXPECT_TRUE(storedMaintenances().isEmpty());
    // Changing needs a stored maintenance.
    auto bloc = filledEditor();
    // The form is complete here, so the refusal can only come from the missing stored record.
    bloc->add(am::EditMaintenance{});
    settle(bloc);
    EXPECT_EQ(bloc->state().message, u"Die Wartung ist noch nicht gespeichert"_s);
}

TEST_F(AddMaintenanceTest, DeleteRemovesTheMaintenanceAndAFailureIsReported)
{
    const Maintenance stored = storedMaintenance();
    // No load event is needed, as the editor is given the maintenance and deletes by that record.
    // The failed delete is tried first, because the same record must still be there for the second
    // editor.
    auto failing = editor(stored);
    failNextWrite(MaintenanceRecords::collectionId);
    failing->add(am::DeleteMaintenance{});
    settle(failing);
    EXPECT_EQ(failing->state().status, AddMaintenanceStatus::error);
    EXPECT_TRUE(failing->state().message->startsWith(u"Die Wartung konnte nicht gelöscht werden"_s));
    EXPECT_EQ(storedMaintenances().size(), 1);

    auto bloc = editor(stored);
    bloc->add(am::DeleteMaintenance{});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, AddMaintenanceStatus::deleted) << "the page closes on it";
    // The record is looked up by its id to prove that it is gone from the store, not merely from
    // the editor's state.
    EXPECT_THROW(await(m_maintenances->getMaintenanceById(stored.id)), NotFoundError);
}

// ---- the reminder, the label -----------------------------------------------------------------------

TEST_F(AddMaintenanceTest, TheReminderGoesToTheCustomerWithTheStoredDate)
{
    const Maintenance stored = storedMaintenance(90);
    auto bloc = editor(stored);
    bloc->add(am::LoadMaintenanceInfo{});
    settle(bloc);
    // An unsaved serial number does not go out; the stored one does.
    bloc->add(am::ChangeTexts{.imeiText = u"ungespeichert"_s});
    // The shop's details travel with the event. The test fills in only the name and the address.
    Store store;
    store.storeName = u"Werkstatt Nord"_s;
    store.email = u"laden@nord.example"_s;
    bloc->add(am::SendMaintenanceEmail{.store = store});
    settle(bloc);
    ASSERT_EQ(bloc->state().status, AddMaintenanceStatus::sendEmail) << bloc->state().message->toStdString();
    // The status tells that the editor has finished sending; the test server may list the mail a
    // little later, so the test waits up to ten seconds for it.
    ASSERT_TRUE(waitUntil([] { return s_smtp->received().size() == 1; }, 10000));
    const ReceivedMail mail = s_smtp->received().first();
    EXPECT_EQ(mail.rcptTos, QStringList{u"erika@muster.example"_s});
    EXPECT_EQ(mail.header(u"Subject"_s), u"Wartungserinnerung"_s);
    const QString body = mail.htmlBody();
    EXPECT_TRUE(body.contains(stored.imei));
    EXPECT_FALSE(body.contains(u"ungespeichert"_s));
    EXPECT_TRUE(body.contains(u"Fernwerk F12"_s));
    // The stored date may be held in UTC and is turned into shop time before its day is taken.
    // Just after the shop's midnight, the UTC date would still be the day before.
    EXPECT_TRUE(body.contains(Clock::toLocal(stored.nextMaintenance).date().toString(u"dd.MM.yyyy"_s)));
}

TEST_F(AddMaintenanceTest, RemindersThatCannotGo)
{
    const Customer withoutAddress = storedCustomer(u"Otto"_s, u"Ohnemail"_s, std::nullopt);
    struct Case
    {
        const char *name;
        am::ChangeData change;
        QString password; // of the sender; empty: the right one
        QString detail;
    };
    // The first three cases fail before a mail is sent, with a fixed reason in the brackets. The
    // last one reaches the server with a wrong password; its reason is not fixed here, so detail
    // is empty and only the start of the message is compared.
    const Case cases[] = {
        {"no device chosen", {.device = std::optional<Device>()}, {}, u"Es muss ein Gerät ausgewählt werden"_s},
        {"no customer chosen", {.customer = std::optional<Customer>()}, {}, u"Es muss ein Kunde ausgewählt werden"_s},
        {"a customer without an address", {.customer = withoutAddress}, {}, u"Der Kunde hat keine E-Mail-Adresse"_s},
        {"the mail server refuses the sender", {}, u"falsch"_s, {}},
    };
    const Maintenance stored = storedMaintenance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The services are built anew for each case, because the password is part of the mail
        // settings. This has to happen before editor() so that the new editor works with them.
        m_services = std::make_shared<LabelStandIn>(
            std::make_shared<AppMaintenanceServices>(mailSettings(c.password), std::make_shared<DocumentOpener>()));
        auto bloc = editor(stored);
        bloc->add(am::LoadMaintenanceInfo{});
        settle(bloc);
        // The change follows the load, since loading fills in the stored customer and device and
        // would put a dropped one back.
        bloc->add(c.change);
        bloc->add(am::SendMaintenanceEmail{});
        settle(bloc);
        EXPECT_EQ(bloc->state().status, AddMaintenanceStatus::error);
        EXPECT_TRUE(bloc->state().messageOverride);
        const QString message = bloc->state().message.value_or(QString());
        EXPECT_TRUE(message.startsWith(u"Fehler beim Versenden der E-Mail ("_s)) << message.toStdString();
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(message, u"Fehler beim Versenden der E-Mail ("_s + c.detail + u")"_s);
        }
    }
    EXPECT_TRUE(s_smtp->received().isEmpty());
    // Customer and device are chosen here, so the missing save is the only reason left for the
    // refusal.
    auto unsaved = filledEditor();
    unsaved->add(am::SendMaintenanceEmail{});
    settle(unsaved);
    EXPECT_EQ(unsaved->state().message, u"Fehler beim Versenden der E-Mail (Die Wartung ist noch nicht gespeichert)"_s);
}

TEST_F(AddMaintenanceTest, TheLabelIsMadeOfTheStoredMaintenanceAndOpened)
{
    const Maintenance stored = storedMaintenance();
    auto bloc = editor(stored);
    bloc->add(am::LoadMaintenanceInfo{});
    settle(bloc);
    // This date is changed but not saved. The request checked below must carry the stored one, so
    // that a printed label never shows a date the records do not have.
    bloc->add(am::ChangeData{.lastMaintenance = berlin(2026, 1, 2)});
    bloc->add(am::GenerateMaintenanceLable{});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, AddMaintenanceStatus::loaded);
    ASSERT_EQ(m_services->requests.size(), 1);
    const MaintenanceLabelRequest &request = m_services->requests.first();
    EXPECT_EQ(request.maintenance.id, stored.id);
    EXPECT_EQ(request.maintenance.lastMaintenance.toSecsSinceEpoch(), stored.lastMaintenance.toSecsSinceEpoch());
    EXPECT_EQ(request.customer.id, m_customer.id);
    EXPECT_EQ(request.device.id, m_device.id);
    EXPECT_EQ(request.width, 144.0);
    EXPECT_EQ(request.height, 72.0);
    // The editor opens exactly the path that the label service returned.
    EXPECT_EQ(m_services->opened, QStringList{u"/tmp/Wartung_stand-in.pdf"_s});

    // No path stands for a label that could not be written. The editor must then report the error
    // and open nothing, so the list of opened files stays at one entry.
    m_services->answer = std::nullopt;
    bloc->add(am::GenerateMaintenanceLable{});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, AddMaintenanceStatus::error);
    EXPECT_EQ(bloc->state().message,
              u"Fehler beim Erstellen des Etiketts (Das Etikett konnte nicht gespeichert werden)"_s);
    EXPECT_EQ(m_services->opened.size(), 1);
}

TEST_F(AddMaintenanceTest, TheApplicationsLabelIsAPdfInDownloads)
{
    const Maintenance stored = storedMaintenance();
    // The launcher only notes what it is asked to open, so the test can use the application's own
    // label service without starting a viewer.
    auto launcher = std::make_shared<RecordingLauncher>();
    AppMaintenanceServices services(mailSettings(), std::make_shared<DocumentOpener>(launcher));
    // Width and height are not given, so the defaults of the request apply.
    MaintenanceLabelRequest request{.maintenance = stored, .customer = m_customer, .device = m_device};
    const std::optional<QString> file = await(services.label(request));
    ASSERT_TRUE(file.has_value());
    const QFileInfo info(*file);
    EXPECT_TRUE(info.exists());
    // The file is named after the customer's number. A label already present under that name would
    // not be told apart by this check.
    EXPECT_EQ(info.fileName(), u"Wartung_"_s + m_customer.number + u".pdf"_s);
    QFile pdf(*file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The first bytes are those a PDF file begins with, which shows that a document was written
    // and not just an empty file.
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    services.open(*file);
    EXPECT_EQ(launcher->opened, QStringList{*file});
}

// ---- the job history ---------------------------------------------------------------------------------

TEST_F(AddMaintenanceTest, HistoryPagesThroughTheJobsOfTheMaintenance)
{
    const Maintenance stored = storedMaintenance();
    // The two jobs of another maintenance must not be counted: the total below has to be 30, not
    // 32.
    storeJobsOf(stored.id, 30);
    storeJobsOf(u"eine-andere"_s, 2);
    auto bloc = editor(stored);
    // The history is read only when it is first unfolded. No value here means not read yet, which
    // differs from a list without jobs.
    EXPECT_FALSE(bloc->state().maintenanceJobHistorie.has_value());
    bloc->add(am::ToggleMaintenanceJobHistorie{});
    settle(bloc);
    ASSERT_TRUE(bloc->state().showHistory);
    ASSERT_TRUE(bloc->state().maintenanceJobHistorie.has_value());
    EXPECT_EQ(bloc->state().documentCount, 30);
    EXPECT_EQ(bloc->state().maintenanceJobHistorie->size(), 25);
    EXPECT_EQ(bloc->state().maintenanceJobHistorie->first().number, u"1030"_s) << "newest first";

    struct Step
    {
        int offset; // as the pager sends it
        int resolved;
        int rows;
    };
    // The bloc brings an offset into range instead of failing. With 30 jobs the last page starts
    // at 25 and has 5 rows, so 50 becomes 25, and -25 becomes 0. The state reports the offset
    // used, not the one sent.
    const Step steps[] = {{25, 25, 5}, {50, 25, 5}, {-25, 0, 25}, {0, 0, 25}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.offset);
        bloc->add(am::LoadMaintenanceJobHistorie{.offset = step.offset});
        settle(bloc);
        EXPECT_EQ(bloc->state().status, AddMaintenanceStatus::loaded);
        EXPECT_EQ(bloc->state().offset, step.resolved);
        EXPECT_EQ(bloc->state().maintenanceJobHistorie->size(), step.rows);
    }
    // Folding and unfolding again does not read the history anew.
    const int loads = int(std::count(m_statuses.begin(), m_statuses.end(), AddMaintenanceStatus::loading));
    bloc->add(am::ToggleMaintenanceJobHistorie{});
    bloc->add(am::ToggleMaintenanceJobHistorie{});
    settle(bloc);
    EXPECT_EQ(int(std::count(m_statuses.begin(), m_statuses.end(), AddMaintenanceStatus::loading)), loads);
}

TEST_F(AddMaintenanceTest, HistoryOfAnUnsavedMaintenanceIsAnError)
{
    auto bloc = filledEditor();
    // Jobs are found by the id of their maintenance, and a new form has none yet. The event must
    // end in an error rather than an empty history, which would look like a maintenance without
    // jobs.
    bloc->add(am::LoadMaintenanceJobHistorie{.offset = 0});
    settle(bloc);
    EXPECT_EQ(bloc->state().status, AddMaintenanceStatus::error);
    EXPECT_TRUE(bloc->state().messageOverride);
    EXPECT_EQ(bloc->state().message, u"Fehler beim Laden der Historie (Die Wartung ist noch nicht gespeichert)"_s);
}

} // namespace
