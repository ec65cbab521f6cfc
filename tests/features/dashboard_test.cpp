/*
 * Tests the dashboard from its small parts upwards: greeting, chart axes and card texts, then the
 * page, then its state holder against the local server. Figures reach the page by two routes.
 * setInputs() brings the user, the workers, the statistics document and the display switches,
 * while the most used fault and manufacturer come from the DashboardBloc's state after a
 * LoadStatisticsData event. Tests that pass nullptr as the bloc use the first route alone. The
 * clock, the cache and the bloc error logger are shared by the whole process, so a test that
 * changes one has to put it back.
 */
#include "components/predicted_revenue.h"
#include "components/statistics_card.h"
#include "core/cache.h"
#include "core/utils/clock.h"
#include "features/dashboard/blocs/dashboard_bloc.h"
#include "features/dashboard/screens/dashboard.h"
#include "features/dashboard/screens/monthly_graph.h"
#include "features/dashboard/screens/worker_stats_card.h"
#include "repositories/common/failures.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "support/catalogue_fixture.h"
#include "widgets/notification_bar.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// A moment on a fixed day in March, in UTC. The month matters as well as the hour: figures per
// month are read at index 2.
QDateTime at(int hour, int minute) { return QDateTime(QDate(2026, 3, 14), QTime(hour, minute), QTimeZone::utc()); }

TEST(Greeting, ByTheHourWithTheSymbolUnlessColoursAreReduced)
{
    struct Case
    {
        int hour, minute;
        QString text;
    };
    // The greeting changes at 5, 12 and 18 o'clock, and the cases take the last minute before each
    // change and the first one after it. Midnight belongs to the evening.
    const Case cases[] = {{4, 59, u"Guten Abend Anna 🌙"_s},      {5, 0, u"Guten Morgen Anna 🥐"_s},
                          {11, 59, u"Guten Morgen Anna 🥐"_s}, {12, 0, u"Guten Tag Anna 👋"_s},
                          {17, 59, u"Guten Tag Anna 👋"_s},       {18, 0, u"Guten Abend Anna 🌙"_s},
                          {0, 0, u"Guten Abend Anna 🌙"_s}};
    for (const Case &c : cases) {
        EXPECT_EQ(getGreeting(at(c.hour, c.minute), u"Anna"_s, false), c.text);
        // Each symbol lies outside the basic plane and takes two UTF-16 units in a QString; with
        // the space before it that makes the 3 units cut off.
        EXPECT_EQ(getGreeting(at(c.hour, c.minute), u"Anna"_s, true), c.text.left(c.text.size() - 3));
    }

    // The page greets with the clock's time and the user's first name.
    ScopedClock clock(at(12, 30));
    // The clock is set before the page exists, so the page can't pick up the real time.
    Dashboard page(nullptr, {});
    page.setInputs({.firstName = u"Bernd"_s});
    EXPECT_EQ(page.greetingLabel()->text(), u"Guten Tag Bernd 👋"_s);
}

TEST(MonthlyGraphAxes, EmptyAndFullYears)
{
    struct Case
    {
        QList<qint64> values;
        MonthlyAxes axes;
        QList<qint64> labels;
    };
    // Each axis is given as largest value, upper end and step. Small figures keep an upper end of
    // 10 and a step of 20, which leaves 0 as the only label. A largest value of 250 gives 250 *
    // 1.1 = 275 and 250 / 5 = 50; the labels stop at 250 because 300 would lie above the axis. In
    // the same way 120 gives 132 and 24.
    const Case cases[] = {
        {{}, {0, 10, 20}, {0}},
        {QList<qint64>(12, 0), {0, 10, 20}, {0}},
        {{3, 9, 1}, {9, 10, 20}, {0}},
        {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 250, 120}, {250, 275, 50}, {0, 50, 100, 150, 200, 250}},
        {{120, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, {120, 132, 24}, {0, 24, 48, 72, 96, 120}},
    };
    for (const Case &c : cases) {
        const MonthlyAxes axes = monthlyAxes(c.values);
        EXPECT_EQ(axes.largest, c.axes.largest);
        EXPECT_DOUBLE_EQ(axes.yMax, c.axes.yMax);
        EXPECT_EQ(axes.step, c.axes.step);
        EXPECT_EQ(leftAxisLabels(axes), c.labels);

        MonthlyGraph graph(c.values, u"Neue Kunden"_s);
        EXPECT_DOUBLE_EQ(graph.valueAxis()->max(), c.axes.yMax);
        EXPECT_DOUBLE_EQ(graph.valueAxis()->tickInterval(), double(c.axes.step));
        // The line has twelve points however few values come in; months without a value are drawn
        // as 0.
        ASSERT_EQ(graph.line()->count(), 12);
        for (int month = 0; month < 12; ++month)
            EXPECT_EQ(graph.line()->at(month), QPointF(month, double(c.values.value(month, 0))));
    }
    // Only January and February have values here, so index 11, December, falls back to 0 instead
    // of reading past the list.
    MonthlyGraph graph({5, 17}, u"Neue Aufträge"_s);
    EXPECT_EQ(graph.pointTooltip(1), u"17\nNeue Aufträge"_s);
    EXPECT_EQ(graph.pointTooltip(11), u"0\nNeue Aufträge"_s);

    QStringList months;
    // The loop goes one step beyond the year at both ends, where the label must be empty. Inside
    // the year every second month is named, beginning with January at 0.
    for (int month = -1; month <= 12; ++month)
        months << monthLabel(month);
    EXPECT_EQ(months.join(u','), u",Jan,,Mär,,Mai,,Jul,,Sep,,Nov,,"_s);
}

TEST(StatisticsCardFigure, DecimalsCommaAndEuro)
{
    struct Case
    {
        std::optional<double> number;
        bool whole, euro;
        QString text;
    };
    // Amounts get two decimals after a comma and no thousands separator. A whole number is
    // rounded, not cut, so 1999.99 becomes 2000. A missing number gives an empty text even when
    // the euro sign is asked for, unlike 0, which is shown as "0,00".
    const Case cases[] = {{1234.5, false, true, u"1234,50 €"_s},
                          {3, true, false, u"3"_s},
                          {0, false, false, u"0,00"_s},
                          {1999.99, true, true, u"2000 €"_s},
                          {std::nullopt, false, true, QString()}};
    for (const Case &c : cases) {
        StatisticsCard card({.title = u"Umsatz"_s, .number = c.number, .wholeNumber = c.whole, .euro = c.euro});
        EXPECT_EQ(card.numberText(), c.text);
    }
    // A long title is cut to two lines ending in an ellipsis.
    const QString longTitle = u"Eine sehr lange Gerätemarke mit einem Namen, der auf keine Karte passt, "
                              "wie breit sie auch sei"_s;
    // Two lines at a width of 200 mean exactly one line break in the result.
    const QString shown = elideToLines(longTitle, QFont(), 200, 2);
    EXPECT_EQ(shown.count(u'\n'), 1);
    EXPECT_TRUE(shown.endsWith(u'…')) << shown.toStdString();
    // A text that fits comes back unchanged, without an ellipsis.
    EXPECT_EQ(elideToLines(u"Akku"_s, QFont(), 200, 2), u"Akku"_s);

    StatisticsCard explained({.title = u"Postleitzahl"_s, .explanation = u"Die häufigste"_s});
    ASSERT_NE(explained.explanationMark(), nullptr);
    EXPECT_EQ(explained.explanationMark()->toolTip(), u"Die häufigste"_s);
    // A card without an explanation has no mark at all, so callers have to expect a null pointer
    // here.
    EXPECT_EQ(StatisticsCard({.title = u"x"_s}).explanationMark(), nullptr);
}

Worker worker(const QString &id, const QString &first, const QString &last)
{
    Worker w;
    w.firstName = first;
    w.lastName = last;
    w.id = id;
    return w;
}

// The figures most page tests share. Each worker's list is indexed by month, so in March the
// workers a, b and c have 9, 7 and 2. The document holds no fault or manufacturer; those cards
// stay without a figure unless a bloc supplies them.
StatisticDocument figures()
{
    StatisticDocument document;
    document.mostCommonPlz = u"50667"_s;
    document.newCustomers = {1, 2, 3};
    document.newJobs = {4, 5, 6};
    document.workerStatistics = {{u"a"_s, {0, 0, 9}}, {u"b"_s, {1, 0, 7}}, {u"c"_s, {5, 0, 2}}};
    document.workerRanking = {u"a"_s, u"b"_s, u"c"_s};
    return document;
}

// The display switches live in the cache that all tests share, so it is emptied after each test.
class DashboardSwitches : public ::testing::Test
{
protected:
    void TearDown() override { cache().clearForTests(); }
};

TEST_F(DashboardSwitches, WorkerCardsForAdministratorsWhileTheDeviceShowsThem)
{
    ScopedClock clock(at(10, 0)); // March: the third entry of each worker
    struct Case
    {
        bool admin;
        std::optional<bool> show;
        int cards;
    };
    // A switch the device never stored counts as on. The switch alone isn't enough: a user who is
    // no administrator gets no cards even when it is on.
    const Case cases[] = {{true, std::nullopt, 2}, {true, true, 2}, {true, false, 0}, {false, true, 0}};
    for (const Case &c : cases) {
        // Emptied for each case too, or the case without a stored switch would find the value of
        // the one before.
        cache().clearForTests();
        if (c.show)
            cache().put(cache_keys::showWorkerStatistics, *c.show);
        Dashboard page(nullptr, {});
        // Worker "a" left the shop: the ranking [a, b, c] gives b first and c second.
        page.setInputs(
            {.workers = QList<Worker>{worker(u"c"_s, u"Carla"_s, u"Cremer"_s), worker(u"b"_s, u"Bernd"_s, u"Brandt"_s)},
             .statistics = figures(),
             .admin = c.admin});
        // The workers were handed over as c, b, so the order checked below can only come from the
        // ranking.
        const QList<WorkerStatsCard *> cards = page.workerCards();
        ASSERT_EQ(cards.size(), c.cards) << c.admin;
        if (c.cards == 2) {
            EXPECT_EQ(cards[0]->worker().id, u"b"_s);
            // Ranks are counted among the workers still there: b is second in the stored ranking
            // but moves up to 1 because a is gone.
            EXPECT_EQ(cards[0]->rank(), 1);
            // The 7 is the March entry of b's list {1, 0, 7}.
            EXPECT_EQ(cards[0]->repairsText(), u"Reparaturen diesen Monat: 7"_s);
            EXPECT_EQ(cards[0]->initials(), u"BB"_s);
            EXPECT_FALSE(cards[0]->showsPicture());
            EXPECT_EQ(cards[1]->worker().id, u"c"_s);
            EXPECT_EQ(cards[1]->rank(), 2);
            EXPECT_EQ(cards[1]->repairsText(), u"Reparaturen diesen Monat: 2"_s);
        }
    }
}

TEST_F(DashboardSwitches, WorkerPictureFromTheCache)
{
    // A real image is encoded as PNG, because the cache holds encoded picture bytes under the
    // worker's id. Worker c has no entry and so shows no picture.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    cache().put(cache_keys::profilePictures, QHash<QString, QByteArray>{{u"b"_s, png}});
    EXPECT_TRUE(WorkerStatsCard(worker(u"b"_s, u"Bernd"_s, u"Brandt"_s), 1, 0).showsPicture());
    EXPECT_FALSE(WorkerStatsCard(worker(u"c"_s, u"Carla"_s, u"Cremer"_s), 2, 0).showsPicture());
}

TEST_F(DashboardSwitches, PredictedRevenueWhileTheDeviceShowsIt)
{
    struct Case
    {
        std::optional<bool> show;
        bool card;
    };
    // As with the worker cards, a switch that was never stored counts as on.
    for (const Case &c : {Case{std::nullopt, true}, Case{true, true}, Case{false, false}}) {
        cache().clearForTests();
        if (c.show)
            cache().put(cache_keys::showPredictedRevenue, *c.show);
        const QList<QWidget *> elements = predictedRevenueStatistics(1234.5);
        // When switched off, the list is empty; no hidden card is left in it for the caller to
        // deal with.
        ASSERT_EQ(elements.size(), c.card ? 1 : 0);
        if (c.card) {
            // The card was made without a parent and no layout has taken it, so the test has to
            // delete it.
            std::unique_ptr<QWidget> owner(elements.front());
            auto *card = qobject_cast<StatisticsCard *>(owner.get());
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->titleText(), u"Voraussichtlicher Umsatz"_s);
            EXPECT_EQ(card->numberText(), u"1234,50 €"_s);
            EXPECT_TRUE(card->explanationMark()->toolTip().endsWith(
                u"(Kann in den lokalen Einstellungen ausgeblendet werden)"_s));
        }
    }
}

TEST(DashboardPage, OnlyTheGreetingUntilTheStatisticsArriveAndAMenuInNarrowWindows)
{
    bool menu = false;
    Dashboard page(nullptr, [&] { menu = true; });
    // Being an administrator brings nothing by itself: cards and charts wait for a statistics
    // document.
    page.setInputs({.admin = true});
    EXPECT_TRUE(page.statisticCards().isEmpty());
    EXPECT_TRUE(page.graphs().isEmpty());
    EXPECT_TRUE(page.menuButton()->isHidden());

    page.setInputs({.mobileMode = true, .reducedColor = true, .statistics = figures()});
    const QList<StatisticsCard *> cards = page.statisticCards();
    ASSERT_EQ(cards.size(), 3);
    // Manufacturer and fault come from the bloc, which this page lacks, so both cards show the
    // placeholder. Only the postcode comes from the document.
    EXPECT_EQ(cards[0]->titleText(), kNoFigureYet);
    EXPECT_EQ(cards[1]->titleText(), kNoFigureYet);
    EXPECT_EQ(cards[2]->titleText(), u"50667"_s);
    // Reduced colours turn every card the same grey.
    for (StatisticsCard *card : cards)
        EXPECT_EQ(card->color(), QColor(0x9E, 0x9E, 0x9E));
    const QList<MonthlyGraph *> graphs = page.graphs();
    ASSERT_EQ(graphs.size(), 2);
    EXPECT_EQ(graphs[0]->title(), u"Neue Kunden"_s);
    // Point 2 is March, the last of the three months that figures() fills.
    EXPECT_EQ(graphs[0]->line()->at(2).y(), 3);
    EXPECT_EQ(graphs[1]->title(), u"Neue Aufträge"_s);
    EXPECT_EQ(graphs[1]->line()->at(2).y(), 6);
    EXPECT_FALSE(page.menuButton()->isHidden());
    static_cast<QToolButton *>(page.menuButton())->click();
    EXPECT_TRUE(menu);
}

// The page's state changes several times while it loads; its charts, which cost more to make than all its cards,
// are made again only when the figures they show change.
TEST(DashboardPage, ChartsAreMadeAgainOnlyForNewFigures)
{
    Dashboard page(nullptr, [] {});
    page.setInputs({.statistics = figures(), .admin = true});
    const QList<MonthlyGraph *> first = page.graphs();
    ASSERT_EQ(first.size(), 2);
    // A QPointer turns null when its object is deleted. Comparing addresses alone could miss a new
    // chart that happened to land where the old one was.
    const QPointer<MonthlyGraph> kept = first[0];

    // figures() builds a new document each time, so the charts can stay only if the page compares
    // the figures themselves. The other inputs change on purpose, as they must not cause new
    // charts.
    page.setInputs({.mobileMode = true, .reducedColor = true, .statistics = figures(), .admin = true});
    EXPECT_TRUE(kept) << "the chart was made again for the same figures";
    EXPECT_EQ(page.graphs(), first);
    EXPECT_EQ(page.statisticCards()[0]->color(), QColor(0x9E, 0x9E, 0x9E)) << "the cards follow at once";

    StatisticDocument more = figures();
    // March goes from 6 to 11 jobs, one changed value being enough for new charts.
    more.newJobs[2] += 5;
    page.setInputs({.statistics = more, .admin = true});
    const QList<MonthlyGraph *> remade = page.graphs();
    ASSERT_EQ(remade.size(), 2);
    EXPECT_EQ(remade[1]->line()->at(2).y(), 11);

    // Charts already on the page go again when the statistics are missing from the inputs.
    page.setInputs({.admin = true});
    EXPECT_TRUE(page.graphs().isEmpty());
}

// The dashboard's state holder against the fault and device catalogues of a shop on the local server.
class DashboardBlocTest : public CatalogueTest
{
protected:
    // Both repositories use the fixture's scope(), so a later change to that scope also changes
    // where this bloc looks.
    std::shared_ptr<DashboardBloc> makeBloc()
    {
        return std::make_shared<DashboardBloc>(std::make_shared<AppwriteErrorRepository>(scope()),
                                               std::make_shared<AppwriteDeviceRepository>(scope()));
    }
};

TEST_F(DashboardBlocTest, LoadsTheMostUsedFaultAndManufacturerAndShowsThemOnTheCards)
{
    AppwriteErrorRepository faults(scope());
    // "Display" comes first in the catalogue, but "Akku" was used more often, 8 times against 3,
    // so taking the first entry would fail the test.
    await(faults.createError({.index = 1, .name = u"Display"_s, .timesUsed = 3}));
    await(faults.createError({.index = 2, .name = u"Akku"_s, .timesUsed = 8}));
    auto bloc = makeBloc();
    Dashboard page(bloc, {});
    page.setInputs({.statistics = figures()});

    // An empty device catalogue has no manufacturer repaired most often.
    bloc->add(dashboard::LoadStatisticsData{});
    // Waiting for the fault as well makes sure that the load has delivered something before the
    // missing manufacturer is checked.
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().mostCommonError; }));
    EXPECT_EQ(bloc->state().status, DashboardStatus::loaded);
    EXPECT_EQ(bloc->state().mostCommonError->name, u"Akku"_s);
    EXPECT_EQ(bloc->state().mostCommonManufacturer, std::nullopt);
    ASSERT_EQ(page.statisticCards().size(), 3);
    EXPECT_EQ(page.statisticCards()[0]->titleText(), kNoFigureYet);
    EXPECT_EQ(page.statisticCards()[1]->titleText(), u"Akku"_s);

    AppwriteDeviceRepository devices(scope());
    for (const QString &name : {u"Apple"_s, u"Samsung"_s})
        await(devices.checkAndCreateManufacturer(name));
    // Both manufacturers were created in the same way, so the added 4 and 2 decide which one
    // leads.
    await(devices.incrementManufacturerCount(u"Samsung"_s, 4));
    await(devices.incrementManufacturerCount(u"Apple"_s, 2));
    bloc->add(dashboard::LoadStatisticsData{});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().mostCommonManufacturer; }));
    EXPECT_EQ(bloc->state().mostCommonManufacturer->manufacturer, u"Samsung"_s);
    // No setInputs() came in between: the page follows the bloc's state by itself.
    EXPECT_EQ(page.statisticCards()[0]->titleText(), u"Samsung"_s);
}

TEST_F(DashboardBlocTest, ThePageClosesItsStateHolderWhenItGoes)
{
    // The test keeps its own reference, so the bloc still exists after the page has gone and can
    // be asked whether it was closed.
    auto bloc = makeBloc();
    auto page = std::make_unique<Dashboard>(bloc, std::function<void()>{});
    EXPECT_FALSE(bloc->isClosed());
    page.reset();
    EXPECT_TRUE(bloc->isClosed());
}

TEST_F(DashboardBlocTest, AFailedLoadKeepsThePreviousFiguresAndShowsTheError)
{
    AppwriteErrorRepository repository(scope());
    await(repository.createError({.index = 1, .name = u"Display"_s, .timesUsed = 3}));
    auto bloc = makeBloc();
    QWidget window;
    window.resize(900, 700);
    // The window owns the page and deletes it. It is also where the notification bar is looked for
    // below.
    auto *page = new Dashboard(bloc, {}, &window);
    page->resize(900, 700);
    window.show();
    bloc->add(dashboard::LoadStatisticsData{});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().mostCommonError; }));

    // The shop's database is gone from under the client: the catalogue answers with an error.
    scope()->setStore(u"missing-database"_s, shop().storeId);
    // The bloc's repositories share the scope just changed, so this second load asks the missing
    // database.
    bloc->add(dashboard::LoadStatisticsData{});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().status == DashboardStatus::error; }));
    ASSERT_TRUE(bloc->state().message);
    EXPECT_TRUE(bloc->state().message->startsWith(u"Fehler beim Laden der Statistiken"_s))
        << bloc->state().message->toStdString();
    EXPECT_FALSE(bloc->state().message->contains(u"missing-database"_s)) << "the backend's own text stays in the log";
    // The fault loaded before is still in the state beside the error, so the page has something to
    // show.
    EXPECT_EQ(bloc->state().mostCommonError->name, u"Display"_s);
    auto *bar = window.findChild<NotificationBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title(), u"Fehler"_s);
    EXPECT_EQ(bar->message(), *bloc->state().message);
}

// A device catalogue whose manufacturer query fails as the case says; nothing else of it is asked for.
class FailingDevices : public DeviceRepository
{
public:
    explicit FailingDevices(std::function<void()> fail)
        : m_fail(std::move(fail))
    { }

    QCoro::Task<std::optional<Manufacturer>> getMostUsedManufacturer() override
    {
        // The exception is thrown inside the coroutine, so it reaches the caller when the task is
        // awaited, as a failed request would. The co_return after it makes this function a
        // coroutine even though each failure case throws first.
        m_fail();
        co_return std::nullopt;
    }

    QCoro::Task<DeviceCatalogue> listAllDevicesAndManufacturers() override { unused(); }
    QCoro::Task<Device> getDeviceById(QString) override { unused(); }
    QCoro::Task<QList<Device>> listDevicesById(QStringList) override { unused(); }
    QCoro::Task<QList<Device>> listAllDevices() override { unused(); }
    QCoro::Task<QList<Manufacturer>> listAllManufacturers() override { unused(); }
    QCoro::Task<Page> listDevices(PageStart) override { unused(); }
    QCoro::Task<Page> queryDevices(QString, PageStart) override { unused(); }
    QCoro::Task<QStringList> listDeviceGroups(std::optional<QString>) override { unused(); }
    QCoro::Task<Device> createDevice(Device) override { unused(); }
    QCoro::Task<Device> updateDevice(Device, std::optional<Device>) override { unused(); }
    QCoro::Task<void> deleteDevice(Device) override { unused(); }
    QCoro::Task<void> checkAndCreateManufacturer(QString) override { unused(); }
    QCoro::Task<void> checkAndDeleteManufacturer(QString) override { unused(); }
    QCoro::Task<Manufacturer> checkAndGetManufacturerByName(QString) override { unused(); }
    QCoro::Task<void> incrementManufacturerCount(QString, qint64) override { unused(); }
    QCoro::Task<Manufacturer> updateManufacturer(Manufacturer) override { unused(); }
    QCoro::Task<std::pair<CsvRows, CsvRows>> generateCsvRows() override { unused(); }
    DeviceStream *device() override { return nullptr; }
    void cancelSubscription() override { }

private:
    // As this never returns, the overrides above can do without a return value. They are no
    // coroutines, so an unexpected call throws at once and not only when awaited.
    [[noreturn]] static void unused() { throw std::logic_error("not used by the dashboard"); }

    std::function<void()> m_fail;
};

// One way to fail: name becomes part of the test's name, fail throws the exception, and message is
// the text the state must then hold.
struct DashboardFailureCase
{
    const char *name;
    std::function<void()> fail;
    QString message;
};

class DashboardFailure
    : public DashboardBlocTest
    , public ::testing::WithParamInterface<DashboardFailureCase>
{ };

TEST_P(DashboardFailure, ShowsTheGermanTextAndLogsTheDetail)
{
    // Static, so that the logger's lambda can reach it without a capture. It therefore outlives
    // each parameter's run and has to be cleared first.
    static QStringList logged;
    logged.clear();
    setBlocErrorLogger([](const QString &entry) { logged << entry; });
    auto bloc = std::make_shared<DashboardBloc>(std::make_shared<AppwriteErrorRepository>(scope()),
                                                std::make_shared<FailingDevices>(GetParam().fail));
    bloc->add(dashboard::LoadStatisticsData{});
    // The result is kept and checked only after the logger has been taken out. A failed ASSERT
    // leaves the test at once and would otherwise leave the logger in place for later tests.
    const bool settled = waitUntil([&] { return bloc->isIdle() && bloc->state().status == DashboardStatus::error; });
    setBlocErrorLogger(nullptr);
    ASSERT_TRUE(settled);
    EXPECT_EQ(bloc->state().message, GetParam().message);
    // One failed load makes one log entry, not one for each layer it passes through.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.front().startsWith(u"Fehler beim Laden der Statistik Infos im Dashboard "_s));
    EXPECT_TRUE(logged.front().contains(u"Detail 17"_s)) << "the detail goes to the log";
}

// Only the text of a UserMessage is meant for the user and is added in brackets; the other
// exceptions give the bare sentence. All five carry "Detail 17", so the same check finds the
// detail in the log.
INSTANTIATE_TEST_SUITE_P(
    Failures, DashboardFailure,
    ::testing::Values(DashboardFailureCase{"user_message", [] { throw UserMessage(u"Kein Zugriff (Detail 17)"_s); },
                                           u"Fehler beim Laden der Statistiken (Kein Zugriff (Detail 17))"_s},
                      DashboardFailureCase{"not_found", [] { throw NotFoundError(u"collection missing, Detail 17"_s); },
                                           u"Fehler beim Laden der Statistiken"_s},
                      DashboardFailureCase{"unauthorised", [] { throw Unauthorised(u"401 session gone, Detail 17"_s); },
                                           u"Fehler beim Laden der Statistiken"_s},
                      DashboardFailureCase{"empty_answer", [] { throw EmptyAnswer(u"no body, Detail 17"_s); },
                                           u"Fehler beim Laden der Statistiken"_s},
                      DashboardFailureCase{"anything_else", [] { throw std::runtime_error("HTTP 500, Detail 17"); },
                                           u"Fehler beim Laden der Statistiken"_s}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(DashboardBlocTest, CardsAndChartsFromTheShopsStatisticsDocument)
{
    // The figures as the record repositories leave them in this year's document.
    ScopedClock clock(QDateTime(QDate::currentDate(), QTime(9, 0), QTimeZone::utc()));
    // Read from the pinned clock, so the date can't change between writing the figures and
    // checking them.
    const QDate today = Clock::today();
    AppwriteStatisticsRepository statistics(scope());
    await(statistics.incrementStatisticsValue(StatisticsCategory::newJobs, 3));
    // The explicit date puts this customer into February, whatever month the test runs in. The
    // jobs above carry no date and count for the current month.
    await(statistics.incrementStatisticsValue(StatisticsCategory::newCustomers, 1, QDate(today.year(), 2, 10)));
    // Two repairs for w2 and one for w1, which puts w2 first although the page is given w1 first.
    await(statistics.incrementStatisticsKeyValue(StatisticsCategory::workerStatistics, u"w2"_s));
    await(statistics.incrementStatisticsKeyValue(StatisticsCategory::workerStatistics, u"w2"_s));
    await(statistics.incrementStatisticsKeyValue(StatisticsCategory::workerStatistics, u"w1"_s));
    await(statistics.setStatisticsValue(StatisticsCategory::mostCommonPlz, Json("10115")));
    // Loaded only after all the changes, so the page gets what the server stored.
    const StatisticDocument document = await(statistics.loadStatisticDocument());

    Dashboard page(nullptr, {});
    page.setInputs(
        {.workers = QList<Worker>{worker(u"w1"_s, u"Anna"_s, u"Arndt"_s), worker(u"w2"_s, u"Ben"_s, u"Bauer"_s)},
         .statistics = document,
         .admin = true});
    ASSERT_EQ(page.statisticCards().size(), 3);
    EXPECT_EQ(page.statisticCards()[2]->titleText(), u"10115"_s);
    const QList<WorkerStatsCard *> cards = page.workerCards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->worker().firstName, u"Ben"_s);
    EXPECT_EQ(cards[0]->repairsText(), u"Reparaturen diesen Monat: 2"_s);
    EXPECT_EQ(cards[1]->worker().firstName, u"Anna"_s);
    EXPECT_EQ(cards[1]->rank(), 2);
    const QList<MonthlyGraph *> graphs = page.graphs();
    ASSERT_EQ(graphs.size(), 2);
    EXPECT_EQ(graphs[0]->line()->at(1).y(), 1); // February's new customer
    EXPECT_EQ(graphs[1]->line()->at(today.month() - 1).y(), 3); // this month's new jobs
    // The largest value is 3, too small to raise the upper end above its minimum of 10.
    EXPECT_EQ(graphs[1]->axes().yMax, 10);
}

} // namespace

namespace {

// Whether the line, in its own colour, runs across the whole plot (January sits at its left edge and
// December at its right one).
bool lineSpansThePlot(MonthlyGraph &graph)
{
    // The chart is drawn into an image and judged by its pixels, as the series' values say nothing
    // about where the line ends up.
    const QImage drawn = graph.chartView()->grab().toImage();
    const QColor line = graph.line()->pen().color();
    // The plot area is given in the chart's scene and has to be turned into the view's
    // coordinates. Cutting it to the image keeps the pixel reads below within bounds.
    const QRect plot = graph.chartView()->mapFromScene(graph.chart()->plotArea()).boundingRect() & drawn.rect();
    // The two start at opposite edges, so if no pixel matches, right - left is negative and the
    // check fails.
    int left = plot.right();
    int right = plot.left();
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = plot.left(); x <= plot.right(); ++x) {
            // Only the exact colour counts; pixels blended with the background at the line's edges
            // are passed over.
            if (drawn.pixelColor(x, y) == line) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // A plot of 100 pixels or less is refused, so a chart still at its tiny starting size can't
    // pass. For a width of 500 the line has to cover more than 450 pixels.
    return plot.width() > 100 && right - left > plot.width() * 9 / 10;
}

// The dashboard built again when the user comes back to it: the window is shown already and the figures are
// there from the start. Its charts are laid out for their real size, not for the empty one they start with.
TEST(DashboardPage, ChartsBuiltInAShownWindowDrawTheirLineAcrossThePlot)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    window.resize(1200, 1000);
    // The window must be on screen before the page is made; adding the page first would test the
    // ordinary first layout instead.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *page = new Dashboard(nullptr, [] {});
    // The charts are made here, before the layout has given the page its size.
    page->setInputs({.statistics = figures(), .admin = true});
    layout->addWidget(page);
    const QList<MonthlyGraph *> graphs = page->graphs();
    ASSERT_EQ(graphs.size(), 2);
    for (MonthlyGraph *graph : graphs) {
        // Layout and drawing need the event loop, so each chart gets up to three seconds to reach
        // its final size.
        EXPECT_TRUE(QTest::qWaitFor([&] { return lineSpansThePlot(*graph); }, 3000)) << graph->title().toStdString();
    }
}

} // namespace
