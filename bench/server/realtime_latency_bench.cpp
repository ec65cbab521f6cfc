// Delay from a document write (an HTTP PATCH) to its realtime event at each of 50 subscribed clients, all on
// loopback against the in-process server.
#include "core/utils/json.h"
#include "corvalind/backend_ids.h"
#include "server/server_app.h"
#include "support/bench_figures.h"
#include "support/event_loop.h"
#include "support/realtime_request.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace corvalind;

namespace {

constexpr int kClientCount = 50;
constexpr int kStaffCount = 10; // five sessions each: sessions, not users, are what the server checks per event
constexpr const char *kConditions = backend_ids::collection::kConditions;

// Sockets and replies deliver their signals through this thread's event loop, so waiting has to
// keep that loop running.
void spinUntil(const std::function<bool()> &done) { bench::spinUntil(done, 5); }

// The server comes first among the members because the shop is created on it, and members are
// destroyed in reverse, so the network manager and the sockets go before the server does.
struct Setup
{
    testing::TestServer server;
    testing::TestShop shop = server.createShop(QStringLiteral("Bench"), QStringLiteral("bench@example.com"),
                                               QStringLiteral("geheim-123"));
    std::vector<QString> sessions;
    std::vector<std::unique_ptr<QWebSocket>> clients;
    std::vector<qint64> receivedNs;
    QElapsedTimer clock;
    QString documentPath;
    QNetworkAccessManager network;

    Setup()
    {
        // Started before any socket exists, since the message handlers read it.
        clock.start();
        // Fifty clients on loopback are more than the server lets one address hold by default.
        server::HttpLimits limits;
        limits.maxConnectionsPerAddress = 2 * kClientCount;
        // The server is closed, given the new limits and opened again on the port it had, so its
        // address stays the same. The limit of 2 * 50 = 100 leaves room for the HTTP requests
        // beside the 50 sockets.
        server.backend().close();
        server.backend().setHttpLimits(limits);
        if (server.backend().listen(QHostAddress::LocalHost, server.port()) != server.port())
            throw std::runtime_error("the server cannot listen again");
        for (int user = 0; user < kStaffCount; ++user) {
            const QString email = QStringLiteral("mitarbeiter%1@example.com").arg(user);
            server.createStaff(shop, email, QStringLiteral("geheim-123"), QStringLiteral("M %1").arg(user), false);
            // 50 / 10 = 5 sessions for each of the 10 users, so there is one session per client
            // and sessions[0] to sessions[4] are the first user's.
            for (int i = 0; i < kClientCount / kStaffCount; ++i)
                sessions.push_back(
                    server.backend().accounts().createEmailSession(email, QStringLiteral("geheim-123"), {}).credential);
        }
        const QString channel =
            QStringLiteral("databases.%1.collections.%2.documents").arg(shop.databaseId, QLatin1String(kConditions));
        // -1 marks a client that has not received the event yet. The vector gets its full size
        // before the sockets open because each handler writes to its own slot i.
        receivedNs.assign(kClientCount, -1);
        int connected = 0;
        for (int i = 0; i < kClientCount; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                             [this, i, &connected](const QString &text) {
                                 if (text.contains(QStringLiteral("\"connected\"")))
                                     ++connected;
                                 else if (text.contains(QStringLiteral("\"event\"")))
                                     receivedNs[i] = clock.nsecsElapsed();
                             });
            socket->open(bench::realtimeRequest(server, channel, sessions[i]));
            clients.push_back(std::move(socket));
        }
        // A client that is not yet connected could miss the event of the create below, and the
        // wait for that event would then not end.
        spinUntil([&] { return connected == kClientCount; });
        documentPath =
            QStringLiteral("/databases/%1/collections/%2/documents").arg(shop.databaseId, QLatin1String(kConditions));
        const Json created = send(
            "POST", documentPath,
            Json{{"documentId", "unique()"}, {"data", {{"index", 0}, {"name", "Kratzer"}, {"storeID", "s"}}}});
        // From here on the path names the one document that each round patches.
        documentPath += u'/' + QString::fromStdString(created["$id"].get<std::string>());
        // Waits for the create's own event at each client. One that arrived later would fill a
        // slot of the first round and pass for the event of its PATCH.
        spinUntil([&] { return std::all_of(receivedNs.begin(), receivedNs.end(), [](qint64 t) { return t >= 0; }); });
    }

    // Sends one request as the first session and waits for the reply. A body that is not JSON
    // gives a null Json.
    Json send(const QByteArray &method, const QString &path, const Json &body)
    {
        QNetworkRequest request(QUrl(server.endpoint() + path));
        request.setRawHeader("X-Appwrite-Project", server.projectId().toUtf8());
        request.setRawHeader("X-Appwrite-Session", sessions[0].toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply *reply = network.sendCustomRequest(request, method, dumpJson(body));
        bool finished = false;
        QObject::connect(reply, &QNetworkReply::finished, [&finished] { finished = true; });
        // The handler writes to a local variable, so the function must not return before the reply
        // has finished.
        spinUntil([&] { return finished; });
        // The deletion is only scheduled and happens once the event loop runs again, so the body
        // can still be read below.
        reply->deleteLater();
        return tryParseJson(reply->readAll()).value_or(Json());
    }
};

// Each iteration is one PATCH and lasts until the slowest client has its event. The reported time
// is therefore that of the last client, while the counters are taken over the delays of all
// clients in all rounds: 300 * 50 = 15,000 values.
void writeToEventAtFiftyClients(benchmark::State &state)
{
    // Built ahead of the loop, so logins, connections and the first document are not measured.
    Setup setup;
    std::vector<double> delaysMs;
    int round = 0;
    for (auto _ : state) {
        // The slots are emptied before the request goes out; the times of the round before would
        // otherwise end the wait at once.
        setup.receivedNs.assign(kClientCount, -1);
        // Taken from the clock the handlers use, so the two can be subtracted. Building the
        // request and its JSON counts towards the delay.
        const qint64 start = setup.clock.nsecsElapsed();
        QNetworkRequest request(QUrl(setup.server.endpoint() + setup.documentPath));
        request.setRawHeader("X-Appwrite-Project", setup.server.projectId().toUtf8());
        request.setRawHeader("X-Appwrite-Session", setup.sessions[0].toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        // The document was created with index 0 and round counts up from 1, so each PATCH really
        // changes the value.
        QNetworkReply *reply = setup.network.sendCustomRequest(request, "PATCH",
                                                               dumpJson(Json{{"data", {{"index", ++round}}}}));
        // The round ends with the events, not with the HTTP reply, whose status is not looked at.
        spinUntil([&] {
            return std::all_of(setup.receivedNs.begin(), setup.receivedNs.end(), [](qint64 t) { return t >= 0; });
        });
        reply->deleteLater();
        qint64 last = 0;
        for (const qint64 received : setup.receivedNs) {
            // Nanoseconds to milliseconds: sent at 9,000,000 and received at 12,000,000 gives 3.0
            // ms.
            delaysMs.push_back(double(received - start) / 1e6);
            last = std::max(last, received - start);
        }
        // The library expects seconds, so 3,000,000 ns is passed as 0.003 and shown as 3 ms.
        state.SetIterationTime(double(last) / 1e9);
    }
    state.counters["median_ms"] = bench::percentile(delaysMs, 0.5);
    state.counters["p99_ms"] = bench::percentile(delaysMs, 0.99);
    state.counters["clients"] = kClientCount;
}
// Manual time makes the library use the value given to SetIterationTime, so the bookkeeping after
// the last event is left out.
BENCHMARK(writeToEventAtFiftyClients)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace

int main(int argc, char **argv)
{
    // Qt's sockets and timers need the application object for their event loop, so it is created
    // before a benchmark runs and outlives them all.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
