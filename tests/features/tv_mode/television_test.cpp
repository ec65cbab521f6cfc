// The television mode against the local server: the jobs of the counter's client are counted on the screen's own
// client.

#include "../signature_pad/pad_fixture.h"

#include "appwrite/realtime.h"
#include "corvalind/backend_ids.h"
#include "features/tv_mode/screens/television_screen.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/offer_repository/appwrite_offer_repository.h"
#include "widgets/carousel.h"
#include "widgets/flip_counter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;
using namespace television;

// Counts the pixels that are not fully transparent, looking at every second one in both
// directions. An image of 300 by 300 gives at most 150 * 150 = 22500, so the thresholds in the
// tests are counts of samples. An empty image gives 0.
int visiblePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

// Runs the television on the pad's scope while jobs and offers are stored through the fixture's
// other client. The fixture keeps every bloc and screen it starts, so tests can work with plain
// pointers until TearDown.
class TelevisionTest : public PadTest
{
protected:
    std::shared_ptr<TelevisionBloc> startTelevision(qint64 jobOffset)
    {
        // The offset is set on a copy, so the fixture's own store stays as it was.
        Store counted = store;
        counted.jobOffset = jobOffset;
        auto bloc = std::make_shared<TelevisionBloc>(std::make_shared<AppwriteJobRepository>(padScope()),
                                                     std::make_shared<AppwriteOfferRepository>(padScope()), counted);
        m_tvs.push_back(bloc);
        // The qualified name is needed because this method hides the free function of the same
        // name.
        corvalind::startTelevision(bloc);
        // The screen's client carries the jobs channel once a probe of the same channel on it is live.
        const QString channel = collectionChannel(shop().databaseId,
                                                  QString::fromLatin1(backend_ids::collection::kJobs));
        // The subscription is made after the bloc was started and on the same client. A job stored
        // before the channel is live could go uncounted, so the method does not return until then.
        auto probe = padScope()->client().realtime().subscribe({channel});
        QSignalSpy live(probe.get(), &appwrite::RealtimeSubscription::live);
        EXPECT_TRUE(live.wait(10000));
        // The first load must be finished too, since the tests read the starting count and the
        // offers right after this.
        EXPECT_TRUE(waitUntil([&] { return bloc->isIdle() && bloc->state().status == TelevisionStatus::loaded; }));
        return bloc;
    }

    TelevisionScreen *showTelevision(const std::shared_ptr<TelevisionBloc> &bloc, ScreenMotion options)
    {
        m_screens.push_back(std::make_unique<TelevisionScreen>(
            bloc, [] {}, std::move(options)));
        // The fixed size is what the geometry checked for the celebration's document rests on.
        m_screens.back()->resize(1280, 720);
        m_screens.back()->show();
        // The pointer stays valid when further screens are added, because a growing vector moves
        // the unique pointers and not the screens they own.
        return m_screens.back().get();
    }

    void TearDown() override
    {
        // The screens go before their blocs are closed, and both before the base is torn down.
        m_screens.clear();
        for (const auto &tv : m_tvs)
            tv->close();
        PadTest::TearDown();
    }

private:
    std::vector<std::shared_ptr<TelevisionBloc>> m_tvs;
    std::vector<std::unique_ptr<TelevisionScreen>> m_screens;
};

// A change the television ignores leaves nothing to wait for, and a job created later counts just as a wrongly
// counted change would: only a time gives the change the chance to arrive.
constexpr int kUncountedChangeMs = 800;

// The cast is unchecked, so it holds only for screens built with countingAnimations(). On other
// players it would be undefined behaviour.
int runsOf(AnimationPlayer *player) { return static_cast<CountingPlayer *>(player)->runs; }

TEST_F(TelevisionTest, CountsJobsCreatedByAnotherClientAndCelebratesEach)
{
    Job archived = draftJob();
    archived.archived = true;
    const Job open = storeJob(draftJob());
    storeJob(archived);
    auto tv = startTelevision(120);
    EXPECT_EQ(tv->state().count, 122); // the shop's earlier jobs, an open and an archived one
    TelevisionScreen *screen = showTelevision(tv, {countingAnimations(), clock});
    EXPECT_EQ(screen->counter()->value(), 122);
    // The counter is dimmed to 0.7 at rest and fully opaque during a celebration.
    EXPECT_DOUBLE_EQ(screen->counterOpacity(), 0.7);
    EXPECT_FALSE(screen->celebration()->isVisible());

    storeJob(draftJob());
    ASSERT_TRUE(waitUntil([&] { return tv->state().count == 123; }, 10000));
    // The new job raises 122 to 123 and starts the celebration, with each of the two animations
    // run once.
    EXPECT_EQ(tv->state().status, TelevisionStatus::animation);
    EXPECT_EQ(screen->counter()->value(), 123);
    EXPECT_TRUE(screen->counter()->isRolling());
    EXPECT_EQ(runsOf(screen->confetti()), 1);
    EXPECT_EQ(runsOf(screen->document()), 1);
    EXPECT_TRUE(screen->celebration()->isVisible());
    EXPECT_DOUBLE_EQ(screen->counterOpacity(), 1.0);

    // A change of a job counts nothing.
    patchJob(open.id, {{"notes", "Akku getauscht"}});
    // The wait runs in real time, because the change travels over the network and the test's clock
    // has no influence on that.
    QTest::qWait(kUncountedChangeMs);
    EXPECT_EQ(tv->state().count, 123);

    // A job created during the celebration starts it again from its beginning.
    clock->advance(3000);
    storeJob(draftJob());
    ASSERT_TRUE(waitUntil([&] { return tv->state().count == 124; }, 10000));
    EXPECT_EQ(runsOf(screen->confetti()), 2);
    // The first celebration had 3000 ms behind it when the second job came. Without a restart it
    // would end 3000 ms later; restarted, it is still running after 5999 ms and ends with the next
    // one, at 6000 ms.
    clock->advance(5999);
    EXPECT_EQ(tv->state().status, TelevisionStatus::animation);
    clock->advance(1);
    // The bloc changes its state through an event, so the end is awaited and not read directly
    // after the clock has moved.
    ASSERT_TRUE(waitUntil([&] { return tv->state().status == TelevisionStatus::loaded; }));
    EXPECT_EQ(tv->state().count, 124);
    EXPECT_FALSE(screen->celebration()->isVisible());
    EXPECT_DOUBLE_EQ(screen->counterOpacity(), 0.7);
}

TEST_F(TelevisionTest, ShowsTheActiveOffersAndTheCounterTakesTheirTextColour)
{
    AppwriteOfferRepository offers(scope());
    Offer red{.offerName = u"Akku"_s,
              .line2 = u"Akkutausch 49 €"_s,
              .color1 = Qt::white,
              .color2 = Qt::gray,
              .textColor = QColor(Qt::red)};
    Offer pictured = red;
    pictured.offerName = u"Display"_s;
    pictured.textColor = QColor(Qt::yellow);
    // The third offer is the same as the first except that it is not available, so two of the
    // three stored offers may reach the screen.
    Offer hidden = red;
    hidden.available = false;
    await(offers.createOffer(red));
    const Offer withPicture = await(offers.createOffer(pictured, pngBytes(Qt::blue)));
    await(offers.createOffer(hidden));

    auto tv = startTelevision(0);
    ASSERT_EQ(tv->state().offers.size(), 2);
    EXPECT_TRUE(tv->state().offerImages.contains(withPicture.offerImageID));
    TelevisionScreen *screen = showTelevision(tv, {countingAnimations(), clock});
    ASSERT_EQ(screen->carousel()->pageCount(), 2);
    EXPECT_FALSE(screen->waitingSign()->isVisible()) << "the offers take the window";
    // The colours are taken from the loaded state, so the test does not depend on which offer
    // comes first.
    const QColor firstColour = tv->state().offers[0].textColor;
    const QColor secondColour = tv->state().offers[1].textColor;
    EXPECT_EQ(screen->counterColour(), firstColour);
    // A page stands for 10000 ms and then slides for 1000 ms. The counter keeps the old colour
    // during the slide and takes the new one when the page has arrived, at 11000 ms.
    clock->advance(10000);
    EXPECT_EQ(screen->counterColour(), firstColour); // sliding
    clock->advance(1000);
    EXPECT_EQ(screen->carousel()->currentIndex(), 1);
    EXPECT_EQ(screen->counterColour(), secondColour);
    // Another full round of 11000 ms leads from the last page back to the first.
    clock->advance(11000);
    EXPECT_EQ(screen->carousel()->currentIndex(), 0);
    EXPECT_EQ(screen->counterColour(), firstColour);
}

// A new shop has no offers yet: the window shows whose it is and what will appear there, not a black screen.
TEST_F(TelevisionTest, WithoutOffersTheWindowShowsTheShopAndWhatWillAppear)
{
    auto tv = startTelevision(0);
    ASSERT_TRUE(tv->state().offers.isEmpty());
    TelevisionScreen *screen = showTelevision(tv, {countingAnimations(), clock});
    // The sign is compared with this name, and an empty one would leave little to compare.
    ASSERT_FALSE(store.storeName.isEmpty());
    expectReadableSign(screen, screen->waitingSign(), store.storeName,
                       u"Hier erscheinen in Kürze unsere aktuellen Angebote."_s);
    EXPECT_TRUE(screen->counter()->isVisible()) << "the count of jobs stays below it";
}

TEST_F(TelevisionTest, TheCelebrationPlaysOurAnimationsWithRlottie)
{
    auto tv = startTelevision(0);
    // With no animations given, the screen builds its own Lottie players, which the casts below
    // confirm. The clock is still the test's.
    TelevisionScreen *screen = showTelevision(tv, {.animations = {}, .clock = clock});
    auto *confetti = qobject_cast<LottiePlayer *>(screen->confetti());
    auto *document = qobject_cast<LottiePlayer *>(screen->document());
    ASSERT_NE(confetti, nullptr);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(confetti->isValid());
    EXPECT_TRUE(document->isValid());
    EXPECT_FALSE(confetti->isRunning());
    // The event is sent straight to the bloc, so the celebration starts without a stored job.
    tv->add(Animation{});
    ASSERT_TRUE(waitUntil([&] { return confetti->isRunning() && document->isRunning(); }));
    // Half the window in each direction and centred: (1280 - 640) / 2 = 320 and (720 - 360) / 2 =
    // 180.
    EXPECT_EQ(document->geometry(), QRect(320, 180, 640, 360));
    // Halfway the confetti fly over the window and the document stands in its middle.
    EXPECT_GT(visiblePixels(confetti->frameAt(0.5, screen->size())), 500);
    // The frame is drawn for a given fraction of the animation, so the check does not depend on
    // how far the running player has come.
    const QImage sheet = document->frameAt(0.5, document->size());
    EXPECT_GT(qAlpha(sheet.pixel(sheet.width() / 2, sheet.height() / 2)), 0);
    EXPECT_EQ(visiblePixels(document->frameAt(0.0, document->size())), 0); // it grows from nothing
}

// A plain test without the fixture, since the animations come from the application's resources and
// need no server.
TEST(Animations, OurFilesReadAsAnimationsAndBrokenOnesShowNothing)
{
    for (const QString &path :
         {u":/assets/check_animation.json"_s, u":/assets/confetti.json"_s, u":/assets/document.json"_s}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        LottiePlayer player(file.readAll(), path, std::chrono::seconds(1));
        EXPECT_TRUE(player.isValid()) << path.toStdString();
        EXPECT_GT(visiblePixels(player.frameAt(0.5, {300, 300})), 100) << path.toStdString();
    }
    // The JSON breaks off after its first key. The player must report itself invalid and still
    // answer frameAt() with nothing visible.
    LottiePlayer broken(QByteArrayLiteral("{\"v\":"), u"kaputt"_s, std::chrono::seconds(1));
    EXPECT_FALSE(broken.isValid());
    EXPECT_EQ(visiblePixels(broken.frameAt(0.5, {50, 50})), 0);
}

} // namespace
} // namespace corvalind::testing
