// From the counter's request to the pad's state holder holding it, against the bare realtime delay of the same
// document write: the counter creates a request document on its own client; the pad follows on another.
#include "core/utils/json.h"
#include "corvalind/backend_ids.h"
#include "features/signature_pad/blocs/signature_bloc.h"
#include "repositories/offer_repository/appwrite_offer_repository.h"
#include "repositories/signature_repository/appwrite_signature_repository.h"
#include "server/server_app.h"
#include "support/bench_figures.h"
#include "support/event_loop.h"
#include "support/realtime_request.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <memory>

using namespace corvalind;

namespace {

// Both benchmarks take this many samples, so their percentiles compare like with like. At 200
// samples, about two delays lie above the 99th percentile, so a couple of slow requests are enough
// to move p99.
constexpr int kRequests = 200;

using bench::percentile;
using bench::spinUntil;

// One shop with the counter's scope; the pad is made by each benchmark on a client of its own.
struct Shop
{
    // The order of these members matters, since each initializer uses the ones above it: the shop
    // is created on the server, the scope is made for that shop, and the repository works on that
    // scope.
    testing::TestServer server;
    testing::TestShop shop = server.createShop(QStringLiteral("Bench"), QStringLiteral("bench@example.com"),
                                               QStringLiteral("geheim-123"));
    std::shared_ptr<StoreScope> counterScope = server.ownerScope(shop);
    std::shared_ptr<AppwriteSignatureRepository> counter = std::make_shared<AppwriteSignatureRepository>(counterScope);
    // Starts and arrivals are both read from this one clock, which makes their difference a valid
    // delay.
    QElapsedTimer clock;

    Shop() { clock.start(); }

    // Waiting here runs the event loop, so the request can reach the listener before its id is
    // returned. Listeners therefore file arrival times by id instead of waiting for a particular
    // one.
    JobToSign ask() { return QCoro::waitFor(counter->createRequest(JobToSign::codeRequest(1))); }
    void withdraw(const JobToSign &request) { QCoro::waitFor(counter->cancelRequest(request, false)); }
};

// Milliseconds from the start of the write to its arrival, per request.
template <typename Arrived>
std::vector<double> measure(Shop &shop, benchmark::State &state, Arrived arrivedAt)
{
    std::vector<double> delays;
    for (auto _ : state) {
        // Taken before the write, so the delay includes the counter's own round trip to the
        // server.
        const qint64 start = shop.clock.nsecsElapsed();
        const JobToSign request = shop.ask();
        qint64 arrived = -1;
        // The callback gives -1 until the id has arrived, then the clock reading in nanoseconds. A
        // start at 5,000,000 and an arrival at 17,000,000 give 12 ms in the list and 0.012 s for
        // the iteration.
        spinUntil([&] { return (arrived = arrivedAt(request.id)) >= 0; });
        delays.push_back(double(arrived - start) / 1e6);
        state.SetIterationTime(double(arrived - start) / 1e9);
        state.PauseTiming();
        shop.withdraw(request);
        state.ResumeTiming();
    }
    return delays;
}

// Besides the counters, the figures are kept under the given name, so that "bare" becomes bare_p50
// and bare_p99 for the pad's benchmark to divide by.
void report(benchmark::State &state, const std::vector<double> &delays, const std::string &name)
{
    const double p50 = percentile(delays, 0.5);
    const double p99 = percentile(delays, 0.99);
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    bench::results()[name + "_p50"] = p50;
    bench::results()[name + "_p99"] = p99;
}

// The server's own delay: a raw WebSocket of the pad's session on the request collection.
void bareRealtimeOfTheRequestWrite(benchmark::State &state)
{
    Shop shop;
    const QString session = shop.server.backend()
                                .accounts()
                                .createEmailSession(shop.shop.ownerEmail, QStringLiteral("geheim-123"), {})
                                .credential;
    const QString channel = QStringLiteral("databases.%1.collections.%2.documents")
                                .arg(shop.shop.databaseId, QLatin1String(backend_ids::collection::kSignatureRequests));
    QWebSocket socket;
    bool connected = false;
    QHash<QString, qint64> arrivals;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
        if (text.contains(QStringLiteral("\"connected\""))) {
            connected = true;
            return;
        }
        // A frame that doesn't parse becomes an empty value and fails the check below, so it is
        // passed over.
        const Json frame = tryParseJson(text.toUtf8()).value_or(Json());
        if (frame.contains("data") && frame["data"].contains("payload"))
            arrivals.insert(QString::fromStdString(frame["data"]["payload"].value("$id", "")),
                            shop.clock.nsecsElapsed());
    });
    socket.open(bench::realtimeRequest(shop.server, channel, session));
    // A request written before the subscription stands could go unseen, so measuring waits for the
    // server's greeting.
    spinUntil([&] { return connected; });
    const std::vector<double> delays = measure(shop, state, [&](const QString &id) { return arrivals.value(id, -1); });
    report(state, delays, "bare");
}
BENCHMARK(bareRealtimeOfTheRequestWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRequests);

// The pad: its state holder holds the request (the page draws from that state).
void counterRequestReachesThePad(benchmark::State &state)
{
    Shop shop;
    const std::shared_ptr<StoreScope> padScope = shop.server.ownerScope(shop.shop);
    // The pad gets a scope of its own for the same shop, separate from the one the counter writes
    // through.
    auto pad = std::make_shared<SignatureBloc>(std::make_shared<AppwriteOfferRepository>(padScope),
                                               std::make_shared<AppwriteSignatureRepository>(padScope), 1);
    QHash<QString, qint64> held;
    QObject context;
    pad->subscribe(&context, [&](const SignatureState &, const SignatureState &next) {
        // Each state carries the whole list, so a request can turn up in several of them. Only its
        // first sighting is timed.
        for (const JobToSign &request : next.jobsToSign)
            if (!held.contains(request.id))
                held.insert(request.id, shop.clock.nsecsElapsed());
    });
    startSignaturePad(pad);
    // Listening once a first request has come through.
    const JobToSign probe = shop.ask();
    spinUntil([&] { return held.contains(probe.id); });
    shop.withdraw(probe);
    // Measuring starts from an empty list. The probe's time stays in the map, but under an id that
    // no measured request asks for.
    spinUntil([&] { return pad->state().jobsToSign.isEmpty(); });

    const std::vector<double> delays = measure(shop, state, [&](const QString &id) { return held.value(id, -1); });
    report(state, delays, "pad");
    // Relies on the bare benchmark having run earlier in the same process, which the order of
    // registration provides. A pad median of 30 ms over a bare one of 20 ms gives 1.5.
    state.counters["p50_ratio"] = bench::results()["pad_p50"] / bench::results()["bare_p50"];
    state.counters["p99_ratio"] = bench::results()["pad_p99"] / bench::results()["bare_p99"];
    pad->close();
}
BENCHMARK(counterRequestReachesThePad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRequests);

} // namespace

int main(int argc, char **argv)
{
    // The sockets and the waiting loops need an application object, so it is created before any
    // benchmark runs and outlives them all.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
