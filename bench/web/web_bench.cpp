// The outside repairer's job page of corvalind-web against the same QHttpServer set-up (the same connection
// guard, the same missing-route dispatch, the same headers) answering a fixed body of the page's size, both at
// 16 connections. Two pages: a visit's page again (what a repairer sees after every action: rendered from the
// visit's state holder) and a first view (a new visit, which loads the job through the server's function). The
// last benchmark prints the ratios of the medians of all repetitions; the aim for the page again is at most 3.

#include "load_client.h"
#include "server/server_app.h"
#include "web/repairer_world.h"
#include "web/request_guard.h"
#include "web/web_app.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerResponder>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace corvalind;

namespace {

constexpr int kConnections = 16;

std::map<std::string, std::vector<double>> &measured()
{
    static std::map<std::string, std::vector<double>> values;
    return values;
}

double median(const std::string &name)
{
    std::vector<double> values = measured()[name];
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void spin() { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); }

// The same server set-up as the web program's, answering every request with one fixed page.
class StaticPageServer
{
public:
    explicit StaticPageServer(QByteArray page)
        : m_page(std::move(page))
    {
        m_http.setMissingHandler([this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
            responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
            const std::pair<QByteArray, QByteArray> headers[] = {{"Content-Type", "text/html; charset=utf-8"},
                                                                 {"Content-Length", QByteArray::number(m_page.size())},
                                                                 {"Content-Security-Policy", "default-src 'self'"},
                                                                 {"X-Content-Type-Options", "nosniff"},
                                                                 {"Referrer-Policy", "no-referrer"},
                                                                 {"X-Frame-Options", "DENY"},
                                                                 {"Cache-Control", "no-store"}};
            for (const auto &[name, value] : headers)
                responder.writeHeader(name, value);
            responder.writeBody(m_page);
        });
        auto *tcp = new web::GuardedTcpServer(web::RequestLimits{}, &m_http);
        tcp->listen(QHostAddress::LocalHost, 0);
        m_http.bind(tcp);
        m_port = tcp->serverPort();
    }
    quint16 port() const { return m_port; }

private:
    QByteArray m_page;
    QHttpServer m_http;
    quint16 m_port = 0;
};

struct Fixture
{
    testing::RepairerWorld world;
    std::unique_ptr<web::WebApp> app;
    quint16 port = 0;
    QByteArray path;
    QByteArray cookie;
    QByteArray page;
    std::unique_ptr<StaticPageServer> reference;

    Fixture()
    {
        web::WebSettings settings;
        settings.backend = world.server.clientSettings();
        settings.backend.apiKey = world.key;
        settings.maxVisits = 100000;
        app = std::make_unique<web::WebApp>(settings);
        port = app->listen(QHostAddress::LocalHost, 0);
        world.addJob(world.shopA, QStringLiteral("4711"));
        path = QStringLiteral("/frontend/worker/store/%1/4711/%2")
                   .arg(world.shopA.storeNumber, QLatin1String(testing::RepairerWorld::kPin))
                   .toUtf8();
        QByteArray head;
        bench::runBeside(
            [&] {
                bench::HttpConnection connection(port);
                connection.exchange(bench::getRequest(path, {}), &page, &head);
            },
            spin);
        for (const QByteArray &line : head.split('\n'))
            if (line.toLower().startsWith("set-cookie:"))
                cookie = line.mid(line.indexOf(':') + 1).trimmed().split(';').front();
        reference = std::make_unique<StaticPageServer>(page);
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void load(benchmark::State &state, const char *name, quint16 port, const QByteArray &request)
{
    bench::LoadResult result;
    for (auto _ : state)
        result = bench::runLoad(port, request, kConnections, 2.0, spin);
    measured()[name].push_back(result.requestsPerSecond);
    state.counters["requests_per_s"] = result.requestsPerSecond;
    state.counters["failures"] = double(result.failures);
    state.counters["page_kb"] = double(fixture().page.size()) / 1024;
}

void jobPageAgain(benchmark::State &state)
{
    Fixture &f = fixture();
    load(state, "again", f.port, bench::getRequest(f.path, "Cookie: " + f.cookie + "\r\n"));
}

void jobPageFirstView(benchmark::State &state)
{
    Fixture &f = fixture();
    load(state, "first", f.port, bench::getRequest(f.path, {}));
}

void staticPage(benchmark::State &state)
{
    Fixture &f = fixture();
    load(state, "static", f.reference->port(), bench::getRequest(f.path, {}));
}

void ratios(benchmark::State &state)
{
    for (auto _ : state) { }
    // Time per request relative to the static page: requests per second inverted.
    state.counters["again_vs_static"] = median("static") / median("again");
    state.counters["first_view_vs_static"] = median("static") / median("first");
}

} // namespace

BENCHMARK(staticPage)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(jobPageAgain)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(jobPageFirstView)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ratios)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
