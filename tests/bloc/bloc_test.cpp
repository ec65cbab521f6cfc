/*
 * Tests the rules of the bloc framework through TestBloc: the order of states, dropping of
 * outdated loads, failures, closing and lifetime. A test adds events, runs the Qt event loop so
 * that the handlers start, and may open gates to decide when a waiting handler continues. The
 * recorder collects the delivered states, and failures reach a log list shared by the process,
 * which the fixture clears before a test. Where the order of answers matters, handlers have to be
 * started before their gates open, because an open gate is not awaited at all.
 */
#include "bloc/testing/bloc_recorder.h"
#include "test_bloc.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace corvalind;
using namespace corvalind::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Test cases print as their name in failure messages.
template <typename Case>
requires requires(const Case &c) { c.name; }
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// recordEntry is a free function without access to the fixture, so the entries live in a static
// list that outlasts a single test.
std::vector<QString> &loggedEntries()
{
    static std::vector<QString> entries;
    return entries;
}

void recordEntry(const QString &entry) { loggedEntries().push_back(entry); }

class BlocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loggedEntries().clear();
        setBlocErrorLogger(&recordEntry);
    }
    void TearDown() override { setBlocErrorLogger(nullptr); }

    std::shared_ptr<TestBloc> bloc = std::make_shared<TestBloc>();
    BlocRecorder<TestBloc> recorder{bloc};

    std::shared_ptr<Gate> gate(int id)
    {
        // Indexing the map inserts a null pointer for a new id, and the reference lets it be
        // filled in place. Later calls with that id return the same gate, so a test opens exactly
        // the one its event waits on.
        auto &slot = gates[id];
        if (!slot) {
            slot = std::make_shared<Gate>();
        }
        return slot;
    }

    // Lets queued events start their handlers.
    static void startQueuedHandlers() { QCoreApplication::processEvents(); }

    std::vector<int> recordedValues() const
    {
        std::vector<int> values;
        for (const TestState &state : recorder.states()) {
            values.push_back(state.value);
        }
        return values;
    }

    std::map<int, std::shared_ptr<Gate>> gates;
};

// --- Interleaving and equal states ------------------------------------------------------------------

struct InterleavingCase
{
    const char *name;
    std::vector<std::pair<int, int>> events; // value, gate
    // Gate ids, not values. An id left out would keep its handler waiting, and waitForIdle could
    // not succeed.
    std::vector<int> openOrder;
    std::vector<int> delivered;
};

class InterleavingTest
    : public BlocTest
    , public ::testing::WithParamInterface<InterleavingCase>
{ };

TEST_P(InterleavingTest, StatesFollowTheOrderInWhichAnswersArrive)
{
    const InterleavingCase &c = GetParam();
    QSignalSpy changed(bloc->notifier(), &BlocNotifier::stateChanged);
    for (const auto &[value, gateId] : c.events) {
        bloc->add(SetValue{.value = value, .gate = gate(gateId)});
    }
    // The handlers must reach their gates first. With the gates already open they would not wait,
    // and the states would follow the order of the events instead of openOrder.
    startQueuedHandlers();
    for (int gateId : c.openOrder) {
        gate(gateId)->open();
    }
    ASSERT_TRUE(waitForIdle(bloc));

    EXPECT_THAT(recordedValues(), ElementsAreArray(c.delivered));
    EXPECT_EQ(changed.count(), static_cast<int>(c.delivered.size()));
    EXPECT_EQ(bloc->finishedHandlers(), static_cast<int>(c.events.size()));
}

// In three_interleaved, opening gates 2, 0, 1 releases the values 3, 1, 2 in that order. A new
// state is compared with the current one alone: 5 after 5 is swallowed, as is 0 on the initial 0,
// but 4, 0, 4 arrives in full because 0 lies between.
INSTANTIATE_TEST_SUITE_P(
    Bloc, InterleavingTest,
    ::testing::Values(InterleavingCase{"later_event_answered_first", {{1, 0}, {2, 1}}, {1, 0}, {2, 1}},
                      InterleavingCase{"answers_in_order", {{1, 0}, {2, 1}}, {0, 1}, {1, 2}},
                      InterleavingCase{"three_interleaved", {{1, 0}, {2, 1}, {3, 2}}, {2, 0, 1}, {3, 1, 2}},
                      InterleavingCase{"equal_state_not_delivered_again", {{5, 0}, {5, 1}}, {1, 0}, {5}},
                      InterleavingCase{"initial_state_not_delivered", {{0, 0}}, {0}, {}},
                      InterleavingCase{
                          "equal_after_a_change_is_delivered", {{4, 0}, {0, 1}, {4, 2}}, {0, 1, 2}, {4, 0, 4}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(BlocTest, EventsAddedByAHandlerRunAfterItsOwnEmissions)
{
    // The handler adds SetValue 7 before it emits 1. The added event is queued and not handled
    // inside add, so 1 is recorded first.
    bloc->add(AddThenEmit{});
    ASSERT_TRUE(recorder.waitForCount(2));
    ASSERT_TRUE(waitForIdle(bloc));
    EXPECT_THAT(recordedValues(), ElementsAre(1, 7));
}

// --- Only the newest load of a kind is shown -----------------------------------------------------------

struct LoadStep
{
    enum Op { search, page, answer } op;
    // For search and page the gate the load waits on, for answer the gate to open.
    int gate;
    QString query = {};
    int offset = 0;
    bool fails = false;
};

struct StaleLoadCase
{
    const char *name;
    std::vector<LoadStep> steps;
    std::vector<QString> delivered;
    // Counts outdated failures too, since load logs a failure before it asks whether its ticket is
    // still the latest.
    int loggedFailures = 0;
};

// Puts results and page into one text, so a case shows which field an answer changed and which it
// kept: page 25 without results reads " @25", and with the results Han it becomes "Han @25".
QString summary(const TestState &state)
{
    switch (state.status) {
    case TestStatus::initial:
        return QStringLiteral("initial");
    case TestStatus::loading:
        return QStringLiteral("loading");
    case TestStatus::loaded:
        return QStringLiteral("%1 @%2").arg(state.results).arg(state.page);
    case TestStatus::failure:
        return QStringLiteral("failure: ") + state.message;
    }
    return {};
}

class StaleLoadTest
    : public BlocTest
    , public ::testing::WithParamInterface<StaleLoadCase>
{ };

TEST_P(StaleLoadTest, AnAnswerOlderThanANewerRequestIsDropped)
{
    const StaleLoadCase &c = GetParam();
    for (const LoadStep &step : c.steps) {
        switch (step.op) {
        case LoadStep::search:
            bloc->add(Search{.query = step.query, .gate = gate(step.gate), .fails = step.fails});
            // Starting the load here takes its ticket and emits loading before the next step, so
            // the order of the steps is the order of the requests.
            startQueuedHandlers();
            break;
        case LoadStep::page:
            bloc->add(LoadPage{.offset = step.offset, .gate = gate(step.gate), .fails = step.fails});
            startQueuedHandlers();
            break;
        case LoadStep::answer:
            gate(step.gate)->open();
            break;
        }
    }
    ASSERT_TRUE(waitForIdle(bloc));

    std::vector<QString> delivered;
    for (const TestState &state : recorder.states()) {
        delivered.push_back(summary(state));
    }
    EXPECT_THAT(delivered, ElementsAreArray(c.delivered));
    EXPECT_EQ(static_cast<int>(loggedEntries().size()), c.loggedFailures);
}

using S = LoadStep;
// With two searches in flight the second loading equals the first and is not delivered, so one
// loading appears. A request outdates older ones of its own kind alone: in the last case page 25
// is answered first, yet the search is still the latest search and adds Han to the page already
// there.
INSTANTIATE_TEST_SUITE_P(
    Bloc, StaleLoadTest,
    ::testing::Values(
        StaleLoadCase{"slow_old_search_answer_is_dropped",
                      {{S::search, 0, u"Han"_s}, {S::search, 1, u"Hans"_s}, {S::answer, 1}, {S::answer, 0}},
                      {u"loading"_s, u"Hans @0"_s}},
        StaleLoadCase{"old_answer_arriving_first_is_dropped_too",
                      {{S::search, 0, u"Han"_s}, {S::search, 1, u"Hans"_s}, {S::answer, 0}, {S::answer, 1}},
                      {u"loading"_s, u"Hans @0"_s}},
        StaleLoadCase{"answer_before_the_next_request_is_shown",
                      {{S::search, 0, u"Han"_s}, {S::answer, 0}, {S::search, 1, u"Hans"_s}, {S::answer, 1}},
                      {u"loading"_s, u"Han @0"_s, u"loading"_s, u"Hans @0"_s}},
        StaleLoadCase{"failure_of_a_stale_request_is_logged_not_shown",
                      {{S::search, 0, u"Han"_s, 0, true}, {S::search, 1, u"Hans"_s}, {S::answer, 0}, {S::answer, 1}},
                      {u"loading"_s, u"Hans @0"_s},
                      1},
        StaleLoadCase{"failure_of_the_newest_request_is_shown",
                      {{S::search, 0, u"Han"_s}, {S::search, 1, u"Hans"_s, 0, true}, {S::answer, 0}, {S::answer, 1}},
                      {u"loading"_s, u"failure: Suche „Hans“ fehlgeschlagen"_s},
                      1},
        StaleLoadCase{"kinds_do_not_drop_each_other",
                      {{S::search, 0, u"Han"_s}, {S::page, 1, {}, 25}, {S::answer, 1}, {S::answer, 0}},
                      {u"loading"_s, u" @25"_s, u"Han @25"_s}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// --- Failures ------------------------------------------------------------------------------------------

struct FailureCase
{
    const char *name;
    std::function<void()> thrower;
    QString text;
};

class FailureTest
    : public BlocTest
    , public ::testing::WithParamInterface<FailureCase>
{ };

TEST_P(FailureTest, IsLoggedWithTheGermanDescriptionAndShown)
{
    const FailureCase &c = GetParam();
    bloc->add(Fail{c.thrower});
    ASSERT_TRUE(recorder.waitForCount(1));

    EXPECT_EQ(recorder.last().status, TestStatus::failure);
    EXPECT_EQ(recorder.last().message, c.text);
    EXPECT_THAT(loggedEntries(), ElementsAre(u"Fehler beim Laden der Testdaten "_s + c.text));
}

// The text of a std::exception is read as UTF-8, so the ö and ß survive; a thrown QString is taken
// as it is, and the int 42, which carries no text, gets a general one.
INSTANTIATE_TEST_SUITE_P(
    Bloc, FailureTest,
    ::testing::Values(FailureCase{"std_exception_read_as_utf8",
                                  [] { throw std::runtime_error("Verbindung zum Server fehlgeschlagen (Größe)"); },
                                  u"Verbindung zum Server fehlgeschlagen (Größe)"_s},
                      FailureCase{"thrown_user_text", [] { throw u"Kunde nicht gefunden"_s; },
                                  u"Kunde nicht gefunden"_s},
                      FailureCase{"unknown_failure", [] { throw 42; }, u"Unbekannter Fehler"_s}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

struct UnhandledCase
{
    const char *name;
    TestEvent failing;
};

class UnhandledFailureTest
    : public BlocTest
    , public ::testing::WithParamInterface<UnhandledCase>
{ };

TEST_P(UnhandledFailureTest, IsLoggedAndTheBlocGoesOn)
{
    bloc->add(GetParam().failing);
    bloc->add(SetValue{.value = 3});
    // The failing handlers emit nothing, so the first recorded state is the 3 of the event after
    // them.
    ASSERT_TRUE(recorder.waitForCount(1));

    EXPECT_THAT(recordedValues(), ElementsAre(3));
    EXPECT_THAT(
        loggedEntries(),
        ElementsAre(u"Unbehandelter Fehler bei der Verarbeitung eines Ereignisses: Datenbank nicht erreichbar"_s));
}

// An exception in a coroutine is kept in its task, one in a plain function leaves the call
// directly. Both ways have to end in the same log entry.
INSTANTIATE_TEST_SUITE_P(Bloc, UnhandledFailureTest,
                         ::testing::Values(UnhandledCase{"coroutine_handler", FailUnhandled{}},
                                           UnhandledCase{"plain_handler", FailUnhandledPlain{}}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// --- Plain handlers and snapshots ----------------------------------------------------------------------

TEST_F(BlocTest, APlainHandlerRunsWhileACoroutineHandlerAwaitsAndKeepsItsField)
{
    bloc->add(SetValue{.value = 4, .gate = gate(0)});
    bloc->add(Reload{});
    startQueuedHandlers();
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(recorder.last().reloads, 1) << "the plain handler did not wait for the suspended one";
    EXPECT_EQ(recorder.last().value, 0);

    // onSetValue copies the state after its wait, so it finds reloads at 1 and changes value
    // alone. A copy taken before the wait would put reloads back to 0.
    gate(0)->open();
    ASSERT_TRUE(waitForIdle(bloc));
    EXPECT_EQ(bloc->state().value, 4);
    EXPECT_EQ(bloc->state().reloads, 1) << "the awaiting handler emitted over the state it found, not a stale copy";
}

TEST_F(BlocTest, ASnapshotKeepsItsValuesWhenTheStateMovesOn)
{
    bloc->add(SetValue{.value = 2});
    ASSERT_TRUE(recorder.waitForCount(1));
    const TestState snapshot = bloc->stateSnapshot();
    bloc->add(SetValue{.value = 5});
    bloc->add(Reload{});
    ASSERT_TRUE(recorder.waitForCount(3));
    EXPECT_EQ(snapshot.value, 2);
    EXPECT_EQ(snapshot.reloads, 0);
    EXPECT_EQ(bloc->state().value, 5);
    EXPECT_EQ(bloc->state().reloads, 1);
}

// --- Closing and lifetime ------------------------------------------------------------------------------

struct LifetimeCase
{
    const char *name;
    bool closeFirst;
    std::vector<int> delivered;
};

class LifetimeTest
    : public BlocTest
    , public ::testing::WithParamInterface<LifetimeCase>
{ };

TEST_P(LifetimeTest, DroppingTheLastOwnerWhileAHandlerAwaitsATimer)
{
    const LifetimeCase &c = GetParam();
    std::weak_ptr<TestBloc> weak = bloc;
    bloc->add(SetValue{.value = 9, .delay = 30ms});
    startQueuedHandlers();
    if (c.closeFirst) {
        bloc->close();
    }
    bloc.reset();

    EXPECT_FALSE(weak.expired()) << "the suspended handler keeps its bloc";
    EXPECT_TRUE(runEventsUntil([&] { return weak.expired(); }));
    // Read after the bloc is gone, so the recorder has to hold the states itself. Once the 30 ms
    // are over the handler emits 9, which arrives if the bloc was left open and goes nowhere if it
    // was closed.
    EXPECT_THAT(recordedValues(), ElementsAreArray(c.delivered));
}

INSTANTIATE_TEST_SUITE_P(Bloc, LifetimeTest,
                         ::testing::Values(LifetimeCase{"closed_delivers_nothing", true, {}},
                                           LifetimeCase{"open_delivers_to_remaining_subscribers", false, {9}}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(BlocTest, CloseDropsQueuedEventsAndIgnoresNewOnes)
{
    QSignalSpy closed(bloc->notifier(), &BlocNotifier::closed);
    bloc->add(SetValue{.value = 1});
    // The event loop has not run yet, so value 1 is still queued here and its handler never
    // starts.
    bloc->close();
    bloc->add(SetValue{.value = 2});
    bloc->close();
    // Gives a leftover event the chance to run; without this the checks on state and recorder
    // would hold in any case.
    QCoreApplication::processEvents();

    EXPECT_TRUE(bloc->isIdle());
    EXPECT_EQ(bloc->state().value, 0);
    EXPECT_THAT(recorder.states(), IsEmpty());
    EXPECT_EQ(closed.count(), 1);
}

struct SubscriptionCase
{
    const char *name;
    bool close; // else the last owner is dropped without closing
    bool subscribeAfterEnd; // the handler opens the subscription only after the bloc was closed or dropped
    int reloads;
};

class SubscriptionTest
    : public BlocTest
    , public ::testing::WithParamInterface<SubscriptionCase>
{ };

TEST_P(SubscriptionTest, RealtimeSubscriptionEndsWithTheBloc)
{
    const SubscriptionCase &c = GetParam();
    auto source = std::make_shared<FakeRealtime>();
    bloc->add(Subscribe{.source = source, .gate = c.subscribeAfterEnd ? gate(0) : nullptr});
    startQueuedHandlers();
    if (!c.subscribeAfterEnd) {
        source->deliver();
        source->deliver();
        ASSERT_TRUE(recorder.waitForCount(2));
        EXPECT_FALSE(source->isCancelled());
    }

    std::weak_ptr<TestBloc> weak = bloc;
    if (c.close) {
        bloc->close();
    } else {
        bloc.reset();
    }
    if (c.subscribeAfterEnd) {
        // The handler subscribes now. On a closed bloc, registering the cancel function must still
        // lead to its call; with the last owner dropped, the suspended handler has kept the bloc
        // alive, and the call comes when the bloc goes after it.
        gate(0)->open();
    }

    EXPECT_TRUE(runEventsUntil([&] { return source->isCancelled(); }));
    // cancel sets a flag and does not silence the source, so this message checks that the bloc's
    // own connection is gone.
    source->deliver();
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.count(), static_cast<std::size_t>(c.reloads));
    // Holds in the close cases, where the fixture still owns the bloc; after a drop there may be
    // no bloc left to ask.
    if (auto alive = weak.lock()) {
        EXPECT_TRUE(alive->isIdle());
        EXPECT_EQ(alive->state().reloads, c.reloads);
    }
}

INSTANTIATE_TEST_SUITE_P(Bloc, SubscriptionTest,
                         ::testing::Values(SubscriptionCase{"on_close", true, false, 2},
                                           SubscriptionCase{"on_destruction", false, false, 2},
                                           SubscriptionCase{"opened_after_close", true, true, 0},
                                           SubscriptionCase{"opened_after_last_owner_dropped", false, true, 0}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
