/*
 * Checks how connectBuilder and connectListener tie callbacks to a widget and a TestBloc. The
 * tests connect callbacks that collect state values, push SetValue events through the bloc and
 * compare what was collected once it is idle. A builder is also called with the current state at
 * connecting, while a listener waits for the next change. The later tests cover how a connection
 * ends and in which order subscribers are served.
 */
#include "bloc/bloc_connections.h"
#include "bloc/testing/bloc_recorder.h"
#include "test_bloc.h"

#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

class BlocConnectionsTest : public ::testing::Test
{
protected:
    // The assertion returns from this helper alone: when the bloc does not become idle, the
    // failure is recorded and the calling test still goes on.
    void emitValues(const std::vector<int> &values)
    {
        for (int value : values) {
            bloc->add(SetValue{.value = value});
        }
        ASSERT_TRUE(waitForIdle(bloc));
    }

    std::shared_ptr<TestBloc> bloc = std::make_shared<TestBloc>();
    BlocRecorder<TestBloc> recorder{bloc};
    QWidget widget;
    std::vector<int> built;
    std::vector<int> heard;
};

struct WhenCase
{
    const char *name;
    std::vector<int> values;
    // Gets the previous and the next state; an empty one lets each new state through.
    StatePredicate<TestState> when;
    std::vector<int> built; // the builder's first call is the state at connecting
    std::vector<int> heard;
};

class WhenTest
    : public BlocConnectionsTest
    , public ::testing::WithParamInterface<WhenCase>
{ };

TEST_P(WhenTest, BuilderAndListenerRunForTheTransitionsTheirPredicateAccepts)
{
    const WhenCase &c = GetParam();
    connectBuilder(
        &widget, bloc, [this](const TestState &s) { built.push_back(s.value); }, c.when);
    connectListener(
        &widget, bloc, [this](const TestState &s) { heard.push_back(s.value); }, c.when);
    emitValues(c.values);

    EXPECT_THAT(built, ElementsAreArray(c.built));
    EXPECT_THAT(heard, ElementsAreArray(c.heard));
}

// In the first case the second 1 equals the current state, so it is no transition and neither
// callback sees it. In the third, 5 beats the initial 0 and 8 beats 3, while 3 and 2 fall and are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Bloc, WhenTest,
    ::testing::Values(
        WhenCase{"no_predicate_takes_every_new_state", {1, 1, 2}, {}, {0, 1, 2}, {1, 2}},
        WhenCase{"even_values_only",
                 {1, 2, 3, 4},
                 [](const TestState &, const TestState &next) { return next.value % 2 == 0; },
                 {0, 2, 4},
                 {2, 4}},
        WhenCase{"previous_is_the_delivered_state_before_even_when_skipped",
                 {5, 3, 8, 2},
                 [](const TestState &previous, const TestState &next) { return next.value > previous.value; },
                 {0, 5, 8},
                 {5, 8}},
        WhenCase{"predicate_never_true", {1, 2}, [](const TestState &, const TestState &) { return false; }, {0}, {}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(BlocConnectionsTest, ConnectionsEndWhenTheWidgetDies)
{
    auto *child = new QWidget(&widget);
    int calls = 0;
    connectBuilder(child, bloc, [&](const TestState &) { ++calls; });
    connectListener(child, bloc, [&](const TestState &) { ++calls; });
    emitValues({1});
    // Three calls: the builder at connecting, then builder and listener once each for value 1.
    ASSERT_EQ(calls, 3);

    delete child;
    emitValues({2, 3});

    EXPECT_EQ(calls, 3);
    EXPECT_EQ(recorder.count(), 3u) << "other subscribers still get every state";
}

TEST_F(BlocConnectionsTest, DisconnectStopsOneConnectionOnly)
{
    BlocConnection builder = connectBuilder(&widget, bloc, [this](const TestState &s) { built.push_back(s.value); });
    connectListener(&widget, bloc, [this](const TestState &s) { heard.push_back(s.value); });
    emitValues({1});
    builder.disconnect();
    // Disconnecting twice must do no harm, and the listener on the same widget must stay
    // connected.
    builder.disconnect();
    emitValues({2});

    EXPECT_THAT(built, ElementsAre(0, 1));
    EXPECT_THAT(heard, ElementsAre(1, 2));
}

TEST_F(BlocConnectionsTest, AListenerThatClosesTheBlocStopsTheRestOfTheDelivery)
{
    connectListener(&widget, bloc, [this](const TestState &s) {
        heard.push_back(s.value);
        // Closing in the middle of delivering 1 keeps that state from the listener connected after
        // this one; the queued 2 is dropped as well.
        bloc->close();
    });
    // A listener too, although it fills built, so connecting adds no value and the list can stay
    // empty.
    connectListener(&widget, bloc, [this](const TestState &s) { built.push_back(s.value); });
    emitValues({1, 2});

    EXPECT_THAT(heard, ElementsAre(1));
    EXPECT_THAT(built, IsEmpty());
}

TEST_F(BlocConnectionsTest, AListenerSeesTransitionsInEmissionOrderWhenASubscriberEmitsDuringDelivery)
{
    // The first subscriber reacts to value 1 by handling an event at once (as a modal dialog's nested
    // event loop would); the second still sees 1 before 2.
    connectListener(&widget, bloc, [this](const TestState &s) {
        if (s.value == 1) {
            bloc->add(SetValue{.value = 2});
            // Returns once the state is 2, so the bloc has already moved on when this callback
            // ends; the listener below must still be given 1.
            ASSERT_TRUE(runEventsUntil([this] { return bloc->state().value == 2; }));
        }
    });
    connectListener(&widget, bloc, [this](const TestState &s) { heard.push_back(s.value); });
    emitValues({1});

    EXPECT_THAT(heard, ElementsAre(1, 2));
}

} // namespace
