// Cost of the framework's own work per event and per delivered state, so a screen with many builders
// or a burst of realtime reloads can be judged: event dispatch through the event loop, and delivery of
// one new state to a number of subscribers.

#include "bloc/bloc.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <variant>

namespace {

struct Count
{
    int value = 0;
    bool operator==(const Count &) const = default;
};

struct Set
{
    int value = 0;
};

using CountEvent = std::variant<Set>;

class CountBloc : public corvalind::Bloc<CountEvent, Count>
{
public:
    CountBloc()
        : Bloc(Count{})
    {
        on<Set>([this](const Set &event) -> QCoro::Task<> {
            emitState(Count{event.value});
            co_return;
        });
    }
};

// One event per iteration: queued, dispatched on the next loop turn, handled, its state delivered to
// one subscriber.
void eventRoundTrip(benchmark::State &state)
{
    auto bloc = std::make_shared<CountBloc>();
    QObject context;
    int seen = 0;
    bloc->subscribe(&context, [&seen](const Count &, const Count &) { ++seen; });
    int value = 0;
    for (auto _ : state) {
        bloc->add(Set{++value});
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(eventRoundTrip);

// A burst of events queued at once, as typing or realtime messages produce them.
void eventBurst(benchmark::State &state)
{
    auto bloc = std::make_shared<CountBloc>();
    int value = 0;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            bloc->add(Set{++value});
        }
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(eventBurst)->Arg(10)->Arg(100);

// Delivery of one state to many subscribers (builders and listeners of a busy screen).
void deliveryToSubscribers(benchmark::State &state)
{
    auto bloc = std::make_shared<CountBloc>();
    QObject context;
    int seen = 0;
    for (int i = 0; i < state.range(0); ++i) {
        bloc->subscribe(&context, [&seen](const Count &, const Count &next) { seen += next.value & 1; });
    }
    int value = 0;
    for (auto _ : state) {
        bloc->add(Set{++value});
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(deliveryToSubscribers)->Arg(1)->Arg(20)->Arg(200);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
