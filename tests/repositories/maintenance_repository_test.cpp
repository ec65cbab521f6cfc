/*
 * Tests maintenances in two parts: first the repository against the test server, then the record
 * alone with its JSON, its copies and its CSV table. Most documents are built by maintenanceOf()
 * and adjusted; those the repository would refuse to write are stored raw through storeDocument().
 * Where a result depends on the current time, a ScopedClock fixes it before the call under test.
 * The expected dates follow one rule: the schedule steps from the start in whole intervals of
 * 24-hour days.
 */
#include "support/catalogue_fixture.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

#include "appwrite/databases.h"
#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/user_message.h"
#include "repositories/maintenance_repository/appwrite_maintenance_repository.h"

#include <QSignalSpy>
#include <QTimeZone>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::CatalogueTest;

constexpr qint64 kDaySeconds = 24 * 60 * 60;

QDateTime utc(int year, int month, int day, int hour = 9)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc());
}

// The start and the last maintenance both lie one interval before the next date: a next date of 31
// January with 30 days gives 1 January at the same hour. The tests change single fields
// afterwards, and changing repeatTime there does not move the dates.
Maintenance maintenanceOf(const char *customer, const char *device, const QDateTime &next, int repeatTime = 30)
{
    Maintenance m;
    m.customerSummary = QString::fromUtf8(customer);
    m.deviceSummary = QString::fromUtf8(device);
    m.customerID = u"kunde-1"_s;
    m.deviceID = u"geraet-1"_s;
    m.imei = u"356938035643809"_s;
    m.start = next.addSecs(-repeatTime * kDaySeconds);
    m.lastMaintenance = m.start;
    m.nextMaintenance = next;
    m.repeatTime = repeatTime;
    return m;
}

Device phone()
{
    Device device;
    device.group = u"Handy"_s;
    device.manufacturer = u"Apple"_s;
    device.modell = u"iPhone 12"_s;
    return device;
}

QStringList customerSummaries(const QList<Maintenance> &maintenances)
{
    QStringList summaries;
    for (const Maintenance &m : maintenances)
        summaries << m.customerSummary;
    return summaries;
}

class MaintenanceRepositoryTest : public CatalogueTest
{
protected:
    static QString collection() { return QString::fromLatin1(MaintenanceRecords::collectionId); }
    // Writes the JSON straight to the collection, past the checks of the repository, so a test can
    // store what createMaintenance() would refuse.
    Json storeDocument(const Json &data)
    {
        return await(
            appwrite::Databases(client()).createDocument(shop().databaseId, collection(), u"unique()"_s, data));
    }
    // Returns the stored JSON itself, for checks on key names and number types that the record no
    // longer shows.
    Json rawDocument(const QString &id)
    {
        return await(appwrite::Databases(client()).getDocument(shop().databaseId, collection(), id));
    }
    // A stored document written as another program or an older version may have left it.
    Json legacyDocument(const QDateTime &start, double repeatTime)
    {
        // maintenanceOf() takes the date as the next maintenance and puts the start 30 days before
        // it, so the start is overwritten below with the date that was asked for.
        Json data = MaintenanceEntity::toJson(maintenanceOf("Erika Muster", "iPhone 12", start), shop().storeId);
        data["start"] = toJson(start.toString(Qt::ISODate));
        // A double on purpose: a stored interval may be a fraction such as 0.4, which the int in
        // the record cannot hold.
        data["repeatTime"] = repeatTime;
        return data;
    }
    // Four maintenances whose order by next date is not their order of creation.
    void seed(AppwriteMaintenanceRepository &repository)
    {
        // By next date the order is Erika's iPhone 12 in January, Jörg in February, Max in March
        // and Erika's Pixel 8 in April. The query cases below rely on it.
        await(repository.createMaintenance(maintenanceOf("Max Muster", "Galaxy S21", utc(2027, 3, 1))));
        await(repository.createMaintenance(maintenanceOf("Erika Muster", "iPhone 12", utc(2027, 1, 15))));
        await(repository.createMaintenance(maintenanceOf("Jörg Äpfelbaum", "iPhone 15 Pro", utc(2027, 2, 1))));
        await(repository.createMaintenance(maintenanceOf("Erika Muster", "Pixel 8", utc(2027, 4, 1))));
    }
};

TEST_F(MaintenanceRepositoryTest, CreateReadUpdateDeleteRoundTrip)
{
    AppwriteMaintenanceRepository repository(scope());
    Maintenance made = maintenanceOf("Erika Muster", "iPhone 12", utc(2027, 1, 15), 30);
    made.device = phone();
    made.notifyCustomer = true;
    // Quotes, a semicolon and an umlaut in the history must come back unchanged.
    made.history = {{u"job-1"_s, utc(2026, 12, 16), u"Akku getauscht"_s},
                    {u"job-2"_s, utc(2026, 11, 16), u"Display geprüft; \"ok\""_s}};

    const Maintenance created = await(repository.createMaintenance(made));
    EXPECT_FALSE(created.id.isEmpty());
    EXPECT_EQ(created.device, std::nullopt) << "the device is never stored";
    // The created record may differ from the one passed in by its new id and the dropped device,
    // and by nothing else.
    Maintenance expected = made;
    expected.device = std::nullopt;
    expected.id = created.id;
    EXPECT_EQ(created, expected);
    EXPECT_EQ(await(repository.getMaintenanceById(created.id)), expected);

    const Json raw = rawDocument(created.id);
    // The interval is an int in the record but is written as a real number.
    EXPECT_TRUE(raw["repeatTime"].is_number_float()) << raw["repeatTime"].dump();
    EXPECT_EQ(raw["repeatTime"].get<double>(), 30.0);
    EXPECT_EQ(raw["CustomerID"], "kunde-1");
    EXPECT_EQ(raw["storeID"], shop().storeId.toStdString());
    EXPECT_FALSE(raw.contains("device"));

    Maintenance changed = created;
    changed.repeatTime = 90;
    changed.notifyCustomer = false;
    changed.imei = u"990000862471854"_s;
    EXPECT_EQ(await(repository.updateMaintenance(changed)), changed);
    EXPECT_EQ(await(repository.getMaintenanceById(created.id)), changed);

    await(repository.deleteMaintenance(changed));
    // Any standard exception will do here; the test does not fix which type a missing document
    // raises.
    EXPECT_THROW(await(repository.getMaintenanceById(created.id)), std::exception);
    EXPECT_EQ(await(repository.listMaintenances(0)).first, 0);
}

TEST_F(MaintenanceRepositoryTest, AnIntervalBelowOneDayOrNoStartIsRefusedAndNothingIsWritten)
{
    AppwriteMaintenanceRepository repository(scope());
    const Maintenance kept = await(repository.createMaintenance(maintenanceOf("Erika", "iPhone", utc(2027, 1, 1))));
    // Turns the outcome into text: the message of the refusal, or "gespeichert" if the call went
    // through, so a missing refusal shows up as a plain text mismatch. Other exceptions pass
    // through and fail the test.
    const auto refusal = [&](const Maintenance &m, bool create) {
        try {
            if (create)
                await(repository.createMaintenance(m));
            else
                await(repository.updateMaintenance(m));
        } catch (const UserMessage &message) {
            return message.message();
        }
        return u"gespeichert"_s;
    };
    const QString tooShort = u"Das Wartungsintervall muss mindestens einen Tag betragen."_s;
    for (int days : {0, -1, -30}) {
        // Built with the default 30 days first, so the dates are sound and the interval is the
        // only reason for a refusal.
        Maintenance refused = maintenanceOf("Max", "Pixel", utc(2027, 1, 1));
        refused.repeatTime = days;
        EXPECT_EQ(refusal(refused, true), tooShort) << days;
        Maintenance changed = kept;
        changed.repeatTime = days;
        EXPECT_EQ(refusal(changed, false), tooShort) << days;
    }
    Maintenance withoutStart = kept;
    withoutStart.start = QDateTime();
    EXPECT_EQ(refusal(withoutStart, true), u"Bitte geben Sie das Startdatum der Wartung an."_s);
    EXPECT_EQ(refusal(withoutStart, false), u"Bitte geben Sie das Startdatum der Wartung an."_s);

    // Neither the refused creations nor the refused updates may leave a trace: there is still one
    // document, equal to the first.
    const auto page = await(repository.listMaintenances(0));
    EXPECT_EQ(page.first, 1);
    EXPECT_EQ(await(repository.getMaintenanceById(kept.id)), kept);
}

TEST_F(MaintenanceRepositoryTest, DatesLeftUnsetAreStoredAsTheScheduleAroundTheClocksNow)
{
    const ScopedClock clock(QDateTime(QDate(2027, 3, 10), QTime(12, 0), QTimeZone::utc()));
    AppwriteMaintenanceRepository repository(scope());
    // Only the start is left to work from. Steps of 30 days from 1 January lead to 31 January, 2
    // March and 1 April. With the clock at 10 March, 1 April is the first date not in the past and
    // 2 March the one before it.
    Maintenance fresh = maintenanceOf("Erika", "iPhone", utc(2027, 1, 31));
    fresh.start = utc(2027, 1, 1);
    fresh.nextMaintenance = QDateTime();
    fresh.lastMaintenance = QDateTime();
    const Maintenance stored = await(repository.createMaintenance(fresh));
    EXPECT_EQ(stored.nextMaintenance, utc(2027, 4, 1));
    EXPECT_EQ(stored.lastMaintenance, utc(2027, 3, 2));
    // Reading also fills in absent dates, so only the raw document shows that the computed date
    // was really stored.
    const Json raw = rawDocument(stored.id);
    EXPECT_EQ(parseIsoDate(toQString(raw["nextMaintenanceDate"].get<std::string>())), utc(2027, 4, 1));
}

// One search text and the page it should give. Both lists run in page order, so entry n of each
// belongs to the same maintenance.
struct QueryCase
{
    const char *name;
    const char *text;
    QStringList customers; // in the order of the page
    QStringList devices;
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const QueryCase &c, std::ostream *os) { *os << c.name; }

class MaintenanceQueryTest
    : public MaintenanceRepositoryTest
    , public ::testing::WithParamInterface<QueryCase>
{ };

// Every case runs on a freshly seeded collection. The devices are compared as well, because two of
// the four maintenances have the same customer and the names alone could not tell them apart.
TEST_P(MaintenanceQueryTest, SearchesBothSummariesSoonestFirst)
{
    AppwriteMaintenanceRepository repository(scope());
    seed(repository);
    const auto page = await(repository.queryMaintenances(QString::fromUtf8(GetParam().text)));
    EXPECT_EQ(customerSummaries(page.second), GetParam().customers);
    QStringList devices;
    for (const Maintenance &m : page.second)
        devices << m.deviceSummary;
    EXPECT_EQ(devices, GetParam().devices);
    // The count is that of all matches, which here fit on one page.
    EXPECT_EQ(page.first, GetParam().customers.size());
}

// Every word must occur in one of the two summaries, in any case. "erika  iphone" finds only
// Erika's iPhone 12: her Pixel 8 lacks the second word and Jörg's iPhone the first. The doubled
// blank must not count as an empty word, and blanks alone act like no search text.
INSTANTIATE_TEST_SUITE_P(
    Texts, MaintenanceQueryTest,
    ::testing::Values(
        QueryCase{"empty: every one, next date ascending",
                  "",
                  {u"Erika Muster"_s, u"Jörg Äpfelbaum"_s, u"Max Muster"_s, u"Erika Muster"_s},
                  {u"iPhone 12"_s, u"iPhone 15 Pro"_s, u"Galaxy S21"_s, u"Pixel 8"_s}},
        QueryCase{"blanks only",
                  "   ",
                  {u"Erika Muster"_s, u"Jörg Äpfelbaum"_s, u"Max Muster"_s, u"Erika Muster"_s},
                  {u"iPhone 12"_s, u"iPhone 15 Pro"_s, u"Galaxy S21"_s, u"Pixel 8"_s}},
        QueryCase{"customer summary", "erika", {u"Erika Muster"_s, u"Erika Muster"_s}, {u"iPhone 12"_s, u"Pixel 8"_s}},
        QueryCase{
            "device summary", "IPHONE", {u"Erika Muster"_s, u"Jörg Äpfelbaum"_s}, {u"iPhone 12"_s, u"iPhone 15 Pro"_s}},
        QueryCase{"two words over both summaries, two blanks between",
                  "erika  iphone",
                  {u"Erika Muster"_s},
                  {u"iPhone 12"_s}},
        QueryCase{"umlaut", "äpfel", {u"Jörg Äpfelbaum"_s}, {u"iPhone 15 Pro"_s}},
        QueryCase{"no match", "Nokia", {}, {}}));

TEST_F(MaintenanceRepositoryTest, PagesOfTwentyFiveAndTheWholeCollectionInPagesOfAHundred)
{
    AppwriteMaintenanceRepository repository(scope());
    // 101 documents: the whole read needs a second page of one.
    const QDateTime first = utc(2027, 1, 1);
    // Stored from the latest date to the earliest, so the order of creation is the reverse of the
    // expected one. The customer summary holds the day offset: "0" is due first and "100" last.
    for (int i = 0; i < 101; ++i)
        storeDocument(MaintenanceEntity::toJson(
            maintenanceOf(QString::number(100 - i).toUtf8().constData(), "Gerät", first.addDays(100 - i)),
            shop().storeId));

    const auto firstPage = await(repository.listMaintenances(0));
    EXPECT_EQ(firstPage.first, 101);
    ASSERT_EQ(firstPage.second.size(), 25);
    EXPECT_EQ(firstPage.second.front().customerSummary, u"0"_s);
    // The argument is an offset, not a page number: skipping 100 of 101 leaves a single
    // maintenance.
    const auto lastPage = await(repository.listMaintenances(100));
    ASSERT_EQ(lastPage.second.size(), 1);
    EXPECT_EQ(lastPage.second.front().customerSummary, u"100"_s);

    const QList<Maintenance> all = await(repository.listAllMaintenances());
    ASSERT_EQ(all.size(), 101);
    // Strictly rising dates together with the size of 101 show that nothing is doubled or lost
    // where the two pages of the read meet.
    for (int i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].nextMaintenance, all[i].nextMaintenance) << i;

    const CsvRows rows = await(repository.generateCsvRows());
    // One header row and 101 records. The id is the last cell of a row, which lets the rows be
    // matched with the list read before.
    ASSERT_EQ(rows.size(), 102);
    EXPECT_EQ(rows[1].last().toString(), all.front().id);
    EXPECT_EQ(rows[101].last().toString(), all.back().id);
}

TEST_F(MaintenanceRepositoryTest, ExecutedMovesTheDatesByWholeDaysFromTheClocksNow)
{
    // Berlin switches to summer time on 29 March: a day is 24 hours, not a calendar day.
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime now(QDate(2027, 3, 1), QTime(10, 15, 30), berlin);
    const ScopedClock clock(now, berlin);

    AppwriteMaintenanceRepository repository(scope());
    // Due on 27 February and carried out on 1 March: the next interval counts from the clock's
    // now, not from the missed date.
    Maintenance due = maintenanceOf("Erika Muster", "iPhone 12", utc(2027, 2, 27), 30);
    due.history = {{u"job-0"_s, utc(2027, 1, 28), u"Erstwartung"_s}};
    due.notifyCustomer = true;
    const Maintenance stored = await(repository.createMaintenance(due));

    await(repository.executedMaintenance(stored.id));
    const Maintenance done = await(repository.getMaintenanceById(stored.id));
    EXPECT_EQ(done.lastMaintenance, now);
    EXPECT_EQ(done.nextMaintenance, now.addSecs(30 * kDaySeconds));
    // 30 times 24 hours after 10:15:30 on 1 March is 11:15:30 on 31 March, because the local clock
    // has gone forward by an hour in between. Adding calendar days would give 10:15:30.
    EXPECT_EQ(done.nextMaintenance.toTimeZone(berlin).time(), QTime(11, 15, 30));
    // Everything else stays as it was.
    Maintenance untouched = done;
    // Puts the two moved dates back and compares the whole record, so a change to any other
    // compared field would show.
    untouched.lastMaintenance = stored.lastMaintenance;
    untouched.nextMaintenance = stored.nextMaintenance;
    EXPECT_EQ(untouched, stored);
}

TEST_F(MaintenanceRepositoryTest, ExecutedRefusesAStoredIntervalBelowOneDayAndLeavesTheDocument)
{
    const ScopedClock clock(utc(2027, 3, 1));
    AppwriteMaintenanceRepository repository(scope());
    // The repository would not write such an interval, so it is stored raw. The 0.4 is cut to 0
    // whole days when read.
    const QString id = jsonString(storeDocument(legacyDocument(utc(2027, 1, 1), 0.4)), "$id");
    const Json before = rawDocument(id);
    EXPECT_THROW(await(repository.executedMaintenance(id)), UserMessage);
    // The comparison covers the server's own fields too, and Appwrite renews "$updatedAt" on a
    // write, so even saving the same values would be noticed.
    EXPECT_EQ(rawDocument(id), before);
}

TEST_F(MaintenanceRepositoryTest, AStoredDocumentWithoutDatesReadsWithDatesFromTheClock)
{
    const ScopedClock clock(QDateTime(QDate(2027, 3, 10), QTime(12, 0), QTimeZone::utc()));
    Json data = legacyDocument(utc(2027, 1, 1), 30);
    // legacyDocument() writes both dates, so the keys have to be removed before the reader has
    // anything to work out.
    data.erase("nextMaintenanceDate");
    data.erase("lastMaintenanceDate");
    AppwriteMaintenanceRepository repository(scope());
    const Maintenance read = await(repository.getMaintenanceById(jsonString(storeDocument(data), "$id")));
    EXPECT_EQ(read.nextMaintenance, utc(2027, 3, 2).addSecs(30 * kDaySeconds)); // 1 Jan + 3 × 30 days
    // The last date is 1 January plus two intervals of 30 days, the latest step before the clock's
    // 10 March.
    EXPECT_EQ(read.lastMaintenance, utc(2027, 3, 2));
}

TEST_F(MaintenanceRepositoryTest, TheStreamCarriesEachChangedMaintenanceAndNothingForAnUnreadableOne)
{
    AppwriteMaintenanceRepository repository(scope());
    MaintenanceStream *stream = repository.maintenance();
    // The spy is in place before the first write, so no signal is missed.
    QSignalSpy changes(stream, &RecordStreamBase::changed);
    EXPECT_EQ(stream->channels(),
              QStringList{u"databases.%1.collections.%2.documents"_s.arg(shop().databaseId, collection())});
    // The subscription is up once a maintenance of ours comes through.
    Maintenance probe;
    // Realtime events sent before the subscription is up are lost, so one creation and a wait
    // could hang. This creates a new maintenance on each check until a signal arrives, and probe
    // ends up as the last one created.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            if (!changes.isEmpty())
                return true;
            probe = await(repository.createMaintenance(maintenanceOf("Erika", "iPhone", utc(2027, 1, 1))));
            return false;
        },
        10000));
    // Waits for the event of the last probe; otherwise a late event of an earlier attempt could be
    // taken for the one of the next step.
    ASSERT_TRUE(testing::waitUntil([&] { return stream->latest() && stream->latest()->id == probe.id; }));

    changes.clear();
    Json unreadable = MaintenanceEntity::toJson(maintenanceOf("Max", "Pixel", utc(2027, 1, 1)), shop().storeId);
    // The record cannot be read without "imei", so the event arrives but cannot be turned into a
    // maintenance.
    unreadable.erase("imei");
    storeDocument(unreadable);
    ASSERT_TRUE(testing::waitUntil([&] { return !changes.isEmpty(); }));
    // The signal still fires, but the stream holds no value and does not keep showing the
    // maintenance from before.
    EXPECT_FALSE(stream->latest().has_value());

    repository.cancelSubscription();
    EXPECT_TRUE(stream->isClosed());
}

// ---- the record alone ---------------------------------------------------------------------------------------

Json documentOf(const Maintenance &m)
{
    Json json = MaintenanceEntity::toJson(m, u"laden-1"_s);
    // fromJson() refuses a document without "$id", so the id is added the way a stored document
    // would carry it.
    json["$id"] = toJson(m.id);
    return json;
}

// Stored values as they may be found in a document, and what the reader should make of them. The
// values are Json and not typed, so a case can hold null, text or a fraction.
struct DefaultCase
{
    const char *name;
    Json next; // the stored "nextMaintenanceDate"; a missing value leaves the key out
    Json last;
    Json repeatTime;
    QDateTime expectedNext;
    QDateTime expectedLast;
    int expectedRepeatTime;
};

void PrintTo(const DefaultCase &c, std::ostream *os) { *os << c.name; }

class MaintenanceDefaultsTest : public ::testing::TestWithParam<DefaultCase>
{ };

// Start 1 January 2027 09:00 UTC; the clock says 10 March 2027 12:00 UTC.
TEST_P(MaintenanceDefaultsTest, MissingOrUnreadableDatesFollowFromTheStartAndTheClock)
{
    // The reader takes its now from this clock, so it must be set before fromJson() runs.
    const ScopedClock clock(QDateTime(QDate(2027, 3, 10), QTime(12, 0), QTimeZone::utc()));
    Maintenance m = maintenanceOf("Erika", "iPhone", utc(2027, 1, 31));
    m.start = utc(2027, 1, 1);
    m.id = u"w1"_s;
    Json data = documentOf(m);
    data["repeatTime"] = GetParam().repeatTime;
    for (const auto &[key, value] :
         {std::pair{"nextMaintenanceDate", GetParam().next}, std::pair{"lastMaintenanceDate", GetParam().last}}) {
        // A discarded value means that the key is removed; a null is stored as null, which is a
        // case of its own.
        if (value.is_discarded())
            data.erase(key);
        else
            data[key] = value;
    }
    const Maintenance read = MaintenanceEntity::fromJson(data);
    EXPECT_EQ(read.nextMaintenance, GetParam().expectedNext);
    EXPECT_EQ(read.lastMaintenance, GetParam().expectedLast);
    EXPECT_EQ(read.repeatTime, GetParam().expectedRepeatTime);
}

// A state of Json that differs from null, used to mark an absent key.
const Json kMissing = Json(Json::value_t::discarded);

// With 100 days the first step, 11 April, is already ahead, so the last date is the start itself.
// With 7 days ten steps reach 12 March and nine reach 5 March. Fractions are cut towards zero:
// 30.9 becomes 30 and 0.5 becomes 0. The tests are named by index because GoogleTest allows no
// blanks or punctuation in names, and the case names are full of them.
INSTANTIATE_TEST_SUITE_P(
    Documents, MaintenanceDefaultsTest,
    ::testing::Values(
        DefaultCase{"both missing: the first start + k intervals not before now", kMissing, kMissing, 30.0,
                    utc(2027, 4, 1), utc(2027, 3, 2), 30},
        DefaultCase{"null and not a date", Json(nullptr), Json("kein Datum"), 30.0, utc(2027, 4, 1), utc(2027, 3, 2),
                    30},
        DefaultCase{"an interval longer than the time since the start", kMissing, kMissing, 100.0, utc(2027, 4, 11),
                    utc(2027, 1, 1), 100},
        DefaultCase{"stored dates are kept", Json("2027-05-05T08:00:00.000Z"), Json("2027-02-02T08:00:00.000Z"), 30.0,
                    QDateTime(QDate(2027, 5, 5), QTime(8, 0), QTimeZone::utc()),
                    QDateTime(QDate(2027, 2, 2), QTime(8, 0), QTimeZone::utc()), 30},
        DefaultCase{"a real interval is truncated", kMissing, kMissing, 30.9, utc(2027, 4, 1), utc(2027, 3, 2), 30},
        DefaultCase{"an integral interval", kMissing, kMissing, 7, utc(2027, 3, 12), utc(2027, 3, 5), 7},
        // An interval below one day cannot be stepped towards now: the dates read as the start instead of
        // hanging the reader.
        DefaultCase{"interval zero", kMissing, kMissing, 0.0, utc(2027, 1, 1), utc(2027, 1, 1), 0},
        DefaultCase{"interval below one day", kMissing, kMissing, 0.5, utc(2027, 1, 1), utc(2027, 1, 1), 0},
        DefaultCase{"negative interval", kMissing, kMissing, -3.0, utc(2027, 1, 1), utc(2027, 1, 1), -3}),
    [](const auto &testCase) { return "case" + std::to_string(testCase.index); });

TEST(MaintenanceRecordTest, ADocumentWithoutARequiredKeyOrWithABrokenValueCannotBeRead)
{
    Maintenance m = maintenanceOf("Erika", "iPhone", utc(2027, 1, 31));
    m.id = u"w1"_s;
    m.history = {{u"job-1"_s, utc(2027, 1, 1), u"Akku"_s}};
    // The complete document reads back without loss, so each failure below comes from the single
    // change made to its copy.
    const Json good = documentOf(m);
    EXPECT_EQ(MaintenanceEntity::fromJson(good), m);
    for (const char *key : {"CustomerID", "deviceID", "imei", "start", "repeatTime", "history", "$id"}) {
        Json broken = good;
        broken.erase(key);
        EXPECT_THROW(MaintenanceEntity::fromJson(broken), DocumentError) << key;
    }
    // The keys are present but unusable: a word as a date, a number as text, a number far beyond
    // the range of int, a history entry that is not JSON, and one that has no date.
    for (const auto &[key, value] : {std::pair{"start", Json("gestern")}, std::pair{"repeatTime", Json("30")},
                                     std::pair{"repeatTime", Json(1e300)}, std::pair{"history", Json({"kein json"})},
                                     std::pair{"history", Json({R"({"jobID":"j","message":"m"})"})}}) {
        Json broken = good;
        broken[key] = value;
        EXPECT_THROW(MaintenanceEntity::fromJson(broken), DocumentError) << key << " " << value.dump();
    }
    // These three keys may be absent: the summaries then read as empty text and the notification
    // as off.
    Json sparse = good;
    for (const char *key : {"customerSummary", "deviceSummary", "notifyCustomer"})
        sparse.erase(key);
    const Maintenance read = MaintenanceEntity::fromJson(sparse);
    EXPECT_EQ(read.customerSummary, QString());
    EXPECT_EQ(read.deviceSummary, QString());
    EXPECT_FALSE(read.notifyCustomer);
}

TEST(MaintenanceRecordTest, CopyWithKeepsLeftOutAndInvalidDatesAndClearsTheDeviceOnlyWhenAsked)
{
    Maintenance m = maintenanceOf("Erika", "iPhone", utc(2027, 1, 31));
    m.device = phone();
    EXPECT_EQ(m.copyWith({}), m);
    // An invalid date counts as left out, so copyWith() cannot be used to clear a date.
    EXPECT_EQ(m.copyWith({.lastMaintenance = QDateTime(), .nextMaintenance = QDateTime()}), m);
    // The device field is an optional inside an optional: leaving it out keeps the device, while
    // passing an empty inner one clears it.
    EXPECT_EQ(m.copyWith({.device = std::optional<Device>()}).device, std::nullopt);
    const Maintenance moved = m.copyWith({.nextMaintenance = utc(2027, 6, 1)});
    EXPECT_EQ(moved.nextMaintenance, utc(2027, 6, 1));
    EXPECT_EQ(moved.lastMaintenance, m.lastMaintenance);
    EXPECT_EQ(moved.device, m.device);
    EXPECT_EQ(m.toString(), u"2027-01-01T09:00:00.000Z 356938035643809"_s);
}

TEST(MaintenanceRecordTest, CsvTableInTheShopsLocalDates)
{
    // 31 December 23:30 UTC is already 1 January in Berlin.
    const QTimeZone berlin("Europe/Berlin");
    // The second argument sets the local zone, which decides the day printed in the table.
    const ScopedClock clock(utc(2027, 1, 1), berlin);
    // Half past eleven at night in UTC is 00:30 in Berlin, so the cell must read 01.01.2028.
    Maintenance on = maintenanceOf("Erika", "iPhone", QDateTime(QDate(2027, 12, 31), QTime(23, 30), QTimeZone::utc()),
                                   90);
    on.lastMaintenance = QDateTime(QDate(2027, 2, 3), QTime(8, 0), berlin);
    on.notifyCustomer = true;
    on.id = u"w1"_s;
    Maintenance off = on;
    off.notifyCustomer = false;
    // The separator and the quotes are there for the escaping check at the end.
    off.imei = u"a;b \"c\""_s;
    off.id = u"w2"_s;

    const CsvRows rows = Maintenance::toCsvRows({on, off});
    // Cells are QVariants of different types; comparing their texts keeps the expected rows
    // readable.
    const auto texts = [](const CsvRow &row) {
        QStringList cells;
        for (const QVariant &cell : row)
            cells << cell.toString();
        return cells;
    };
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(texts(rows[0]),
              (QStringList{u"wartung-kundenId"_s, u"wartung-geräteId"_s, u"wartung-seriennummer"_s,
                           u"wartung-letzteWartung"_s, u"wartung-nächsteWartung"_s, u"wartung-wartungszyklus"_s,
                           u"wartung-automatische_erinnerung"_s, u"wartung-id"_s}));
    EXPECT_EQ(texts(rows[1]),
              (QStringList{u"kunde-1"_s, u"geraet-1"_s, u"356938035643809"_s, u"03.02.2027"_s, u"01.01.2028"_s, u"90"_s,
                           u"ja"_s, u"w1"_s}));
    // Skips the first five cells and compares the interval, the reminder and the id.
    EXPECT_EQ(texts(rows[2]).mid(5), (QStringList{u"90"_s, u"nein"_s, u"w2"_s}));
    // A cell with a semicolon or quotes is put in quotes and its inner quotes are doubled, so a;b
    // "c" stays one cell. The row ends in a carriage return and a line feed.
    EXPECT_EQ(toCsv({rows[2]}), u"kunde-1;geraet-1;\"a;b \"\"c\"\"\";03.02.2027;01.01.2028;90;nein;w2\r\n"_s);
}

} // namespace
} // namespace corvalind
