/*
 * Drives a HomeBloc without widgets: events go in through add, waitForIdle waits until they are
 * worked off, and then the final state or the recorded run of states is checked. Scanned codes are
 * resolved by a lookup over an in-memory table, so a test decides which return cards exist, counts
 * how often the lookup is asked and can make it fail. Table-driven suites cover codes, page
 * changes and the version comparison, and single tests cover repeated messages, empty input, id
 * resets and overlays. The cache and the stored version number live outside the bloc, so the
 * fixture clears the cache around each test.
 */
#include "bloc/testing/bloc_recorder.h"
#include "core/cache.h"
#include "core/preferences.h"
#include "core/utils/app_paths.h"
#include "features/shell/blocs/home_bloc.h"

#include <QHash>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// Return-card codes as the job repository would resolve them; "kaputt" stands for a failing backend.
JobCodeLookup lookupOver(QHash<QString, QString> jobsByCard, int *calls = nullptr)
{
    // The code is a by-value parameter and so lives in the coroutine frame, while the captures
    // stay in the closure object, which has to outlive the running body. There is no co_await
    // inside, so the body runs to its end within the call.
    return [jobsByCard, calls](QString code) -> QCoro::Task<std::optional<QString>> {
        // Counted ahead of the failure branch, so a lookup that throws still counts as one call,
        // as the "kaputt" row expects.
        if (calls)
            ++*calls;
        // Thrown inside a coroutine, the exception is kept in the task and comes out where the
        // bloc awaits it. That separates "could not ask" from "asked, no such card".
        if (code == u"kaputt"_s)
            throw std::runtime_error("Netzwerkfehler");
        // The match is exact, case and blanks included: " RK-7\n" finds the key "RK-7" only if the
        // bloc strips the code before it asks.
        const auto found = jobsByCard.constFind(code);
        if (found == jobsByCard.constEnd())
            co_return std::nullopt;
        co_return *found;
    };
}

// Shared by all suites below; nothing carries over from one test to the next through the fixture
// object, since gtest builds a new one per test.
class HomeBlocTest : public ::testing::Test
{
protected:
    void SetUp() override { cache().clearForTests(); }
    void TearDown() override { cache().clearForTests(); }

    std::shared_ptr<HomeBloc> makeBloc(QHash<QString, QString> cards = {}, int *calls = nullptr)
    {
        return std::make_shared<HomeBloc>(lookupOver(std::move(cards), calls));
    }

    // As a member it is built before SetUp and destroyed after TearDown, so both cache clears
    // happen while it is in force.
    ScopedAppPaths m_paths;
};

// One code and the state expected after it. The rows are filled by position, with the ids in the
// order job, part, invoice, maintenance; an empty id means the state must not carry one.
struct CodeCase
{
    const char *code;
    // The test starts on customers, so customers in a row means the code left the page alone.
    HomeStatus page;
    std::optional<QString> jobId, partId, invoiceId, maintenanceId;
    // True when the code has to go to the lookup as a return card; prefixed and malformed codes
    // are settled without it.
    bool looksUp;
    // Left out in the rows that open a page, which then demand that no message is set.
    std::optional<QString> message{};
};

class ScannedCodes
    : public HomeBlocTest
    , public ::testing::WithParamInterface<CodeCase>
{ };

TEST_P(ScannedCodes, OpenThePageOfTheirPrefixWithTheId)
{
    const CodeCase &c = GetParam();
    // Declared before the bloc, whose lookup holds a raw pointer to it, so it is still alive when
    // the bloc goes.
    int calls = 0;
    auto bloc = makeBloc({{u"RK-7"_s, u"job-live"_s}, {u"JB-abc"_s, u"job-upper"_s}}, &calls);
    bloc->add(home::HomeChangeMenu{.status = HomeStatus::customers});
    ASSERT_TRUE(waitForIdle(bloc));
    // Attached only after the move to customers has settled; otherwise the first recorded state
    // could be that page change and not the loading state.
    BlocRecorder recorder(bloc);

    bloc->add(home::HomeOpenJob{QString::fromUtf8(c.code)});
    ASSERT_TRUE(waitForIdle(bloc));

    // One loading state and one answer at least. This applies to codes that are never looked up as
    // well, such as "jb-j1" or "hallo welt".
    ASSERT_GE(recorder.count(), 2u);
    EXPECT_TRUE(recorder.states().front().loading) << "the lookup shows the loading overlay first";
    const HomeState &s = bloc->state();
    EXPECT_EQ(s.status, c.page);
    EXPECT_EQ(s.jobId, c.jobId);
    EXPECT_EQ(s.individualPartId, c.partId);
    EXPECT_EQ(s.invoiceId, c.invoiceId);
    EXPECT_EQ(s.maintenanceId, c.maintenanceId);
    EXPECT_FALSE(s.loading);
    EXPECT_EQ(calls, c.looksUp ? 1 : 0);
    EXPECT_EQ(s.message, c.message);
}

// The malformed rows each break one rule: a blank inside, a blank after a valid prefix, an id
// starting with an underscore, an id of 37 characters, and a tab in the middle. Blanks at the ends
// are stripped, blanks within are not.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, ScannedCodes,
    ::testing::Values(CodeCase{"jb-j1", HomeStatus::jobs, u"j1"_s, {}, {}, {}, false},
                      CodeCase{"pt-p1", HomeStatus::inventory, {}, u"p1"_s, {}, {}, false},
                      CodeCase{"iv-i1", HomeStatus::invoices, {}, {}, u"i1"_s, {}, false},
                      CodeCase{"wt-w1", HomeStatus::maintenance, {}, {}, {}, u"w1"_s, false},
                      CodeCase{"RK-7", HomeStatus::jobs, u"job-live"_s, {}, {}, {}, true},
                      // Capitals are no prefix: the code is looked up as a return card.
                      CodeCase{"JB-abc", HomeStatus::jobs, u"job-upper"_s, {}, {}, {}, true},
                      // Blanks a scanner puts around a code are no part of it.
                      CodeCase{" RK-7\n", HomeStatus::jobs, u"job-live"_s, {}, {}, {}, true},
                      CodeCase{"unbekannt", HomeStatus::customers, {}, {}, {}, {}, true, home_texts::kNoJobForCode},
                      CodeCase{"kaputt", HomeStatus::customers, {}, {}, {}, {}, true, home_texts::kCodeNotChecked},
                      // Malformed: never looked up, never opened.
                      CodeCase{"hallo welt", HomeStatus::customers, {}, {}, {}, {}, false, home_texts::kMalformedCode},
                      CodeCase{"jb-ab cd", HomeStatus::customers, {}, {}, {}, {}, false, home_texts::kMalformedCode},
                      CodeCase{"iv-_start", HomeStatus::customers, {}, {}, {}, {}, false, home_texts::kMalformedCode},
                      CodeCase{"wt-0123456789012345678901234567890123456",
                               HomeStatus::customers,
                               {},
                               {},
                               {},
                               {},
                               false,
                               home_texts::kMalformedCode},
                      CodeCase{"RK-\t7", HomeStatus::customers, {}, {}, {}, {}, false, home_texts::kMalformedCode}));

TEST_F(HomeBlocTest, TheSameUnknownCodeTwiceSaysSoTwice)
{
    // The message belongs to one answer: the next code clears it, so a repeated one is told again.
    auto bloc = makeBloc();
    // Records from the first code on, because the final state alone could not tell one message
    // from two.
    BlocRecorder recorder(bloc);
    bloc->add(home::HomeOpenJob{u"unbekannt"_s});
    ASSERT_TRUE(waitForIdle(bloc));
    bloc->add(home::HomeOpenJob{u"unbekannt"_s});
    ASSERT_TRUE(waitForIdle(bloc));
    int told = 0;
    // The expected run is loading, message, loading, message, which counts 2. If the second
    // loading state still carried the old message, the count would be 3.
    for (const HomeState &s : recorder.states())
        told += s.message == home_texts::kNoJobForCode ? 1 : 0;
    EXPECT_EQ(told, 2);
    bloc->add(home::HomeChangeMenu{.status = HomeStatus::jobs});
    ASSERT_TRUE(waitForIdle(bloc));
    EXPECT_FALSE(bloc->state().message) << "a page change ends the message";
}

TEST_F(HomeBlocTest, AnEmptyCodeChangesNothing)
{
    int calls = 0;
    auto bloc = makeBloc({}, &calls);
    BlocRecorder recorder(bloc);
    bloc->add(home::HomeOpenJob{});
    ASSERT_TRUE(waitForIdle(bloc));
    // Not even a loading state appears, unlike a malformed code, which is answered with a message.
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(calls, 0);
}

TEST_F(HomeBlocTest, ABarePrefixKeepsThePendingJob)
{
    auto bloc = makeBloc();
    bloc->add(home::HomeChangeMenu{.status = HomeStatus::jobs, .jobId = u"pending"_s});
    // Nothing follows the dash, so there is no id to open. The id already waiting must survive and
    // not be replaced by an empty one.
    bloc->add(home::HomeOpenJob{u"jb-"_s});
    ASSERT_TRUE(waitForIdle(bloc));
    EXPECT_EQ(bloc->state().status, HomeStatus::jobs);
    EXPECT_EQ(bloc->state().jobId, u"pending"_s);
}

// One page change applied on top of the jobs page with job "j1", and what must be left of the ids.
struct MenuCase
{
    const char *name;
    home::HomeChangeMenu change;
    HomeStatus page;
    std::optional<QString> jobId, invoiceId;
};

class MenuChanges
    : public HomeBlocTest
    , public ::testing::WithParamInterface<MenuCase>
{ };

TEST_P(MenuChanges, KeepOnlyTheIdOfTheNewPage)
{
    const MenuCase &c = GetParam();
    auto bloc = makeBloc();
    // Not awaited on its own: the test relies on both events being handled in the order they were
    // added.
    bloc->add(home::HomeChangeMenu{.status = HomeStatus::jobs, .jobId = u"j1"_s});
    bloc->add(c.change);
    ASSERT_TRUE(waitForIdle(bloc));
    EXPECT_EQ(bloc->state().status, c.page) << c.name;
    EXPECT_EQ(bloc->state().jobId, c.jobId) << c.name;
    EXPECT_EQ(bloc->state().invoiceId, c.invoiceId) << c.name;
}

// In the last row the change names the invoices page but also brings job "j3"; only "i1" may
// arrive, because a job id does not belong to that page.
INSTANTIATE_TEST_SUITE_P(
    Pages, MenuChanges,
    ::testing::Values(
        MenuCase{"another page drops the job", {.status = HomeStatus::customers}, HomeStatus::customers, {}, {}},
        MenuCase{"the job page without an id keeps it", {.status = HomeStatus::jobs}, HomeStatus::jobs, u"j1"_s, {}},
        MenuCase{
            "a new job id replaces it", {.status = HomeStatus::jobs, .jobId = u"j2"_s}, HomeStatus::jobs, u"j2"_s, {}},
        MenuCase{"an id for another page is not taken",
                 {.status = HomeStatus::invoices, .jobId = u"j3"_s, .invoiceId = u"i1"_s},
                 HomeStatus::invoices,
                 {},
                 u"i1"_s}));

TEST_F(HomeBlocTest, OpenedTargetKeepsInvoiceAndMaintenanceButResetIdsDropsAll)
{
    auto bloc = makeBloc();
    bloc->add(home::HomeChangeMenu{.status = HomeStatus::invoices, .invoiceId = u"i1"_s});
    bloc->add(home::OpenedTarget{});
    ASSERT_TRUE(waitForIdle(bloc));
    EXPECT_EQ(bloc->state().invoiceId, u"i1"_s);

    bloc->add(home::HomeChangeMenu{.status = HomeStatus::maintenance, .maintenanceId = u"w1"_s});
    bloc->add(home::OpenedTarget{});
    ASSERT_TRUE(waitForIdle(bloc));
    EXPECT_EQ(bloc->state().maintenanceId, u"w1"_s);

    // Only the ids go; the page set before has to stay, which the status check below pins down.
    bloc->add(home::ResetIds{});
    ASSERT_TRUE(waitForIdle(bloc));
    EXPECT_FALSE(bloc->state().maintenanceId);
    EXPECT_FALSE(bloc->state().invoiceId);
    EXPECT_EQ(bloc->state().status, HomeStatus::maintenance);
}

TEST_F(HomeBlocTest, TheOverlayStaysAcrossPageChangesUntilRemoved)
{
    auto bloc = makeBloc();
    const HomeOverlay overlay{.kind = HomeOverlayKind::releaseNotes, .reducedColor = false};
    bloc->add(home::HomeShowOverlay{overlay});
    bloc->add(home::HomeChangeMenu{.status = HomeStatus::customers});
    ASSERT_TRUE(waitForIdle(bloc));
    // Compared as a whole value, so the colour flag has to survive the page change along with the
    // kind.
    EXPECT_EQ(bloc->state().overlay, overlay);
    bloc->add(home::HomeRemoveOverlay{});
    ASSERT_TRUE(waitForIdle(bloc));
    EXPECT_FALSE(bloc->state().overlay);
}

struct VersionCase
{
    const char *name;
    std::optional<QString> stored; // nothing: the device never stored a version
    bool reducedColor;
    bool shows;
};

class VersionComparison
    : public HomeBlocTest
    , public ::testing::WithParamInterface<VersionCase>
{ };

TEST_P(VersionComparison, ShowsTheNotesOncePerVersionAndDevice)
{
    const VersionCase &c = GetParam();
    // Written before the bloc sees the event, because the comparison reads the stored value;
    // without it the row plays a device that has none.
    if (c.stored)
        Preferences::setString(cache_keys::lastVersionNumber, *c.stored);
    auto bloc = makeBloc();
    bloc->add(home::HomeLoadVersionComparison{c.reducedColor});
    ASSERT_TRUE(waitForIdle(bloc));

    const std::optional<HomeOverlay> &overlay = bloc->state().overlay;
    EXPECT_EQ(overlay.has_value(), c.shows) << c.name;
    if (overlay) {
        EXPECT_EQ(overlay->kind, HomeOverlayKind::releaseNotes) << c.name;
        EXPECT_EQ(overlay->reducedColor, c.reducedColor) << c.name;
    }
    // The version is spelled out here and in the last table row; both have to move along when the
    // version the bloc stores changes.
    EXPECT_EQ(Preferences::stringValue(cache_keys::lastVersionNumber), u"2.9.2"_s) << c.name;

    // A second comparison on the same device shows nothing new.
    bloc->add(home::HomeRemoveOverlay{});
    // The first run has stored the version by now. The overlay was removed beforehand, so one that
    // is present afterwards could only come from this second comparison.
    bloc->add(home::HomeLoadVersionComparison{c.reducedColor});
    ASSERT_TRUE(waitForIdle(bloc));
    EXPECT_FALSE(bloc->state().overlay) << c.name;
}

// "3.0.0" shows the notes just as "2.9.1" does: what counts is whether the stored version differs,
// not whether it is older.
INSTANTIATE_TEST_SUITE_P(Devices, VersionComparison,
                         ::testing::Values(VersionCase{"new device", std::nullopt, false, true},
                                           VersionCase{"older version seen", u"2.9.1"_s, true, true},
                                           VersionCase{"newer version seen", u"3.0.0"_s, false, true},
                                           VersionCase{"this version seen", u"2.9.2"_s, false, false}));

} // namespace
